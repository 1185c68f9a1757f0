#pragma once

// The screen of "/dashboard": the sync card, the exchange-rate reminder, the stat cards, the
// revenue charts, the order-status and best-seller charts, the quick actions, the stock alerts
// and the latest orders, in one scrolling column. One refresh, from the app bar or by pulling the
// column down, starts a sync cycle without waiting for it and recomputes every figure at once.

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QWidget>

namespace velmora {

class ExpiryAlert;
class LowStockAlert;
class PageAppBar;
class ProviderScope;
class PullToRefreshArea;
class QuickActions;
class RateFreshnessBanner;
class RecentOrdersList;
class RevenueChartsSwitcher;
class StatsGrid;
class StatusAndTopProducts;
class SyncStatusBar;
class VIconButton;
class VText;

class DashboardScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRefreshWaitMs = 300;

    explicit DashboardScreen(QWidget *parent = nullptr);
    ~DashboardScreen() override;

    PageAppBar *appBar() const { return _bar; }
    QString titleText() const;
    QString subtitleText() const;
    VIconButton *refreshButton() const { return _refreshButton; }
    PullToRefreshArea *body() const { return _body; }
    // The sections from top to bottom.
    QList<QWidget *> sections() const;

    SyncStatusBar *syncStatusBar() const { return _sync; }
    RateFreshnessBanner *rateBanner() const { return _banner; }
    StatsGrid *statsGrid() const { return _stats; }
    RevenueChartsSwitcher *revenueCharts() const { return _revenue; }
    StatusAndTopProducts *statusAndTopProducts() const { return _statusAndTop; }
    QuickActions *quickActions() const { return _quickActions; }
    LowStockAlert *lowStockAlert() const { return _lowStock; }
    ExpiryAlert *expiryAlert() const { return _expiry; }
    RecentOrdersList *recentOrders() const { return _recent; }

    // Starts a sync cycle, recomputes the twelve figures and completes 300 ms later.
    QCoro::Task<void> _refresh();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void _buildSections();
    void _retranslate();
    void _restyleTitles();
    void _applyPadding();
    QCoro::Task<void> _pullRefresh();

    ProviderScope *_scope;
    PageAppBar *_bar;
    VText *_title;
    VText *_subtitle;
    QDateTime _greetingAt;
    VIconButton *_refreshButton;
    PullToRefreshArea *_body;
    QPointer<QWidget> _column;
    SyncStatusBar *_sync = nullptr;
    RateFreshnessBanner *_banner = nullptr;
    StatsGrid *_stats = nullptr;
    RevenueChartsSwitcher *_revenue = nullptr;
    StatusAndTopProducts *_statusAndTop = nullptr;
    QuickActions *_quickActions = nullptr;
    LowStockAlert *_lowStock = nullptr;
    ExpiryAlert *_expiry = nullptr;
    RecentOrdersList *_recent = nullptr;
    bool _built = false;
};

} // namespace velmora
