/*
 * Builds the order list's filter sheet as a set of rows over one pending filter, _pending. The
 * product and sync rows are spelled out here: their editors send changes on, while their refresh
 * and summary read _pending again. The other rows come from helpers that are given pointers to the
 * members they read and change. The product row has a body of its own, which joins a name
 * condition, a live product list and the catalogue lookups.
 */
#include "features/purchase/ui/widgets/purchase_orders_filter_sheet.h"

#include "core/platform/provider_scope.h"
#include "core/utils/while_alive.h"
#include "features/purchase/data/purchase_filter_lookups.h"
#include "features/purchase/data/purchase_order_repository.h"
#include "features/purchase/data/purchase_orders_filter_query.h"
#include "features/purchase/ui/widgets/purchase_catalogue_lookups.h"
#include "features/purchase/ui/widgets/purchase_filter_labels.h"
#include "features/purchase/ui/widgets/purchase_filter_parts.h"
#include "features/purchase/ui/widgets/purchase_glyphs.h"
#include "shared/filters/ui/filter_criterion_editors.h"
#include "shared/filters/ui/filter_sheet_frame.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/glyphs.h"
#include "shared/widgets/v_bottom_sheet.h"

#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>

namespace velmora {

namespace {

namespace T = PurchaseFilterText;
using S = PurchaseOrdersFilterState;
using C = PurchaseOrdersFilterChanges;

// Values the status row offers; functions in T turn them into labels and colours.
const QStringList kStatuses{PurchaseOrderStatus::draft, PurchaseOrderStatus::approved, PurchaseOrderStatus::received,
                            PurchaseOrderStatus::cancelled};
const QStringList kInvoiceStatuses{PurchaseOrderInvoiceStatus::no, PurchaseOrderInvoiceStatus::toInvoice,
                                   PurchaseOrderInvoiceStatus::invoiced};

// The product row: a name condition over the pick list of every product by name, and the
// category, brand and unit lookups. It owns its name field.
class OrderProductBody : public QWidget {
public:
    // Starts from a copy of the pending filter. A change made in the body goes out through _patch
    // and does not touch _state, which moves when setState brings a filter back in.
    OrderProductBody(std::shared_ptr<AppDatabase> db, PurchaseOrdersFilterState state,
                     std::function<void(PurchaseOrdersFilterState)> onPatch, bool rtl, QWidget *parent)
        : QWidget(parent), _state(std::move(state)), _onPatch(std::move(onPatch))
    {
        auto tr = [rtl](const char *en, const char *ar) { return T::tr(rtl, en, ar); };
        auto *column = columnIn(this, {}, 8);
        _nameCtrl = new QLineEdit(_state.productName.query);
        _nameCtrl->setObjectName(QStringLiteral("productName"));
        _name = new FilterTextConditionInput(_nameCtrl, _state.productName, [this](TextFilter f) { _patch({.productName = f}); },
                                             tr("Product name…", "اسم المادة…"), this);
        column->addWidget(_name);
        // Starts without items, since products arrive later through the watch below; without a
        // database it stays empty. A tap toggles one id in the copy of productIds that goes out.
        _list = new FilterMultiPickListBase({}, _state.productName, _state.productIds,
                                            [this](QString id) { _patch({.productIds = toggledId(_state.productIds, id)}); },
                                            tr("No products", "لا مواد"), this);
        _list->setObjectName(QStringLiteral("productPickList"));
        column->addWidget(_list);
        if (db) {
            // Runs again for each new set of rows, and whileAlive drops a set that comes after the
            // body is gone.
            _products = PurchaseFilterLookups::watchProducts(db, whileAlive(this, [this](PurchaseFilterLookupRows rows) {
                // Plain string order, which compares code units: "Zinc" comes before "apple".
                std::sort(rows.begin(), rows.end(),
                          [](const PurchaseFilterLookupRow &a, const PurchaseFilterLookupRow &b) { return a.name < b.name; });
                _list->setItems(purchasePickItems(rows));
            }));
        }
        _lookups = addPurchaseCatalogueLookups<PurchaseOrdersFilterChanges>(
            column, db, rtl, _state, [this](const PurchaseOrdersFilterChanges &c) { _patch(c); }, this);
    }

    void setState(const PurchaseOrdersFilterState &state)
    {
        // Set before the widgets, so a change one of them reports while being filled is built on
        // the new filter and not on the old one.
        _state = state;
        _name->setValue(state.productName);
        syncFieldText(_nameCtrl, state.productName.query);
        _list->setSearch(state.productName);
        _list->setSelectedIds(state.productIds);
        _lookups.setSelected(state);
    }

private:
    // Sends a whole filter rather than the change alone: the named fields are replaced and the
    // rest keep their values in _state.
    void _patch(const PurchaseOrdersFilterChanges &changes)
    {
        if (_onPatch)
            _onPatch(_state.copyWith(changes));
    }

    PurchaseOrdersFilterState _state;
    std::function<void(PurchaseOrdersFilterState)> _onPatch;
    QLineEdit *_nameCtrl;
    FilterTextConditionInput *_name;
    FilterMultiPickListBase *_list;
    PurchaseCatalogueLookups _lookups;
    // Feeds _list; left as default-made when there is no database.
    WatchSubscription _products;
};

} // namespace

PurchaseOrdersFilterSheet::PurchaseOrdersFilterSheet(PurchaseOrdersFilterState initial, std::shared_ptr<AppDatabase> db, bool rtl,
                                                     QWidget *parent)
    : PurchaseDocumentFilterSheet(std::move(initial), std::move(db), rtl, parent)
{
    setObjectName(QStringLiteral("purchaseOrdersFilterSheet"));
    // A row holds its heading, a builder for its editor, a refresh and a summary. The last three
    // capture this, so they read _pending at the time they are called.
    SheetRow productRow{
        {Glyphs::inventory, "Product", "المادة"},
        [this] {
            return new OrderProductBody(database(), _pending,
                                        whileAlive(this, [this](PurchaseOrdersFilterState next) { update(std::move(next)); }),
                                        this->rtl(), this);
        },
        [this](QWidget *body) { static_cast<OrderProductBody *>(body)->setState(_pending); },
        [this] { return T::orderProductSummary(_pending, this->rtl()); }};
    // The refresh casts the body to the type its builder makes, so the two have to be changed
    // together; the same holds for the product row.
    SheetRow syncRow{
        {Glyphs::cloudSync, "Sync status", "حالة المزامنة"},
        [this] {
            return new FilterTernaryToggle(_pending.syncFlag, _setter(&C::syncFlag), text("Synced", "متزامن"),
                                           text("Pending", "قيد الانتظار"), this);
        },
        [this](QWidget *body) { static_cast<FilterTernaryToggle *>(body)->setValue(_pending.syncFlag); },
        [this] { return T::syncSummary(_pending.syncFlag, this->rtl()); }};
    // The rows stand in the order of the Section enum, so a row that is moved, added or dropped
    // needs the same change there.
    describe("Filter orders", "تصفية الأوامر",
             {
                 textRow(PurchaseGlyphs::sell, "PO number", "رقم الأمر", &S::poNumber, &C::poNumber, "e.g. PO-001",
                         "مثال: PO-001"),
                 choiceRow(Glyphs::flag, "Status", "الحالة", &S::status, &C::status, &C::clearStatus, kStatuses,
                           T::orderStatusLabel, T::orderStatusLabel, T::orderStatusColor),
                 choiceRow(MaterialIcon::receipt, "Invoice status", "حالة الفاتورة", &S::invoiceStatus, &C::invoiceStatus,
                           &C::clearInvoiceStatus, kInvoiceStatuses, T::orderInvoiceStatusChoice, T::orderInvoiceStatusSummary),
                 dateRow(MaterialIcon::calendarToday, "Order date", "تاريخ الأمر", &S::dateRange, &C::dateRange),
                 dateRow(Glyphs::truck, "Expected delivery", "تاريخ التوريد المتوقع", &S::expectedDateRange,
                         &C::expectedDateRange),
                 supplierRow(MaterialIcon::person, "Supplier", "المورّد"),
                 std::move(productRow),
                 amountRow(MaterialIcon::money, "Order amount", "مبلغ الأمر"),
                 std::move(syncRow),
                 sortRow(Glyphs::swapVert, "Sort", "الترتيب", "Date", "تاريخ", T::orderSortSummary),
             });
}

QCoro::Task<std::optional<PurchaseOrdersFilterState>> showPurchaseOrdersFilterPage(QWidget *context, PurchaseOrdersFilterState current)
{
    // Hands back the shared function's task without waiting itself; the sheet is made without a
    // parent, by a factory that is given the database and the direction.
    return showPurchaseDocumentFilterSheet(context, std::move(current),
                                           [](PurchaseOrdersFilterState filter, std::shared_ptr<AppDatabase> db, bool rtl) {
                                               return new PurchaseOrdersFilterSheet(std::move(filter), std::move(db), rtl);
                                           });
}

} // namespace velmora
