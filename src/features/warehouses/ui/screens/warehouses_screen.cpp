/*
 * Shows the warehouses as cards with their stock totals and runs the actions of each card's menu.
 * The frame calls refresh() when the warehouses or the totals change, and refresh() rebuilds the
 * whole list from the two snapshots. The menu actions only prepare texts and a step, then pass
 * through _run(), which asks, calls the repository and shows a toast. Nothing edits the cards
 * after a write: the new state comes back through the watched providers. Adding and editing go to
 * the form sheet instead, with the repository handed to it.
 */
#include "features/warehouses/ui/screens/warehouses_screen.h"

#include "core/router/app_router.h"
#include "core/router/ui/page_app_bar.h"
#include "core/router/ui/screen_registry.h"
#include "features/warehouses/providers/warehouse_providers.h"
#include "features/warehouses/ui/widgets/stock_ui_support.h"
#include "features/warehouses/ui/widgets/stock_write.h"
#include "features/warehouses/ui/widgets/warehouse_card.h"
#include "features/warehouses/ui/widgets/warehouse_form_sheet.h"
#include "shared/extensions/responsive_context.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_confirm_dialog.h"
#include "shared/widgets/v_icon_button.h"
#include "shared/widgets/v_loading_shimmer.h"
#include "shared/widgets/v_text.h"

#include <QPointer>

namespace velmora {

namespace {

// Tells _run() which store call to make. It is unscoped so that a value converts to the plain int
// in _run()'s declaration, where this file-local type cannot be named.
enum Step { SetDefault, Deactivate, Activate, Delete };

const ScreenRegistration warehouseScreens{
    {"/warehouses", [](const RouteMatch &) -> QWidget * { return new WarehousesScreen; }},
};

} // namespace

// Hands the frame its names and the widgets for loading and failure, then adds the button to the
// transfers, names the providers to follow and starts. The button comes before start() because
// retranslate() sets its tooltip through _transfers.
WarehousesScreen::WarehousesScreen(QWidget *parent)
    : MasterListFrame({.name = "warehouses",
                       .emptyName = "warehousesEmpty",
                       .addName = "warehouseAdd",
                       .listName = "warehouseList",
                       .emptyIcon = MaterialIcon::warehouse,
                       .emptySubtitle = true,
                       .loadingFace = [](QWidget *parent) -> QWidget * {
                           return new VLoadingShimmer({.type = VShimmerType::list, .count = 6}, parent);
                       },
                       .errorFace = [](QWidget *parent) { return stockLoadErrorText(parent); },
                       .listTopMargin = 12},
                      parent)
{
    _transfers = new VIconButton(VIconData::exchange, whileAlive(this, [this] {
                                     if (auto router = AppRouter::of(this))
                                         router->pushNamed(QStringLiteral("warehouse-transfers"));
                                 }),
                                 {.variant = VButtonVariant::outlined}, appBar());
    _transfers->setObjectName(QStringLiteral("warehouseTransfers"));
    appBar()->addTrailing(_transfers);

    // Two sources feed one list: either one arriving later rebuilds the cards, so the warehouses
    // can show before their totals are known.
    refreshOn(allWarehousesStreamProvider);
    refreshOn(warehouseTotalsProvider);
    start();
}

WarehousesScreen::~WarehousesScreen() = default;

VLoadingShimmer *WarehousesScreen::loading() const
{
    // The cast holds only while the loadingFace builder in the constructor returns a
    // VLoadingShimmer; change the two together.
    return static_cast<VLoadingShimmer *>(loadingFace());
}

void WarehousesScreen::retranslate()
{
    const ResponsiveContext ctx(this);
    applyTexts({.title = ctx.text(QStringLiteral("Warehouses"), QStringLiteral("المستودعات")),
                .add = ctx.text(QStringLiteral("Add warehouse"), QStringLiteral("إضافة مستودع")),
                .empty = ctx.text(QStringLiteral("No warehouses yet"), QStringLiteral("لا مستودعات بعد")),
                .emptySubtitle = ctx.text(QStringLiteral("Create your first warehouse to track stock by location"),
                                          QStringLiteral("أنشئ مستودعك الأول لتوزيع الكميات وتتبعها حسب الموقع")),
                .addTooltip = false});
    _transfers->setTooltip(ctx.text(QStringLiteral("Stock transfers"), QStringLiteral("التحويلات بين المستودعات")));
}

void WarehousesScreen::refresh()
{
    // With no scope the rows already on screen are left alone, since this returns before anything
    // is cleared.
    if (!scope())
        return;
    const WarehousesSnapshot warehouses = scope()->read(allWarehousesStreamProvider);
    const StreamSnapshot<WarehouseTotals> totals = scope()->read(warehouseTotalsProvider);

    // Rows and _cards are emptied together, before any early return, so that cards() never lists
    // cards from an earlier build, also when the loading, error or empty face is shown.
    clearRows();
    _cards.clear();

    // The error counts only when there is no data. A snapshot that carries both still shows its
    // rows.
    if (!warehouses.data) {
        if (warehouses.error)
            showError(*warehouses.error);
        else
            showLoading();
        return;
    }
    if (warehouses.data->empty()) {
        showEmpty();
        return;
    }
    const WarehouseCardActions actions{
        .onEdit = whileAlive(this, [this](const Warehouse &w) { showAddEditSheet(w); }),
        .onSetDefault = whileAlive(this, [this](const Warehouse &w) { setDefault(w); }),
        .onToggleActive = whileAlive(this, [this](const Warehouse &w) { toggleActive(w); }),
        .onDelete = whileAlive(this, [this](const Warehouse &w) { deleteWarehouse(w); }),
    };
    for (const Warehouse &w : *warehouses.data) {
        // Stays empty both while the totals have not loaded and when they have no entry for this
        // warehouse, so the card can tell "unknown" from a real 0. With totals for two of three
        // warehouses, the third card gets no value.
        std::optional<double> total;
        if (totals.data) {
            auto it = totals.data->find(w.id);
            if (it != totals.data->end())
                total = it->second;
        }
        auto *card = new WarehouseCard(w, total, actions, rowParent());
        _cards << card;
        addRow(card);
    }
    showRows();
}

void WarehousesScreen::openAddSheet()
{
    showAddEditSheet();
}

// Opens the form for a new warehouse when none is given, otherwise for editing that one. Gives
// null when there is no scope to take the repository from.
WarehouseFormSheet *WarehousesScreen::showAddEditSheet(std::optional<Warehouse> warehouse)
{
    if (!scope())
        return nullptr;
    return WarehouseFormSheet::open(this, std::move(warehouse), scope()->read(warehouseRepositoryProvider));
}

// The warehouse is taken by value because the coroutine outlives the card's callback: a refresh
// may replace the list it came from while the dialog is open. The same holds for the other
// actions.
QCoro::Task<void> WarehousesScreen::setDefault(Warehouse warehouse)
{
    const ResponsiveContext ctx(this);
    const QString title = ctx.text(QStringLiteral("Set as default"), QStringLiteral("تعيين كافتراضي"));
    auto running = _run(title,
                        ctx.text(QStringLiteral("This warehouse will become the default for all new operations."),
                                 QStringLiteral("سيصبح هذا المستودع هو الافتراضي لكل العمليات الجديدة.")),
                        title, false, SetDefault, std::move(warehouse),
                        ctx.text(QStringLiteral("Settings saved"), QStringLiteral("تم حفظ الإعدادات")));
    co_await running;
}

QCoro::Task<void> WarehousesScreen::toggleActive(Warehouse warehouse)
{
    const ResponsiveContext ctx(this);
    const QString saved = ctx.text(QStringLiteral("Warehouse saved"), QStringLiteral("تم حفظ المستودع"));
    // Decided from the copy the card was built with, and read before the warehouse is moved into
    // _run(). Only deactivating is marked destructive and explained in a body text; activating
    // passes an empty body.
    if (warehouse.isActive) {
        const QString title = ctx.text(QStringLiteral("Deactivate warehouse"), QStringLiteral("تعطيل المستودع"));
        auto running = _run(title,
                            ctx.text(QStringLiteral("New documents will no longer use this warehouse. Existing data stays intact."),
                                     QStringLiteral("لن تستخدم المستندات الجديدة هذا المستودع. البيانات الحالية تبقى كما هي.")),
                            title, true, Deactivate, std::move(warehouse), saved);
        co_await running;
    } else {
        const QString title = ctx.text(QStringLiteral("Activate warehouse"), QStringLiteral("تفعيل المستودع"));
        auto running = _run(title, QString(), title, false, Activate, std::move(warehouse), saved);
        co_await running;
    }
}

// The dialog states the rule about stock and open transfers, but nothing is checked here. A
// refusal by the repository comes back as a failed outcome, and _run() shows its text.
QCoro::Task<void> WarehousesScreen::deleteWarehouse(Warehouse warehouse)
{
    const ResponsiveContext ctx(this);
    auto running = _run(ctx.text(QStringLiteral("Delete warehouse"), QStringLiteral("حذف المستودع")),
                        ctx.text(QStringLiteral("Delete this warehouse? A warehouse with stock or open transfers cannot be deleted."),
                                 QStringLiteral("هل تريد حذف هذا المستودع؟ لا يمكن حذف مستودع فيه كميات أو عليه تحويلات غير مكتملة.")),
                        ctx.text(QStringLiteral("Delete"), QStringLiteral("حذف")), true, Delete, std::move(warehouse),
                        ctx.text(QStringLiteral("Warehouse deleted"), QStringLiteral("تم حذف المستودع")));
    co_await running;
}

// Shared path of the card actions: ask, write, report. The texts arrive already translated, so the
// success message keeps the language in use when the dialog opened. Every parameter is a value,
// because the coroutine is suspended twice and references could dangle.
QCoro::Task<void> WarehousesScreen::_run(QString heading, QString body, QString confirm, bool destructive, int step,
                                         Warehouse warehouse, QString success)
{
    QPointer<WarehousesScreen> self(this);
    auto asking = VConfirmDialog::show(this, body, heading,
                                       {.confirmLabel = confirm, .destructive = destructive,
                                        .icon = destructive ? std::optional(MaterialIcon::warning) : std::optional(MaterialIcon::warehouse)});
    const bool confirmed = co_await asking;
    // The screen may have been destroyed while the dialog was open, so self is tested before any
    // member is touched, and the scope is looked up only now.
    if (!confirmed || !self || !self->scope())
        co_return;
    // Taken before the write, as a guarded pointer, because the window too can go away during the
    // wait. The repository is held by shared_ptr, so it lives until the call has finished.
    QPointer<QWidget> where(self->window());
    std::shared_ptr<WarehouseRepository> repository = self->scope()->read(warehouseRepositoryProvider);
    const QString id = warehouse.id;
    // Deactivate and Activate share the last branch, where five fields are passed as nullopt and
    // only the active flag is given: Activate yields true, Deactivate false. A new Step value
    // without its own branch would land here and deactivate the warehouse.
    auto call = attemptStockWrite(step == SetDefault ? repository->setDefault(id)
                                  : step == Delete   ? repository->deleteWarehouse(id)
                                                     : repository->updateWarehouse(id, std::nullopt, std::nullopt, std::nullopt,
                                                                                   std::nullopt, std::nullopt, step == Activate));
    const StockWriteOutcome<void> outcome = co_await call;
    // The outcome's text is asked for with this screen as context, so without the screen the
    // result goes unreported, though the write itself has been made.
    if (!self)
        co_return;
    stockToast(where, outcome.failed() ? outcome.text(self) : success, outcome.failed() ? VToastKind::danger : VToastKind::ok);
}

} // namespace velmora
