/*
 * Turns an orders filter into a strip of removable chips and reports the filter that remains when
 * one is removed. Each chip is built together with the complete filter its removal leaves, so a
 * tap only looks that filter up by key and hands it to the owner's callback; the filter held here
 * stays as it was. The constructor draws the strip at once, with "…" for a single picked customer
 * or product, then starts reading the names from the database and redraws when that ends. A redraw
 * discards the child widgets and makes them again from the same filter.
 */
#include "features/orders/ui/widgets/orders_active_chips.h"

#include "core/db/app_database.h"
#include "core/platform/provider_scope.h"
#include "core/utils/while_alive.h"
#include "shared/extensions/responsive_context.h"
#include "shared/filters/amount_range_text.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/capsule_paint.h"
#include "shared/widgets/chip_strip.h"
#include "features/orders/ui/widgets/order_chips.h"
#include "features/orders/ui/widgets/order_status_words.h"
#include "features/orders/ui/widgets/orders_filter_words.h"
#include "shared/extensions/responsive_context.h"
#include "shared/filters/ui/filter_criterion_editors.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/v_chip.h"
#include "shared/widgets/v_icon_button.h"
#include "shared/widgets/v_kit_support.h"
#include "shared/widgets/v_text.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>

#include <cmath>
#include <tuple>

namespace velmora {

namespace {

QString tr2(bool rtl, const char *en, const char *ar)
{
    return QString::fromUtf8(rtl ? ar : en);
}

// The prefix brings its own trailing space, as nothing is put between it and the condition.
QString textChip(const QString &prefix, const TextFilter &f, bool rtl)
{
    return prefix + textConditionLabel(f, rtl);
}

// "Brands (3)": how many of a kind the filter keeps.
QString countOf(bool rtl, const char *en, const char *ar, const QStringList &ids)
{
    // The literal already ends with the opening bracket, so "Brands (" and three ids give "Brands
    // (3)".
    return tr2(rtl, en, ar) + QString::number(ids.size()) + QLatin1Char(')');
}

// Rounds to the nearest whole number, halves away from zero, so 12.5 reads "13". Going through an
// integer also keeps large amounts in plain digits, where QString::number on a double would write
// 1250000 as "1.25e+06".
QString wholeAmount(double v)
{
    return QString::number(qint64(std::llround(v)));
}

// A stored name inside an Arabic label: isolated, so that its own direction cannot pull the colon
// and the prefix around it.
QString storedName(const QString &name, bool rtl)
{
    // U+2068 opens the isolate and U+2069 closes it; the two must stay paired, or the isolation
    // runs on into the text that follows.
    return rtl ? QChar(0x2068) + name + QChar(0x2069) : name;
}

// One picked record reads by its stored name, "Customer: Ali"; more read as a count, "Customers (3)".
QString pickedLabel(bool rtl, const QStringList &ids, const char *oneEn, const char *oneAr, const QString &name, const char *manyEn,
                    const char *manyAr)
{
    // An empty list would read as a count of 0, so callers test for ids first.
    return ids.size() == 1 ? QString(tr2(rtl, oneEn, oneAr) + storedName(name, rtl)) : countOf(rtl, manyEn, manyAr, ids);
}

// The name of the row with that id; `table` is one of the fixed tables the chips name.
QCoro::Task<std::optional<QString>> storedNameOf(std::shared_ptr<AppDatabase> db, QString table, QString id)
{
    // SQL cannot bind a table name, hence the concatenation; the id is bound. The arguments are
    // taken by value because the coroutine may be suspended after the caller's temporaries are
    // gone.
    auto query = db->customSelect(QStringLiteral("SELECT name FROM ") + table + QStringLiteral(" WHERE id = ? LIMIT 1"), {id});
    auto reading = query.getSingleOrNull();
    const std::optional<QueryRow> row = co_await reading;
    // An id without a row gives no name, and the caller then leaves its "…" in place.
    if (!row)
        co_return std::nullopt;
    co_return row->read<QString>(u"name");
}

constexpr MaterialIcon kTag{0xe9ef};
constexpr MaterialIcon kFlag{0xe153};
constexpr MaterialIcon kGroup{0xe7ef};
constexpr MaterialIcon kPersonSearch{0xf106};
constexpr MaterialIcon kTiles{0xe8f0};
constexpr MaterialIcon kFolder{0xe2c7};
constexpr MaterialIcon kBookmark{0xe866};
constexpr MaterialIcon kRuler{0xe41c};
constexpr MaterialIcon kReturn{0xe31b};
constexpr MaterialIcon kOffer{0xe54e};
constexpr MaterialIcon kCloudSync{0xeb5a};
constexpr MaterialIcon kArrowDown{0xe5db};
constexpr MaterialIcon kArrowUp{0xe5d8};
constexpr MaterialIcon kLayersClear{0xe53c};

} // namespace

// Each test below adds at most one entry, so the order of the tests is the order on screen. An
// entry's filter is a full copy with one criterion reset: with a status and a coupon set, the
// status entry still carries the coupon.
std::vector<OrdersActiveChips::Entry> OrdersActiveChips::entries(const OrdersFilterState &f, bool rtl, const QString &customerName,
                                                                 const QString &productName)
{
    std::vector<Entry> out;
    // The key is what remove() searches for and also the end of the chip's object name, so it must
    // be unique among the entries.
    const auto add = [&out](const char *key, QString label, OrdersFilterState without, MaterialIcon icon) {
        out.push_back({QString::fromLatin1(key), std::move(label), std::move(without), icon});
    };
    if (f.orderNumber.isActive())
        add("order_number", textChip(tr2(rtl, "# ", "رقم "), f.orderNumber, rtl), f.copyWith({.orderNumber = TextFilter::empty()}), kTag);
    // An optional criterion is reset through its own clear flag, where the others are given their
    // empty value; the return status below works the same way.
    if (f.status)
        add("status", orderStatusWord(*f.status, !rtl), f.copyWith({.clearStatus = true}), kFlag);
    if (f.dateRange.isActive()) {
        // Only a range with both ends is spelled out, without the year: 3 to 9 March reads "03/03
        // → 03/09". An active range with one end open reads "Custom".
        const QString label = f.dateRange.from && f.dateRange.to
                                  ? f.dateRange.from->toString(QStringLiteral("MM/dd")) + QStringLiteral(" → ")
                                        + f.dateRange.to->toString(QStringLiteral("MM/dd"))
                                  : tr2(rtl, "Custom", "مخصّص");
        add("date", label, f.copyWith({.dateRange = DateRange{}}), MaterialIcon::calendarToday);
    }
    // Label and icon both turn on there being exactly one id. The picked ids and the typed name
    // below are separate criteria, so both chips can show at once.
    if (!f.customerIds.isEmpty())
        add("customer_ids", pickedLabel(rtl, f.customerIds, "Customer: ", "العميل: ", customerName, "Customers (", "عملاء ("),
            f.copyWith({.customerIds = QStringList{}}), f.customerIds.size() == 1 ? MaterialIcon::person : kGroup);
    if (f.customerName.isActive())
        add("customer_name", textChip(tr2(rtl, "Customer ", "العميل "), f.customerName, rtl),
            f.copyWith({.customerName = TextFilter::empty()}), kPersonSearch);
    if (!f.productIds.isEmpty())
        add("product_ids", pickedLabel(rtl, f.productIds, "Product: ", "المادة: ", productName, "Products (", "مواد ("),
            f.copyWith({.productIds = QStringList{}}), f.productIds.size() == 1 ? MaterialIcon::inventory2 : kTiles);
    if (f.productName.isActive())
        add("product_name", textChip(tr2(rtl, "Product ", "المادة "), f.productName, rtl), f.copyWith({.productName = TextFilter::empty()}),
            MaterialIcon::search);
    if (!f.categoryIds.isEmpty())
        add("category_ids", countOf(rtl, "Categories (", "تصنيفات (", f.categoryIds),
            f.copyWith({.categoryIds = QStringList{}}), kFolder);
    if (!f.brandIds.isEmpty())
        add("brand_ids", countOf(rtl, "Brands (", "علامات (", f.brandIds),
            f.copyWith({.brandIds = QStringList{}}), kBookmark);
    if (!f.unitIds.isEmpty())
        add("unit_ids", countOf(rtl, "Units (", "وحدات (", f.unitIds),
            f.copyWith({.unitIds = QStringList{}}), kRuler);
    if (!f.paymentMethods.isEmpty())
        add("payment_methods", orderFilterWords(f.paymentMethods, rtl, kOrderPaymentWords), f.copyWith({.paymentMethods = QStringList{}}),
            MaterialIcon::payments);
    if (!f.sources.isEmpty())
        add("sources",
            orderFilterWords(f.sources, rtl,
                             {{"pos", "POS", "POS"}, {"pos_mobile", "Mobile", "جوال"}, {"pos_web", "Web", "ويب"}, {"online_store", "Store", "متجر"}}),
            f.copyWith({.sources = QStringList{}}), MaterialIcon::devices);
    if (f.returnStatus)
        add("return_status",
            orderFilterWord(*f.returnStatus, rtl,
                            {{"none", "No return", "بدون مرتجع"}, {"partial", "Partial return", "مرتجع جزئي"}, {"full", "Full return", "مرتجع كامل"}}),
            f.copyWith({.clearReturnStatus = true}), kReturn);
    // With "any" ruled out, whatever is not "yes" reads as the negative; the sync chip follows the
    // same pattern.
    if (f.couponFlag != TernaryFlag::any)
        add("coupon", f.couponFlag == TernaryFlag::yes ? tr2(rtl, "With coupon", "مع قسيمة") : tr2(rtl, "Without coupon", "بدون قسيمة"),
            f.copyWith({.couponFlag = TernaryFlag::any}), kOffer);
    if (f.syncFlag != TernaryFlag::any)
        add("sync", f.syncFlag == TernaryFlag::yes ? tr2(rtl, "Synced", "متزامن") : tr2(rtl, "Pending", "قيد الانتظار"),
            f.copyWith({.syncFlag = TernaryFlag::any}), kCloudSync);
    if (f.amountRange.isActive()) {
        // The rounding touches only the label; the filter keeps its exact bounds.
        const QString range = amountRangeText(f.amountRange, &wholeAmount, QStringLiteral(" – "));
        add("amount", tr2(rtl, "Amount: ", "المبلغ: ") + range, f.copyWith({.amountRange = AmountRange{}}), MaterialIcon::money);
    }
    // A sort order counts as a criterion here, and removing its chip goes back to
    // AmountSort::none.
    if (f.sort != AmountSort::none)
        add("sort", f.sort == AmountSort::desc ? tr2(rtl, "Highest", "الأعلى مبلغاً") : tr2(rtl, "Lowest", "الأدنى مبلغاً"),
            f.copyWith({.sort = AmountSort::none}), f.sort == AmountSort::desc ? kArrowDown : kArrowUp);
    return out;
}

OrdersActiveChips::OrdersActiveChips(OrdersFilterState filter, std::function<void(OrdersFilterState)> onChange, QWidget *parent)
    : QWidget(parent), _filter(std::move(filter)), _onChange(std::move(onChange))
{
    setObjectName(QStringLiteral("ordersActiveChips"));
    // The layout has to exist before _rebuild(), which empties and fills it through layout().
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    _rebuild();
    // Other counts need no name, since their labels show a number. The task is not awaited and may
    // go on after the constructor has returned, so it guards itself against the widget's deletion.
    if (_filter.customerIds.size() == 1 || _filter.productIds.size() == 1)
        _readNames();
}

QCoro::Task<void> OrdersActiveChips::_readNames()
{
    // The widget can be deleted while a read is suspended. After each await this pointer is tested
    // before any member is touched.
    QPointer<OrdersActiveChips> self(this);
    auto *scope = ProviderScope::of(this);
    if (!scope)
        co_return;
    try {
        auto db = scope->read(appDatabaseProvider);
        // These are pointers into the widget's own members, so they hold only while it lives; the
        // test after the await comes before the next row is followed.
        const std::tuple<const QStringList *, QString, QString *> named[] = {
            {&_filter.customerIds, QStringLiteral("contacts"), &_customerName},
            {&_filter.productIds, QStringLiteral("products"), &_productName}};
        for (const auto &[ids, table, shown] : named) {
            if (ids->size() != 1)
                continue;
            auto reading = storedNameOf(db, table, ids->front());
            const std::optional<QString> name = co_await reading;
            if (!self)
                co_return;
            if (name)
                *shown = *name;
        }
    } catch (...) {
        // The chip keeps "…"; removing it still works.
    }
    // Tested again because an exception may also arrive after the widget is gone. One redraw
    // serves both names.
    if (self)
        _rebuild();
}

// An unknown key does nothing. The strip itself does not change here; the owner shows the new
// filter by making a new strip.
void OrdersActiveChips::remove(const QString &key)
{
    if (!_onChange)
        return;
    // "Clear all" has no entry of its own, so it is handled before the search.
    if (key == u"clear_all") {
        _onChange(OrdersFilterState::empty());
        return;
    }
    for (const Entry &e : _entries)
        if (e.key == key) {
            // The filter is passed as a copy and the loop ends here, so no entry is used once the
            // callback has run.
            _onChange(e.without);
            return;
        }
}

void OrdersActiveChips::_rebuild()
{
    // On the first run the layout is empty, takeAt returns null and the delete does nothing. Later
    // it frees the layout item, not the scroll area it stood for.
    delete layout()->takeAt(0);
    // Direct children only: deleting the scroll area deletes the chips inside it, and a recursive
    // list would delete them twice. Deletion is immediate, so do not call this from a chip's own
    // tap, which would destroy the chip while its handler runs.
    qDeleteAll(findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly));
    const bool rtl = ResponsiveContext(this).isRtl();
    _entries = entries(_filter, rtl, _customerName, _productName);
    setVisible(!_filter.isEmpty());
    if (_filter.isEmpty()) {
        setFixedHeight(0);
        return;
    }
    // setFixedHeight pins both the minimum and the maximum, so both are released before the new
    // height is worked out.
    setMinimumHeight(0);
    setMaximumHeight(QWIDGETSIZE_MAX);
    const KitColors k = kit::colors(this);
    const auto [scroll, strip, row] = chipStrip(this, QMargins(16, 2, 16, 6));
    for (const Entry &e : _entries) {
        // Copied for the handler, because the entries are replaced by the next redraw.
        const QString key = e.key;
        auto *chip = new _ActiveFilterChip(e.icon, e.label, whileAlive(this, [this, key] {
            remove(key);
        }), strip);
        chip->setObjectName(QStringLiteral("activeChip_") + e.key);
        row->addWidget(chip);
    }
    auto *clear = new _OrderChip(rtl ? QStringLiteral("مسح الكل") : QStringLiteral("Clear all"), {.icon = kLayersClear},
                                 {.fill = kit::withOpacity(k.danger, 0.08), .border = kit::withOpacity(k.danger, 0.35),
                                  .foreground = k.danger},
                                 strip);
    clear->setObjectName(QStringLiteral("clearAllChip"));
    clear->setOnTap(whileAlive(this, [this] {
        remove(QStringLiteral("clear_all"));
    }));
    row->addWidget(clear);
    // The stretch takes the spare width, so a few chips stay together at the start of the row.
    row->addStretch(1);
    scroll->setWidget(strip);
    layout()->addWidget(scroll);
    // Measured only now that all chips are in the row; a strip that asks for 36 gives a height of
    // 38.
    setFixedHeight(strip->sizeHint().height() + 2);
}

} // namespace velmora

namespace velmora {

_ActiveFilterChip::_ActiveFilterChip(MaterialIcon icon, const QString &label, std::function<void()> onRemove, QWidget *parent)
    : QWidget(parent)
{
    const KitColors k = kit::colors(parent);
    auto *row = rowIn(this, QMargins(10, 3, 4, 3), 6);
    row->addWidget(new MaterialIconView(icon, 14, k.primary, this));
    _label = new VText(label, VChip::labelTextStyle().withColor(k.textSoft), this);
    _label->setObjectName(QStringLiteral("chipLabel"));
    _label->setMaxLines(1);
    _label->setElide(true);
    _label->setMaximumWidth(maxLabelWidth);
    row->addWidget(_label);
    // The removal goes to this button alone; the rest of the chip gets no tap handler.
    _close = new VIconButton(VIconData::close, std::move(onRemove), {.color = k.primary, .size = 20, .iconSize = 12}, this);
    _close->setObjectName(QStringLiteral("removeChip"));
    row->addWidget(_close);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QString _ActiveFilterChip::label() const
{
    return _label->text();
}

void _ActiveFilterChip::paintEvent(QPaintEvent *)
{
    const KitColors k = kit::colors(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half a unit of inset keeps a one-unit outline inside the widget and on pixel centres, so it
    // is neither clipped nor blurred.
    kit::edgeCapsule(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kit::withOpacity(k.primary, 0.06),
                     kit::withOpacity(k.primary, 0.35));
}

} // namespace velmora
