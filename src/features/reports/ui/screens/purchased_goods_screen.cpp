/*
 * Configures the shared goods report screen for purchased lines and adds no methods of its own.
 * The constructor hands the base one description made of providers, texts in two languages,
 * pointers to members of the item, data or repository, and small functions where a pointer is not
 * enough. Editing a line runs through two of these functions: editFields offers the current values
 * with their checks, and save passes the entered numbers to the repository.
 */
#include "features/reports/ui/screens/purchased_goods_screen.h"

#include "core/router/ui/screen_registry.h"
#include "features/reports/providers/server_first_report_providers.h"

namespace velmora {

// Designated initialisers must follow the order in which the description type declares its fields,
// so a new entry goes in at its declared place and not simply at the end. The party function
// returns an empty list for a line without a supplier, so the missing name is never dereferenced.
PurchasedGoodsScreen::PurchasedGoodsScreen(QWidget *parent)
    : GoodsReportScreen(
          {.name = QStringLiteral("purchasedGoods"),
           .contentName = QStringLiteral("purchasedGoodsContent"),
           .title = {QStringLiteral("Purchased Goods"), QStringLiteral("البضاعة المشتراة")},
           .filter = &purchasedGoodsDateFilterProvider,
           .report = &purchasedGoodsProvider,
           .repository = &purchasedGoodsRepositoryProvider,
           .valueCaption = {QStringLiteral("Total Value"), QStringLiteral("إجمالي القيمة")},
           .value = &PurchasedGoodsData::totalValue,
           .emptyIcon = MaterialIcon::shoppingCart,
           .empty = {QStringLiteral("No purchased goods found"), QStringLiteral("لا توجد مشتريات")},
           .document = {QStringLiteral("Invoice"), QStringLiteral("فاتورة")},
           .openKey = QStringLiteral("openInvoice"),
           .open = {QStringLiteral("Open Invoice"), QStringLiteral("فتح الفاتورة")},
           .documentRoute = QStringLiteral("purchase-invoice-detail"),
           .documentMissing = {QStringLiteral("This invoice is not on this device yet"),
                               QStringLiteral("هذه الفاتورة غير موجودة على هذا الجهاز بعد")},
           .documentId = &PurchasedGoodsItem::invoiceId,
           .documentNumber = &PurchasedGoodsItem::invoiceNumber,
           .localDocumentId = &PurchasedGoodsRepository::localInvoiceId,
           .isOpen = &PurchasedGoodsItem::isDraft,
           .openState = {QStringLiteral("Draft"), QStringLiteral("مسودة")},
           .closedState = {QStringLiteral("Approved"), QStringLiteral("معتمدة")},
           .closed = {QStringLiteral("Invoice approved — cannot edit"), QStringLiteral("الفاتورة معتمدة — لا يمكن التعديل")},
           .forbidden = {QStringLiteral("You may not edit purchases"), QStringLiteral("ليست لديك صلاحية تعديل المشتريات")},
           .module = ModulePermission::purchase,
           .price = &PurchasedGoodsItem::unitPrice,
           .party = [](const ResponsiveContext &, const PurchasedGoodsItem &item) { return item.supplierName ? QStringList{*item.supplierName} : QStringList{}; },
           .edit = {QStringLiteral("Edit Line"), QStringLiteral("تعديل السطر")},
           .editSubtitle =
               [](const ResponsiveContext &ctx, const PurchasedGoodsItem &item) -> QString {
                   // The price is turned into a double just for this text; the item keeps its
                   // Money value.
                   return ctx.text(QStringLiteral("Qty: "), QStringLiteral("الكمية: ")) + reportQuantityText(item.quantity)
                          + ctx.text(QStringLiteral("  Price: "), QStringLiteral("  السعر: ")) + reportQuantityText(item.unitPrice.toDouble());
               },
           .editFields =
               [](const ResponsiveContext &ctx, const PurchasedGoodsItem &item) {
                   // The order is a contract with save, which reads value 0 as the quantity and
                   // value 1 as the unit price; swapping the fields here would send the price as
                   // the quantity. A quantity of 0 fails its check while 0.5 passes, and a price
                   // of 0 passes while -1 fails.
                   return QList<ReportLineEditDialog::Field>{
                       {QStringLiteral("quantity"), ctx.text(QStringLiteral("Quantity"), QStringLiteral("الكمية")), item.quantity,
                        ctx.text(QStringLiteral("Quantity must be > 0"), QStringLiteral("يجب أن تكون الكمية أكبر من صفر")),
                        [](double v) { return v > 0; }},
                       {QStringLiteral("unitPrice"), ctx.text(QStringLiteral("Unit Price"), QStringLiteral("سعر الوحدة")),
                        item.unitPrice.toDouble(),
                        ctx.text(QStringLiteral("Price must be >= 0"), QStringLiteral("يجب أن يكون السعر أكبر من أو يساوي صفر")),
                        [](double v) { return v >= 0; }}};
               },
           .save = [](const PurchasedGoodsRepository &repository, QString lineId,
                      QList<double> values) { return repository.editLine(std::move(lineId), values.value(0), values.value(1)); }},
          parent)
{
}

namespace {
const ScreenRegistration purchasedGoodsRoute{
    {"/reports/purchased-goods", [](const RouteMatch &) -> QWidget * { return new PurchasedGoodsScreen; }},
};
} // namespace

} // namespace velmora
