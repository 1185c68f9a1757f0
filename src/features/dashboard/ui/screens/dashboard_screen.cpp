#include "features/dashboard/ui/screens/dashboard_screen.h"

#include "core/platform/clock.h"
#include "core/platform/provider_scope.h"
#include "core/router/ui/page_app_bar.h"
#include "core/router/ui/screen_registry.h"
#include "core/theme/app_colors.h"
#include "features/currency/ui/widgets/rate_freshness_banner.h"
#include "features/dashboard/providers/dashboard_providers.h"
#include "features/dashboard/providers/dashboard_texts.h"
#include "features/dashboard/ui/widgets/pull_to_refresh.h"
#include "features/dashboard/ui/widgets/quick_actions.h"
#include "features/dashboard/ui/widgets/recent_orders_list.h"
#include "features/dashboard/ui/widgets/revenue_charts.h"
#include "features/dashboard/ui/widgets/stats_grid.h"
#include "features/dashboard/ui/widgets/status_and_top_products.h"
#include "features/dashboard/ui/widgets/stock_alerts.h"
#include "features/dashboard/ui/widgets/sync_status_bar.h"
#include "shared/extensions/responsive_context.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/v_icon_button.h"
#include "shared/widgets/v_text.h"

#include <QAction>
#include <QLabel>
#include <QResizeEvent>
#include <QScrollBar>
#include <QVBoxLayout>

#include <chrono>

namespace velmora {

namespace {

constexpr int kSectionGap = 16;

const ScreenRegistration dashboardScreens{
    {"/dashboard", [](const RouteMatch &) -> QWidget * { return new DashboardScreen; }},
};

} // namespace

DashboardScreen::DashboardScreen(QWidget *parent) : QWidget(parent), _scope(ProviderScope::of(this))
{
    setObjectName(QStringLiteral("dashboard"));
    auto *layout = columnIn(this);

    // The bar's own title label gives way to a column with the greeting beneath the title.
    _bar = new PageAppBar(QString(), this);
    for (QAction *action : _bar->actions()) {
        if (_bar->widgetForAction(action) == _bar->titleLabel())
            action->setVisible(false);
    }
    const TextTheme text = ResponsiveContext(this).textTheme();
    auto *titles = new QWidget(_bar);
    auto *titleColumn = columnIn(titles, QMargins(8, 0, 8, 0), 0);
    _title = new VText(QString(), text.titleLarge, titles);
    _title->setObjectName(QStringLiteral("dashboardTitle"));
    _subtitle = new VText(QString(), text.bodySmall.withColor(AppColors::muted), titles);
    _subtitle->setObjectName(QStringLiteral("dashboardGreeting"));
    titleColumn->addWidget(_title);
    titleColumn->addWidget(_subtitle);
    _bar->addWidget(titles);
    _refreshButton = new VIconButton(VIconData::sync, [this] { _refresh(); },
                                     {.variant = VButtonVariant::outlined}, _bar);
    _refreshButton->setObjectName(QStringLiteral("dashboardRefresh"));
    _bar->addTrailing(_refreshButton);
    layout->addWidget(_bar);

    // Taken once, when the screen is built: the greeting does not follow the clock.
    _greetingAt = _scope ? _scope->read(clockProvider)->now() : QDateTime::currentDateTime();

    _body = new PullToRefreshArea(this);
    _body->setObjectName(QStringLiteral("dashboardBody"));
    connect(_body, &PullToRefreshArea::refreshRequested, this, [this] { _pullRefresh(); });
    layout->addWidget(_body, 1);

    // The sections read their texts and colours when they are made, so a new language or theme
    // makes them again; their figures and chart choices live in the providers and come back at once.
    ResponsiveContext::watchL10n(this, [this](const AppLocalizations &) {
        _retranslate();
        if (_built)
            _buildSections();
    });
    ResponsiveContext::watchTheme(this, [this](const ThemeData &) {
        _restyleTitles();
        if (_built)
            _buildSections();
    });
    _buildSections();
}

DashboardScreen::~DashboardScreen() = default;

QString DashboardScreen::titleText() const
{
    return _title->text();
}

QString DashboardScreen::subtitleText() const
{
    return _subtitle->text();
}

QList<QWidget *> DashboardScreen::sections() const
{
    return {_sync, _banner, _stats, _revenue, _statusAndTop, _quickActions, _lowStock, _expiry, _recent};
}

// The titles stay in the bar when the theme changes (the sections are made again), so they take
// the new theme's text styles here.
void DashboardScreen::_restyleTitles()
{
    const TextTheme text = ResponsiveContext(this).textTheme();
    _title->setTextStyle(text.titleLarge);
    _subtitle->setTextStyle(text.bodySmall.withColor(AppColors::muted));
}

void DashboardScreen::_retranslate()
{
    const ResponsiveContext ctx(this);
    setLayoutDirection(ctx.l10n()->isEnglish() ? Qt::LeftToRight : Qt::RightToLeft);
    _title->setText(ctx.text(QStringLiteral("Dashboard"), QStringLiteral("لوحة التحكم")));
    _subtitle->setText(dashboardGreeting(_greetingAt, !ctx.l10n()->isEnglish()));
    _refreshButton->setTooltip(ctx.text(QStringLiteral("Refresh Data"), QStringLiteral("تحديث البيانات")));
}

void DashboardScreen::_buildSections()
{
    const int scroll = _column ? _body->verticalScrollBar()->value() : 0;
    if (_column)
        _column->deleteLater();
    // Made inside the screen, so that the sections read this screen's theme and texts as they are
    // built, before the area takes the column over.
    auto *column = new QWidget(this);
    column->setObjectName(QStringLiteral("dashboardColumn"));
    auto *list = new QVBoxLayout(column);
    list->setSpacing(kSectionGap);
    _sync = new SyncStatusBar(column);
    _banner = new RateFreshnessBanner(column);
    _stats = new StatsGrid(column);
    _revenue = new RevenueChartsSwitcher(column);
    _statusAndTop = new StatusAndTopProducts(column);
    _quickActions = new QuickActions(column);
    _lowStock = new LowStockAlert(column);
    _expiry = new ExpiryAlert(column);
    _recent = new RecentOrdersList(column);
    for (QWidget *section : sections())
        list->addWidget(section);
    list->addStretch(1);
    // The area's old column goes first.
    _body->takeWidget();
    _body->setWidget(column);
    _column = column;
    _applyPadding();
    _body->verticalScrollBar()->setValue(scroll);
    _built = true;
}

void DashboardScreen::_applyPadding()
{
    if (!_column)
        return;
    const int padding = qRound(ResponsiveContext(this).contentPadding());
    _column->layout()->setContentsMargins(padding, padding, padding, padding);
}

void DashboardScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    _applyPadding();
}

QCoro::Task<void> DashboardScreen::_refresh()
{
    if (!_scope)
        co_return;
    refreshDashboard(*_scope);
    const std::shared_ptr<Clock> clock = _scope->read(clockProvider);
    co_await clock->sleep(std::chrono::milliseconds(kRefreshWaitMs));
}

QCoro::Task<void> DashboardScreen::_pullRefresh()
{
    QPointer<DashboardScreen> self(this);
    co_await _refresh();
    if (self)
        self->_body->setRefreshing(false);
}

} // namespace velmora
