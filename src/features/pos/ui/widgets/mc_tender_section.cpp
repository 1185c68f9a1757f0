/*
 * Takes payment for one sale in several currencies and shows how much of it is covered. Each row
 * holds a currency and an amount, and one more pair at the bottom holds the change handed back.
 * Every edit ends in _refresh(), which redraws the rows' conversions, the change and the status
 * box from the fields and the cart total. The rows remember currency ids, not currency objects, so
 * a new currency list or rate takes effect at the next redraw. The tender and change lines are
 * read from the fields on request, by the same rules as the totals.
 */
#include "features/pos/ui/widgets/mc_tender_section.h"
#include "core/theme/app_metrics.h"

#include "core/platform/provider_scope.h"
#include "core/utils/formatters.h"
#include "core/utils/while_alive.h"
#include "features/currency/providers/currency_providers.h"
#include "features/pos/providers/cart_provider.h"
#include "features/pos/providers/checkout_provider.h"
#include "features/pos/ui/widgets/checkout_sheet.h"
#include "shared/extensions/responsive_context.h"
#include "shared/layouts/box_layout.h"
#include "shared/layouts/layout_items.h"
#include "shared/widgets/kit_combo_box.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_fill_box.h"
#include "shared/widgets/v_icon_button.h"
#include "shared/widgets/v_icons.h"
#include "shared/widgets/v_text.h"

#include <QCoroFuture>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace velmora {

namespace {

// The section's texts are Arabic in an English screen too: each runs in the direction of its own
// first letters, so "الصندوق: " keeps its colon after the word, yet stands on the screen's
// `side` (leading or trailing), not on the side its script would choose.
void showText(VText *label, const QString &text, Qt::AlignmentFlag side = Qt::AlignLeading)
{
    const bool screenRtl = label->parentWidget() ? label->parentWidget()->isRightToLeft() : false;
    // Leading means left on a left-to-right screen and right on a right-to-left one; trailing is
    // the reverse. For example, trailing on a right-to-left screen gives false != true, so the
    // text stands at the left.
    const bool atLeft = (side == Qt::AlignLeading) != screenRtl;
    label->setText(text);
    label->setLayoutDirection(text.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
    // The label's own direction was just set from its text, and Qt would mirror left and right for
    // a right-to-left label. AlignAbsolute stops that, so the side worked out from the screen
    // holds.
    label->setAlignment(Qt::AlignAbsolute | Qt::AlignVCenter | (atLeft ? Qt::AlignLeft : Qt::AlignRight));
}

// One line in the section's small type.
VText *caption(const QString &text, const QColor &color, QWidget *parent)
{
    auto *label = new VText(QString(), ResponsiveContext(parent).theme()->textTheme.bodySmall.withColor(color), parent);
    label->setMaxLines(1);
    showText(label, text);
    return label;
}

// The whole text in italics, for a note of what the sale will do rather than what is.
QList<QTextLayout::FormatRange> italicOver(const QString &text)
{
    QTextCharFormat italic;
    italic.setFontItalic(true);
    return {{0, int(text.size()), italic}};
}

int scaleOf(const CurrencyItem &currency)
{
    return Money::scaleFor(currency.decimalPlaces);
}

// The same amount in a currency's own decimals and symbol: "12.50 $".
QString inCurrency(Money baseAmount, const CurrencyItem &currency, double rate)
{
    // The rate is the worth of one unit of the currency in base money, so base is divided by it:
    // 100.00 at a rate of 4 is 25.00. A rate of zero or less cannot divide and gives a zero amount
    // instead.
    const Money amount = rate > 0.0 ? baseAmount.dividedBy(rate, scaleOf(currency)) : Money::zero(scaleOf(currency));
    return Formatters::amount(amount) + QStringLiteral(" ") + currency.symbol;
}

// A typed amount in the currency's own decimals; text that is no amount, or one beyond what a shop
// holds, is none.
std::optional<Money> typedAmount(const QLineEdit *field, const CurrencyItem &currency)
{
    // Zero and negative amounts also count as none, so an empty or unfinished field adds no leg
    // and no line.
    const Money money = CheckoutSheet::readAmount(field->text(), scaleOf(currency));
    return money.isPositive() ? std::optional<Money>(money) : std::nullopt;
}

} // namespace

McTenderSection::McTenderSection(ProviderScope *scope, QWidget *parent) : QWidget(parent), _scope(scope)
{
    setObjectName(QStringLiteral("mcTenderSection"));
    const KitColors &kit = ResponsiveContext(this).theme()->kit;
    // The scope is used without a null test here and in the other methods, so the caller must pass
    // one that outlives the section. The list is read at once because the boxes are filled before
    // any watch has reported a change.
    _currencies = _scope->read(activeCurrenciesProvider);

    auto *column = columnIn(this, {}, 8);
    _rowsColumn = columnIn(nullptr, {}, 10);
    column->addLayout(_rowsColumn);

    _add = new VButton(QStringLiteral("إضافة عملة"), whileAlive(this, [this] {
        addRow();
    }), {.variant = VButtonVariant::outlined, .size = VButtonSize::sm, .icon = MaterialIcon::add}, this);
    _add->setObjectName(QStringLiteral("mcAddRow"));
    auto *addLine = new QHBoxLayout;
    addLine->addWidget(_add);
    addLine->addStretch(1);
    column->addLayout(addLine);

    // Filled red while something is left to pay (see _refresh).
    _statusBox = new VFillBox(QColor(), AppCorner::field, this);
    _statusBox->setObjectName(QStringLiteral("mcStatusBox"));
    _statusColumn = new QVBoxLayout(_statusBox);
    _statusColumn->setSpacing(4);
    column->addWidget(_statusBox);

    auto *changeRow = rowIn(nullptr, {}, 8);
    auto *currencyColumn = new QVBoxLayout;
    currencyColumn->addWidget(caption(QStringLiteral("عملة الفكة"), kit.muted, this));
    _changeCurrency = new QComboBox(this);
    _changeCurrency->setObjectName(QStringLiteral("mcChangeCurrency"));
    kit::dressComboBox(_changeCurrency);
    currencyColumn->addWidget(_changeCurrency);
    changeRow->addLayout(currencyColumn, 1);
    auto *amountColumn = new QVBoxLayout;
    amountColumn->addWidget(caption(QStringLiteral("مبلغ الفكة"), kit.muted, this));
    _mcChangeCtrl = new QLineEdit(this);
    _mcChangeCtrl->setObjectName(QStringLiteral("mcChangeAmount"));
    _mcChangeCtrl->setLayoutDirection(Qt::LeftToRight);
    _mcChangeCtrl->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    amountColumn->addWidget(_mcChangeCtrl);
    changeRow->addLayout(amountColumn, 1);
    column->addLayout(changeRow);
    _changeBase = caption(QString(), kit.muted, this);
    _changeBase->setObjectName(QStringLiteral("mcChangeBase"));
    column->addWidget(_changeBase);

    // The signals are connected only after all widgets exist, since _refresh() reaches the change
    // field, its base label and the status box. The entry for no change carries an empty id, which
    // is stored as no currency.
    connect(_changeCurrency, &QComboBox::currentIndexChanged, this, [this](int index) {
        const QString id = index >= 0 ? _changeCurrency->itemData(index).toString() : QString();
        _mcChangeCurrencyId = id.isEmpty() ? std::nullopt : std::optional<QString>(id);
        _refresh();
    });
    connect(_mcChangeCtrl, &QLineEdit::textChanged, this, [this] { _refresh(); });
    // A pull may bring a new rate or currency while the sheet is open.
    _scope->watch(this, activeCurrenciesProvider, whileAlive(this, [this](const std::vector<CurrencyItem> &currencies) {
        // The order matters: the boxes must offer the new list before the redraw. Each row keeps
        // its id, so its choice survives the refill and its conversion uses the new rate.
        _currencies = currencies;
        _fillCurrencyBoxes();
        _refresh();
    }));
    _fillCurrencyBoxes();
    _refresh();
}

std::optional<CurrencyItem> McTenderSection::_currencyById(const std::optional<QString> &id) const
{
    // Gives nothing both for no choice and for an id that has left the active list. Callers treat
    // the two alike, so a row whose currency has disappeared stops counting toward the payment.
    if (!id)
        return std::nullopt;
    for (const CurrencyItem &currency : _currencies)
        if (currency.id == *id)
            return currency;
    return std::nullopt;
}

int McTenderSection::_baseScale() const
{
    // The cart's: what the tender is counted against.
    return _scope->read(cartProvider).scale;
}

double McTenderSection::_rateOf(const CurrencyItem &currency)
{
    // The base currency counts as exactly 1, whatever rate its record carries.
    return currency.isBase ? 1.0 : currency.exchangeRate;
}

// Builds a row with no currency chosen and joins it to the section. The handlers find their row by
// its widget rather than by an index or a pointer into _mcRows, because removing a row shifts the
// indexes and growing the vector moves its elements.
void McTenderSection::addRow()
{
    const KitColors &kit = ResponsiveContext(this).theme()->kit;
    McRow row;
    row.widget = new QWidget(this);
    row.widget->setObjectName(QStringLiteral("mcTenderRow"));
    auto *rowColumn = columnIn(row.widget, {}, 4);
    auto *line = rowIn(nullptr, {}, 8);
    auto *currencyColumn = new QVBoxLayout;
    currencyColumn->addWidget(caption(QStringLiteral("العملة"), kit.muted, row.widget));
    row.currency = new QComboBox(row.widget);
    row.currency->setPlaceholderText(QStringLiteral("العملة"));
    kit::dressComboBox(row.currency);
    currencyColumn->addWidget(row.currency);
    line->addLayout(currencyColumn, 2);
    auto *amountColumn = new QVBoxLayout;
    row.amountCaption = caption(QStringLiteral("المبلغ"), kit.muted, row.widget);
    amountColumn->addWidget(row.amountCaption);
    row.controller = new QLineEdit(row.widget);
    row.controller->setLayoutDirection(Qt::LeftToRight);
    row.controller->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    amountColumn->addWidget(row.controller);
    line->addLayout(amountColumn, 3);
    QPointer<QWidget> rowWidget(row.widget);
    row.remove = new VIconButton(VIconData::trash, whileAlive(this, [this, rowWidget] {
        if (!rowWidget)
            return;
        // The index is looked up at the moment of the tap, as earlier removals may have shifted
        // it. After a removal the loop goes on, but no other row has this widget.
        for (int i = 0; i < rowCount(); ++i)
            if (_mcRows[size_t(i)].widget == rowWidget)
                removeRow(i);
    }), {.tooltip = QStringLiteral("حذف")}, row.widget);
    line->addWidget(row.remove, 0, Qt::AlignBottom);
    rowColumn->addLayout(line);

    row.infoLine = new QWidget(row.widget);
    auto *info = new QHBoxLayout(row.infoLine);
    info->setContentsMargins(0, 0, 0, 0);
    row.value = caption(QString(), kit.muted, row.infoLine);
    row.cashBox = caption(QString(), kit.muted, row.infoLine);
    info->addWidget(row.value);
    info->addStretch(1);
    info->addWidget(row.cashBox);
    rowColumn->addWidget(row.infoLine);

    QComboBox *box = row.currency;
    connect(box, &QComboBox::currentIndexChanged, this, [this, rowWidget, box](int index) {
        for (McRow &r : _mcRows)
            if (r.widget == rowWidget) {
                // The placeholder state has index -1 and leaves the row without a currency.
                const QString id = index >= 0 ? box->itemData(index).toString() : QString();
                r.currencyId = id.isEmpty() ? std::nullopt : std::optional<QString>(id);
            }
        _refresh();
    });
    connect(row.controller, &QLineEdit::textChanged, this, [this] { _refresh(); });
    _rowsColumn->addWidget(row.widget);
    // The row must be in _mcRows before the next two calls, as both work through that list: the
    // first fills its currency box, the second sets its button, captions and info line.
    _mcRows.push_back(row);
    _fillCurrencyBoxes();
    _refresh();
}

void McTenderSection::removeRow(int index)
{
    // The last remaining row cannot be removed, so a tender with a row always keeps one. An index
    // out of range is ignored.
    if (index < 0 || index >= rowCount() || rowCount() < 2)
        return;
    // The row's amount field goes with it.
    QWidget *widget = _mcRows[size_t(index)].widget;
    _mcRows.erase(_mcRows.begin() + index);
    // Hiding takes the row off the screen at once. Deletion waits for the event loop because this
    // call can come from the row's own remove button, which must not be destroyed while its tap is
    // still being handled.
    widget->hide();
    widget->deleteLater();
    _refresh();
}

void McTenderSection::_fillCurrencyBoxes()
{
    const auto fill = [this](QComboBox *box, const std::optional<QString> &chosen, bool withNone) {
        // Without the blocker, clear() would report index -1 and the handler would erase the
        // stored id. As chosen refers to that same id, the selection would be lost before findData
        // looks for it.
        const QSignalBlocker quiet(box);
        box->clear();
        if (withNone)
            box->addItem(QStringLiteral("بدون فكة"), QString());
        for (const CurrencyItem &currency : _currencies)
            box->addItem(currency.code, currency.id);
        // An id that is no longer listed gives -1, an empty box, but stays stored, so the choice
        // comes back if the currency does. With no id, the change box selects its first entry and
        // a row's box shows the placeholder.
        const int at = chosen ? box->findData(*chosen) : (withNone ? 0 : -1);
        box->setCurrentIndex(at);
    };
    for (const McRow &row : _mcRows)
        fill(row.currency, row.currencyId, false);
    fill(_changeCurrency, _mcChangeCurrencyId, true);
}

// The change counts only with both a known currency and a positive amount; otherwise the
// calculation gets no change leg at all.
std::optional<McTenderLeg> McTenderSection::_changeLeg() const
{
    const std::optional<CurrencyItem> currency = _currencyById(_mcChangeCurrencyId);
    const std::optional<Money> amount = currency ? typedAmount(_mcChangeCtrl, *currency) : std::nullopt;
    if (!amount)
        return std::nullopt;
    return McTenderLeg{*amount, _rateOf(*currency)};
}

// Reads the fields anew on each call and keeps no figures. Rows without a known currency or a
// positive amount are left out, and each other row enters as its amount with its current rate, set
// against the cart's grand total.
McTenderMath McTenderSection::math() const
{
    std::vector<McTenderLeg> legs;
    for (const McRow &row : _mcRows) {
        const std::optional<CurrencyItem> currency = _currencyById(row.currencyId);
        const std::optional<Money> amount = currency ? typedAmount(row.controller, *currency) : std::nullopt;
        if (amount)
            legs.push_back({*amount, _rateOf(*currency)});
    }
    return McTenderMath::compute(legs, _changeLeg(), _scope->read(cartProvider).grandTotal());
}

std::vector<McTenderLine> McTenderSection::tenderLines() const
{
    // The rows are filtered just as in math(), so the lines given out are the ones the totals
    // counted. Two rows in the same currency stay two lines, and the list is empty when no row is
    // complete.
    std::vector<McTenderLine> lines;
    for (const McRow &row : _mcRows) {
        const std::optional<CurrencyItem> currency = _currencyById(row.currencyId);
        const std::optional<Money> amount = currency ? typedAmount(row.controller, *currency) : std::nullopt;
        if (amount)
            lines.push_back({currency->id, currency->code, *amount});
    }
    return lines;
}

std::optional<McChangeLine> McTenderSection::changeLine() const
{
    const std::optional<CurrencyItem> currency = _currencyById(_mcChangeCurrencyId);
    const std::optional<Money> amount = currency ? typedAmount(_mcChangeCtrl, *currency) : std::nullopt;
    if (!amount)
        return std::nullopt;
    return McChangeLine{currency->id, currency->code, *amount};
}

QString McTenderSection::rowValueText(int row) const
{
    // at() throws for an index outside the rows. isVisibleTo(this) tells whether the line would
    // show once the section does, so the text can be read before the sheet is on screen.
    const McRow &r = _mcRows.at(size_t(row));
    return r.infoLine->isVisibleTo(this) ? r.value->text() : QString();
}

QString McTenderSection::rowCashBoxText(int row) const
{
    const McRow &r = _mcRows.at(size_t(row));
    return r.infoLine->isVisibleTo(this) ? r.cashBox->text() : QString();
}

QString McTenderSection::changeBaseText() const
{
    return _changeBase->isVisibleTo(this) ? _changeBase->text() : QString();
}

// Shows the cash account for a row's currency, which may need a lookup that is still running. In
// that case the label is blanked and a coroutine waits, then calls _refresh(), which comes back
// here with the finished result. The row itself is not kept across the wait, since _mcRows may
// change meanwhile.
void McTenderSection::_showCashBox(McRow &row, const CurrencyItem &currency)
{
    QFuture<std::optional<Account>> lookup = _scope->read(currencyCashAccountProvider(currency.id));
    if (!lookup.isFinished()) {
        row.cashBox->setText(QString());
        // One waiter per currency is enough: its refresh redraws every row. Without this test,
        // each keystroke during a lookup would start another, as would a second row in the same
        // currency.
        if (_lookingUp.contains(currency.id))
            return;
        _lookingUp.insert(currency.id);
        // The lambda captures nothing and takes its data by value. Parameters are copied into the
        // coroutine's frame, while captures would die with the lambda object when this function
        // returns at the first wait.
        auto wait = [](QPointer<McTenderSection> self, QFuture<std::optional<Account>> lookup, QString id) -> QCoro::Task<void> {
            try {
                co_await lookup;
            } catch (...) {
                // Shown as nothing once redrawn.
            }
            // The section may have been destroyed during the wait; the QPointer is then null and
            // nothing more is touched.
            if (!self)
                co_return;
            // The id is released before the refresh, so that a lookup found running again can be
            // waited for again.
            self->_lookingUp.remove(id);
            self->_refresh();
        };
        wait(QPointer<McTenderSection>(this), lookup, currency.id);
        return;
    }
    try {
        // result() rethrows the exception of a failed lookup, which the catch below turns into an
        // empty label.
        const std::optional<Account> account = lookup.result();
        if (account) {
            showText(row.cashBox, QStringLiteral("الصندوق: ") + account->name, Qt::AlignTrailing);
            // Clears the italics that an earlier note may have left on this label.
            row.cashBox->setFormats({});
        } else {
            const QString note = QStringLiteral("سيُنشأ صندوق ") + currency.code + QStringLiteral(" تلقائياً");
            showText(row.cashBox, note, Qt::AlignTrailing);
            row.cashBox->setFormats(italicOver(note));
        }
    } catch (...) {
        // A lookup that failed shows nothing; the sale finds or makes the box itself.
        row.cashBox->setText(QString());
    }
}

void McTenderSection::_addStatusRow(const QString &captionText, const QString &value, const QColor &color, bool bold)
{
    // Adds one line to the status box and records the same caption and value in _statusRows, so
    // that list matches the lines drawn, in order. _refresh() must empty both before it adds
    // again.
    auto *row = new QWidget(_statusBox);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    const TextStyle style = ResponsiveContext(this).theme()->textTheme.bodyMedium.withWeight(bold ? 700 : 400).withColor(color);
    auto *c = new VText(QString(), style, row);
    c->setMaxLines(1);
    showText(c, captionText);
    auto *v = new VText(QString(), style, row);
    v->setMaxLines(1);
    showText(v, value, Qt::AlignTrailing);
    line->addWidget(c);
    line->addStretch(1);
    line->addWidget(v);
    _statusColumn->addWidget(row);
    _statusRows.append({captionText, value});
}

void McTenderSection::_refresh()
{
    const KitColors &kit = ResponsiveContext(this).theme()->kit;
    for (McRow &row : _mcRows) {
        // Matches removeRow(), which refuses to take the last row: its button is off and drawn in
        // the hint colour.
        row.remove->setEnabled(rowCount() > 1);
        row.remove->setColor(rowCount() > 1 ? kit.danger : kit.hint);
        const std::optional<CurrencyItem> currency = _currencyById(row.currencyId);
        showText(row.amountCaption, currency ? QStringLiteral("المبلغ (") + currency->code + QStringLiteral(")") : QStringLiteral("المبلغ"));
        row.infoLine->setVisible(currency.has_value());
        if (!currency)
            continue;
        if (currency->isBase) {
            row.value->setText(QString());
        } else {
            // A row with a currency but no valid amount shows a converted value of zero, with the
            // rate still beside it. Rows in the base currency need no conversion and show none.
            const std::optional<Money> amount = typedAmount(row.controller, *currency);
            const int scale = _baseScale();
            const Money base = amount ? McTenderMath::baseValue(*amount, _rateOf(*currency), scale) : Money::zero(scale);
            showText(row.value, QStringLiteral("≈ ") + Formatters::amount(base) + QStringLiteral(" (سعر ")
                                    + Formatters::number(_rateOf(*currency)) + QStringLiteral(")"));
        }
        // If the lookup is still running, this returns at once and a later _refresh() fills in the
        // text.
        _showCashBox(row, *currency);
    }

    _mcChangeCtrl->setEnabled(_mcChangeCurrencyId.has_value());
    const std::optional<McTenderLeg> change = _changeLeg();
    // The change is turned into base money at its own currency's rate, and the line below the
    // fields shows only when that comes to more than zero.
    const Money changeBase = change ? McTenderMath::baseValue(change->amount, change->rate, _baseScale()) : Money::zero(_baseScale());
    _changeBase->setVisible(changeBase.isPositive());
    showText(_changeBase, changeBase.isPositive() ? QStringLiteral("الفكة بالأساسي: ") + Formatters::amount(changeBase)
                                                  : QString());

    // The status box is drawn again from the figures.
    dropLayoutItems(_statusColumn, 0, true);
    _statusRows.clear();
    // Read after the rows are updated, so the lines below and the fill colour come from one set of
    // figures.
    const McTenderMath figures = math();
    // Each foreign currency of the rows once, in row order, also while its row has no amount.
    std::vector<CurrencyItem> foreign;
    for (const McRow &row : _mcRows) {
        const std::optional<CurrencyItem> currency = _currencyById(row.currencyId);
        if (!currency || currency->isBase)
            continue;
        bool seen = false;
        for (const CurrencyItem &c : foreign)
            seen = seen || c.id == currency->id;
        if (!seen)
            foreign.push_back(*currency);
    }
    _addStatusRow(QStringLiteral("المقبوض (أساسي)"), Formatters::amount(figures.appliedBase()), kit.text);
    if (!figures.isFullyPaid()) {
        _addStatusRow(ResponsiveContext(this).text(QStringLiteral("Remaining Amount"), QStringLiteral("المبلغ المتبقي")),
                      Formatters::amount(figures.remainingBase()), kit.danger, true);
        // Each line gives the whole remainder in that currency, not a share of it. With 100.00
        // left and rates of 4 and 5, the lines read 25.00 and 20.00: either amount alone would
        // settle the sale.
        for (const CurrencyItem &c : foreign)
            _addStatusRow(QStringLiteral("المتبقي بـ ") + c.code, inCurrency(figures.remainingBase(), c, _rateOf(c)), kit.danger);
    } else {
        _addStatusRow(QStringLiteral("الحالة"), QStringLiteral("مدفوع بالكامل"), kit.primary, true);
        if (figures.changeDueBase().isPositive()) {
            _addStatusRow(QStringLiteral("الفكة المستحقة"), Formatters::amount(figures.changeDueBase()), kit.primary, true);
            // As with the remainder, each line is the full change due in one currency, so the
            // lines are alternatives and must not be added up.
            for (const CurrencyItem &c : foreign)
                _addStatusRow(QStringLiteral("الفكة بـ ") + c.code, inCurrency(figures.changeDueBase(), c, _rateOf(c)), kit.primary);
        }
    }
    _remainingTone = figures.remainingBase().isPositive();
    _statusBox->setFill(_remainingTone ? kit.dangerTint : kit.primaryTint);
}

} // namespace velmora
