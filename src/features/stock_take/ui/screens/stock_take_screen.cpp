/*
 * Lists stock takes as cards under a strip of status chips, and opens, deletes or resyncs one from
 * its card. The list provider drives the content: a change runs _refresh, which reads the current
 * snapshot and passes it on to be shown, and _retranslate ends in the same call. Opening goes by
 * status to the count screen or the report. Deleting asks first and then calls the repository. A
 * resync requeues what the stock take depends on, then the stock take itself, and starts a push if
 * either gave the engine something to send.
 */
#include "features/stock_take/ui/screens/stock_take_screen.h"

#include "core/l10n/locale_provider.h"
#include "core/platform/debug_log.h"
#include "core/platform/exception_text.h"
#include "core/platform/provider_scope.h"
#include "core/router/open_named.h"
#include "core/router/ui/screen_registry.h"
#include "core/sync/engine/sync_engine.h"
#include "core/sync/repairs/sync_recovery_service.h"
#include "core/utils/while_alive.h"
#include "features/hr/ui/widgets/hr_widgets.h"
#include "features/stock_take/providers/stock_take_providers.h"
#include "features/stock_take/ui/widgets/stock_take_card.h"
#include "features/stock_take/ui/widgets/stock_take_ui_support.h"
#include "features/warehouses/ui/widgets/stock_ui_support.h"
#include "shared/extensions/responsive_context.h"
#include "shared/filters/ui/status_chip_strip.h"
#include "shared/widgets/adaptive_item_grid.h"
#include "shared/widgets/built_items.h"
#include "shared/widgets/confirmed_removal.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_chip.h"
#include "shared/widgets/v_empty_state.h"
#include "shared/widgets/v_text.h"

#include <QPointer>

#include <optional>

namespace velmora {

namespace {

// Room under the last card, so the floating button never covers it.
constexpr int kBottomRoom = 88;

const ScreenRegistration stockTakeListScreens{
    {"/stock-take", [](const RouteMatch &) -> QWidget * { return new StockTakeScreen; }},
};

// The push a resync asks for runs by itself; its failure is the engine's to report.
QCoro::Task<void> pushNow(std::shared_ptr<SyncEngine> engine)
{
    // The engine is held by value, so the coroutine frame keeps it alive until the push ends, even
    // if the list is closed meanwhile. Nobody awaits this task, so an exception has to be caught
    // here or it would go unseen.
    try {
        auto pushing = engine->pushPending();
        co_await pushing;
    } catch (...) {
        debugLog(QStringLiteral("StockTakeList"), QStringLiteral("push after resync failed: ") + exceptionText(std::current_exception()));
    }
}

} // namespace

StockTakeScreen::StockTakeScreen(QWidget *parent)
    : StatusChipList({.screenKey = QStringLiteral("stock_takes"),
                           .component = QStringLiteral("StockTakeList"),
                           .viewModes = QList<ListViewMode>{ListViewMode::list, ListViewMode::grid2, ListViewMode::grid3, ListViewMode::compact},
                           .savedFilters = false,
                           .title = {QStringLiteral("Stock Take"), QStringLiteral("الجرد")},
                           .empty = {QStringLiteral("No stock takes found"), QStringLiteral("لا يوجد جرد")},
                           .emptyHasAction = true,
                           .emptyIcon = MaterialIcon::inventory2,
                           .plainError = true,
                           .errorName = QStringLiteral("stockTakesError"),
                           .emptyName = QStringLiteral("stockTakesEmpty"),
                           .gridName = QStringLiteral("stockTakeList")},
                          parent)
{
    setObjectName(QStringLiteral("stockTakes"));
    // The chips and the grid share this inset so that their edges line up; the chip margins take
    // whole pixels, so a fraction is cut off there.
    const qreal inset = ResponsiveContext(this).contentPadding();
    // Tapping the chosen chip chooses it again: there is always one status or all.
    _buildFilterChips(QStringLiteral("stockTakeStatusFilter"), QMargins(int(inset), 8, int(inset), 8),
                      {std::nullopt, QString(StockTakeStatus::inProgress), QString(StockTakeStatus::completed),
                       QString(StockTakeStatus::cancelled)},
                      stockTakeStatusFilterProvider);

    // The grid's builder keeps its own copy of these actions, because cards are built long after
    // the constructor has returned. Each one is bound to the screen, since a card's callback must
    // not run on a screen that is gone.
    StockTakeCard::Actions actions{
        .onTap = whileAlive(this, [this](const StockTake &take) { open(take); }),
        .onResync = whileAlive(this, [this](const StockTake &take) { resync(take); }),
        .onDelete = whileAlive(this, [this](const StockTake &take) { confirmDelete(take); }),
    };
    auto *grid = new AdaptiveItemGrid<StockTake>(
        look().screenKey, {},
        [actions](const StockTake &take, QWidget *parent) -> QWidget * { return new StockTakeCard(take, actions, parent); },
        QMarginsF(inset, 4, inset, kBottomRoom), std::nullopt, _bodyStack());
    // Tiles are sized from a sample card, so it should be as full as a real one. The single space
    // makes the notes non-empty without adding visible words.
    fitGridTilesToCards(grid, [](QWidget *parent) -> QWidget * {
        StockTake sample;
        sample.reference = QStringLiteral("ST-000000");
        sample.status = StockTakeStatus::inProgress;
        sample.scopeType = StockTakeScope::category;
        sample.notes = QStringLiteral(" ");
        return new StockTakeCard(sample, {}, parent);
    });
    _placeGridAndNewButton(grid, QStringLiteral("stockTakeNew"));

    // The snapshot passed in is ignored: _refresh reads the provider again, so a data change and a
    // language change show the list by one path.
    if (auto *scope = _providerScope()) {
        scope->watch(this, stockTakeListProvider, std::function<void(const StockTakeListSnapshot &)>(whileAlive(this, [this](const auto &) { _refresh(); })));
    }
    _followLanguage();
    // The first call gives the chips and the new button their texts and shows the first snapshot,
    // so it must come after both the chips and the grid are built.
    _retranslate();
}

StockTakeScreen::~StockTakeScreen() = default;

void StockTakeScreen::_retranslate()
{
    const ResponsiveContext ctx(this);
    // Labels are matched to chips by position, so they must keep the order of the status list in
    // the constructor: no status, in progress, completed, cancelled. Adding a status means
    // changing both lists.
    _retranslateChips({ctx.text(QStringLiteral("All"), QStringLiteral("الكل")), ctx.text(QStringLiteral("In Progress"), QStringLiteral("قيد التنفيذ")),
                       ctx.text(QStringLiteral("Completed"), QStringLiteral("مكتمل")), ctx.text(QStringLiteral("Cancelled"), QStringLiteral("ملغي"))},
                      ctx.text(QStringLiteral("New Stock Take"), QStringLiteral("جرد جديد")),
                      ctx.text(QStringLiteral("Adjust product quantities to match your physical inventory"),
                               QStringLiteral("عدّل كميات المنتجات لتطابق المخزون الفعلي")));
    _refresh();
}

void StockTakeScreen::_refresh()
{
    if (_providerScope())
        _showSnapshot(_providerScope()->read(stockTakeListProvider));
}

void StockTakeScreen::_newTapped()
{
    openNamed(this, QStringLiteral("stock-take-new"));
}

void StockTakeScreen::open(const StockTake &take)
{
    // A stock take that is neither completed nor in progress, such as a cancelled one, has no
    // screen to open, so the tap does nothing.
    QString route;
    if (take.status == StockTakeStatus::completed)
        route = QStringLiteral("stock-take-report");
    else if (take.status == StockTakeStatus::inProgress)
        route = QStringLiteral("stock-take-count");
    else
        return;
    openNamed(this, route, {{QStringLiteral("id"), take.id}});
}

// The stock take is taken by value: the coroutine outlives the card's callback, and a reference
// could dangle after the first suspension.
QCoro::Task<void> StockTakeScreen::confirmDelete(StockTake take)
{
    if (!_providerScope())
        co_return;
    const ResponsiveContext ctx(this);
    const QString heading = ctx.text(QStringLiteral("Delete"), QStringLiteral("حذف"));
    const QString question = ctx.text(QStringLiteral("Are you sure you want to delete this stock take?"),
                                      QStringLiteral("هل أنت متأكد من حذف هذا الجرد؟"));
    // The reference stands under the question after a blank line, so the user sees which stock
    // take is meant. The removal captures only the id and reads the repository from the scope it
    // is handed, not from this screen.
    auto removing = confirmRemoval(this,
                                   {.question = QString(question + QStringLiteral("\n\n") + take.reference),
                                    .confirm = heading,
                                    .done = ctx.text(QStringLiteral("Stock take cancelled"), QStringLiteral("تم إلغاء الجرد")),
                                    .errorPrefix = ctx.text(QStringLiteral("Error"), QStringLiteral("خطأ")) + QStringLiteral(": "),
                                    .doneKind = VToastKind::ok},
                                   {.confirmLabel = heading, .destructive = true, .icon = MaterialIcon::deleteOutline},
                                   [id = take.id](ProviderScope &scope) { return scope.read(stockTakeRepositoryProvider)->deleteStockTake(id); });
    co_await removing;
}

QCoro::Task<void> StockTakeScreen::resync(StockTake take)
{
    // The screen may be closed during either await below. From the first one on, the code uses
    // only locals until this pointer has been checked.
    QPointer<StockTakeScreen> self(this);
    if (!_providerScope())
        co_return;
    // The window and the repository are fetched now because window() and _providerScope() can't be
    // called once the screen is gone.
    QPointer<QWidget> where(window());
    std::shared_ptr<StockTakeRepository> repository = _providerScope()->read(stockTakeRepositoryProvider);
    std::shared_ptr<SyncEngine> engine;
    int dependencies = 0;
    // Dependencies are requeued before the stock take, and their count later decides both whether
    // to push and what the message says.
    try {
        engine = _providerScope()->read(syncEngineProvider);
        auto recovery = _providerScope()->read(syncRecoveryServiceProvider);
        auto requeueing = recovery->requeueStockTakeDependencies(take.id);
        dependencies = co_await requeueing;
    } catch (...) {
        // Nothing to report to the user: the stock take itself is untouched.
        debugLog(QStringLiteral("StockTakeList"), QStringLiteral("dependency requeue failed: ") + exceptionText(std::current_exception()));
        // Leaving here also skips the resync and the push, so a failed requeue shows only in the
        // log.
        co_return;
    }
    StockTakeResyncResult result;
    // An exception becomes a failed outcome with its text, so it reaches the user through the same
    // switch as a failure the repository returns. Dependencies already requeued are still pushed.
    try {
        auto resyncing = repository->resync(take.id);
        result = co_await resyncing;
    } catch (...) {
        result = {StockTakeResyncOutcome::failed, exceptionText(std::current_exception())};
    }
    // One push serves both requeues. With an outcome of alreadySynced and 2 dependencies it still
    // runs; with 0 dependencies it doesn't. It starts before the check on the screen, so closing
    // the list doesn't stop it, and it isn't awaited, so the message needn't wait for the upload.
    if ((result.outcome == StockTakeResyncOutcome::requeued || dependencies > 0) && engine)
        pushNow(engine);
    if (!self)
        co_return;
    // With 3 dependencies the message ends in "(+3 …)"; with none nothing is added. Only the
    // outcomes that announce an upload use it.
    const QString suffix = dependencies > 0 ? QString(QStringLiteral(" (+") + QString::number(dependencies) + QStringLiteral(" تابع محظور)"))
                                            : QString();
    QString message;
    VToastKind kind = VToastKind::neutral;
    switch (result.outcome) {
    case StockTakeResyncOutcome::requeued:
        message = QStringLiteral("تمت إعادة جدولة المزامنة — جارٍ الرفع…") + suffix;
        kind = VToastKind::ok;
        break;
    case StockTakeResyncOutcome::alreadySynced:
        // The stock take needed no upload, but its dependencies may have: then the message speaks
        // of the upload under way instead of saying that all was synced before.
        if (dependencies > 0) {
            message = QStringLiteral("جارٍ رفع التبعيات المحظورة…") + suffix;
            kind = VToastKind::ok;
        } else {
            message = QStringLiteral("الجرد متزامن مسبقاً");
            kind = VToastKind::info;
        }
        break;
    case StockTakeResyncOutcome::notFound:
        message = QStringLiteral("لم يُعثر على الجرد محلياً");
        kind = VToastKind::warn;
        break;
    case StockTakeResyncOutcome::failed:
        // The result's message is optional, so a failure without one is shown with an unknown
        // reason.
        message = QStringLiteral("فشلت إعادة المزامنة: ") + result.message.value_or(QStringLiteral("سبب غير معروف"));
        kind = VToastKind::danger;
        break;
    }
    stockToast(where, message, kind, 3000);
}

QList<StockTakeCard *> StockTakeScreen::cards() const
{
    // Holds only the cards the grid has built so far, which can be fewer than the stock takes in
    // the list.
    return builtItemsOf<StockTakeCard>(grid());
}

} // namespace velmora
