/*
 * Builds the panels in which an orders filter is edited: chips for status, returns, sort, payment,
 * source and dates, and searchable lists for customers and products. The chip panels mark their
 * selection from the value given at construction, and their tap handlers only report a new value
 * to the owner, who has to build the panel again for the next tap to start from it. The pick lists
 * instead hold the picked ids themselves, update the list at once and then report. Rows of fixed
 * choices are kept in small tables whose order is the order on screen.
 */
#include "features/orders/ui/widgets/orders_filter_bodies.h"

#include "core/theme/order_palette.h"
#include "core/utils/while_alive.h"
#include "features/orders/ui/widgets/order_chips.h"
#include "features/orders/ui/widgets/order_list_parts.h"
#include "features/orders/ui/widgets/order_status_words.h"
#include "shared/filters/ui/filter_sheet_frame.h"
#include "shared/filters/ui/flow_layout.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/v_kit_support.h"

#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

namespace velmora {

namespace {

constexpr MaterialIcon kClock{0xe8b5};
constexpr MaterialIcon kArrowDown{0xe5db};
constexpr MaterialIcon kArrowUp{0xe5d8};
constexpr MaterialIcon kBank{0xe84f};
constexpr MaterialIcon kPhone{0xe325};
constexpr MaterialIcon kDesktop{0xe30a};
constexpr MaterialIcon kDateRange{0xe916};

QString t(bool rtl, const char *en, const char *ar)
{
    return QString::fromUtf8(rtl ? ar : en);
}

// No value becomes "choice_all". The "choice_" prefix must match the one that _ChipBody::chip()
// searches with.
QString objectNameFor(const std::optional<QString> &value)
{
    return QStringLiteral("choice_") + value.value_or(QStringLiteral("all"));
}

// An empty value is the "All" choice, which sets no criterion; an empty dot leaves the chip
// without one.
struct Option {
    std::optional<QString> value;
    QString label;
    std::optional<QColor> dot;
};

// The statuses a sale is filtered by, in their order, with the dot each chip carries.
struct StatusChoice {
    const char *status;
    QColor dot;
};
// Both the status chips and orderStatusChoiceDot() read this table, so a status added here gets
// its chip and its dot together; its wording comes from orderStatusWord().
const StatusChoice kStatusChoices[] = {{"pending", order_palette::choicePending},
                                       {"confirmed", order_palette::choiceConfirmed},
                                       {"delivered", order_palette::choiceDelivered},
                                       {"cancelled", order_palette::choiceCancelled}};

// Works on its own copy and returns it, leaving the caller's list alone. New values go to the end:
// "card" on [cash] gives [cash, card], and "cash" on that gives [card]. Removal takes out
// duplicates as well.
QStringList toggled(QStringList list, const QString &value)
{
    if (list.contains(value))
        list.removeAll(value);
    else
        list << value;
    return list;
}

} // namespace

// The comparison is exact, and a status outside the table has no dot.
std::optional<QColor> orderStatusChoiceDot(const QString &status)
{
    for (const StatusChoice &c : kStatusChoices)
        if (status == QLatin1String(c.status))
            return c.dot;
    return std::nullopt;
}

// ---- the chip bodies ----

_ChipBody::_ChipBody(QWidget *parent) : QWidget(parent)
{
    // Installed as this widget's layout, which _add() relies on when it calls layout().
    auto *flow = new FlowLayout(this, 6);
    flow->setContentsMargins(0, 0, 0, 0);
}

void _ChipBody::_add(VChip *chip)
{
    // chip() searches this list, so a chip put into the layout without passing through here would
    // not be found.
    _chips << chip;
    layout()->addWidget(chip);
}

// Takes the bare value, such as "cash", or "all" for the choice without a criterion. Returns null
// when no chip has that name.
VChip *_ChipBody::chip(const QString &value) const
{
    const QString name = QStringLiteral("choice_") + value;
    for (VChip *c : _chips)
        if (c->objectName() == name)
            return c;
    return nullptr;
}

namespace {

// A single-choice body whose chips carry a status dot (none for "All").
void addSingleChoice(_ChipBody *body, const QList<Option> &options, const std::optional<QString> &value,
                     const std::function<void(std::optional<QString>)> &onChange, const std::function<void(VChip *)> &add)
{
    for (const Option &o : options) {
        // Two empty optionals compare equal, so "All" is selected when no value is set. A value
        // that is not among the options leaves every chip unselected.
        auto *chip = new _OrderChip(o.label, {.selected = o.value == value}, {.dot = o.dot}, body);
        chip->setObjectName(objectNameFor(o.value));
        const std::optional<QString> v = o.value;
        // The callback and the value are captured as copies, because the options and the reference
        // to the callback end with the constructor that called this. Tapping the selected chip
        // reports its value again.
        chip->setOnTap([onChange, v] {
            if (onChange)
                onChange(v);
        });
        add(chip);
    }
}

} // namespace

_StatusBody::_StatusBody(std::optional<QString> value, std::function<void(std::optional<QString>)> onChange, QWidget *parent)
    : _ChipBody(parent)
{
    setObjectName(QStringLiteral("statusBody"));
    const bool rtl = sheetIsRtl(this);
    // "All" comes first and carries no value, so tapping it reports an empty optional and thereby
    // drops the criterion.
    QList<Option> options{{std::nullopt, t(rtl, "All", "الكل"), std::nullopt}};
    for (const StatusChoice &c : kStatusChoices) {
        const QString status = QString::fromLatin1(c.status);
        options.push_back({status, orderStatusWord(status, !rtl), c.dot});
    }
    addSingleChoice(this, options, value, onChange, [this](VChip *c) { _add(c); });
}

_ReturnBody::_ReturnBody(std::optional<QString> value, std::function<void(std::optional<QString>)> onChange, QWidget *parent)
    : _ChipBody(parent)
{
    setObjectName(QStringLiteral("returnBody"));
    const bool rtl = sheetIsRtl(this);
    // "None" is a criterion of its own, the value "none" for sales without a return, while "All"
    // has no value and does not filter.
    addSingleChoice(this,
                    {{std::nullopt, t(rtl, "All", "الكل"), std::nullopt},
                     {QStringLiteral("none"), t(rtl, "None", "بدون"), order_palette::choiceNone},
                     {QStringLiteral("partial"), t(rtl, "Partial", "جزئي"), order_palette::choicePending},
                     {QStringLiteral("full"), t(rtl, "Full", "كامل"), order_palette::choiceCancelled}},
                    value, onChange, [this](VChip *c) { _add(c); });
}

_SortBody::_SortBody(AmountSort value, std::function<void(AmountSort)> onChange, QWidget *parent) : _ChipBody(parent)
{
    setObjectName(QStringLiteral("sortBody"));
    const bool rtl = sheetIsRtl(this);
    struct Sort {
        AmountSort sort;
        const char *en, *ar;
        MaterialIcon icon;
    };
    // There is no "All" here: AmountSort::none takes its place as "Newest", so tapping that chip
    // is how a sort by amount is dropped.
    const Sort sorts[] = {{AmountSort::none, "Newest", "الأحدث", kClock},
                          {AmountSort::desc, "Highest", "الأعلى مبلغاً", kArrowDown},
                          {AmountSort::asc, "Lowest", "الأدنى مبلغاً", kArrowUp}};
    for (const Sort &s : sorts) {
        auto *chip = new _OrderChip(t(rtl, s.en, s.ar), {.selected = s.sort == value, .icon = s.icon}, {}, this);
        chip->setObjectName(objectNameFor(amountSortName(s.sort)));
        const AmountSort sort = s.sort;
        chip->setOnTap([onChange, sort] {
            if (onChange)
                onChange(sort);
        });
        _add(chip);
    }
}

_PaymentMethodBody::_PaymentMethodBody(QStringList value, std::function<void(QStringList)> onChange, QWidget *parent)
    : _ChipBody(parent)
{
    setObjectName(QStringLiteral("paymentMethodBody"));
    const bool rtl = sheetIsRtl(this);
    struct Method {
        const char *value, *en, *ar;
        QColor color;
        MaterialIcon icon;
    };
    const Method methods[] = {{"cash", "Cash", "نقدي", order_palette::paymentCash, MaterialIcon::payments},
                              {"card", "Card", "بطاقة", order_palette::paymentCard, MaterialIcon::creditCard},
                              {"bank_transfer", "Transfer", "تحويل بنكي", order_palette::paymentTransfer, kBank}};
    for (const Method &m : methods) {
        const QString v = QString::fromLatin1(m.value);
        const bool selected = value.contains(v);
        // A selected method is filled with its colour under the text colour for solid fills; an
        // unselected one has a tenth of that colour behind text in the full colour.
        OrderChipLook look{.bold = true};
        if (selected) {
            look.fill = m.color;
            look.border = m.color;
            look.foreground = order_palette::onSolid;
        } else {
            look.fill = kit::withOpacity(m.color, 0.10);
            look.border = kit::withOpacity(m.color, 0.10);
            look.foreground = m.color;
        }
        auto *chip = new _OrderChip(t(rtl, m.en, m.ar), {.selected = selected, .icon = m.icon}, look, this);
        chip->setObjectName(objectNameFor(v));
        // The list is captured as it was when the body was built, so each tap starts from that
        // list. With [cash] shown, tapping Card reports [cash, card]; a tap on Transfer in the
        // same body would report [cash, bank_transfer]. Choices add up only if the owner rebuilds
        // the body after each change. Turning off the last one reports an empty list, which means
        // no restriction.
        chip->setOnTap([onChange, value, v] {
            if (onChange)
                onChange(toggled(value, v));
        });
        _add(chip);
    }
}

_SourceBody::_SourceBody(QStringList value, std::function<void(QStringList)> onChange, QWidget *parent) : _ChipBody(parent)
{
    setObjectName(QStringLiteral("sourceBody"));
    const bool rtl = sheetIsRtl(this);
    const KitColors k = kit::colors(this);
    struct Source {
        const char *value, *en, *ar;
        MaterialIcon icon;
    };
    const Source sources[] = {{"pos", "POS", "POS", MaterialIcon::pointOfSale},
                              {"pos_mobile", "Mobile", "جوال", kPhone},
                              {"pos_web", "Web", "ويب", kDesktop},
                              {"online_store", "Online", "متجر إلكتروني", MaterialIcon::storefront}};
    for (const Source &s : sources) {
        const QString v = QString::fromLatin1(s.value);
        const bool selected = value.contains(v);
        // The icon colour has to follow the selection, since the accent colour that suits the
        // plain chip would not stand out on the selected one.
        auto *chip = new _OrderChip(t(rtl, s.en, s.ar), {.selected = selected, .icon = s.icon},
                                    {.iconColor = selected ? k.onAccent : k.primary}, this);
        chip->setObjectName(objectNameFor(v));
        // As with the payment methods, the tap toggles the list this body was built with.
        chip->setOnTap([onChange, value, v] {
            if (onChange)
                onChange(toggled(value, v));
        });
        _add(chip);
    }
}

// ---- the date body ----

QList<std::pair<QString, DateRange>> _DateBody::presets(const QDateTime &now, bool rtl)
{
    // Only the date of `now` counts; the time of day is dropped, so the presets stay the same all
    // day.
    const QDateTime today(now.date(), QTime(0, 0), Qt::LocalTime);
    // Ends are inclusive, so the day stops one second short of the next: 23:59:59 on a day of 24
    // hours.
    const QDateTime end = today.addSecs(86'400 - 1);
    // Saturday goes back no day, Sunday one, Monday two ... Friday six.
    const QDateTime week = today.addSecs(-qint64((now.date().dayOfWeek() + 1) % 7) * 86'400);
    // Counting from the first of the month lets addMonths handle the varying lengths and the turn
    // of the year: in December the next month starts on 1 January, and one second less is 31
    // December, 23:59:59.
    const QDate first(now.date().year(), now.date().month(), 1);
    const QDateTime monthStart(first, QTime(0, 0), Qt::LocalTime);
    const QDateTime nextMonth(first.addMonths(1), QTime(0, 0), Qt::LocalTime);
    // The constructor names the chips by position, so this order must match its list of names.
    // "All time" is the empty range. Week and Month run to their full end and may reach past
    // today, while "Last 30" goes back 2,592,000 seconds, which is 30 days, from the start of
    // today and ends with today: on 31 March it starts on 1 March.
    return {
        {t(rtl, "All time", "الكل"), DateRange{}},
        {t(rtl, "Today", "اليوم"), DateRange{today, end}},
        {t(rtl, "Week", "الأسبوع"), DateRange{week, week.addSecs(604'800 - 1)}},
        {t(rtl, "Month", "الشهر"), DateRange{monthStart, nextMonth.addSecs(-1)}},
        {t(rtl, "Last 30", "30 يوم"), DateRange{today.addSecs(-2'592'000), end}},
    };
}

namespace {

bool customActive(const DateRange &value, const QList<std::pair<QString, DateRange>> &presets)
{
    // A range with an open end is never custom; this also covers the empty range of "All time".
    if (!value.from || !value.to)
        return false;
    // A range picked by hand that matches a preset counts as that preset, so its chip is the one
    // marked.
    for (const auto &p : presets)
        if (_QuickDateFilterRow::_rangesMatch(value, p.second))
            return false;
    return true;
}

} // namespace

QString _DateBody::customLabel(const DateRange &value, const QDateTime &now, bool rtl)
{
    // The presets are worked out from `now`, so a stored range that was "Today" yesterday no
    // longer matches and is spelled out as dates.
    if (!customActive(value, presets(now, rtl)))
        return t(rtl, "Custom", "مخصّص");
    return value.from->toString(QStringLiteral("MM/dd")) + QStringLiteral(" → ") + value.to->toString(QStringLiteral("MM/dd"));
}

_DateBody::_DateBody(DateRange value, QDateTime now, std::function<void(DateRange)> onChange, QWidget *parent)
    : _ChipBody(parent), _value(std::move(value)), _now(std::move(now)), _onChange(std::move(onChange))
{
    setObjectName(QStringLiteral("dateBody"));
    const bool rtl = sheetIsRtl(this);
    const auto all = presets(_now, rtl);
    const bool custom = customActive(_value, all);
    // One name for each preset, in the order presets() returns them. A preset added there needs a
    // name here too, or the index below runs past the end.
    static const char *const names[] = {"all", "today", "week", "month", "last30"};
    int i = 0;
    for (const auto &[label, range] : all) {
        auto *chip = new _OrderChip(label, {.selected = !custom && _QuickDateFilterRow::_rangesMatch(_value, range)}, {}, this);
        chip->setObjectName(QStringLiteral("choice_") + QLatin1String(names[i++]));
        const DateRange r = range;
        // The handler gets its own copies of the callback and the range, so a tap does not reach
        // back into this body.
        std::function<void(DateRange)> handler = _onChange;
        chip->setOnTap([handler, r] {
            if (handler)
                handler(r);
        });
        _add(chip);
    }
    const KitColors k = kit::colors(this);
    _custom = new _OrderChip(customLabel(_value, _now, rtl), {.selected = custom, .icon = kDateRange},
                             {.iconColor = custom ? k.onAccent : k.primary}, this);
    // Without the "choice_" prefix this chip is not found by chip(), although it is kept in the
    // same list.
    _custom->setObjectName(QStringLiteral("customDates"));
    // Unlike the preset taps this one uses the body itself, for its value and its date, hence the
    // whileAlive wrapper. The task it starts is not awaited.
    _custom->setOnTap(whileAlive(this, [this] {
        _pickCustom();
    }));
    _add(_custom);
}

QCoro::Task<void> _DateBody::_pickCustom()
{
    // Not a coroutine itself: it hands on the task of the picker, which receives the callback
    // directly.
    return pickCustomDayRange(this, _value, _now.date(), _onChange);
}

// ---- the customer and product bodies ----

_PickBody::_PickBody(TextFilter name, QStringList picked, QString hint, QString emptyText, FilterLookupMultiSelectBase::Source source,
                     std::function<void(TextFilter)> onName, std::function<void(QStringList)> onPicked, QWidget *parent)
    : QWidget(parent), _picked(std::move(picked)), _onPicked(std::move(onPicked))
{
    auto *column = columnIn(this, {}, 8);
    // The handler looks up _list when it runs, not when it is made, which lets the field be
    // created before the list. It must not fire before the list exists.
    _name = new FilterTextCondition(name, [this, onName](TextFilter f) {
        // The list gets a copy first, because the filter is moved away to the owner afterwards.
        _list->setSearch(f);
        if (onName)
            onName(std::move(f));
    }, std::move(hint), this);
    column->addWidget(_name);
    // The list starts without items, which arrive through the source below, but already has its
    // search and its picked ids.
    _list = new FilterMultiPickListBase({}, name, _picked, [this](QString id) {
        // The toggle works on the member, so successive taps add up without a rebuild: picking A
        // and then B reports [A] and then [A, B]. The list is updated before the owner is told.
        _picked = toggled(_picked, id);
        _list->setSelectedIds(_picked);
        if (_onPicked)
            _onPicked(_picked);
    }, std::move(emptyText), this);
    column->addWidget(_list);
    // Items may arrive after the list has been deleted, so the callback holds a guarded pointer to
    // it and nothing else of this body.
    QPointer<FilterMultiPickListBase> list(_list);
    // The source is optional; without one the list stays empty until it is given items.
    if (source)
        _subscription = source([list](std::vector<FilterPickItem> items) {
            if (list)
                list->setItems(std::move(items));
        });
}

// Brings the field, the search and the picked ids in line with a filter changed elsewhere. _picked
// has to change along with the list, because the next tap toggles from it.
void _PickBody::setValue(const TextFilter &name, const QStringList &picked)
{
    _name->setValue(name);
    _list->setSearch(name);
    _picked = picked;
    _list->setSelectedIds(picked);
}

QLineEdit *_PickBody::field() const
{
    return _name->field();
}

// The texts are looked up through the parent because the base arguments are evaluated before this
// widget exists.
_CustomerBody::_CustomerBody(const OrdersFilterState &filter, FilterLookupMultiSelectBase::Source customers,
                             std::function<void(TextFilter)> onName, std::function<void(QStringList)> onPicked, QWidget *parent)
    : _PickBody(filter.customerName, filter.customerIds, sheetText(parent, "Customer name…", "اسم العميل…"),
                sheetText(parent, "No customers", "لا يوجد عملاء"), std::move(customers), std::move(onName), std::move(onPicked),
                parent)
{
    setObjectName(QStringLiteral("customerBody"));
}

_ProductBody::_ProductBody(const OrdersFilterState &filter, Sources sources, Handlers handlers, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("productBody"));
    auto *column = columnIn(this, {}, 8);
    // Sources and handlers were taken by value, so each can be moved to the one widget that uses
    // it.
    _pick = new _PickBody(filter.productName, filter.productIds, sheetText(parent, "Product name…", "اسم المادة…"),
                          sheetText(parent, "No products", "لا مواد"), std::move(sources.products), std::move(handlers.name),
                          std::move(handlers.products), this);
    column->addWidget(_pick);
    struct Lookup {
        const char *en, *ar, *emptyEn, *emptyAr;
        FilterLookupMultiSelectBase::Source source;
        QStringList ids;
        std::function<void(QStringList)> onChange;
    };
    // Each row moves in its own source and handler and copies its ids from the filter; a further
    // lookup needs only another row.
    Lookup lookups[] = {
        {"Category", "التصنيف", "No categories", "لا تصنيفات", std::move(sources.categories), filter.categoryIds, std::move(handlers.categories)},
        {"Brand", "العلامة التجارية", "No brands", "لا علامات", std::move(sources.brands), filter.brandIds, std::move(handlers.brands)},
        {"Unit", "الوحدة", "No units", "لا وحدات", std::move(sources.units), filter.unitIds, std::move(handlers.units)},
    };
    // The rows are taken by non-const reference so that their source and handler can be moved on
    // into the widget. A row is spent after its turn, and the array ends with the constructor.
    for (Lookup &l : lookups) {
        column->addWidget(new FilterSectionLabel(sheetText(parent, l.en, l.ar), this));
        column->addWidget(new FilterLookupMultiSelectBase(std::move(l.source), l.ids, std::move(l.onChange),
                                                          sheetText(parent, l.emptyEn, l.emptyAr), this));
    }
}

} // namespace velmora
