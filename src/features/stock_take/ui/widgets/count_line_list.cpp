/*
 * Takes the counts typed or stepped for the lines of a stock take and keeps them on show while
 * their writes are on the way. A card passes a count it accepts to the list's writer, which
 * records it in the echoes, runs the store and then reports the outcome there. Lines given to
 * setLines are laid over the cards in view, and a card asks the echoes whether to show the stored
 * count or a newer one. Matching a delivery against the echoes is left to the list's owner, who
 * calls echoes().observe before setLines, because the cards read the echoes as they are placed.
 */
#include "features/stock_take/ui/widgets/count_line_list.h"

#include "core/l10n/app_localizations.h"

#include "core/theme/app_metrics.h"
#include "core/utils/number_text.h"
#include "core/utils/while_alive.h"
#include "features/stock_take/data/stock_take_repository.h"
#include "features/stock_take/ui/widgets/stock_take_ui_support.h"
#include "features/stock_take/ui/widgets/stock_take_widgets.h"
#include "shared/extensions/responsive_context.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/glyphs.h"
#include "shared/widgets/outlined_box_paint.h"
#include "shared/widgets/v_mono_text.h"
#include "shared/widgets/v_text.h"
#include "shared/widgets/v_text_field.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace velmora {

namespace {

constexpr int kFieldWidth = 72;
constexpr int kFieldHeight = 44;

// The count as the user typed it: a quantity of 0 or more, fractions and both scripts' separators
// included, else none (an empty field included).
std::optional<double> typedCount(const QString &text)
{
    return NumberText::read(text, NumberField::quantity()).number();
}

} // namespace

// ---- CountEchoes ----

void CountEchoes::wrote(const QString &itemId, double counted)
{
    // The first write for a line creates its entry. Equal counts are queued separately, as each
    // stands for a write of its own.
    Pending &p = _pending[itemId];
    p.counts.push_back(counted);
    ++p.inFlight;
}

// Ends one write. A stored count stays queued until a delivery shows it, since the write may
// finish before the lines come back; a failed one is taken out here, because no delivery would do
// it.
void CountEchoes::settled(const QString &itemId, double counted, bool stored)
{
    auto it = _pending.find(itemId);
    if (it == _pending.end())
        return;
    Pending &p = it->second;
    p.inFlight = std::max(0, p.inFlight - 1);
    if (!stored) {
        // The newest such count is this write's: the counts are written in order.
        auto last = std::find(p.counts.rbegin(), p.counts.rend(), counted);
        // base() of a reverse iterator lies one element further on, so stepping with next first
        // makes it point at the found element itself.
        if (last != p.counts.rend())
            p.counts.erase(std::next(last).base());
    }
    _forgetIfDone(itemId);
}

void CountEchoes::observe(const std::vector<StockTakeItem> &lines)
{
    if (_pending.empty())
        return;
    for (const StockTakeItem &line : lines) {
        auto it = _pending.find(line.id);
        if (it == _pending.end())
            continue;
        Pending &p = it->second;
        // The oldest match is taken. With 9, 98 and 987 written, a delivery of 98 drops 9 and 98
        // and leaves 987 on show. With 5, 6 and 5 written, a 5 drops only the first, as the last
        // may still be on its way.
        auto seen = std::find(p.counts.begin(), p.counts.end(), line.countedQuantity);
        if (seen != p.counts.end())
            p.counts.erase(p.counts.begin(), std::next(seen));
        else if (p.inFlight == 0)
            p.counts.clear();
        // This may erase the entry, so neither it nor p may be used afterwards.
        _forgetIfDone(line.id);
    }
}

double CountEchoes::shown(const QString &itemId, double stored) const
{
    // An entry can outlast its counts: when the delivery comes before the write reports back, the
    // queue is empty while inFlight is still 1, and the stored value is the one to show.
    auto it = _pending.find(itemId);
    return it == _pending.end() || it->second.counts.empty() ? stored : it->second.counts.back();
}

// Both conditions are needed. Erasing an entry with a write unfinished would lose its inFlight;
// the next write would start again from 1, the older one's settled would bring that to 0 too
// early, and observe could then clear a count still on its way.
void CountEchoes::_forgetIfDone(const QString &itemId)
{
    auto it = _pending.find(itemId);
    if (it != _pending.end() && it->second.counts.empty() && it->second.inFlight == 0)
        _pending.erase(it);
}

// ---- CountItemCard ----

CountItemCard::CountItemCard(StockTakeItem line, CountWriter write, QWidget *parent, const CountEchoes *echoes)
    : QWidget(parent), _write(std::move(write)), _echoes(echoes)
{
    // The echoes are asked first, so that a card built while its line's count is still being
    // written opens with that count. _currentCount and the pill below are taken from this adjusted
    // line.
    _line = _shownLine(std::move(line));
    _currentCount = _line.countedQuantity;
    setObjectName(QStringLiteral("countItemCard"));
    const ResponsiveContext ctx(this);
    const auto theme = ctx.theme();
    auto *column = columnIn(this, QMargins(14, 12, 14, 12), 10);

    auto *head = rowIn(nullptr, {}, 10);
    _name = new VText(QString(), theme->textTheme.titleSmall.withWeight(600), this);
    _name->setObjectName(QStringLiteral("countItemName"));
    _name->setMaxLines(1);
    _name->setElide(true);
    head->addWidget(_name, 1);
    _system = new VMonoText(QString(), {.size = VMonoSize::sm, .color = theme->kit.muted}, this);
    _system->setObjectName(QStringLiteral("countItemSystem"));
    head->addWidget(_system);
    // Why a typed count is not taken, where the system quantity stands: every card keeps the
    // height of the first.
    _refusal = new VText(QString(), theme->textTheme.bodySmall.withColor(theme->kit.danger), this);
    _refusal->setObjectName(QStringLiteral("countRefusal"));
    _refusal->setMaxLines(1);
    _refusal->hide();
    head->addWidget(_refusal);
    column->addLayout(head);

    auto *controls = rowIn(nullptr, {}, 8);
    // It has no handler yet: _refresh at the end gives it one if the count is above 0.
    _minus = new StepperButton(Glyphs::remove, {}, this);
    _minus->setObjectName(QStringLiteral("countMinus"));
    controls->addWidget(_minus);
    VTextFieldOptions field = qtyFieldDecoration();
    field.onChanged = whileAlive(this, [this](const QString &text) { _typed(text); });
    _field = new VTextField(field, this);
    _field->setObjectName(QStringLiteral("countField"));
    _field->setFixedSize(kFieldWidth, kFieldHeight);
    // Figures run left to right in either language.
    _field->setLayoutDirection(Qt::LeftToRight);
    if (auto *edit = qobject_cast<QLineEdit *>(_field->editor())) {
        edit->setAlignment(Qt::AlignCenter);
        edit->setFont(qtyFieldTextStyle().font());
        qtyInputFormatters(edit);
    }
    controls->addWidget(_field);
    _plus = new StepperButton(MaterialIcon::add, whileAlive(this, [this] { _setCount(_currentCount + 1); }), this);
    _plus->setObjectName(QStringLiteral("countPlus"));
    controls->addWidget(_plus);
    controls->addStretch(1);
    _pill = new VariancePill(_line.variance, VariancePillSize::large, this);
    controls->addWidget(_pill, 0, Qt::AlignVCenter);
    column->addLayout(controls);

    _field->setText(fmtQty(_currentCount));
    _refresh();
}

StockTakeItem CountItemCard::_shownLine(StockTakeItem line) const
{
    if (!_echoes)
        return line;
    const double shown = _echoes->shown(line.id, line.countedQuantity);
    // The variance is worked out again together with the count, because the pill and the outline
    // read it from the line.
    if (shown != line.countedQuantity) {
        line.countedQuantity = shown;
        line.variance = countVariance(shown, line.systemQuantity);
    }
    return line;
}

// A card can be handed a different line, and then text and refusal are taken anew. For the same
// line the text is touched only if the count to show has changed: when the user empties the field
// and a delivery brings the old count, the field stays empty with its refusal.
void CountItemCard::setLine(StockTakeItem line)
{
    const bool sameLine = line.id == _line.id;
    const double previous = _line.countedQuantity;
    _line = _shownLine(std::move(line));
    if (!sameLine) {
        _currentCount = _line.countedQuantity;
        _field->setText(fmtQty(_currentCount));
        _showRefusal(_field->text());
    } else if (_line.countedQuantity != previous) {
        _currentCount = _line.countedQuantity;
        const std::optional<double> shown = typedCount(_field->text());
        if (!shown || *shown != _currentCount) {
            _field->setText(fmtQty(_currentCount));
            _showRefusal(_field->text());
        }
    }
    _refresh();
}

// Also run after code has filled the field, so that a refusal left by earlier text goes away.
void CountItemCard::_showRefusal(const QString &text)
{
    const std::optional<QString> refusal =
        NumberText::fieldError(text, NumberField::quantity(), AppLocalizations::englishAt(this));
    _refusal->setText(refusal.value_or(QString()));
    _refusal->setVisible(refusal.has_value());
    _system->setVisible(!refusal);
}

std::optional<QString> CountItemCard::refusal() const
{
    // isHidden tells the state set by _showRefusal even while the card itself is not on screen,
    // which isVisible would not.
    if (_refusal->isHidden())
        return std::nullopt;
    return _refusal->text();
}

// The steppers come through here. Unlike _typed it rewrites the field, which replaces a refused
// text.
void CountItemCard::_setCount(double count)
{
    _currentCount = count;
    _field->setText(fmtQty(count));
    _showRefusal(_field->text());
    _refresh();
    if (_write)
        _write(_line.id, count);
}

void CountItemCard::_typed(const QString &text)
{
    _showRefusal(text);
    const std::optional<double> count = typedCount(text);
    // A refused text leaves _currentCount at the last accepted count and writes nothing. With 7
    // accepted and the field then emptied, plus gives 8.
    if (!count)
        return;
    _currentCount = *count;
    _refresh();
    if (_write)
        _write(_line.id, *count);
}

void CountItemCard::_refresh()
{
    const ResponsiveContext ctx(this);
    _name->setText(_line.productName);
    _system->setText(ctx.text(QStringLiteral("System Qty"), QStringLiteral("الكمية بالنظام")) + QStringLiteral(": ")
                     + fmtQty(_line.systemQuantity));
    // The variance follows _line, not _currentCount, so a typed count changes the pill only when
    // setLine brings the line again.
    _pill->setVariance(_line.variance);
    if (_currentCount > 0)
        _minus->setOnTap(whileAlive(this, [this] { _setCount(_currentCount - 1); }));
    else
        _minus->setOnTap({});
    update();
}

QColor CountItemCard::outlineColor() const
{
    const KitColors &kit = ResponsiveContext(this).theme()->kit;
    if (_line.variance == 0.0)
        return kit.border;
    QColor c = varianceColors(varianceToneOf(_line.variance), this).foreground;
    c.setAlphaF(0.45f);
    return c;
}

void CountItemCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    kit::fillOutlinedBox(p, kit::hairlineBox(rect()), AppCorner::tile, ResponsiveContext(this).theme()->kit.card, outlineColor());
}

// ---- CountLineList ----

CountLineList::CountLineList(CountStore store, QWidget *parent) : RowPlacingArea(parent), _storeCount(std::move(store))
{
    // The task _store returns is dropped. A QCoro coroutine starts at once and runs on without it,
    // so the count is in the echoes before the writer returns.
    _write = [this](const QString &itemId, double counted) { _store(itemId, counted); };
    setObjectName(QStringLiteral("countLineList"));
    viewport()->setAutoFillBackground(false);
}

// The id is taken by value: the card passes a reference into its own line, which can be replaced
// while the coroutine is suspended.
QCoro::Task<void> CountLineList::_store(QString itemId, double counted)
{
    // Recorded before the store is called, so that a delivery arriving during the write already
    // finds it.
    _echoes.wrote(itemId, counted);
    QPointer<CountLineList> self(this);
    bool stored = false;
    // With no store function, stored stays false and the count is dropped from the echoes again.
    if (_storeCount) {
        auto storing = _storeCount(itemId, counted);
        stored = co_await storing;
    }
    // The list may have been destroyed during the wait; its members can be reached only while self
    // is still set.
    if (self)
        self->_echoes.settled(itemId, counted, stored);
}

void CountLineList::setLines(std::vector<StockTakeItem> lines)
{
    setLines(std::make_shared<const std::vector<StockTakeItem>>(std::move(lines)));
}

void CountLineList::setLines(std::shared_ptr<const std::vector<StockTakeItem>> lines)
{
    // A null pointer becomes an empty list, as lineCount and placeRows read _lines unchecked.
    _lines = lines ? std::move(lines) : std::make_shared<const std::vector<StockTakeItem>>();
    placeRows();
}

QList<CountItemCard *> CountLineList::cards() const
{
    QList<CountItemCard *> out;
    for (CountItemCard *card : _cards)
        out << card;
    return out;
}

void CountLineList::placeRows()
{
    const int count = int(_lines->size());
    if (_rowHeight == 0 && count > 0) {
        // Every card has the height of the first: one line of name, one row of controls.
        auto *probe = new CountItemCard(_lines->front(), _write, viewport(), &_echoes);
        _rowHeight = probe->sizeHint().height();
        delete probe;
    }
    const int step = _rowHeight + gap;
    // The last line has no gap below it: ten cards 100 high with a step of 108 make 1072, not
    // 1080.
    const int offset = scrollOver(count > 0 ? count * step - gap : 0, std::max(1, step / 3));
    const auto [first, last] = rowsInView(count, step, 0, offset);
    const int wanted = last - first + 1;
    // Cards stay with their places on screen: a scroll moves which line each one shows.
    while (int(_cards.size()) > wanted) {
        delete _cards.back();
        _cards.pop_back();
    }
    _first = first;
    const int width = viewport()->width();
    for (int i = 0; i < wanted; ++i) {
        const StockTakeItem &line = (*_lines)[size_t(first + i)];
        // A card already at this place is reused through setLine, and a new one is built only
        // where none stands yet.
        if (i < int(_cards.size())) {
            _cards[size_t(i)]->setLine(line);
        } else {
            auto *card = new CountItemCard(line, _write, viewport(), &_echoes);
            _cards.push_back(card);
        }
        CountItemCard *card = _cards[size_t(i)];
        card->setGeometry(0, (first + i) * step - offset, width, _rowHeight);
        card->show();
    }
}

} // namespace velmora
