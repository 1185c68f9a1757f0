#include "features/reports/ui/screens/sold_goods_screen.h"

#include "core/auth/current_user_profile.h"
#include "core/router/app_router.h"
#include "core/router/ui/screen_registry.h"
#include "core/theme/report_colors.h"
#include "features/reports/providers/server_first_report_providers.h"
#include "features/reports/ui/widgets/goods_report_widgets.h"
#include "shared/widgets/v_bottom_sheet.h"
#include "shared/widgets/v_dialog.h"
#include "shared/widgets/v_status_pill.h"
#include "shared/widgets/v_text.h"
#include "shared/widgets/v_toast.h"


namespace velmora {

namespace {

bool mayEdit(ProviderScope *scope, ModulePermission module)
{
    if (!scope)
        return false;
    const CurrentUserProfile profile = scope->read(currentUserProfileProvider);
    return profile.hasPermission(ModulePermission::report) && profile.hasPermission(module);
}

} // namespace

SoldGoodsScreen::SoldGoodsScreen(QWidget *parent) : ServerFirstReportScreen<SoldGoodsData>(parent)
{
    setObjectName(QStringLiteral("soldGoods"));
    addDateRange(soldGoodsDateFilterProvider);
    followReport(soldGoodsProvider);
    followLook();
}

void SoldGoodsScreen::retranslate()
{
    const ResponsiveContext ctx(this);
    _frame->setTitle(ctx.text(QStringLiteral("Sold Goods"), QStringLiteral("البضاعة المباعة")));
    retranslateShared();
}

bool SoldGoodsScreen::_canEdit(const SoldGoodsItem &item) const
{
    const SoldGoodsData *shown = _shown.get();
    return item.isPending() && shown && shown->source == ReportSource::server && mayEdit(_scope, ModulePermission::order);
}

QWidget *SoldGoodsScreen::buildContent(const SoldGoodsData &data)
{
    const ResponsiveContext ctx(this);
    const auto theme = ctx.theme();
    auto *page = new QWidget(_frame);
    page->setObjectName(QStringLiteral("soldGoodsContent"));
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(reportStatBand(
        {{ctx.text(QStringLiteral("Lines"), QStringLiteral("السطور")), QString::number(data.totalItems), theme->colorScheme.primary},
         {ctx.text(QStringLiteral("Total Qty"), QStringLiteral("إجمالي الكمية")), QString::number(data.totalQty, 'f', 2), ReportColors::blue},
         {ctx.text(QStringLiteral("Total Revenue"), QStringLiteral("إجمالي الإيرادات")), reportAmountText(data.totalRevenue), ReportColors::green}},
        page));
    column->addWidget(reportDivider(page));
    if (data.items.empty()) {
        column->addWidget(reportEmptyState(ReportIcons::sell, ctx.text(QStringLiteral("No sold goods found"), QStringLiteral("لا توجد مبيعات")), page),
                          1);
        return page;
    }
    QPointer<SoldGoodsScreen> self(this);
    auto *rows = reportRowList<SoldGoodsItem>(shared(data.items), [self](const SoldGoodsItem &item, QWidget *parent) -> QWidget * {
        return self ? self->_buildTile(item, parent) : nullptr;
    }, page);
    column->addWidget(rows, 1);
    return page;
}

ReportRowTile *SoldGoodsScreen::_buildTile(const SoldGoodsItem &item, QWidget *parent)
{
    const ResponsiveContext ctx(this);
    const auto theme = ctx.theme();
    const QString who = item.customerName ? *item.customerName
                        : item.source   ? *item.source
                                        : ctx.text(QStringLiteral("POS"), QStringLiteral("نقطة بيع"));
    auto *tile = new ReportRowTile(item.productName,
                                   {who, ctx.text(QStringLiteral("Order"), QStringLiteral("طلب")) + QStringLiteral(" #") + item.orderNumber
                                             + QStringLiteral("  •  ") + item.date},
                                   parent);
    auto *qty = figureText(QStringLiteral("× ") + reportQuantityText(item.quantity), theme->textTheme.bodyMedium.withWeight(600), tile);
    tile->trailing()->addWidget(qty, 0, Qt::AlignTrailing);
    tile->trailing()->addWidget(amountText(item.price, theme->textTheme.bodyMedium.withColor(ReportColors::green800), tile), 0,
                                Qt::AlignTrailing);
    auto *pill = item.isPending() ? new VStatusPill(ctx.text(QStringLiteral("Pending"), QStringLiteral("قيد الانتظار")), VStatusTone::warn, tile)
                                  : new VStatusPill(ctx.text(QStringLiteral("Completed"), QStringLiteral("مكتمل")), VStatusTone::ok, tile);
    pill->setObjectName(QStringLiteral("rowStatus"));
    tile->trailing()->addWidget(pill, 0, Qt::AlignTrailing);
    QPointer<SoldGoodsScreen> self(this);
    tile->setOnTap([self, item] {
        if (self)
            self->_showItemActions(item);
    });
    return tile;
}

ReportActionSheet *SoldGoodsScreen::_showItemActions(const SoldGoodsItem &item)
{
    const ResponsiveContext ctx(this);
    QPointer<SoldGoodsScreen> self(this);
    const ReportSource source = _shown ? _shown->source : ReportSource::local;
    QList<ReportActionSheet::Action> actions;
    actions << ReportActionSheet::Action{QStringLiteral("openOrder"), MaterialIcon::receiptLong,
                                         ctx.text(QStringLiteral("Open Order"), QStringLiteral("فتح الطلب")),
                                         ctx.text(QStringLiteral("Order"), QStringLiteral("طلب")) + QStringLiteral(" #") + item.orderNumber,
                                         [self, item] {
                                             if (self)
                                                 self->_open(QStringLiteral("order-details"), item.orderId, true);
                                         }};
    if (_canEdit(item)) {
        actions << ReportActionSheet::Action{QStringLiteral("editLine"), MaterialIcon::edit,
                                             ctx.text(QStringLiteral("Edit Quantity"), QStringLiteral("تعديل الكمية")),
                                             ctx.text(QStringLiteral("Current qty: "), QStringLiteral("الكمية الحالية: "))
                                                 + reportQuantityText(item.quantity),
                                             [self, item] {
                                                 if (self)
                                                     self->_showEditLineDialog(item);
                                             }};
    } else {
        QString why = ctx.text(QStringLiteral("Order approved — cannot edit"), QStringLiteral("الطلب مكتمل — لا يمكن التعديل"));
        if (item.isPending() && source != ReportSource::server)
            why = ctx.text(QStringLiteral("Editing needs the server's figures"), QStringLiteral("التعديل يتطلب بيانات السيرفر"));
        else if (item.isPending())
            why = ctx.text(QStringLiteral("You may not edit orders"), QStringLiteral("ليست لديك صلاحية تعديل الطلبات"));
        actions << ReportActionSheet::Action{QStringLiteral("editLocked"), MaterialIcon::lock, why, QString(), {}};
    }
    actions << ReportActionSheet::Action{QStringLiteral("editProduct"), MaterialIcon::edit,
                                         ctx.text(QStringLiteral("Edit Product"), QStringLiteral("تعديل المنتج")), QString(),
                                         [self, item] {
                                             if (self)
                                                 self->_open(QStringLiteral("product-edit"), item.productId, false);
                                         }};
    auto *sheet = new ReportActionSheet(item.productName, actions);
    VBottomSheet::open(this, sheet, {.dragHandle = true});
    return sheet;
}

QCoro::Task<void> SoldGoodsScreen::_open(QString route, QString id, bool order)
{
    QPointer<SoldGoodsScreen> self(this);
    if (!_scope)
        co_return;
    const ReportSource source = _shown ? _shown->source : ReportSource::local;
    std::shared_ptr<SoldGoodsRepository> repository = _scope->read(soldGoodsRepositoryProvider);
    std::optional<QString> local;
    try {
        auto finding = order ? repository->localOrderId(id, source) : repository->localProductId(id, source);
        local = co_await finding;
    } catch (...) {
        local.reset();
    }
    if (!self)
        co_return;
    const ResponsiveContext ctx(self);
    if (!local) {
        VToast::show(self->window(), order ? ctx.text(QStringLiteral("This order is not on this device yet"), QStringLiteral("هذا الطلب غير موجود على هذا الجهاز بعد"))
                                           : ctx.text(QStringLiteral("This product is not on this device yet"), QStringLiteral("هذا المنتج غير موجود على هذا الجهاز بعد")));
        co_return;
    }
    if (auto router = AppRouter::of(self)) {
        auto pushed = router->pushNamed(route, {{QStringLiteral("id"), *local}});
        Q_UNUSED(pushed);
    }
}

QCoro::Task<void> SoldGoodsScreen::_showEditLineDialog(SoldGoodsItem item)
{
    QPointer<SoldGoodsScreen> self(this);
    if (!_scope)
        co_return;
    const ResponsiveContext ctx(this);
    std::shared_ptr<SoldGoodsRepository> repository = _scope->read(soldGoodsRepositoryProvider);
    const QString lineId = item.id;
    auto *dialog = new ReportLineEditDialog(
        ctx.text(QStringLiteral("Edit Quantity"), QStringLiteral("تعديل الكمية")),
        {{QStringLiteral("quantity"), ctx.text(QStringLiteral("Quantity"), QStringLiteral("الكمية")), item.quantity,
          ctx.text(QStringLiteral("Quantity must be > 0"), QStringLiteral("يجب أن تكون الكمية أكبر من صفر")), [](double v) { return v > 0; }}},
        [repository, lineId](QList<double> values) { return repository->editLine(lineId, values.value(0)); });
    auto asking = VDialog::show<bool>(this, dialog, {.maxWidth = 420});
    const std::optional<bool> saved = co_await asking;
    if (self && saved.value_or(false))
        self->refresh();
}

QList<ReportRowTile *> SoldGoodsScreen::tiles() const
{
    return reportBuiltRows<ReportRowTile>(_frame->content());
}

QStringList SoldGoodsScreen::summary() const
{
    return reportStatTexts(_frame->content());
}

bool SoldGoodsScreen::showsNoGoods() const
{
    return _frame->content() && _frame->content()->findChild<QWidget *>(QStringLiteral("reportEmpty"));
}

namespace {
const ScreenRegistration soldGoodsRoute{
    {"/reports/sold-goods", [](const RouteMatch &) -> QWidget * { return new SoldGoodsScreen; }},
};
} // namespace

} // namespace velmora
