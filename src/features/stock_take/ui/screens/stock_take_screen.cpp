#include "features/stock_take/ui/screens/stock_take_screen.h"

#include "core/l10n/locale_provider.h"
#include "core/platform/debug_log.h"
#include "core/platform/exception_text.h"
#include "core/platform/provider_scope.h"
#include "core/router/app_router.h"
#include "core/router/ui/page_app_bar.h"
#include "core/router/ui/screen_registry.h"
#include "core/sync/engine/sync_engine.h"
#include "core/sync/repairs/sync_recovery_service.h"
#include "core/utils/while_alive.h"
#include "features/hr/ui/widgets/hr_widgets.h"
#include "features/stock_take/providers/stock_take_providers.h"
#include "features/stock_take/ui/widgets/stock_take_card.h"
#include "features/stock_take/ui/widgets/stock_take_ui_support.h"
#include "shared/extensions/responsive_context.h"
#include "shared/widgets/adaptive_item_grid.h"
#include "shared/widgets/list_view_mode_action.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_chip.h"
#include "shared/widgets/v_confirm_dialog.h"
#include "shared/widgets/v_empty_state.h"
#include "shared/widgets/v_loading_shimmer.h"
#include "shared/widgets/v_text.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <optional>

namespace velmora {

namespace {

constexpr int kFabMargin = 20;
// Room under the last card, so the floating button never covers it.
constexpr int kBottomRoom = 88;

const ScreenRegistration stockTakeListScreens{
    {"/stock-take", [](const RouteMatch &) -> QWidget * { return new StockTakeScreen; }},
};

// The filter chips' values, in their order; none: every status.
const std::optional<QString> &filterValue(int index)
{
    static const std::optional<QString> values[] = {std::nullopt, QString(StockTakeStatus::inProgress),
                                                    QString(StockTakeStatus::completed), QString(StockTakeStatus::cancelled)};
    return values[index];
}
constexpr int kFilterCount = 4;

// The push a resync asks for runs by itself; its failure is the engine's to report.
QCoro::Task<void> pushNow(std::shared_ptr<SyncEngine> engine)
{
    try {
        auto pushing = engine->pushPending();
        co_await pushing;
    } catch (...) {
        debugLog(QStringLiteral("StockTakeList"), QStringLiteral("push after resync failed: ") + exceptionText(std::current_exception()));
    }
}

} // namespace

StockTakeScreen::StockTakeScreen(QWidget *parent) : QWidget(parent), _scope(ProviderScope::of(this))
{
    setObjectName(QStringLiteral("stockTakes"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    _bar = new PageAppBar(QString(), this);
    _modeAction = new ListViewModeAction(QStringLiteral("stock_takes"),
                                         {ListViewMode::list, ListViewMode::grid2, ListViewMode::grid3, ListViewMode::compact}, _bar);
    _bar->addTrailing(_modeAction);
    layout->addWidget(_bar);

    const ResponsiveContext ctx(this);
    const qreal inset = ctx.contentPadding();
    auto *filterScroll = new QScrollArea(this);
    filterScroll->setFrameShape(QFrame::NoFrame);
    filterScroll->setFixedHeight(48);
    filterScroll->setWidgetResizable(true);
    filterScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    filterScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    filterScroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    auto *filterBar = new QWidget(filterScroll);
    filterBar->setObjectName(QStringLiteral("stockTakeStatusFilter"));
    auto *chips = new QHBoxLayout(filterBar);
    chips->setContentsMargins(int(inset), 8, int(inset), 8);
    chips->setSpacing(8);
    for (int i = 0; i < kFilterCount; ++i) {
        // Tapping the chosen chip chooses it again: there is always one status or all.
        auto *chip = new VChip(QString(), {.onTap = whileAlive(this, [this, i] {
                                               if (_scope)
                                                   _scope->notifier(stockTakeStatusFilterProvider)->set(filterValue(i));
                                           })},
                               filterBar);
        _chips << chip;
        chips->addWidget(chip);
    }
    chips->addStretch(1);
    filterScroll->setWidget(filterBar);
    layout->addWidget(filterScroll);

    _body = new QStackedWidget(this);
    _shimmer = new VLoadingShimmer({.type = VShimmerType::list, .count = 6}, _body);
    _body->addWidget(_shimmer);
    _error = new VText(QString(), ctx.textTheme().bodyMedium.withColor(ctx.theme()->colorScheme.error), _body);
    _error->setObjectName(QStringLiteral("stockTakesError"));
    _error->setAlignment(Qt::AlignCenter);
    _body->addWidget(_error);
    _empty = new VEmptyState(QString(), {.icon = MaterialIcon::inventory2, .subtitle = QStringLiteral(" "),
                                         .actionLabel = QStringLiteral(" "), .onAction = whileAlive(this, [this] { _openNew(); })},
                             _body);
    _empty->setObjectName(QStringLiteral("stockTakesEmpty"));
    _body->addWidget(_empty);

    StockTakeCard::Actions actions{
        .onTap = whileAlive(this, [this](const StockTake &take) { open(take); }),
        .onResync = whileAlive(this, [this](const StockTake &take) { resync(take); }),
        .onDelete = whileAlive(this, [this](const StockTake &take) { confirmDelete(take); }),
    };
    _grid = new AdaptiveItemGrid<StockTake>(
        QStringLiteral("stock_takes"), {},
        [actions](const StockTake &take, QWidget *parent) -> QWidget * { return new StockTakeCard(take, actions, parent); },
        QMarginsF(inset, 4, inset, kBottomRoom), std::nullopt, _body);
    _grid->setObjectName(QStringLiteral("stockTakeList"));
    fitGridTilesToCards(_grid, [](QWidget *parent) -> QWidget * {
        StockTake sample;
        sample.reference = QStringLiteral("ST-000000");
        sample.status = StockTakeStatus::inProgress;
        sample.scopeType = StockTakeScope::category;
        sample.notes = QStringLiteral(" ");
        return new StockTakeCard(sample, {}, parent);
    });
    _body->addWidget(_grid);
    layout->addWidget(_body, 1);

    _new = new VButton(QString(), whileAlive(this, [this] { _openNew(); }), {.variant = VButtonVariant::primary, .size = VButtonSize::lg, .icon = MaterialIcon::add}, this);
    _new->setObjectName(QStringLiteral("stockTakeNew"));

    if (_scope) {
        _scope->watch(this, stockTakeListProvider, std::function<void(const StockTakeListSnapshot &)>(whileAlive(this, [this](const auto &) { _refresh(); })));
        _scope->watch(this, stockTakeStatusFilterProvider,
                      std::function<void(const std::optional<QString> &)>(whileAlive(this, [this](const std::optional<QString> &filter) {
                          for (int i = 0; i < _chips.size(); ++i)
                              _chips[i]->setSelected(filterValue(i) == filter);
                      })));
        _scope->watch(this, appLocalizationsProvider,
                      std::function<void(const std::shared_ptr<const AppLocalizations> &)>(whileAlive(this, [this](const auto &) {
                          _retranslate();
                          _refresh();
                      })));
    }
    _retranslate();
    _refresh();
}

StockTakeScreen::~StockTakeScreen() = default;

void StockTakeScreen::_retranslate()
{
    const ResponsiveContext ctx(this);
    _bar->setTitle(ctx.text(QStringLiteral("Stock Take"), QStringLiteral("الجرد")));
    const QString labels[] = {ctx.text(QStringLiteral("All"), QStringLiteral("الكل")),
                              ctx.text(QStringLiteral("In Progress"), QStringLiteral("قيد التنفيذ")),
                              ctx.text(QStringLiteral("Completed"), QStringLiteral("مكتمل")),
                              ctx.text(QStringLiteral("Cancelled"), QStringLiteral("ملغي"))};
    for (int i = 0; i < _chips.size(); ++i)
        _chips[i]->setLabel(labels[i]);
    const QString newTake = ctx.text(QStringLiteral("New Stock Take"), QStringLiteral("جرد جديد"));
    _new->setLabel(newTake);
    _empty->titleText()->setText(ctx.text(QStringLiteral("No stock takes found"), QStringLiteral("لا يوجد جرد")));
    if (_empty->subtitleText())
        _empty->subtitleText()->setText(ctx.text(QStringLiteral("Adjust product quantities to match your physical inventory"),
                                                 QStringLiteral("عدّل كميات المنتجات لتطابق المخزون الفعلي")));
    if (_empty->actionButton())
        _empty->actionButton()->setLabel(newTake);
    _placeNewButton();
}

void StockTakeScreen::_refresh()
{
    if (!_scope)
        return;
    const StockTakeListSnapshot snapshot = _scope->read(stockTakeListProvider);
    if (!snapshot.data) {
        if (snapshot.error) {
            _error->setText(*snapshot.error);
            _body->setCurrentWidget(_error);
        } else {
            _body->setCurrentWidget(_shimmer);
        }
        return;
    }
    _takes = *snapshot.data;
    static_cast<AdaptiveItemGrid<StockTake> *>(_grid)->setItems(_takes);
    _body->setCurrentWidget(_takes.empty() ? static_cast<QWidget *>(_empty) : _grid);
}

void StockTakeScreen::_openNew()
{
    if (auto router = AppRouter::of(this)) {
        auto pushed = router->pushNamed(QStringLiteral("stock-take-new"));
        Q_UNUSED(pushed);
    }
}

void StockTakeScreen::open(const StockTake &take)
{
    QString route;
    if (take.status == StockTakeStatus::completed)
        route = QStringLiteral("stock-take-report");
    else if (take.status == StockTakeStatus::inProgress)
        route = QStringLiteral("stock-take-count");
    else
        return;
    if (auto router = AppRouter::of(this)) {
        auto pushed = router->pushNamed(route, {{QStringLiteral("id"), take.id}});
        Q_UNUSED(pushed);
    }
}

QCoro::Task<void> StockTakeScreen::confirmDelete(StockTake take)
{
    QPointer<StockTakeScreen> self(this);
    if (!_scope)
        co_return;
    const ResponsiveContext ctx(this);
    const QString heading = ctx.text(QStringLiteral("Delete"), QStringLiteral("حذف"));
    const QString question = ctx.text(QStringLiteral("Are you sure you want to delete this stock take?"),
                                      QStringLiteral("هل أنت متأكد من حذف هذا الجرد؟"));
    const QString done = ctx.text(QStringLiteral("Stock take cancelled"), QStringLiteral("تم إلغاء الجرد"));
    const QString error = ctx.text(QStringLiteral("Error"), QStringLiteral("خطأ"));
    std::shared_ptr<StockTakeRepository> repository = _scope->read(stockTakeRepositoryProvider);
    auto asking = VConfirmDialog::show(this, QString(question + QStringLiteral("\n\n") + take.reference), heading,
                                       {.cancelLabel = ctx.text(QStringLiteral("Cancel"), QStringLiteral("إلغاء")),
                                        .confirmLabel = heading,
                                        .destructive = true,
                                        .icon = MaterialIcon::deleteOutline});
    const bool confirmed = co_await asking;
    if (!confirmed || !self)
        co_return;
    QPointer<QWidget> where(self->window());
    std::optional<QString> failure;
    try {
        auto deleting = repository->deleteStockTake(take.id);
        co_await deleting;
    } catch (...) {
        failure = exceptionText(std::current_exception());
    }
    if (!self)
        co_return;
    if (failure)
        stockTakeToast(where, QString(error + QStringLiteral(": ") + *failure), VToastKind::danger);
    else
        stockTakeToast(where, done, VToastKind::ok);
}

QCoro::Task<void> StockTakeScreen::resync(StockTake take)
{
    QPointer<StockTakeScreen> self(this);
    if (!_scope)
        co_return;
    QPointer<QWidget> where(window());
    std::shared_ptr<StockTakeRepository> repository = _scope->read(stockTakeRepositoryProvider);
    std::shared_ptr<SyncEngine> engine;
    int dependencies = 0;
    try {
        engine = _scope->read(syncEngineProvider);
        auto recovery = _scope->read(syncRecoveryServiceProvider);
        auto requeueing = recovery->requeueStockTakeDependencies(take.id);
        dependencies = co_await requeueing;
    } catch (...) {
        // Nothing to report to the user: the stock take itself is untouched.
        debugLog(QStringLiteral("StockTakeList"), QStringLiteral("dependency requeue failed: ") + exceptionText(std::current_exception()));
        co_return;
    }
    StockTakeResyncResult result;
    try {
        auto resyncing = repository->resync(take.id);
        result = co_await resyncing;
    } catch (...) {
        result = {StockTakeResyncOutcome::failed, exceptionText(std::current_exception())};
    }
    if ((result.outcome == StockTakeResyncOutcome::requeued || dependencies > 0) && engine)
        pushNow(engine);
    if (!self)
        co_return;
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
        message = QStringLiteral("فشلت إعادة المزامنة: ") + result.message.value_or(QStringLiteral("سبب غير معروف"));
        kind = VToastKind::danger;
        break;
    }
    stockTakeToast(where, message, kind, 3000);
}

bool StockTakeScreen::showsEmptyState() const
{
    return _body->currentWidget() == _empty;
}

bool StockTakeScreen::showsLoading() const
{
    return _body->currentWidget() == _shimmer;
}

QString StockTakeScreen::errorText() const
{
    return _body->currentWidget() == _error ? _error->text() : QString();
}

QList<StockTakeCard *> StockTakeScreen::cards() const
{
    QList<StockTakeCard *> out;
    for (int index : _grid->builtIndexes())
        if (auto *card = qobject_cast<StockTakeCard *>(_grid->itemWidget(index)))
            out << card;
    return out;
}

void StockTakeScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    _placeNewButton();
}

void StockTakeScreen::_placeNewButton()
{
    _new->resize(_new->sizeHint());
    // At the end corner: bottom right, bottom left in Arabic.
    const int x = layoutDirection() == Qt::RightToLeft ? kFabMargin : width() - _new->width() - kFabMargin;
    _new->move(x, height() - _new->height() - kFabMargin);
    _new->raise();
}

} // namespace velmora
