/*
 * Edits a pending copy of a contact statement's filter in five accordion sections: date, kind,
 * payment status, amount and sort. A chip tap or an amount edit builds a changed copy with
 * copyWith() and passes it to _update(), which stores it, refreshes what the sheet shows and
 * replaces the open chip rows so that their selection is right. The amount fields are left
 * standing during this, and their typed text is kept beside the filter in _minText and _maxText.
 * The static label functions take the language as a flag, so the strip of active chips can use
 * them without a sheet. showContactStatementFilterPage() opens the sheet and returns its result.
 */
#include "features/contacts/ui/widgets/contact_statement_filter_sheet.h"

#include "core/theme/contact_colors.h"
#include "core/utils/while_alive.h"
#include "features/contacts/data/contact_view_values.h"
#include "features/orders/ui/widgets/order_chips.h"
#include "features/orders/ui/widgets/order_list_parts.h"
#include "shared/filters/amount_range_text.h"
#include "shared/filters/ui/filter_criterion_editors.h"
#include "shared/filters/ui/flow_layout.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/v_bottom_sheet.h"
#include "shared/widgets/v_kit_support.h"

#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

#include <cmath>

namespace velmora {

namespace {

using Section = _StatementFilterSheet::_Section;

QString choose(bool arabic, const char *en, const char *ar)
{
    return arabic ? QString::fromUtf8(ar) : QString::fromUtf8(en);
}

// Rounds to a whole number with halves away from zero, so 250.5 becomes "251". For display alone;
// the filter keeps the exact value.
QString roundedAmount(double value)
{
    return QString::number(std::llround(value));
}

// The text an amount field starts with; a missing bound gives an empty field, not a zero.
QString boundText(const std::optional<double> &bound)
{
    return bound ? ContactFormValues::decimalText(*bound) : QString();
}

// Midnight in local time, because rangesMatch() compares the ends of ranges as local dates.
QDateTime startOfDay(const QDate &day)
{
    return QDateTime(day, QTime(0, 0), Qt::LocalTime);
}

// Puts the chips into a wrapping row. They are created without a parent, and setParent() makes the
// box their owner, so they go when the box does.
QWidget *chipRow(QWidget *parent, const QList<QWidget *> &chips)
{
    auto *box = new QWidget(parent);
    auto *flow = new FlowLayout(box, 6);
    flow->setContentsMargins(0, 0, 0, 0);
    for (QWidget *chip : chips) {
        chip->setParent(box);
        flow->addWidget(chip);
    }
    return box;
}

} // namespace

// The base class is initialised first and holds the initial filter as _pendingFilter, which is why
// the two amount texts can be read from it here. _build() waits for the constructor's body, when
// these members are ready.
_StatementFilterSheet::_StatementFilterSheet(ContactStatementFilterState initial, int count, QWidget *parent)
    : AccordionFilterSheetOf(std::move(initial), parent)
    , _count(count)
    , _minText(boundText(_pendingFilter.amountRange.min))
    , _maxText(boundText(_pendingFilter.amountRange.max))
{
    setObjectName(QStringLiteral("statementFilterSheet"));
    _build({.title = sheetText(this, "Filter statement", "تصفية كشف الحساب"),
            .sections = int(Section::sort) + 1,
            .divider = true,
            .margins = QMargins(16, 8, 16, 12)});
}

// Month and day in local time without the year: 5 March gives "03/05", and a range over New Year
// reads like "12/20 → 01/05".
QString _StatementFilterSheet::monthDay(const QDateTime &value)
{
    return value.toLocalTime().toString(QStringLiteral("MM/dd"));
}

// Three cases: no end set is "All", both ends give the two days, and a single end is "Custom".
QString _StatementFilterSheet::dateSummary(const DateRange &range, bool arabic)
{
    if (!range.from && !range.to)
        return choose(arabic, "All", "الكل");
    if (range.from && range.to)
        return monthDay(*range.from) + QStringLiteral(" → ") + monthDay(*range.to);
    return choose(arabic, "Custom", "مخصّص");
}

// The switch has no default, so a kind added to the enum without a case here gets an empty label.
QString _StatementFilterSheet::kindLabel(VoucherTxnKind kind, bool arabic)
{
    switch (kind) {
    case VoucherTxnKind::any:
        return choose(arabic, "All", "الكل");
    case VoucherTxnKind::invoice:
        return choose(arabic, "Invoices", "فواتير");
    case VoucherTxnKind::payment:
        return choose(arabic, "Payments", "دفعات");
    case VoucherTxnKind::refund:
        return choose(arabic, "Refunds", "مرتجعات");
    case VoucherTxnKind::journal:
        return choose(arabic, "Journal", "قيود يومية");
    }
    return QString();
}

QString _StatementFilterSheet::paymentLabel(PaymentStatus status, bool arabic)
{
    switch (status) {
    case PaymentStatus::any:
        return choose(arabic, "All", "الكل");
    case PaymentStatus::paid:
        return choose(arabic, "Paid", "مدفوعة");
    case PaymentStatus::partial:
        return choose(arabic, "Partial", "جزئية");
    case PaymentStatus::unpaid:
        return choose(arabic, "Unpaid", "غير مدفوعة");
    }
    return QString();
}

// Rounds both bounds for display, so 99.6 and 250.5 read as 100 and 251. The caller picks the
// separator: the sheet's summary uses a long dash, the chip strip a shorter one.
QString _StatementFilterSheet::amountBounds(const AmountRange &range, const QString &between)
{
    return amountRangeText(range, roundedAmount, between);
}

QString _StatementFilterSheet::sortLabel(AmountSort sort, bool arabic)
{
    switch (sort) {
    // No amount sort is labelled "Date", since that is the order the user then sees named as the
    // choice.
    case AmountSort::none:
        return choose(arabic, "Date", "تاريخ");
    case AmountSort::desc:
        return choose(arabic, "Highest", "الأعلى مبلغاً");
    case AmountSort::asc:
        return choose(arabic, "Lowest", "الأدنى مبلغاً");
    }
    return QString();
}

// The order matters: _dateBody() numbers the preset chips by it, and dateChips() finds them by
// those numbers. Both ends of a preset belong to the range, so each closes on the last second of a
// day.
QList<std::pair<QString, DateRange>> _StatementFilterSheet::datePresets(const QDateTime &now, bool arabic)
{
    const QDateTime local = now.toLocalTime();
    const QDateTime today = startOfDay(local.date());
    const QDateTime endOfToday = today.addSecs(86400 - 1);
    const QDate first(local.date().year(), local.date().month(), 1);
    return {
        {choose(arabic, "All time", "الكل"), DateRange{}},
        {choose(arabic, "Today", "اليوم"), DateRange{today, endOfToday}},
        {choose(arabic, "Month", "الشهر"), DateRange{startOfDay(first), startOfDay(first.addMonths(1)).addSecs(-1)}},
        {choose(arabic, "Last 30", "30 يوم"), DateRange{today.addSecs(-2592000), endOfToday}},
    };
}

// Compares local calendar days and ignores the time of day, so a range that starts at 08:00 today
// still matches one that starts at midnight. Two empty ranges match; otherwise a missing end on
// either side means no match.
bool _StatementFilterSheet::rangesMatch(const DateRange &a, const DateRange &b)
{
    if (!a.from && !a.to && !b.from && !b.to)
        return true;
    if (!(a.from && a.to && b.from && b.to))
        return false;
    return a.from->toLocalTime().date() == b.from->toLocalTime().date() && a.to->toLocalTime().date() == b.to->toLocalTime().date();
}

// True when the range has both ends and equals no preset. Callers rely on the first part:
// _dateBody() reads both ends without a further check once this is true.
bool _StatementFilterSheet::customActive(const DateRange &range, const QDateTime &now)
{
    if (!range.from || !range.to)
        return false;
    // Just the ranges are compared, so the language passed for the labels makes no difference.
    for (const auto &preset : datePresets(now, false)) {
        if (rangesMatch(range, preset.second))
            return false;
    }
    return true;
}

QString _StatementFilterSheet::summary(_Section s) const
{
    const bool arabic = sheetIsRtl(this);
    switch (s) {
    case Section::date:
        return dateSummary(_pendingFilter.dateRange, arabic);
    case Section::txnKind:
        return kindLabel(_pendingFilter.txnKind, arabic);
    case Section::paymentStatus:
        return paymentLabel(_pendingFilter.paymentStatus, arabic);
    case Section::amount:
        return _pendingFilter.amountRange.isActive() ? amountBounds(_pendingFilter.amountRange, QStringLiteral(" — ")) : choose(arabic, "All", "الكل");
    case Section::sort:
        return sortLabel(_pendingFilter.sort, arabic);
    }
    return QString();
}

AccordionFilterSheet::RowLook _StatementFilterSheet::_rowLook(int section) const
{
    struct Meta {
        MaterialIcon icon;
        const char *en, *ar;
    };
    // Indexed directly by the section number, so the entries must stay in the order of _Section
    // and every section needs one.
    static const Meta meta[] = {
        {MaterialIcon::calendarToday, "Date", "التاريخ"},
        {kindIcon, "Transaction kind", "نوع الحركة"},
        {paymentIcon, "Payment status", "حالة الدفع"},
        {MaterialIcon::money, "Amount", "المبلغ"},
        {sortIcon, "Sort", "الترتيب"},
    };
    const Meta &m = meta[section];
    return {m.icon, std::nullopt, sheetText(this, m.en, m.ar), QStringLiteral("statementSection_%1").arg(section)};
}

// Builds the content of one section from _pendingFilter as it is now. The chips fix their selected
// state here, so a later change shows when _replaceChipRows() has the row made again.
QWidget *_StatementFilterSheet::_makeBody(int section)
{
    const Section s = Section(section);
    const bool arabic = sheetIsRtl(this);
    // Applies a change to the filter pending at the time of the tap, not to a copy from when the
    // chip was made, so edits made in between are kept.
    auto update = whileAlive(this, [this](std::function<ContactStatementFilterState(const ContactStatementFilterState &)> change) {
        _update(change(_pendingFilter));
    });
    switch (s) {
    case Section::date:
        return _dateBody();
    case Section::txnKind: {
        const std::pair<VoucherTxnKind, std::optional<QColor>> kinds[] = {
            {VoucherTxnKind::any, std::nullopt},
            {VoucherTxnKind::invoice, ContactColors::kindInvoice},
            {VoucherTxnKind::payment, ContactColors::kindPayment},
            {VoucherTxnKind::refund, ContactColors::kindRefund},
            {VoucherTxnKind::journal, ContactColors::kindJournal},
        };
        QList<QWidget *> chips;
        for (const auto &[kind, dot] : kinds) {
            // The chip says "Journal" / "قيود"; the summary says "قيود يومية".
            const QString label = kind == VoucherTxnKind::journal ? choose(arabic, "Journal", "قيود") : kindLabel(kind, arabic);
            // A copy for the tap handlers, which outlive this call; the loop's binding refers to
            // the local array.
            const VoucherTxnKind chosen = kind;
            auto *chip = new _OrderChip(label, {.selected = _pendingFilter.txnKind == kind, .onTap = [update, chosen] {
                update([chosen](const ContactStatementFilterState &p) { return p.copyWith(std::nullopt, std::nullopt, chosen); });
            }}, {.dot = dot});
            chip->setObjectName(QStringLiteral("statementKind:") + voucherTxnKindName(kind));
            chips << chip;
        }
        return chipRow(this, chips);
    }
    case Section::paymentStatus: {
        const std::pair<PaymentStatus, std::optional<QColor>> states[] = {
            {PaymentStatus::any, std::nullopt},
            {PaymentStatus::paid, ContactColors::paid},
            {PaymentStatus::partial, ContactColors::partial},
            {PaymentStatus::unpaid, ContactColors::unpaid},
        };
        QList<QWidget *> chips;
        for (const auto &[status, dot] : states) {
            const PaymentStatus chosen = status;
            auto *chip = new _OrderChip(paymentLabel(status, arabic), {.selected = _pendingFilter.paymentStatus == status, .onTap = [update, chosen] {
                update([chosen](const ContactStatementFilterState &p) {
                    // The three std::nullopt leave date, amount and kind as they are; the fourth
                    // place is the payment status.
                    return p.copyWith(std::nullopt, std::nullopt, std::nullopt, chosen);
                });
            }}, {.dot = dot});
            chip->setObjectName(QStringLiteral("statementPayment:") + paymentStatusName(status));
            chips << chip;
        }
        return chipRow(this, chips);
    }
    case Section::amount: {
        // Filled from the kept text and not from the parsed bounds, so a rebuilt section shows
        // what the user typed.
        auto *from = new QLineEdit(_minText, this);
        auto *to = new QLineEdit(_maxText, this);
        from->setObjectName(QStringLiteral("statementAmountFrom"));
        to->setObjectName(QStringLiteral("statementAmountTo"));
        // The callback can outlast the fields, as they belong to a row body that may be replaced.
        // It needs both, since the two texts are committed together.
        QPointer<QLineEdit> fromGuard(from), toGuard(to);
        return new FilterRangeBody(from, to, whileAlive(this, [this, fromGuard, toGuard] {
            if (fromGuard && toGuard)
                _commitAmount(fromGuard->text(), toGuard->text());
        }), this);
    }
    case Section::sort: {
        const std::pair<AmountSort, MaterialIcon> sorts[] = {
            {AmountSort::none, MaterialIcon::schedule},
            {AmountSort::desc, MaterialIcon::arrowDownward},
            {AmountSort::asc, MaterialIcon::arrowUpward},
        };
        QList<QWidget *> chips;
        for (const auto &[sort, icon] : sorts) {
            const AmountSort chosen = sort;
            auto *chip = new _OrderChip(sortLabel(sort, arabic), {.selected = _pendingFilter.sort == sort, .icon = icon, .onTap = [update, chosen] {
                update([chosen](const ContactStatementFilterState &p) {
                    return p.copyWith(std::nullopt, std::nullopt, std::nullopt, std::nullopt, chosen);
                });
            }}, {});
            chip->setObjectName(QStringLiteral("statementSort:") + amountSortName(sort));
            chips << chip;
        }
        return chipRow(this, chips);
    }
    }
    return nullptr;
}

QWidget *_StatementFilterSheet::_dateBody()
{
    const bool arabic = sheetIsRtl(this);
    // Read once, so that the custom check and the presets use the same moment even around
    // midnight.
    const QDateTime now = deviceNow(this);
    const DateRange &range = _pendingFilter.dateRange;
    const bool custom = customActive(range, now);
    QList<QWidget *> chips;
    int index = 0;
    for (const auto &[label, preset] : datePresets(now, arabic)) {
        const DateRange chosen = preset;
        // A preset is selected when its days match the range and the range is not custom. The
        // handler holds its own copy of the preset, as the list ends with the loop.
        auto *chip = new _OrderChip(label, {.selected = !custom && rangesMatch(range, preset), .onTap = whileAlive(this, [this, chosen] {
            _update(_pendingFilter.copyWith(chosen));
        })}, {});
        chip->setObjectName(QStringLiteral("statementDatePreset_%1").arg(index++));
        chips << chip;
    }
    const QString customText = custom ? monthDay(*range.from) + QStringLiteral(" → ") + monthDay(*range.to) : choose(arabic, "Custom", "مخصّص");
    const KitColors k = kit::colors(this);
    auto *customChip = new _OrderChip(customText, {.selected = custom, .icon = MaterialIcon::dateRange, .onTap = whileAlive(this, [this] {
        // The returned task is dropped on purpose here: a QCoro task starts at once and carries on
        // without its handle.
        _pickCustom();
    })}, {.iconColor = custom ? k.onAccent : k.primary});
    customChip->setObjectName(QStringLiteral("statementDateCustom"));
    chips << customChip;
    auto *box = chipRow(this, chips);
    box->setObjectName(QStringLiteral("statementDateBody"));
    return box;
}

QCoro::Task<void> _StatementFilterSheet::_pickCustom()
{
    // The sheet may be closed while the day picker is open, so after the wait it is reached
    // through this guard and no longer through `this`.
    QPointer<_StatementFilterSheet> self(this);
    std::optional<std::pair<QDate, QDate>> initial;
    const DateRange range = _pendingFilter.dateRange;
    // The picker opens on the current range when that has both ends; otherwise it gets no initial
    // days.
    if (range.from && range.to)
        initial = std::pair(range.from->toLocalTime().date(), range.to->toLocalTime().date());
    auto picking = pickDayRange(this, initial, deviceNow(this).date());
    const auto picked = co_await picking;
    if (!self || !picked)
        co_return;
    // Reads the pending filter again after the wait, so a change made meanwhile is kept and just
    // the date is replaced. A picker left without a choice has already returned above and changes
    // nothing.
    self->_update(self->_pendingFilter.copyWith(dayRange(picked->first, picked->second)));
}

// The four presets in order, then the custom chip. The list is empty while the date section has no
// body.
QList<VChip *> _StatementFilterSheet::dateChips() const
{
    FilterAccordionRow *row = this->row(Section::date);
    QWidget *body = row ? row->findChild<QWidget *>(QStringLiteral("statementDateBody")) : nullptr;
    if (!body)
        return {};
    QList<VChip *> chips;
    // The count must match the number of entries in datePresets().
    for (int i = 0; i < 4; ++i)
        chips << body->findChild<VChip *>(QStringLiteral("statementDatePreset_%1").arg(i));
    chips << body->findChild<VChip *>(QStringLiteral("statementDateCustom"));
    return chips;
}

// Null while the amount section has no fields, so callers have to check; the same goes for
// maxField().
QLineEdit *_StatementFilterSheet::minField() const
{
    FilterAccordionRow *row = this->row(Section::amount);
    return row ? row->findChild<QLineEdit *>(QStringLiteral("statementAmountFrom")) : nullptr;
}

QLineEdit *_StatementFilterSheet::maxField() const
{
    FilterAccordionRow *row = this->row(Section::amount);
    return row ? row->findChild<QLineEdit *>(QStringLiteral("statementAmountTo")) : nullptr;
}

// Keeps the text as typed next to the parsed bounds. The text refills the fields when the section
// is built again, and the bounds go into the filter.
void _StatementFilterSheet::_commitAmount(const QString &minText, const QString &maxText)
{
    _minText = minText;
    _maxText = maxText;
    _update(_pendingFilter.copyWith(std::nullopt, AmountRange{ContactFormValues::parseDecimal(minText),
                                                              ContactFormValues::parseDecimal(maxText)}));
}

// The filter is stored first because both calls after it read _pendingFilter.
void _StatementFilterSheet::_update(ContactStatementFilterState next)
{
    _pendingFilter = std::move(next);
    _showPending();
    _replaceChipRows();
}

void _StatementFilterSheet::_replaceChipRows()
{
    // Amount is left out on purpose of this list: replacing its row would destroy the field being
    // typed in, as each amount edit comes through here too. Closed rows are skipped.
    for (Section s : {Section::date, Section::txnKind, Section::paymentStatus, Section::sort})
        if (isOpen(s))
            _replaceRow(int(s));
}

FilterCountSource _StatementFilterSheet::_matchCount()
{
    // The count of lines loaded when the sheet opened; it does not follow the edits.
    const int count = _count;
    // Reports the count at once and returns an empty subscription, as there is nothing to watch.
    // It captures the number and not the sheet, so it does not depend on the sheet's lifetime.
    return [count](std::function<void(int)> onCount) {
        onCount(count);
        return WatchSubscription();
    };
}

void _StatementFilterSheet::_reset()
{
    // The kept texts are cleared even when the fields do not exist, or the old amounts would come
    // back when the section is next opened.
    _minText.clear();
    _maxText.clear();
    if (QLineEdit *f = minField())
        f->clear();
    if (QLineEdit *f = maxField())
        f->clear();
    // Set after the fields are cleared, so that anything a clear() reports through _commitAmount()
    // is overwritten by the empty filter.
    _pendingFilter = ContactStatementFilterState{};
    _showPending();
    _replaceChipRows();
}

// Passes on what the sheet closes with. The caller has to tell an empty optional, which carries no
// filter, from a filter with no criteria, which is what a reset leaves pending.
QCoro::Task<std::optional<ContactStatementFilterState>> showContactStatementFilterPage(QWidget *context,
                                                                                       ContactStatementFilterState filter, int count)
{
    auto *sheet = new _StatementFilterSheet(std::move(filter), count, context);
    auto showing = VBottomSheet::show<ContactStatementFilterState>(
        context, sheet, {.heightFactor = 0.78, .maxHeightFactor = 0.95, .maxWidth = 720});
    co_return co_await showing;
}

} // namespace velmora
