#include "features/reports/ui/screens/purchased_goods_screen.h"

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

PurchasedGoodsScreen::PurchasedGoodsScreen(QWidget *parent) : ServerFirstReportScreen<PurchasedGoodsData>(parent)
{
    setObjectName(QStringLiteral("purchasedGoods"));
    addDateRange(purchasedGoodsDateFilterProvider);
    followReport(purchasedGoodsProvider);
    followLook();
}

void PurchasedGoodsScreen::retranslate()
{
    const ResponsiveContext ctx(this);
    _frame->setTitle(ctx.text(QStringLiteral("Purchased Goods"), QStringLiteral("البضاعة المشتراة")));
    retranslateShared();
}

ReportSource PurchasedGoodsScreen::_source() const
{
    return _shown ? _shown->source : ReportSource::local;
}

bool PurchasedGoodsScreen::_canEdit(const PurchasedGoodsItem &item) const
{
    if (!item.isDraft() || _source() != ReportSource::server || !_scope)
        return false;
    const CurrentUserProfile profile = _scope->read(currentUserProfileProvider);
    return profile.hasPermission(ModulePermission::report) && profile.hasPermission(ModulePermission::purchase);
}

QWidget *PurchasedGoodsScreen::buildContent(const PurchasedGoodsData &data)
{
    const ResponsiveContext ctx(this);
    const auto theme = ctx.theme();
    auto *page = new QWidget(_frame);
    page->setObjectName(QStringLiteral("purchasedGoodsContent"));
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(reportStatBand(
        {{ctx.text(QStringLiteral("Lines"), QStringLiteral("السطور")), QString::number(data.totalItems), theme->colorScheme.primary},
         {ctx.text(QStringLiteral("Total Qty"), QStringLiteral("إجمالي الكمية")), QString::number(data.totalQty, 'f', 2), ReportColors::blue},
         {ctx.text(QStringLiteral("Total Value"), QStringLiteral("إجمالي القيمة")), reportAmountText(data.totalValue), ReportColors::green}},
        page));
    column->addWidget(reportDivider(page));
    if (data.items.empty()) {
        column->addWidget(reportEmptyState(MaterialIcon::shoppingCart,
                                           ctx.text(QStringLiteral("No purchased goods found"), QStringLiteral("لا توجد مشتريات")), page),
                          1);
        return page;
    }
    QPointer<PurchasedGoodsScreen> self(this);
    auto *rows = reportRowList<PurchasedGoodsItem>(shared(data.items), [self](const PurchasedGoodsItem &item, QWidget *parent) -> QWidget * {
        return self ? self->_buildTile(item, parent) : nullptr;
    }, page);
    column->addWidget(rows, 1);
    return page;
}

ReportRowTile *PurchasedGoodsScreen::_buildTile(const PurchasedGoodsItem &item, QWidget *parent)
{
    const ResponsiveContext ctx(this);
    const auto theme = ctx.theme();
    QStringList subtitles;
    if (item.supplierName)
        subtitles << *item.supplierName;
    subtitles << ctx.text(QStringLiteral("Invoice"), QStringLiteral("فاتورة")) + QStringLiteral(" #") + item.invoiceNumber
                     + QStringLiteral("  •  ") + item.date;
    auto *tile = new ReportRowTile(item.productName, subtitles, parent);
    tile->trailing()->addWidget(figureText(QStringLiteral("× ") + reportQuantityText(item.quantity),
                                           theme->textTheme.bodyMedium.withWeight(600), tile),
                                0, Qt::AlignTrailing);
    tile->trailing()->addWidget(amountText(item.unitPrice, theme->textTheme.bodyMedium.withColor(ReportColors::green800), tile), 0,
                                Qt::AlignTrailing);
    auto *pill = item.isDraft() ? new VStatusPill(ctx.text(QStringLiteral("Draft"), QStringLiteral("مسودة")), VStatusTone::warn, tile)
                                : new VStatusPill(ctx.text(QStringLiteral("Approved"), QStringLiteral("معتمدة")), VStatusTone::ok, tile);
    pill->setObjectName(QStringLiteral("rowStatus"));
    tile->trailing()->addWidget(pill, 0, Qt::AlignTrailing);
    QPointer<PurchasedGoodsScreen> self(this);
    tile->setOnTap([self, item] {
        if (self)
            self->_showItemActions(item);
    });
    return tile;
}

ReportActionSheet *PurchasedGoodsScreen::_showItemActions(const PurchasedGoodsItem &item)
{
    const ResponsiveContext ctx(this);
    QPointer<PurchasedGoodsScreen> self(this);
    QList<ReportActionSheet::Action> actions;
    actions << ReportActionSheet::Action{QStringLiteral("openInvoice"), MaterialIcon::receiptLong,
                                         ctx.text(QStringLiteral("Open Invoice"), QStringLiteral("فتح الفاتورة")),
                                         ctx.text(QStringLiteral("Invoice"), QStringLiteral("فاتورة")) + QStringLiteral(" #") + item.invoiceNumber,
                                         [self, item] {
                                             if (self)
                                                 self->_open(QStringLiteral("purchase-invoice-detail"), item.invoiceId, true);
                                         }};
    if (_canEdit(item)) {
        const QString subtitle = ctx.text(QStringLiteral("Qty: "), QStringLiteral("الكمية: ")) + reportQuantityText(item.quantity)
                                 + ctx.text(QStringLiteral("  Price: "), QStringLiteral("  السعر: ")) + reportQuantityText(item.unitPrice.toDouble());
        actions << ReportActionSheet::Action{QStringLiteral("editLine"), MaterialIcon::edit, ctx.text(QStringLiteral("Edit Line"), QStringLiteral("تعديل السطر")),
                                             subtitle, [self, item] {
                                                 if (self)
                                                     self->_showEditLineDialog(item);
                                             }};
    } else {
        QString why = ctx.text(QStringLiteral("Invoice approved — cannot edit"), QStringLiteral("الفاتورة معتمدة — لا يمكن التعديل"));
        if (item.isDraft() && _source() != ReportSource::server)
            why = ctx.text(QStringLiteral("Editing needs the server's figures"), QStringLiteral("التعديل يتطلب بيانات السيرفر"));
        else if (item.isDraft())
            why = ctx.text(QStringLiteral("You may not edit purchases"), QStringLiteral("ليست لديك صلاحية تعديل المشتريات"));
        actions << ReportActionSheet::Action{QStringLiteral("editLocked"), MaterialIcon::lock, why, QString(), {}};
    }
    actions << ReportActionSheet::Action{QStringLiteral("editProduct"), MaterialIcon::edit,
                                         ctx.text(QStringLiteral("Edit Product"), QStringLiteral("تعديل المنتج")), QString(), [self, item] {
                                             if (self)
                                                 self->_open(QStringLiteral("product-edit"), item.productId, false);
                                         }};
    auto *sheet = new ReportActionSheet(item.productName, actions);
    VBottomSheet::open(this, sheet, {.dragHandle = true});
    return sheet;
}

QCoro::Task<void> PurchasedGoodsScreen::_open(QString route, QString id, bool invoice)
{
    QPointer<PurchasedGoodsScreen> self(this);
    if (!_scope)
        co_return;
    const ReportSource source = _source();
    std::shared_ptr<PurchasedGoodsRepository> repository = _scope->read(purchasedGoodsRepositoryProvider);
    std::optional<QString> local;
    try {
        auto finding = invoice ? repository->localInvoiceId(id, source) : repository->localProductId(id, source);
        local = co_await finding;
    } catch (...) {
        local.reset();
    }
    if (!self)
        co_return;
    const ResponsiveContext ctx(self);
    if (!local) {
        VToast::show(self->window(),
                     invoice ? ctx.text(QStringLiteral("This invoice is not on this device yet"), QStringLiteral("هذه الفاتورة غير موجودة على هذا الجهاز بعد"))
                             : ctx.text(QStringLiteral("This product is not on this device yet"), QStringLiteral("هذا المنتج غير موجود على هذا الجهاز بعد")));
        co_return;
    }
    if (auto router = AppRouter::of(self)) {
        auto pushed = router->pushNamed(route, {{QStringLiteral("id"), *local}});
        Q_UNUSED(pushed);
    }
}

QCoro::Task<void> PurchasedGoodsScreen::_showEditLineDialog(PurchasedGoodsItem item)
{
    QPointer<PurchasedGoodsScreen> self(this);
    if (!_scope)
        co_return;
    const ResponsiveContext ctx(this);
    std::shared_ptr<PurchasedGoodsRepository> repository = _scope->read(purchasedGoodsRepositoryProvider);
    const QString lineId = item.id;
    auto *dialog = new ReportLineEditDialog(
        ctx.text(QStringLiteral("Edit Line"), QStringLiteral("تعديل السطر")),
        {{QStringLiteral("quantity"), ctx.text(QStringLiteral("Quantity"), QStringLiteral("الكمية")), item.quantity,
          ctx.text(QStringLiteral("Quantity must be > 0"), QStringLiteral("يجب أن تكون الكمية أكبر من صفر")), [](double v) { return v > 0; }},
         {QStringLiteral("unitPrice"), ctx.text(QStringLiteral("Unit Price"), QStringLiteral("سعر الوحدة")), item.unitPrice.toDouble(),
          ctx.text(QStringLiteral("Price must be >= 0"), QStringLiteral("يجب أن يكون السعر أكبر من أو يساوي صفر")), [](double v) { return v >= 0; }}},
        [repository, lineId](QList<double> values) { return repository->editLine(lineId, values.value(0), values.value(1)); });
    auto asking = VDialog::show<bool>(this, dialog, {.maxWidth = 420});
    const std::optional<bool> saved = co_await asking;
    if (self && saved.value_or(false))
        self->refresh();
}

QList<ReportRowTile *> PurchasedGoodsScreen::tiles() const
{
    return reportBuiltRows<ReportRowTile>(_frame->content());
}

QStringList PurchasedGoodsScreen::summary() const
{
    return reportStatTexts(_frame->content());
}

bool PurchasedGoodsScreen::showsNoGoods() const
{
    return _frame->content() && _frame->content()->findChild<QWidget *>(QStringLiteral("reportEmpty"));
}

namespace {
const ScreenRegistration purchasedGoodsRoute{
    {"/reports/purchased-goods", [](const RouteMatch &) -> QWidget * { return new PurchasedGoodsScreen; }},
};
} // namespace

} // namespace velmora
