#include "features/orders/ui/widgets/orders_filter_sheet.h"

#include "core/db/app_database.h"
#include "core/platform/provider_scope.h"
#include "core/theme/order_palette.h"
#include "features/orders/data/orders_filter_query.h"
#include "features/orders/ui/widgets/order_list_parts.h"
#include "shared/filters/ui/filter_criterion_editors.h"
#include "shared/filters/ui/filter_sheet_frame.h"
#include "shared/filters/ui/flow_layout.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/v_bottom_sheet.h"
#include "shared/widgets/v_chip.h"
#include "shared/widgets/v_modal.h"

#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace velmora {

namespace {

using Section = _FilterSheet::_Section;

QString t(bool rtl, const char *en, const char *ar)
{
    return QString::fromUtf8(rtl ? ar : en);
}

QString valueLabel(const QString &value, bool rtl, std::initializer_list<std::tuple<const char *, const char *, const char *>> names)
{
    for (const auto &[v, en, ar] : names)
        if (value == QLatin1String(v))
            return t(rtl, en, ar);
    return value;
}

// The bounds of a plain decimal as the amount fields start with it: 100 reads "100.0".
QString plainDecimal(const std::optional<double> &v)
{
    if (!v)
        return {};
    if (*v == std::trunc(*v) && std::abs(*v) < 1e15)
        return QString::number(*v, 'f', 1);
    return QString::number(*v, 'g', 15);
}

std::optional<double> parseAmount(const QString &text)
{
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    return ok ? std::optional<double>(v) : std::nullopt;
}

struct Choice {
    std::optional<QString> value;
    QString label;
    std::optional<QColor> dot;
};

// Chips in a wrapping flow; each tap reports its value.
QWidget *choiceChips(const QList<Choice> &choices, std::function<bool(const std::optional<QString> &)> selected,
                     std::function<void(std::optional<QString>)> onTap, QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *flow = new FlowLayout(box, 6);
    flow->setContentsMargins(0, 0, 0, 0);
    for (const Choice &c : choices) {
        auto *chip = new VChip(c.label, {.selected = selected(c.value)}, box);
        chip->setObjectName(QStringLiteral("choice_") + c.value.value_or(QStringLiteral("all")));
        const std::optional<QString> value = c.value;
        chip->setOnTap([onTap, value] { onTap(value); });
        flow->addWidget(chip);
    }
    return box;
}

QStringList toggled(QStringList list, const QString &value)
{
    if (list.contains(value))
        list.removeAll(value);
    else
        list << value;
    return list;
}

// A live pick list of id and name rows of a fixed select.
FilterLookupMultiSelectBase::Source lookupSource(std::shared_ptr<AppDatabase> db, QString sql)
{
    return [db, sql](std::function<void(std::vector<FilterPickItem>)> onItems) -> WatchSubscription {
        if (!db)
            return {};
        const QString table = sql.section(QStringLiteral(" FROM "), 1).section(QLatin1Char(' '), 0, 0);
        auto query = db->customSelect(sql, {}, TableSet{table});
        return query.watch([onItems](std::vector<QueryRow> rows) {
            std::vector<FilterPickItem> items;
            items.reserve(rows.size());
            for (const QueryRow &r : rows)
                items.push_back({r.read<QString>(u"id"), r.readNullable<QString>(u"name").value_or(QString())});
            onItems(std::move(items));
        });
    };
}

std::shared_ptr<AppDatabase> databaseOf(const QWidget *w)
{
    try {
        if (auto *scope = ProviderScope::of(w))
            return scope->read(appDatabaseProvider);
    } catch (...) {
    }
    return nullptr;
}

// A name condition above a live pick list; the field keeps what is typed and follows a new
// query from outside (a reset).
class PickBody : public QWidget {
public:
    PickBody(TextFilter name, QStringList picked, QString hint, QString emptyText, FilterLookupMultiSelectBase::Source source,
             std::function<void(TextFilter)> onName, std::function<void(QStringList)> onPicked, QWidget *parent)
        : QWidget(parent), _picked(std::move(picked)), _onPicked(std::move(onPicked))
    {
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(8);
        _name = new FilterTextCondition(name, [this, onName](TextFilter f) {
            _list->setSearch(f);
            onName(std::move(f));
        }, std::move(hint), this);
        column->addWidget(_name);
        _list = new FilterMultiPickListBase({}, name, _picked, [this](QString id) {
            _picked = toggled(_picked, id);
            _list->setSelectedIds(_picked);
            _onPicked(_picked);
        }, std::move(emptyText), this);
        column->addWidget(_list);
        QPointer<FilterMultiPickListBase> list(_list);
        _subscription = source([list](std::vector<FilterPickItem> items) {
            if (list)
                list->setItems(std::move(items));
        });
    }
    void setValue(const TextFilter &name, const QStringList &picked)
    {
        _name->setValue(name);
        _list->setSearch(name);
        _picked = picked;
        _list->setSelectedIds(picked);
    }

private:
    QStringList _picked;
    std::function<void(QStringList)> _onPicked;
    FilterTextCondition *_name;
    FilterMultiPickListBase *_list;
    WatchSubscription _subscription;
};

} // namespace

// ---- summaries ----

QString _FilterSheet::_textLabel(const TextFilter &f, bool rtl)
{
    if (!f.isActive())
        return t(rtl, "All", "الكل");
    return textMatchModeLabel(f.mode, rtl) + QStringLiteral(" '") + f.query.trimmed() + QLatin1Char('\'');
}

QString _FilterSheet::_statusLabel(const std::optional<QString> &status, bool rtl)
{
    if (!status)
        return t(rtl, "All", "الكل");
    return valueLabel(*status, rtl,
                      {{"pending", "Pending", "قيد الانتظار"}, {"confirmed", "Confirmed", "مؤكد"}, {"delivered", "Delivered", "مُسلَّم"},
                       {"cancelled", "Cancelled", "ملغى"}});
}

QString _FilterSheet::_dateLabel(const DateRange &range, const QDateTime &now, bool rtl)
{
    if (!range.isActive())
        return t(rtl, "All", "الكل");
    if (!range.from || !range.to)
        return t(rtl, "Custom", "مخصّص");
    const QDate today = now.date();
    if (range.from->date() == today)
        return t(rtl, "Today", "اليوم");
    const QDate first(today.year(), today.month(), 1);
    if (range.from->date() == first && range.to->date() == first.addMonths(1).addDays(-1))
        return t(rtl, "This month", "هذا الشهر");
    return range.from->toString(QStringLiteral("MM/dd")) + QStringLiteral(" — ") + range.to->toString(QStringLiteral("MM/dd"));
}

QString _FilterSheet::_customerLabel(const OrdersFilterState &f, bool rtl)
{
    QStringList parts;
    if (!f.customerIds.isEmpty())
        parts << QString::number(f.customerIds.size()) + t(rtl, " picked", " مختار");
    if (f.customerName.isActive())
        parts << _textLabel(f.customerName, rtl);
    return parts.isEmpty() ? t(rtl, "All", "الكل") : parts.join(QStringLiteral(" · "));
}

QString _FilterSheet::_productLabel(const OrdersFilterState &f, bool rtl)
{
    QStringList parts;
    if (!f.productIds.isEmpty())
        parts << QString::number(f.productIds.size()) + t(rtl, " picked", " مختار");
    if (f.productName.isActive())
        parts << _textLabel(f.productName, rtl);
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
    return parts.mid(0, 2).join(QStringLiteral(" · ")) + QStringLiteral(" · +") + QString::number(parts.size() - 2);
}

QString _FilterSheet::_paymentMethodLabel(const QStringList &methods, bool rtl)
{
    if (methods.isEmpty())
        return t(rtl, "All", "الكل");
    QStringList out;
    for (const QString &m : methods)
        out << valueLabel(m, rtl, {{"cash", "Cash", "نقدي"}, {"card", "Card", "بطاقة"}, {"bank_transfer", "Transfer", "تحويل"}});
    return out.join(QStringLiteral(" · "));
}

QString _FilterSheet::_sourceLabel(const QStringList &sources, bool rtl)
{
    if (sources.isEmpty())
        return t(rtl, "All", "الكل");
    if (sources.size() >= 3)
        return QString::number(sources.size()) + t(rtl, " sources", " مصادر");
    QStringList out;
    for (const QString &s : sources)
        out << valueLabel(s, rtl, {{"pos", "POS", "POS"}, {"pos_mobile", "Mobile", "جوال"}, {"pos_web", "Web", "ويب"}, {"online_store", "Store", "المتجر"}});
    return out.join(QStringLiteral(" · "));
}

QString _FilterSheet::_returnLabel(const std::optional<QString> &status, bool rtl)
{
    if (!status)
        return t(rtl, "All", "الكل");
    return valueLabel(*status, rtl, {{"none", "No return", "بدون مرتجع"}, {"partial", "Partial", "مرتجع جزئي"}, {"full", "Full", "مرتجع كامل"}});
}

QString _FilterSheet::_flagLabel(TernaryFlag flag, bool coupon, bool rtl)
{
    if (flag == TernaryFlag::any)
        return t(rtl, "All", "الكل");
    if (coupon)
        return flag == TernaryFlag::yes ? t(rtl, "With", "بقسيمة") : t(rtl, "Without", "بدون");
    return flag == TernaryFlag::yes ? t(rtl, "Synced", "متزامن") : t(rtl, "Pending", "قيد الانتظار");
}

QString _FilterSheet::_fmtNum(double v)
{
    if (v >= 1000) {
        const double q = v / 1000;
        return (q == std::trunc(q) ? QString::number(qint64(q)) : QString::number(q, 'f', 1)) + QLatin1Char('k');
    }
    return v == std::trunc(v) ? QString::number(qint64(v)) : QString::number(v, 'f', 2);
}

QString _FilterSheet::_rangeLabel(const AmountRange &r, bool rtl)
{
    if (r.min && r.max)
        return _fmtNum(*r.min) + QStringLiteral(" — ") + _fmtNum(*r.max);
    if (r.min)
        return QStringLiteral("≥ ") + _fmtNum(*r.min);
    if (r.max)
        return QStringLiteral("≤ ") + _fmtNum(*r.max);
    return t(rtl, "All", "الكل");
}

QString _FilterSheet::_sortLabel(AmountSort sort, bool rtl)
{
    switch (sort) {
    case AmountSort::none:
        return t(rtl, "All", "الكل");
    case AmountSort::desc:
        return t(rtl, "Highest", "الأعلى");
    case AmountSort::asc:
        return t(rtl, "Lowest", "الأدنى");
    }
    return {};
}

QList<std::pair<QString, DateRange>> _FilterSheet::datePresets(const QDateTime &now, bool rtl)
{
    const QDateTime today(now.date(), QTime(0, 0), Qt::LocalTime);
    const QDateTime end = today.addSecs(86'400 - 1);
    const QDateTime week = today.addSecs(-qint64((now.date().dayOfWeek() + 1) % 7) * 86'400);
    const QDate first(now.date().year(), now.date().month(), 1);
    const QDateTime monthStart(first, QTime(0, 0), Qt::LocalTime);
    const QDateTime nextMonth(first.addMonths(1), QTime(0, 0), Qt::LocalTime);
    return {
        {t(rtl, "All time", "الكل"), DateRange{}},
        {t(rtl, "Today", "اليوم"), DateRange{today, end}},
        {t(rtl, "Week", "الأسبوع"), DateRange{week, week.addSecs(604'800 - 1)}},
        {t(rtl, "Month", "الشهر"), DateRange{monthStart, nextMonth.addSecs(-1)}},
        {t(rtl, "Last 30", "30 يوم"), DateRange{today.addSecs(-2'592'000), end}},
    };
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
        return _dateLabel(f.dateRange, QDateTime::currentDateTime(), rtl);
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
    return {};
}

// ---- the sheet ----

_FilterSheet::_FilterSheet(OrdersFilterState initial, QWidget *parent) : QWidget(parent), _pendingFilter(std::move(initial))
{
    setObjectName(QStringLiteral("ordersFilterSheet"));
    if (parent)
        setLayoutDirection(parent->layoutDirection());
    _min = new QLineEdit(plainDecimal(_pendingFilter.amountRange.min), this);
    _max = new QLineEdit(plainDecimal(_pendingFilter.amountRange.max), this);
    _min->hide();
    _max->hide();
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    QPointer<_FilterSheet> self(this);
    _header = new FilterSheetHeader(sheetText(this, "Filter orders", "تصفية الطلبات"), _pendingFilter.activeCount(), [self] {
        if (self)
            VModalLayer::of(self)->finish(std::any());
    }, this);
    outer->addWidget(_header);
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto *content = new QWidget(scroll);
    _column = new QVBoxLayout(content);
    _column->setContentsMargins(16, 4, 16, 12);
    QList<QWidget *> rows;
    for (int i = 0; i <= int(Section::sort); ++i) {
        FilterAccordionRow *row = _makeRow(Section(i));
        _rows.insert(Section(i), row);
        rows << row;
    }
    _card = new FilterGroupedCard(rows, content);
    _column->addWidget(_card);
    _column->addStretch(1);
    scroll->setWidget(content);
    outer->addWidget(scroll, 1);
    _replaceFooter();
}

FilterAccordionRow *_FilterSheet::_makeRow(_Section s)
{
    struct Meta {
        MaterialIcon icon;
        const char *en, *ar;
    };
    static const Meta meta[] = {
        {MaterialIcon::label, "Order number", "رقم الطلب"}, {MaterialIcon(0xe153), "Status", "الحالة"},
        {MaterialIcon::calendarToday, "Date", "التاريخ"},   {MaterialIcon::person, "Customer", "العميل"},
        {MaterialIcon::inventory2, "Product", "المادة"},    {MaterialIcon::payments, "Payment method", "طريقة الدفع"},
        {MaterialIcon::devices, "Source", "المصدر"},        {MaterialIcon(0xe31b), "Return", "المرتجعات"},
        {MaterialIcon(0xe54e), "Coupon", "القسيمة"},        {MaterialIcon::sync, "Sync", "حالة المزامنة"},
        {MaterialIcon::money, "Amount", "المبلغ"},          {MaterialIcon(0xe164), "Sort", "الترتيب"},
    };
    const Meta &m = meta[int(s)];
    std::optional<QColor> tint;
    if (s == Section::status && _pendingFilter.status) {
        const QString &st = *_pendingFilter.status;
        if (st == u"pending")
            tint = order_palette::choicePending;
        else if (st == u"confirmed")
            tint = order_palette::choiceConfirmed;
        else if (st == u"delivered")
            tint = order_palette::choiceDelivered;
        else if (st == u"cancelled")
            tint = order_palette::choiceCancelled;
    }
    const bool open = isOpen(s);
    QPointer<_FilterSheet> self(this);
    auto *row = new FilterAccordionRow(m.icon, tint, sheetText(this, m.en, m.ar), summary(s), open, [self, s] {
        if (self)
            self->_toggle(s);
    }, open ? _makeBody(s) : nullptr, s == Section::sort);
    row->setObjectName(QStringLiteral("section_%1").arg(int(s)));
    return row;
}

QWidget *_FilterSheet::_makeBody(_Section s)
{
    const bool rtl = sheetIsRtl(this);
    QPointer<_FilterSheet> self(this);
    const OrdersFilterState &f = _pendingFilter;
    auto update = [self](std::function<OrdersFilterState(const OrdersFilterState &)> change) {
        if (self)
            self->_update(change(self->_pendingFilter));
    };
    switch (s) {
    case Section::orderNumber:
        return new FilterTextCondition(f.orderNumber, [update](TextFilter v) {
            update([v](const OrdersFilterState &p) { return p.copyWith({.orderNumber = v}); });
        }, sheetText(this, "Order ID…", "ID أو رقم الطلب"), this);
    case Section::status:
        return choiceChips({{std::nullopt, t(rtl, "All", "الكل"), {}},
                            {QStringLiteral("pending"), t(rtl, "Pending", "قيد الانتظار"), order_palette::choicePending},
                            {QStringLiteral("confirmed"), t(rtl, "Confirmed", "مؤكد"), order_palette::choiceConfirmed},
                            {QStringLiteral("delivered"), t(rtl, "Delivered", "مُسلَّم"), order_palette::choiceDelivered},
                            {QStringLiteral("cancelled"), t(rtl, "Cancelled", "ملغى"), order_palette::choiceCancelled}},
                           [status = f.status](const std::optional<QString> &v) { return v == status; },
                           [update](std::optional<QString> v) {
                               update([v](const OrdersFilterState &p) { return v ? p.copyWith({.status = v}) : p.copyWith({.clearStatus = true}); });
                           },
                           this);
    case Section::returnStatus:
        return choiceChips({{std::nullopt, t(rtl, "All", "الكل"), {}},
                            {QStringLiteral("none"), t(rtl, "None", "بدون"), order_palette::choiceNone},
                            {QStringLiteral("partial"), t(rtl, "Partial", "جزئي"), order_palette::choicePending},
                            {QStringLiteral("full"), t(rtl, "Full", "كامل"), order_palette::choiceCancelled}},
                           [status = f.returnStatus](const std::optional<QString> &v) { return v == status; },
                           [update](std::optional<QString> v) {
                               update([v](const OrdersFilterState &p) {
                                   return v ? p.copyWith({.returnStatus = v}) : p.copyWith({.clearReturnStatus = true});
                               });
                           },
                           this);
    case Section::sort:
        return choiceChips({{QStringLiteral("none"), t(rtl, "Newest", "الأحدث"), {}},
                            {QStringLiteral("desc"), t(rtl, "Highest", "الأعلى مبلغاً"), {}},
                            {QStringLiteral("asc"), t(rtl, "Lowest", "الأدنى مبلغاً"), {}}},
                           [sort = amountSortName(f.sort)](const std::optional<QString> &v) { return v == sort; },
                           [update](std::optional<QString> v) {
                               const AmountSort sort = amountSortFromName(toJson(v.value_or(QString())));
                               update([sort](const OrdersFilterState &p) { return p.copyWith({.sort = sort}); });
                           },
                           this);
    case Section::paymentMethod:
    case Section::source: {
        const bool payment = s == Section::paymentMethod;
        const QStringList current = payment ? f.paymentMethods : f.sources;
        const QList<Choice> choices =
            payment ? QList<Choice>{{QStringLiteral("cash"), t(rtl, "Cash", "نقدي"), order_palette::paymentCash},
                                    {QStringLiteral("card"), t(rtl, "Card", "بطاقة"), order_palette::paymentCard},
                                    {QStringLiteral("bank_transfer"), t(rtl, "Transfer", "تحويل بنكي"), order_palette::paymentTransfer}}
                    : QList<Choice>{{QStringLiteral("pos"), QStringLiteral("POS"), {}},
                                    {QStringLiteral("pos_mobile"), t(rtl, "Mobile", "جوال"), {}},
                                    {QStringLiteral("pos_web"), t(rtl, "Web", "ويب"), {}},
                                    {QStringLiteral("online_store"), t(rtl, "Online", "متجر إلكتروني"), {}}};
        return choiceChips(choices, [current](const std::optional<QString> &v) { return v && current.contains(*v); },
                           [update, payment, current](std::optional<QString> v) {
                               const QStringList next = toggled(current, v.value_or(QString()));
                               update([payment, next](const OrdersFilterState &p) {
                                   return payment ? p.copyWith({.paymentMethods = next}) : p.copyWith({.sources = next});
                               });
                           },
                           this);
    }
    case Section::date: {
        const auto presets = datePresets(QDateTime::currentDateTime(), rtl);
        const DateRange current = f.dateRange;
        bool custom = current.from && current.to;
        for (const auto &p : presets)
            if (_QuickDateFilterRow::_rangesMatch(current, p.second))
                custom = false;
        auto *box = new QWidget(this);
        auto *flow = new FlowLayout(box, 6);
        flow->setContentsMargins(0, 0, 0, 0);
        for (const auto &[label, range] : presets) {
            auto *chip = new VChip(label, {.selected = !custom && _QuickDateFilterRow::_rangesMatch(current, range)}, box);
            const DateRange r = range;
            chip->setOnTap([update, r] { update([r](const OrdersFilterState &p) { return p.copyWith({.dateRange = r}); }); });
            flow->addWidget(chip);
        }
        const QString customLabel = custom ? current.from->toString(QStringLiteral("MM/dd")) + QStringLiteral(" → ")
                                                 + current.to->toString(QStringLiteral("MM/dd"))
                                           : t(rtl, "Custom", "مخصّص");
        auto *chip = new VChip(customLabel, {.selected = custom, .icon = MaterialIcon(0xe916)}, box);
        chip->setObjectName(QStringLiteral("customDates"));
        chip->setOnTap([self] {
            if (self)
                self->_pickCustomDates();
        });
        flow->addWidget(chip);
        return box;
    }
    case Section::coupon:
        return new FilterTernaryToggle(f.couponFlag, [update](TernaryFlag v) {
            update([v](const OrdersFilterState &p) { return p.copyWith({.couponFlag = v}); });
        }, sheetText(this, "With coupon", "مع قسيمة"), sheetText(this, "Without", "بدون قسيمة"), this);
    case Section::sync:
        return new FilterTernaryToggle(f.syncFlag, [update](TernaryFlag v) {
            update([v](const OrdersFilterState &p) { return p.copyWith({.syncFlag = v}); });
        }, sheetText(this, "Synced", "متزامن"), sheetText(this, "Pending", "قيد الانتظار"), this);
    case Section::amount: {
        auto *from = new QLineEdit(_min->text(), this);
        auto *to = new QLineEdit(_max->text(), this);
        QPointer<QLineEdit> fromGuard(from), toGuard(to);
        return new FilterRangeBody(from, to, [self, fromGuard, toGuard] {
            if (!self || !fromGuard || !toGuard)
                return;
            self->_min->setText(fromGuard->text());
            self->_max->setText(toGuard->text());
            self->_commitAmount();
        }, this);
    }
    case Section::customer:
        return new PickBody(f.customerName, f.customerIds, sheetText(this, "Customer name…", "اسم العميل…"),
                            sheetText(this, "No customers", "لا يوجد عملاء"),
                            lookupSource(databaseOf(this), QStringLiteral("SELECT id, name FROM contacts WHERE is_customer = 1 ORDER BY name")),
                            [update](TextFilter v) { update([v](const OrdersFilterState &p) { return p.copyWith({.customerName = v}); }); },
                            [update](QStringList ids) { update([ids](const OrdersFilterState &p) { return p.copyWith({.customerIds = ids}); }); },
                            this);
    case Section::product: {
        auto *box = new QWidget(this);
        auto *column = new QVBoxLayout(box);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(8);
        const auto db = databaseOf(this);
        column->addWidget(new PickBody(
            f.productName, f.productIds, sheetText(this, "Product name…", "اسم المادة…"), sheetText(this, "No products", "لا مواد"),
            lookupSource(db, QStringLiteral("SELECT id, name FROM products ORDER BY name")),
            [update](TextFilter v) { update([v](const OrdersFilterState &p) { return p.copyWith({.productName = v}); }); },
            [update](QStringList ids) { update([ids](const OrdersFilterState &p) { return p.copyWith({.productIds = ids}); }); }, box));
        struct Lookup {
            const char *en, *ar, *emptyEn, *emptyAr, *sql;
            QStringList ids;
            int which;
        };
        const Lookup lookups[] = {
            {"Category", "التصنيف", "No categories", "لا تصنيفات", "SELECT id, name FROM categories ORDER BY name", f.categoryIds, 0},
            {"Brand", "العلامة التجارية", "No brands", "لا علامات", "SELECT id, name FROM brands ORDER BY name", f.brandIds, 1},
            {"Unit", "الوحدة", "No units", "لا وحدات", "SELECT id, name FROM units ORDER BY name", f.unitIds, 2},
        };
        for (const Lookup &l : lookups) {
            column->addWidget(new FilterSectionLabel(sheetText(this, l.en, l.ar), box));
            const int which = l.which;
            column->addWidget(new FilterLookupMultiSelectBase(
                lookupSource(db, QString::fromLatin1(l.sql)), l.ids,
                [update, which](QStringList ids) {
                    update([which, ids](const OrdersFilterState &p) {
                        return which == 0 ? p.copyWith({.categoryIds = ids}) : which == 1 ? p.copyWith({.brandIds = ids}) : p.copyWith({.unitIds = ids});
                    });
                },
                sheetText(this, l.emptyEn, l.emptyAr), box));
        }
        return box;
    }
    }
    return nullptr;
}

void _FilterSheet::_replaceRow(_Section s)
{
    FilterAccordionRow *old = _rows.value(s);
    FilterAccordionRow *fresh = _makeRow(s);
    _rows.insert(s, fresh);
    if (old) {
        if (QLayout *l = old->parentWidget()->layout())
            delete l->replaceWidget(old, fresh, Qt::FindChildrenRecursively);
        old->hide();
        old->deleteLater();
    }
}

void _FilterSheet::_toggle(_Section s)
{
    if (isOpen(s))
        _open.erase(s);
    else
        _open.insert(s);
    _replaceRow(s);
}

void _FilterSheet::_update(OrdersFilterState next)
{
    const bool statusChanged = next.status != _pendingFilter.status;
    _pendingFilter = std::move(next);
    _refresh(false);
    if (statusChanged)
        _replaceRow(Section::status);
    // Chip bodies show their new choice; text fields keep what is being typed.
    for (Section s : {Section::status, Section::date, Section::paymentMethod, Section::source, Section::returnStatus, Section::sort})
        if (isOpen(s) && !(s == Section::status && statusChanged))
            _replaceRow(s);
}

void _FilterSheet::_refresh(bool bodies)
{
    for (auto it = _rows.begin(); it != _rows.end(); ++it) {
        if (bodies && isOpen(it.key()))
            _replaceRow(it.key());
        else
            _rows.value(it.key())->setSummary(summary(it.key()));
    }
    _header->setActiveCount(_pendingFilter.activeCount());
    _replaceFooter();
}

void _FilterSheet::_replaceFooter()
{
    QPointer<_FilterSheet> self(this);
    std::function<void()> reset;
    if (!_pendingFilter.isEmpty())
        reset = [self] {
            if (self)
                self->_reset();
        };
    FilterCountSource count;
    if (auto db = databaseOf(this)) {
        const OrdersFilterState pending = _pendingFilter;
        count = [db, pending](std::function<void(int)> onCount) {
            return OrdersFilterQuery::watchMatchCount(db, pending, std::move(onCount));
        };
    }
    auto *footer = new FilterSheetFooter(reset, [self] {
        if (self)
            self->_apply();
    }, count, this);
    if (_footer) {
        delete layout()->replaceWidget(_footer, footer);
        _footer->hide();
        _footer->deleteLater();
    } else {
        layout()->addWidget(footer);
    }
    _footer = footer;
}

void _FilterSheet::_commitAmount()
{
    _update(_pendingFilter.copyWith({.amountRange = AmountRange{parseAmount(_min->text()), parseAmount(_max->text())}}));
}

void _FilterSheet::_reset()
{
    _pendingFilter = OrdersFilterState::empty();
    _min->clear();
    _max->clear();
    _refresh(true);
    _replaceRow(Section::status);
}

void _FilterSheet::_apply()
{
    VModalLayer::of(this)->finish(_pendingFilter);
}

QCoro::Task<void> _FilterSheet::_pickCustomDates()
{
    QPointer<_FilterSheet> self(this);
    std::optional<std::pair<QDate, QDate>> initial;
    if (_pendingFilter.dateRange.from && _pendingFilter.dateRange.to)
        initial = std::pair(_pendingFilter.dateRange.from->date(), _pendingFilter.dateRange.to->date());
    auto picking = pickDayRange(this, initial);
    const auto picked = co_await picking;
    if (!self || !picked)
        co_return;
    _update(_pendingFilter.copyWith({.dateRange = dayRange(picked->first, picked->second)}));
}

QCoro::Task<std::optional<OrdersFilterState>> showOrdersFilterPage(QWidget *context, OrdersFilterState filter)
{
    auto *sheet = new _FilterSheet(std::move(filter), context);
    auto showing = VBottomSheet::show<OrdersFilterState>(context, sheet, {.heightFactor = 0.85, .maxHeightFactor = 0.95, .maxWidth = 720});
    co_return co_await showing;
}

} // namespace velmora
