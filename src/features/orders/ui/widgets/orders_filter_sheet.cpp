/*
 * Builds the order filter sheet, an accordion whose rows each summarise one criterion and open
 * into an editor for it. The edits go to a pending filter: a body's handler hands a change to
 * _update, which stores the new filter, refreshes what shows it and rebuilds the open chip bodies.
 * Amounts take a detour through two hidden fields that outlive the amount body. Pick lists and the
 * match count read the app database and do without it when none is found. showOrdersFilterPage
 * opens the sheet and hands back its result.
 */
#include "features/orders/ui/widgets/orders_filter_sheet.h"

#include "core/db/app_database.h"
#include "core/platform/provider_scope.h"
#include "core/utils/number_text.h"
#include "core/utils/while_alive.h"
#include "features/contacts/data/shown_contacts.h"
#include "features/orders/data/orders_filter_query.h"
#include "features/orders/ui/widgets/order_list_parts.h"
#include "features/orders/ui/widgets/order_status_words.h"
#include "features/orders/ui/widgets/orders_filter_bodies.h"
#include "features/orders/ui/widgets/orders_filter_words.h"
#include "shared/filters/amount_range_text.h"
#include "shared/filters/ui/filter_criterion_editors.h"
#include "shared/filters/ui/filter_sheet_frame.h"
#include "shared/filters/ui/flow_layout.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/v_bottom_sheet.h"
#include "shared/widgets/v_chip.h"
#include "shared/widgets/v_modal.h"

#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

#include <cmath>

namespace velmora {

namespace {

using Section = _FilterSheet::_Section;

// Both texts are UTF-8 literals, so the Arabic one has to be decoded with fromUtf8 and not read
// byte by byte as Latin-1.
QString t(bool rtl, const char *en, const char *ar)
{
    return QString::fromUtf8(rtl ? ar : en);
}

// The bounds of a plain decimal as the amount fields start with it: 100 reads "100.0".
QString plainDecimal(const std::optional<double> &v)
{
    // An open bound gives an empty text, so its amount field starts blank instead of showing 0.
    if (!v)
        return {};
    // Whole numbers below 1e15 get one fixed decimal, which keeps them out of exponent notation.
    // Anything else is written with up to 15 significant digits and no padding, so 12.5 stays
    // "12.5".
    if (*v == std::trunc(*v) && std::abs(*v) < 1e15)
        return QString::number(*v, 'f', 1);
    return QString::number(*v, 'g', 15);
}

std::optional<double> parseAmount(const QString &text)
{
    return NumberText::decimal(text);
}

// A live pick list of id and name rows of a fixed select.
FilterLookupMultiSelectBase::Source lookupSource(std::shared_ptr<AppDatabase> db, QString sql)
{
    // The source holds its own share of the database, so it can be started after the body that
    // asked for it has been built. Whoever starts it receives the subscription.
    return [db, sql](std::function<void(std::vector<FilterPickItem>)> onItems) -> WatchSubscription {
        // Without a database the subscription is empty and onItems is never called, so the list
        // simply gets no rows.
        if (!db)
            return {};
        // The table is the first word after the first " FROM ": "SELECT id, name FROM products
        // ORDER BY name" gives "products". The match is case sensitive and finds a single table,
        // so a select passed here must write FROM in capitals with single spaces and must not rely
        // on a joined table being watched.
        const QString table = sql.section(QStringLiteral(" FROM "), 1).section(QLatin1Char(' '), 0, 0);
        auto query = db->customSelect(sql, {}, TableSet{table});
        return query.watch([onItems](std::vector<QueryRow> rows) {
            std::vector<FilterPickItem> items;
            items.reserve(rows.size());
            // A row whose name is null stays in the list with an empty name; the id is read as a
            // value that is not null.
            for (const QueryRow &r : rows)
                items.push_back({r.read<QString>(u"id"), r.readNullable<QString>(u"name").value_or(QString())});
            onItems(std::move(items));
        });
    };
}

std::shared_ptr<AppDatabase> databaseOf(const QWidget *w)
{
    // Looking up the scope or reading the provider may throw. Either failure ends as a null
    // pointer, as does a missing scope, and both users of the result, lookupSource and
    // _matchCount, check for that.
    try {
        if (auto *scope = ProviderScope::of(w))
            return scope->read(appDatabaseProvider);
    } catch (...) {
    }
    return nullptr;
}

} // namespace

// ---- summaries ----

QString _FilterSheet::_textLabel(const TextFilter &f, bool rtl)
{
    if (!f.isActive())
        return t(rtl, "All", "الكل");
    return textConditionLabel(f, rtl);
}

QString _FilterSheet::_statusLabel(const std::optional<QString> &status, bool rtl)
{
    if (!status)
        return t(rtl, "All", "الكل");
    // This helper is passed the negated flag, unlike the other word helpers here, which take rtl
    // as it is.
    return orderStatusWord(*status, !rtl);
}

QString _FilterSheet::_dateLabel(const DateRange &range, const QDateTime &now, bool rtl)
{
    if (!range.isActive())
        return t(rtl, "All", "الكل");
    // A range open at one end has no two days to print, so it reads "Custom". Past this check both
    // ends can be dereferenced.
    if (!range.from || !range.to)
        return t(rtl, "Custom", "مخصّص");
    const QDate today = now.date();
    if (range.from->date() == today)
        return t(rtl, "Today", "اليوم");
    // The month's last day is found by going to the first of the next month and one day back: for
    // March, 1 April less a day is 31 March. This copes with months of any length and with leap
    // years. Only the dates are compared, so the times of the two ends don't matter.
    const QDate first(today.year(), today.month(), 1);
    if (range.from->date() == first && range.to->date() == first.addMonths(1).addDays(-1))
        return t(rtl, "This month", "هذا الشهر");
    // Month first and without the year: 5 to 12 March reads "03/05 — 03/12".
    return range.from->toString(QStringLiteral("MM/dd")) + QStringLiteral(" — ") + range.to->toString(QStringLiteral("MM/dd"));
}

QString _FilterSheet::_customerLabel(const OrdersFilterState &f, bool rtl)
{
    // Picked customers and a typed name can both be active, in which case the row shows both,
    // joined by a dot.
    const QStringList parts = pickedAndNamedParts(f.customerIds, f.customerName, rtl);
    return parts.isEmpty() ? t(rtl, "All", "الكل") : parts.join(QStringLiteral(" · "));
}

QString _FilterSheet::_productLabel(const OrdersFilterState &f, bool rtl)
{
    QStringList parts = pickedAndNamedParts(f.productIds, f.productName, rtl);
    if (!f.categoryIds.isEmpty())
        parts << (rtl ? QString::number(f.categoryIds.size()) + QStringLiteral(" تصنيف") : QStringLiteral("cat"));
    if (!f.brandIds.isEmpty())
        parts << t(rtl, "brand", "علامة");
    if (!f.unitIds.isEmpty())
        parts << t(rtl, "unit", "وحدة");
    if (parts.isEmpty())
        return t(rtl, "All", "الكل");
    if (parts.size() <= 3)
        return parts.join(QStringLiteral(" · "));
    // With more than three parts the first two are shown and the rest counted: five parts end in
    // "+3". Three parts still appear in full, so the count is never below 2.
    return parts.mid(0, 2).join(QStringLiteral(" · ")) + QStringLiteral(" · +") + QString::number(parts.size() - 2);
}

QString _FilterSheet::_paymentMethodLabel(const QStringList &methods, bool rtl)
{
    if (methods.isEmpty())
        return t(rtl, "All", "الكل");
    return orderFilterWords(methods, rtl, kOrderPaymentWords);
}

QString _FilterSheet::_sourceLabel(const QStringList &sources, bool rtl)
{
    if (sources.isEmpty())
        return t(rtl, "All", "الكل");
    // One or two sources are named; from three on only the number is given, as in "3 sources", to
    // keep the row short.
    if (sources.size() >= 3)
        return QString::number(sources.size()) + t(rtl, " sources", " مصادر");
    return orderFilterWords(sources, rtl, {{"pos", "POS", "POS"}, {"pos_mobile", "Mobile", "جوال"}, {"pos_web", "Web", "ويب"}, {"online_store", "Store", "المتجر"}});
}

QString _FilterSheet::_returnLabel(const std::optional<QString> &status, bool rtl)
{
    if (!status)
        return t(rtl, "All", "الكل");
    return orderFilterWord(*status, rtl, {{"none", "No return", "بدون مرتجع"}, {"partial", "Partial", "مرتجع جزئي"}, {"full", "Full", "مرتجع كامل"}});
}

QString _FilterSheet::_flagLabel(TernaryFlag flag, bool coupon, bool rtl)
{
    if (flag == TernaryFlag::any)
        return t(rtl, "All", "الكل");
    // Two criteria share this label: coupon picks between the With/Without words and the
    // Synced/Pending ones.
    if (coupon)
        return flag == TernaryFlag::yes ? t(rtl, "With", "بقسيمة") : t(rtl, "Without", "بدون");
    return flag == TernaryFlag::yes ? t(rtl, "Synced", "متزامن") : t(rtl, "Pending", "قيد الانتظار");
}

QString _FilterSheet::_fmtNum(double v)
{
    // From 1000 on the number is shown in thousands: 2000 reads "2k", 1500 "1.5k" and 1234 "1.2k".
    // Below that, whole numbers have no decimals and others have two, so 12.5 reads "12.50". The
    // rounding affects only the summary; the filter keeps the exact bound.
    if (v >= 1000) {
        const double q = v / 1000;
        return (q == std::trunc(q) ? QString::number(qint64(q)) : QString::number(q, 'f', 1)) + QLatin1Char('k');
    }
    return v == std::trunc(v) ? QString::number(qint64(v)) : QString::number(v, 'f', 2);
}

QString _FilterSheet::_rangeLabel(const AmountRange &r, bool rtl)
{
    return amountRangeText(r, &_fmtNum, QStringLiteral(" — "), t(rtl, "All", "الكل"));
}

QString _FilterSheet::_sortLabel(AmountSort sort, bool rtl)
{
    return amountSortSummary(sort, rtl, "All", "الكل");
}

QList<std::pair<QString, DateRange>> _FilterSheet::datePresets(const QDateTime &now, bool rtl)
{
    // The presets are defined once, in the date body, so this list can't drift from the chips
    // shown there.
    return _DateBody::presets(now, rtl);
}

QString _FilterSheet::summary(_Section s) const
{
    const bool rtl = sheetIsRtl(this);
    const OrdersFilterState &f = _pendingFilter;
    switch (s) {
    case Section::orderNumber:
        return _textLabel(f.orderNumber, rtl);
    case Section::status:
        return _statusLabel(f.status, rtl);
    case Section::date:
        // The clock is read anew for each summary, so "Today" and "This month" are judged at the
        // moment the row is drawn.
        return _dateLabel(f.dateRange, deviceNow(this), rtl);
    case Section::customer:
        return _customerLabel(f, rtl);
    case Section::product:
        return _productLabel(f, rtl);
    case Section::paymentMethod:
        return _paymentMethodLabel(f.paymentMethods, rtl);
    case Section::source:
        return _sourceLabel(f.sources, rtl);
    case Section::returnStatus:
        return _returnLabel(f.returnStatus, rtl);
    case Section::coupon:
        return _flagLabel(f.couponFlag, true, rtl);
    case Section::sync:
        return _flagLabel(f.syncFlag, false, rtl);
    case Section::amount:
        return _rangeLabel(f.amountRange, rtl);
    case Section::sort:
        return _sortLabel(f.sort, rtl);
    }
    // Reached only for a value that none of the cases handles. A new section needs a case here, a
    // body in _makeBody and an entry in the table of _rowLook.
    return {};
}

// ---- the sheet ----

_FilterSheet::_FilterSheet(OrdersFilterState initial, QWidget *parent) : AccordionFilterSheetOf(std::move(initial), parent)
{
    setObjectName(QStringLiteral("ordersFilterSheet"));
    // The bounds come from _pendingFilter because initial has already been moved into the base
    // class. The two fields are never shown: they hold the amount texts while the amount body is
    // closed or replaced. They are created before _build because _makeBody reads them.
    _min = new QLineEdit(plainDecimal(_pendingFilter.amountRange.min), this);
    _max = new QLineEdit(plainDecimal(_pendingFilter.amountRange.max), this);
    _min->hide();
    _max->hide();
    // The number of sections is derived from sort, so sort must remain the last enumerator; _reset
    // relies on the same rule.
    _build({.title = sheetText(this, "Filter orders", "تصفية الطلبات"), .sections = int(Section::sort) + 1});
}

AccordionFilterSheet::RowLook _FilterSheet::_rowLook(int section) const
{
    struct Meta {
        MaterialIcon icon;
        const char *en, *ar;
    };
    // Indexed directly by section number with no range check, so the entries must follow the order
    // of the _Section enumerators, one for each.
    static const Meta meta[] = {
        {MaterialIcon::label, "Order number", "رقم الطلب"}, {MaterialIcon(0xe153), "Status", "الحالة"},
        {MaterialIcon::calendarToday, "Date", "التاريخ"},   {MaterialIcon::person, "Customer", "العميل"},
        {MaterialIcon::inventory2, "Product", "المادة"},    {MaterialIcon::payments, "Payment method", "طريقة الدفع"},
        {MaterialIcon::devices, "Source", "المصدر"},        {MaterialIcon(0xe31b), "Return", "المرتجعات"},
        {MaterialIcon(0xe54e), "Coupon", "القسيمة"},        {MaterialIcon::sync, "Sync", "حالة المزامنة"},
        {MaterialIcon::money, "Amount", "المبلغ"},          {MaterialIcon(0xe164), "Sort", "الترتيب"},
    };
    const Meta &m = meta[section];
    std::optional<QColor> tint;
    // Only the status row is tinted, and only while a status is chosen. This is why a change of
    // status has to replace the row itself and not just its body.
    if (Section(section) == Section::status && _pendingFilter.status)
        tint = orderStatusChoiceDot(*_pendingFilter.status);
    return {m.icon, tint, sheetText(this, m.en, m.ar), QStringLiteral("section_%1").arg(section)};
}

QWidget *_FilterSheet::_makeBody(int section)
{
    const Section s = Section(section);
    const OrdersFilterState &f = _pendingFilter;
    // A handler passes a change to apply, not a finished filter. The change is applied to the
    // pending filter as it is at that moment, since text bodies stay in place while other criteria
    // change. If a status is chosen after the name field was built, typing a name then keeps that
    // status.
    auto update = whileAlive(this, [this](std::function<OrdersFilterState(const OrdersFilterState &)> change) {
        _update(change(_pendingFilter));
    });
    switch (s) {
    case Section::orderNumber:
        return new FilterTextCondition(f.orderNumber, [update](TextFilter v) {
            update([v](const OrdersFilterState &p) { return p.copyWith({.orderNumber = v}); });
        }, sheetText(this, "Order ID…", "ID أو رقم الطلب"), this);
    case Section::status:
        return new _StatusBody(f.status, [update](std::optional<QString> v) {
            // Choosing "All" arrives as an empty optional and is sent through clearStatus; a
            // chosen value is set through status. The return state below works the same way.
            update([v](const OrdersFilterState &p) { return v ? p.copyWith({.status = v}) : p.copyWith({.clearStatus = true}); });
        }, this);
    case Section::returnStatus:
        return new _ReturnBody(f.returnStatus, [update](std::optional<QString> v) {
            update([v](const OrdersFilterState &p) {
                return v ? p.copyWith({.returnStatus = v}) : p.copyWith({.clearReturnStatus = true});
            });
        }, this);
    case Section::sort:
        return new _SortBody(f.sort, [update](AmountSort sort) {
            update([sort](const OrdersFilterState &p) { return p.copyWith({.sort = sort}); });
        }, this);
    case Section::paymentMethod:
        return new _PaymentMethodBody(f.paymentMethods, [update](QStringList next) {
            update([next](const OrdersFilterState &p) { return p.copyWith({.paymentMethods = next}); });
        }, this);
    case Section::source:
        return new _SourceBody(f.sources, [update](QStringList next) {
            update([next](const OrdersFilterState &p) { return p.copyWith({.sources = next}); });
        }, this);
    case Section::date:
        return new _DateBody(f.dateRange, deviceNow(this), [update](DateRange range) {
            update([range](const OrdersFilterState &p) { return p.copyWith({.dateRange = range}); });
        }, this);
    case Section::coupon:
        return new FilterTernaryToggle(f.couponFlag, [update](TernaryFlag v) {
            update([v](const OrdersFilterState &p) { return p.copyWith({.couponFlag = v}); });
        }, sheetText(this, "With coupon", "مع قسيمة"), sheetText(this, "Without", "بدون قسيمة"), this);
    case Section::sync:
        return new FilterTernaryToggle(f.syncFlag, [update](TernaryFlag v) {
            update([v](const OrdersFilterState &p) { return p.copyWith({.syncFlag = v}); });
        }, sheetText(this, "Synced", "متزامن"), sheetText(this, "Pending", "قيد الانتظار"), this);
    case Section::amount: {
        // Each amount body gets fresh fields filled from the hidden ones, so reopening the section
        // brings back the text as typed, even where it doesn't parse as a number.
        auto *from = new QLineEdit(_min->text(), this);
        auto *to = new QLineEdit(_max->text(), this);
        QPointer<QLineEdit> fromGuard(from), toGuard(to);
        return new FilterRangeBody(from, to, whileAlive(this, [this, fromGuard, toGuard] {
            // The visible fields can be deleted with their body while the handler still exists. If
            // either is gone, the stored texts stay as they are.
            if (!fromGuard || !toGuard)
                return;
            // Both texts are copied before the commit because _commitAmount reads only the hidden
            // fields.
            _min->setText(fromGuard->text());
            _max->setText(toGuard->text());
            _commitAmount();
        }), this);
    }
    case Section::customer:
        // The contact condition is appended after AND, so shownContactSql has to yield a bare
        // condition. The space after contacts is what lets lookupSource cut out the table name.
        return new _CustomerBody(
            f, lookupSource(databaseOf(this), QStringLiteral("SELECT id, name FROM contacts WHERE is_customer = 1 AND ") + shownContactSql()
                                              + QStringLiteral(" ORDER BY name")),
            [update](TextFilter v) { update([v](const OrdersFilterState &p) { return p.copyWith({.customerName = v}); }); },
            [update](QStringList ids) { update([ids](const OrdersFilterState &p) { return p.copyWith({.customerIds = ids}); }); },
            this);
    case Section::product: {
        const auto db = databaseOf(this);
        // Sources and handlers are both filled by position, so their order must match the structs:
        // products, categories, brands, units, with the name handler ahead of them. The lists
        // share types, so a swapped pair would compile and quietly filter by the wrong ids.
        return new _ProductBody(
            f,
            {lookupSource(db, QStringLiteral("SELECT id, name FROM products ORDER BY name")),
             lookupSource(db, QStringLiteral("SELECT id, name FROM categories ORDER BY name")),
             lookupSource(db, QStringLiteral("SELECT id, name FROM brands ORDER BY name")),
             lookupSource(db, QStringLiteral("SELECT id, name FROM units ORDER BY name"))},
            {[update](TextFilter v) { update([v](const OrdersFilterState &p) { return p.copyWith({.productName = v}); }); },
             [update](QStringList ids) { update([ids](const OrdersFilterState &p) { return p.copyWith({.productIds = ids}); }); },
             [update](QStringList ids) { update([ids](const OrdersFilterState &p) { return p.copyWith({.categoryIds = ids}); }); },
             [update](QStringList ids) { update([ids](const OrdersFilterState &p) { return p.copyWith({.brandIds = ids}); }); },
             [update](QStringList ids) { update([ids](const OrdersFilterState &p) { return p.copyWith({.unitIds = ids}); }); }},
            this);
    }
    }
    return nullptr;
}

void _FilterSheet::_update(OrdersFilterState next)
{
    // Has to be compared before the move below, which overwrites the old status.
    const bool statusChanged = next.status != _pendingFilter.status;
    _pendingFilter = std::move(next);
    _showPending();
    // The status row is replaced even when closed, because its icon carries the colour of the
    // chosen status. The loop below then leaves it out, so it isn't rebuilt twice.
    if (statusChanged)
        _replaceRow(int(Section::status));
    // Chip bodies show their new choice; text fields keep what is being typed.
    for (Section s : {Section::status, Section::date, Section::paymentMethod, Section::source, Section::returnStatus, Section::sort})
        if (isOpen(s) && !(s == Section::status && statusChanged))
            _replaceRow(int(s));
}

FilterCountSource _FilterSheet::_matchCount()
{
    auto db = databaseOf(this);
    if (!db)
        return {};
    // The source counts a copy of the filter taken now. Later edits don't reach it, so a changed
    // filter needs a new source.
    const OrdersFilterState pending = _pendingFilter;
    return [db, pending](std::function<void(int)> onCount) { return OrdersFilterQuery::watchMatchCount(db, pending, std::move(onCount)); };
}

void _FilterSheet::_commitAmount()
{
    // Both bounds are read again on each commit, and a text that yields no number leaves its bound
    // open. Going through _update refreshes the summary without rebuilding the amount body, so the
    // field being typed in survives.
    _update(_pendingFilter.copyWith({.amountRange = AmountRange{parseAmount(_min->text()), parseAmount(_max->text())}}));
}

void _FilterSheet::_reset()
{
    // The filter and the hidden amount texts are cleared first because the bodies rebuilt below
    // start from them. _update wouldn't do here: it leaves the text bodies in place, and they
    // would keep their old text.
    _pendingFilter = OrdersFilterState::empty();
    _min->clear();
    _max->clear();
    // Every open body starts again from the empty filter.
    for (int section = 0; section <= int(Section::sort); ++section)
        if (AccordionFilterSheet::isOpen(section))
            _replaceRow(section);
    _showPending();
    // The loop above skips closed rows, but a closed status row still has to lose the colour of
    // the status just cleared.
    _replaceRow(int(Section::status));
}

QCoro::Task<std::optional<OrdersFilterState>> showOrdersFilterPage(QWidget *context, OrdersFilterState filter)
{
    // The sheet works on the filter passed in by value, so the caller's own filter is untouched
    // and changes reach it only through the awaited result.
    auto *sheet = new _FilterSheet(std::move(filter), context);
    auto showing = VBottomSheet::show<OrdersFilterState>(context, sheet, {.heightFactor = 0.85, .maxHeightFactor = 0.95, .maxWidth = 720});
    co_return co_await showing;
}

} // namespace velmora
