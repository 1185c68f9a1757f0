/*
 * Describes the sold goods report to a general goods report screen; nothing is loaded or drawn
 * here. Member pointers tell the base class which fields of a line hold the order's id, number,
 * price and pending state. Lambdas cover what one field cannot express: the party's name, the edit
 * dialog's contents and the saving. The last two depend on each other, since save reads the edited
 * values by their position in the list that editFields returns.
 */
#include "features/reports/ui/screens/sold_goods_screen.h"

#include "core/router/ui/screen_registry.h"
#include "features/reports/providers/server_first_report_providers.h"

namespace velmora {

// Designated initialisers must follow the order in which the description declares its members, so
// a new entry goes in its declared place, not at the end.
SoldGoodsScreen::SoldGoodsScreen(QWidget *parent)
    : GoodsReportScreen(
          {.name = QStringLiteral("soldGoods"),
           .contentName = QStringLiteral("soldGoodsContent"),
           .title = {QStringLiteral("Sold Goods"), QStringLiteral("البضاعة المباعة")},
           .filter = &soldGoodsDateFilterProvider,
           .report = &soldGoodsProvider,
           .repository = &soldGoodsRepositoryProvider,
           .valueCaption = {QStringLiteral("Total Revenue"), QStringLiteral("إجمالي الإيرادات")},
           .value = &SoldGoodsData::totalRevenue,
           .emptyIcon = MaterialIcon::sell,
           .empty = {QStringLiteral("No sold goods found"), QStringLiteral("لا توجد مبيعات")},
           .document = {QStringLiteral("Order"), QStringLiteral("طلب")},
           .openKey = QStringLiteral("openOrder"),
           .open = {QStringLiteral("Open Order"), QStringLiteral("فتح الطلب")},
           .documentRoute = QStringLiteral("order-details"),
           .documentMissing = {QStringLiteral("This order is not on this device yet"), QStringLiteral("هذا الطلب غير موجود على هذا الجهاز بعد")},
           .documentId = &SoldGoodsItem::orderId,
           .documentNumber = &SoldGoodsItem::orderNumber,
           .localDocumentId = &SoldGoodsRepository::localOrderId,
           .isOpen = &SoldGoodsItem::isPending,
           .openState = {QStringLiteral("Pending"), QStringLiteral("قيد الانتظار")},
           .closedState = {QStringLiteral("Completed"), QStringLiteral("مكتمل")},
           .closed = {QStringLiteral("Order approved — cannot edit"), QStringLiteral("الطلب مكتمل — لا يمكن التعديل")},
           .forbidden = {QStringLiteral("You may not edit orders"), QStringLiteral("ليست لديك صلاحية تعديل الطلبات")},
           .module = ModulePermission::order,
           .price = &SoldGoodsItem::price,
           .party =
               [](const ResponsiveContext &ctx, const SoldGoodsItem &item) {
                   // The customer comes first, then the source, then the point of sale text. The
                   // tests ask whether a value is present, not whether it has text, so a customer
                   // name that is present but empty still wins over the source.
                   return QStringList{item.customerName ? *item.customerName
                                      : item.source     ? *item.source
                                                        : ctx.text(QStringLiteral("POS"), QStringLiteral("نقطة بيع"))};
               },
           .edit = {QStringLiteral("Edit Quantity"), QStringLiteral("تعديل الكمية")},
           .editSubtitle =
               [](const ResponsiveContext &ctx, const SoldGoodsItem &item) -> QString {
                   // The stated return type makes the joined text a QString, whatever type the +
                   // yields.
                   return ctx.text(QStringLiteral("Current qty: "), QStringLiteral("الكمية الحالية: ")) + reportQuantityText(item.quantity);
               },
           .editFields =
               [](const ResponsiveContext &ctx, const SoldGoodsItem &item) {
                   // The check refuses 0 and negative numbers but lets 0.5 through, so fractions
                   // are allowed here. The quantity must stay first in the list because save takes
                   // value 0; another field belongs after it and needs its own index there.
                   return QList<ReportLineEditDialog::Field>{
                       {QStringLiteral("quantity"), ctx.text(QStringLiteral("Quantity"), QStringLiteral("الكمية")), item.quantity,
                        ctx.text(QStringLiteral("Quantity must be > 0"), QStringLiteral("يجب أن تكون الكمية أكبر من صفر")),
                        [](double v) { return v > 0; }}};
               },
           .save = [](const SoldGoodsRepository &repository, QString lineId,
                      QList<double> values) { return repository.editLine(std::move(lineId), values.value(0)); }},
          parent)
{
}

namespace {
// The match is ignored, as the path has no parameters to read from it.
const ScreenRegistration soldGoodsRoute{
    {"/reports/sold-goods", [](const RouteMatch &) -> QWidget * { return new SoldGoodsScreen; }},
};
} // namespace

} // namespace velmora
