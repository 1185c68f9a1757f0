/*
 * Edits one line of a journal entry and keeps it in step with journalEntryLinesProvider. An edit
 * makes a changed copy of `_line`, which _store keeps in the card and passes to the notifier under
 * `_index`; setLine takes the state's version back into the widgets. Each amount field has an
 * editing flag with a timer, so that returning state does not overwrite what is being typed. Debit
 * and credit hold base currency amounts, and a line in a chosen currency also keeps the typed
 * figure in amountCurrency. The cost centre dropdown reports through a callback and does not touch
 * the entry's lines itself.
 */
#include "features/vouchers/ui/widgets/journal_line_card.h"

#include "core/l10n/app_localizations.h"

#include "core/utils/while_alive.h"
#include "features/currency/data/base_currency_scale.h"

#include "core/platform/clock.h"
#include "core/platform/provider_scope.h"
#include "core/theme/app_metrics.h"
#include "core/theme/voucher_colors.h"
#include "core/utils/formatters.h"
#include "core/utils/number_text.h"
#include "features/accounts/ui/widgets/account_search_field.h"
#include "features/currency/providers/currency_providers.h"
#include "features/vouchers/ui/widgets/voucher_currency_picker.h"
#include "features/vouchers/ui/widgets/voucher_ui_support.h"
#include "shared/extensions/responsive_context.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/elided_line.h"
#include "shared/widgets/glyphs.h"
#include "shared/widgets/kit_combo_box.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/v_icon_button.h"
#include "shared/widgets/v_icons.h"
#include "shared/widgets/v_disc.h"
#include "shared/widgets/v_kit_support.h"
#include "shared/widgets/v_text.h"
#include "shared/widgets/v_text_field.h"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLocale>
#include <QPointer>
#include <QVBoxLayout>

#include <chrono>
#include <cmath>

namespace velmora {

namespace {

// How long an amount field stays closed to setLine after a change of its text.
constexpr std::chrono::milliseconds kEditingHold{100};

// Takes the timers' clock from the provider scope, where it can be replaced, and falls back to the
// system clock for a card outside any scope.
std::shared_ptr<Clock> clockOf(QWidget *w)
{
    if (auto *scope = ProviderScope::of(w))
        return scope->read(clockProvider);
    return std::make_shared<SystemClock>();
}

// A centre without an Arabic name keeps its main name in a right-to-left layout.
QString costCenterName(const CostCenter &c, bool rtl)
{
    return rtl && c.nameAr ? *c.nameAr : c.name;
}

} // namespace

// Gives the figure a side's field should show, in the currency it was typed in. A line with a
// debit of 375 and an amountCurrency of 100 gives 100 for the debit field and zero for the credit
// field.
Money journalFieldAmount(const JournalEntryLine &line, bool debitSide)
{
    const Money base = debitSide ? line.debit : line.credit;
    // amountCurrency does not say which side it belongs to; the base amounts do. Without this test
    // both fields would show the same figure.
    if (!base.isPositive())
        return Money::zero(base.scale());
    // When a line with a currency has no amountCurrency the result is zero: the base amount is not
    // passed off as a figure in that currency.
    return line.currencyId ? line.amountCurrency.value_or(Money::zero(base.scale())) : base;
}

QString journalFieldText(Money amount)
{
    // Zero becomes an empty field, which lets the "0.00" hint show.
    if (amount.isZero())
        return QString();
    // A figure without a point gets ".0" added: should the formatter write "1,500", the field
    // shows "1,500.0". The comma does no harm when the text is read back, since journalPlain drops
    // it.
    QString text = Formatters::number(amount.toDouble());
    if (!text.contains(QLatin1Char('.')))
        text += QStringLiteral(".0");
    return text;
}

namespace {

// The typed amount without the thousands commas and blanks a pasted figure carries.
QString journalPlain(const QString &text)
{
    // Commas go wherever they stand, so "1,234.5" is read as 1234.5 and "12,5" as 125, not 12.5.
    QString plain;
    plain.reserve(text.size());
    for (QChar c : text)
        if (c != QLatin1Char(',') && !c.isSpace())
            plain.append(c);
    return plain;
}

} // namespace

// Text that cannot be read gives zero and no error, so a caller cannot tell it from a typed 0; the
// message comes separately from journalAmountError.
Money parseJournalAmount(const QString &text, int scale)
{
    const QString plain = journalPlain(text);
    // A place more than the currency keeps is refused (its field says so), never rounded: 123.456
    // on a two-place line is not 123.46.
    if (!NumberText::read(plain, NumberField::amount(scale)).ok())
        return Money::zero(scale);
    return NumberText::money(plain, scale).value_or(Money::zero(scale));
}

// Uses the same cleaning and the same field rule as parseJournalAmount, so the message and the
// refusal are judged on the same text.
std::optional<QString> journalAmountError(const QString &text, int scale, bool english)
{
    return NumberText::fieldError(journalPlain(text), NumberField::amount(scale), english);
}

// ---- CostCenterDropdown ----

CostCenterDropdown::CostCenterDropdown(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("costCenterDropdown"));
    // Without a parent the widget itself serves for finding the theme, the direction and the
    // scope.
    const ResponsiveContext ctx(parent ? parent : this);
    const KitColors k = ctx.theme()->kit;
    auto *column = columnIn(this, {}, 4);
    column->addLayout(voucherFieldCaption(Glyphs::accountTree, 14, ctx.text(QStringLiteral("Cost Center"), QStringLiteral("مركز تكلفة")),
                                          ctx.theme()->textTheme.labelSmall.withColor(k.muted), this));
    _combo = new QComboBox(this);
    _combo->setObjectName(QStringLiteral("costCenterCombo"));
    _combo->setFont(kit::fontOf(ctx.theme()->textTheme.bodySmall));
    kit::dressComboBox(_combo);
    column->addWidget(_combo);
    // `activated` reports a user's choice and not a setCurrentIndex call, so refilling the list
    // does not look like one.
    connect(_combo, &QComboBox::activated, this, [this](int index) { choose(index); });
    // Stays hidden until the stream brings at least one centre; outside a provider scope nothing
    // is watched and it remains so.
    setHidden(true);
    if (auto *scope = ProviderScope::of(parent ? parent : this)) {
        scope->watch(this, activeCostCenterListProvider, whileAlive(this, [this](const StreamSnapshot<std::vector<CostCenter>> &snapshot) {
            // Loading, failing and empty alike: no choice to offer.
            _centres = snapshot.data && !snapshot.error ? *snapshot.data : std::vector<CostCenter>{};
            _rebuild();
        }));
    }
}

// Sets the choice from outside without calling `_onChanged`, so state coming down is not sent back
// up as an edit. An unchanged id returns early and spares the refill.
void CostCenterDropdown::setSelected(std::optional<QString> costCenterId)
{
    if (_selected == costCenterId)
        return;
    _selected = std::move(costCenterId);
    _rebuild();
}

// Refills the whole list. Entry 0 is "---" for no centre, so the centre at position i stands at
// entry i + 1; shownIndex and choose both count on that shift.
void CostCenterDropdown::_rebuild()
{
    const bool rtl = ResponsiveContext(this).isRtl();
    // While this is up, choose ignores whatever the combo box reports during the refill.
    _filling = true;
    _combo->clear();
    _combo->addItem(QStringLiteral("---"));
    _combo->setItemData(0, kit::withOpacity(kit::colors(this).text, 0.45), Qt::ForegroundRole);
    for (const CostCenter &c : _centres)
        _combo->addItem(QString(c.code + QStringLiteral(" - ") + costCenterName(c, rtl)));
    _combo->setCurrentIndex(shownIndex());
    _filling = false;
    setHidden(_centres.empty());
}

QStringList CostCenterDropdown::entryLabels() const
{
    QStringList out;
    for (int i = 0; i < _combo->count(); ++i)
        out << _combo->itemText(i);
    return out;
}

int CostCenterDropdown::shownIndex() const
{
    // An id missing from the list, perhaps because the centres have not arrived yet, shows as
    // "---". `_selected` still holds it, so the entry is chosen as soon as a later list contains
    // it.
    if (_selected)
        for (size_t i = 0; i < _centres.size(); ++i)
            if (_centres[i].id == *_selected)
                return int(i) + 1;
    return 0;
}

void CostCenterDropdown::choose(int index)
{
    // The upper bound is inclusive because of the extra first entry: with 3 centres the entries
    // run from 0 to 3, and entry 2 stands for the centre at position 1.
    if (_filling || index < 0 || index > int(_centres.size()))
        return;
    // Stored before the callback runs, so if the same id comes back through setSelected it ends at
    // the early return there.
    _selected = index == 0 ? std::nullopt : std::optional<QString>(_centres[size_t(index - 1)].id);
    if (_onChanged)
        _onChanged(_selected);
}

// ---- JournalLineCard ----

JournalLineCard::JournalLineCard(int index, JournalEntryLine line, bool removable, std::function<void()> onAccountTap, QWidget *parent)
    : QWidget(parent), _index(index), _line(std::move(line))
{
    setObjectName(QStringLiteral("journalLineCard"));
    const ResponsiveContext ctx(parent ? parent : this);
    const KitColors k = ctx.theme()->kit;
    const TextTheme &texts = ctx.theme()->textTheme;

    auto *box = new OutlinedBox({.fill = k.card, .border = k.border, .radius = AppCorner::card}, this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(box);
    auto *column = columnIn(box, QMargins(14, 12, 14, 14), 10);

    auto *head = new QHBoxLayout;
    auto *badgeBox = new OutlinedBox({.fill = k.primaryTint, .radius = AppCorner::chip}, box);
    auto *badgeLayout = new QHBoxLayout(badgeBox);
    badgeLayout->setContentsMargins(8, 2, 8, 2);
    // The badge counts from 1 and `_index` from 0, so the first line shows "#1".
    _badge = new VText(QStringLiteral("#") + QString::number(index + 1), texts.labelMedium.withWeight(700).withColor(k.primaryDeep), badgeBox);
    badgeLayout->addWidget(_badge);
    head->addWidget(badgeBox);
    head->addStretch(1);
    // The line is addressed by its position, so `_index` has to match the card's place in the
    // provider's list. The same holds for the update in _store.
    _remove = new VIconButton(VIconData::trash, whileAlive(this, [this] {
        if (auto *scope = ProviderScope::of(this))
            scope->notifier(journalEntryLinesProvider)->removeLine(_index);
    }), {.variant = VButtonVariant::ghost, .tooltip = ctx.text(QStringLiteral("Remove Line"), QStringLiteral("حذف البند")),
        .color = k.danger, .size = 30, .iconSize = 16}, box);
    _remove->setObjectName(QStringLiteral("journalLineRemove"));
    _remove->setVisible(removable);
    head->addWidget(_remove);
    column->addLayout(head);

    _account = new AccountSearchField(box);
    // Filled in before the callback is attached, so showing the stored account is not taken for a
    // choice by the user. The currency picker and the cost centre below follow the same order.
    _account->setSelectedAccount(_line.accountId, _line.accountName);
    _account->setOnAccountSelected(whileAlive(this, [this](QString id, QString name, QString code) {
        _updateLine({.accountId = id, .accountName = name, .accountCode = code});
    }));
    _applyLock(std::move(onAccountTap));
    column->addWidget(_account);

    auto *amounts = rowIn(nullptr, {}, 10);
    // Runs once for the debit and once for the credit, so the two sides share one set of rules.
    // The handlers copy `debitSide`, because they run long after this call has returned.
    const auto amountColumn = [&](bool debitSide) -> VTextField * {
        auto *side = columnIn(nullptr, {}, 4);
        auto *label = rowIn(nullptr, {}, 6);
        // A small round mark in the side's colour.
        label->addWidget(new VDisc(8, {.fill = debitSide ? VoucherColors::green : VoucherColors::red}, box));
        label->addWidget(new VText(debitSide ? ctx.text(QStringLiteral("Debit"), QStringLiteral("مدين"))
                                             : ctx.text(QStringLiteral("Credit"), QStringLiteral("دائن")),
                                   texts.labelMedium.withColor(k.muted), box),
                         1);
        side->addLayout(label);
        auto *field = new VTextField({.hint = QStringLiteral("0.00"),
                                      .onChanged = whileAlive(this, [this, debitSide](const QString &t) {
                                          _onAmountChanged(debitSide, t);
                                      }),
                                      // The field is the card's: it never outlives it.
                                      .validator = [this](const QString &t) {
                                          return journalAmountError(t, _typedScale(), AppLocalizations::englishAt(this));
                                      },
                                      .keyboardType = VKeyboardType::decimal},
                                     box);
        field->setObjectName(debitSide ? QStringLiteral("journalDebit") : QStringLiteral("journalCredit"));
        field->setText(journalFieldText(journalFieldAmount(_line, debitSide)));
        // The filter goes on the inner editor, since that is the object whose focus and mouse
        // events eventFilter compares against.
        field->editor()->installEventFilter(this);
        side->addWidget(field);
        amounts->addLayout(side, 1);
        return field;
    };
    _debit = amountColumn(true);
    _credit = amountColumn(false);
    column->addLayout(amounts);

    _currencyRow = new QWidget(box);
    auto *currencyLayout = rowIn(_currencyRow, {}, 10);
    _currency = new VoucherCurrencyPicker(ctx.text(QStringLiteral("Currency"), QStringLiteral("العملة")), true, _currencyRow);
    _currency->setSelectedCurrencyId(_line.currencyId);
    _currency->setOnCurrencyChanged(whileAlive(this, [this](std::optional<CurrencyItem> c) {
        onCurrencyChanged(std::move(c));
    }));
    currencyLayout->addWidget(_currency, 1);
    _hint = elidedLine(new VText(QString(), texts.bodySmall.withColor(k.muted), _currencyRow));
    _hint->setObjectName(QStringLiteral("journalConversionHint"));
    currencyLayout->addWidget(_hint, 0, Qt::AlignBottom);
    column->addWidget(_currencyRow);

    _desc = new VTextField({.hint = ctx.text(QStringLiteral("Line description (optional)"), QStringLiteral("وصف البند (اختياري)")),
                            .onChanged = whileAlive(this, [this](const QString &t) {
                                // An emptied field leaves the line without a description, not with an empty one.
                                JournalEntryLine next = _line.copyWith({.description = t});
                                if (t.isEmpty())
                                    next.description.reset();
                                _store(std::move(next));
                            })},
                           box);
    _desc->setObjectName(QStringLiteral("journalDescription"));
    _desc->setText(_line.description.value_or(QString()));
    column->addWidget(_desc);

    _costCenter = new CostCenterDropdown(box);
    _costCenter->setSelected(_line.costCenterId);
    _costCenter->setOnChanged(whileAlive(this, [this](std::optional<QString> id) {
        // Removing the centre travels as a flag of its own, not as an empty id.
        if (id)
            _updateLine({.costCenterId = id});
        else
            _updateLine({.clearCostCenterId = true});
    }));
    column->addWidget(_costCenter);

    auto clock = clockOf(this);
    _debitTimer = new ClockTimer(clock, this);
    _debitTimer->setSingleShot(true);
    // The flag drops when the time is up, even if the field still has the focus. From then on it
    // is setLine's comparison of figures that keeps the typed text in place.
    connect(_debitTimer, &ClockTimer::timeout, this, [this] { _debitEditing = false; });
    _creditTimer = new ClockTimer(clock, this);
    _creditTimer->setSingleShot(true);
    connect(_creditTimer, &ClockTimer::timeout, this, [this] { _creditEditing = false; });

    if (auto *scope = ProviderScope::of(parent ? parent : this)) {
        scope->watch(this, activeCurrenciesProvider, whileAlive(this, [this](const std::vector<CurrencyItem> &currencies) {
            _currencies = currencies;
            _refreshCurrencyRow();
        }));
        scope->watch(this, baseCurrencySymbolProvider, whileAlive(this, [this](const QString &symbol) {
            _baseSymbol = symbol;
            _refreshCurrencyRow();
        }));
    }
    // Settles the row's visibility and the hint even when there is no scope to deliver currencies.
    _refreshCurrencyRow();
}

JournalLineCard::~JournalLineCard() = default;

void JournalLineCard::_applyLock(std::function<void()> onAccountTap)
{
    _account->setLockedTap(std::move(onAccountTap));
}

bool JournalLineCard::eventFilter(QObject *watched, QEvent *event)
{
    const bool debitSide = watched == _debit->editor();
    const bool creditSide = watched == _credit->editor();
    if (debitSide || creditSide) {
        if (event->type() == QEvent::FocusIn || event->type() == QEvent::MouseButtonPress)
            _setEditing(debitSide, true);
        // A tap protects the field while it holds the keyboard; the 100 ms after a change still
        // protect it from the echo of its own change.
        else if (event->type() == QEvent::FocusOut && !(debitSide ? _debitTimer : _creditTimer)->isActive())
            _setEditing(debitSide, false);
    }
    // The filter just observes: the event goes on to the editor, so typing and focus work as
    // usual.
    return QWidget::eventFilter(watched, event);
}

void JournalLineCard::_setEditing(bool debitSide, bool editing)
{
    (debitSide ? _debitEditing : _creditEditing) = editing;
    // Ending the hold also stops its timer, but beginning one does not start it. A tap therefore
    // holds with no time limit, and _onAmountChanged starts the timer itself after a change.
    if (!editing)
        (debitSide ? _debitTimer : _creditTimer)->stop();
}

int JournalLineCard::_baseScale() const
{
    return baseCurrencyScale(_currencies);
}

// Gives the number of decimal places the amount fields accept. The base currency's places apply
// when the line has no currency, and also when its currency is not in the list, as before the list
// has arrived.
int JournalLineCard::_typedScale() const
{
    if (_line.currencyId) {
        for (const CurrencyItem &currency : _currencies) {
            if (currency.id == *_line.currencyId)
                return Money::scaleFor(currency.decimalPlaces);
        }
    }
    return _baseScale();
}

void JournalLineCard::_onAmountChanged(bool debitSide, const QString &text)
{
    // Raised before anything is stored, so that a setLine set off by the update below finds this
    // field closed.
    _setEditing(debitSide, true);
    // Said as it is typed: a debit of 99999999999999999 once stayed in its field with totals of 0
    // and nothing saying why. The side takes the places of the line's currency.
    (debitSide ? _debit : _credit)->setErrorText(journalAmountError(text, _typedScale(), AppLocalizations::englishAt(this)));
    const int baseScale = _baseScale();
    // Refused text gives zero here and so takes the last branch: the line loses the amount while
    // the text and its error stay in the field.
    const Money value = parseJournalAmount(text, _typedScale());
    JournalEntryLine next = _line;
    // References into the local copy: `_line` keeps its old amounts until _store at the end.
    Money &own = debitSide ? next.debit : next.credit;
    Money &other = debitSide ? next.credit : next.debit;
    if (value.isPositive()) {
        // A line holds one side: an amount on this one empties the other.
        VTextField *otherField = debitSide ? _credit : _debit;
        otherField->setText(QString());
        // The emptied side is no longer being edited, so setLine may write to it again at once.
        _setEditing(!debitSide, false);
        other = Money::zero(baseScale);
        if (next.currencyId) {
            try {
                // The side holds the converted amount and amountCurrency the typed one. If 100.00
                // converts to 375.00, the debit becomes 375.00 while the field goes on showing
                // 100.
                own = journalBaseAmount(value, next.exchangeRate, baseScale);
                next.amountCurrency = value;
            } catch (const MoneyRangeError &) {
                // In the base currency the amount passes the largest the ledger holds: the line
                // takes nothing of it, and the field says why.
                own = Money::zero(baseScale);
                next.amountCurrency = Money::zero(value.scale());
                const ResponsiveContext ctx(this);
                (debitSide ? _debit : _credit)
                    ->setErrorText(ctx.text(QStringLiteral("In the base currency this passes the largest amount the ledger holds"),
                                            QStringLiteral("يتجاوز هذا بالعملة الأساسية أكبر مبلغ يمكن حفظه")));
            }
        } else {
            // Without a currency the typed scale is the base scale, so the figure is stored
            // without conversion.
            own = value;
        }
    } else {
        // Empty, zero and refused text all end here and set this side back to zero.
        own = Money::zero(baseScale);
        if (next.currencyId)
            next.amountCurrency = Money::zero(value.scale());
    }
    // Stored with the flag still up; the hold is started afterwards, so its 100 ms run from the
    // end of the update.
    _store(std::move(next));
    (debitSide ? _debitTimer : _creditTimer)->start(kEditingHold);
}

void JournalLineCard::onCurrencyChanged(std::optional<CurrencyItem> currency)
{
    // A new currency empties both sides: a figure typed in one currency is not carried over as the
    // same figure in another.
    _debit->setText(QString());
    _credit->setText(QString());
    // Lifts both holds and stops their timers, so the next setLine may fill either field.
    _setEditing(true, false);
    _setEditing(false, false);
    JournalEntryLine next = _line;
    // Debit and credit keep the base currency's places whichever currency is picked; the picked
    // one sets the places of amountCurrency alone.
    next.debit = Money::zero(_baseScale());
    next.credit = Money::zero(_baseScale());
    if (!currency) {
        next = next.copyWith({.clearCurrency = true});
    } else {
        // The rate of this moment: a later change of the currency's rate does not reach the line.
        next.currencyId = currency->id;
        next.exchangeRate = currency->exchangeRate;
        next.amountCurrency = Money::zero(Money::scaleFor(currency->decimalPlaces));
    }
    _store(std::move(next));
}

void JournalLineCard::_updateLine(const JournalEntryLine::Changes &changes)
{
    _store(_line.copyWith(changes));
}

void JournalLineCard::_store(JournalEntryLine next)
{
    // Kept in the card before the notifier hears of it. If the same line then comes back through
    // setLine, old and new amounts agree and the fields are left alone. Outside a scope the edit
    // stays in the card.
    _line = next;
    _refreshCurrencyRow();
    if (auto *scope = ProviderScope::of(this))
        scope->notifier(journalEntryLinesProvider)->updateLine(_index, std::move(next));
}

void JournalLineCard::setLine(JournalEntryLine line, bool removable, std::function<void()> onAccountTap)
{
    // The earlier line is kept for comparison, so that fields are rewritten only for values that
    // changed in the state.
    const JournalEntryLine earlier = _line;
    _line = std::move(line);
    _remove->setVisible(removable);
    _applyLock(std::move(onAccountTap));
    _account->setSelectedAccount(_line.accountId, _line.accountName);
    for (const bool debitSide : {true, false}) {
        // A field being edited is skipped even if its amount changed, as new text would disturb
        // the typing.
        if (debitSide ? _debitEditing : _creditEditing)
            continue;
        const Money was = journalFieldAmount(earlier, debitSide);
        const Money now = journalFieldAmount(_line, debitSide);
        VTextField *field = debitSide ? _debit : _credit;
        // The second test compares amounts and not texts: a typed "1500" already equals a stored
        // 1500, so it stays as typed instead of turning into "1,500.0". The places used are those
        // of the new line's currency, since `_line` has already been replaced.
        if (was != now && parseJournalAmount(field->text(), _typedScale()) != now)
            field->setText(journalFieldText(now));
    }
    // The description has no editing flag. Instead it is written only when the stored text changed
    // and differs from the field, so an echo of the user's own typing does not reset the field and
    // its cursor.
    if (earlier.description != _line.description) {
        const QString wanted = _line.description.value_or(QString());
        if (_desc->text() != wanted)
            _desc->setText(wanted);
    }
    _currency->setSelectedCurrencyId(_line.currencyId);
    _costCenter->setSelected(_line.costCenterId);
    _refreshCurrencyRow();
}

bool JournalLineCard::isCurrencyRowShown() const
{
    // isHidden reports the card's own decision; isVisible would also be false while the window
    // around the card is not shown.
    return !_currencyRow->isHidden();
}

QString JournalLineCard::conversionHint() const
{
    // The label keeps its last text while hidden, so both the row and the hint have to be showing
    // before that text counts.
    return isCurrencyRowShown() && !_hint->isHidden() ? _hint->text() : QString();
}

void JournalLineCard::_refreshCurrencyRow()
{
    // With fewer than two active currencies there is nothing to choose between.
    _currencyRow->setHidden(_currencies.size() < 2);
    // Takes the debit when it is in use and the credit otherwise. If both are zero the result is
    // zero, and the test below hides the hint.
    const Money base = _line.debit.isPositive() ? _line.debit : _line.credit;
    const bool showHint = _line.currencyId.has_value() && base.isPositive();
    if (showHint) {
        // The hint gives the base currency value of a line typed in another currency, such as "≈
        // 375.00" followed by the base symbol. The symbol is left off as long as it is empty.
        QString hint = QStringLiteral("≈ ") + Formatters::amount(base);
        if (!_baseSymbol.isEmpty())
            hint += QLatin1Char(' ') + _baseSymbol;
        _hint->setText(hint);
    }
    _hint->setHidden(!showHint);
}

} // namespace velmora
