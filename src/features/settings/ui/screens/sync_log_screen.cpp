/*
 * Shows three lists of sync entries in tabs, each fed by its own provider, and builds a list only
 * when its tab is on show. A change marks the tab stale; the tab in front is rebuilt at once, the
 * others when they are next selected. A rebuild empties the tab's host, then puts in a ring, an
 * error, an empty face or a scrolling column whose tiles arrive in pages. The tab bar, the stacked
 * pages, `_bodies`, `_stale` and `_built` share one index: 0 recent, 1 failed, 2 stuck. The failed
 * tab also carries buttons that act on all its rows.
 */
#include "features/settings/ui/screens/sync_log_screen.h"

#include "core/l10n/locale_provider.h"
#include "core/platform/clock.h"
#include "core/platform/provider_scope.h"
#include "core/router/ui/page_app_bar.h"
#include "core/sync/queue/sync_error_classifier.h"
#include "core/sync/queue/sync_queue_dao.h"
#include "core/theme/app_metrics.h"
#include "core/theme/theme_provider.h"
#include "core/utils/while_alive.h"
#include "features/settings/providers/sync_log_providers.h"
#include "features/settings/ui/widgets/settings_widgets.h"
#include "shared/extensions/responsive_context.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/busy_ring.h"
#include "shared/widgets/spread_tab_bar.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_confirm_dialog.h"
#include "shared/widgets/v_empty_state.h"
#include "shared/widgets/v_kit_support.h"
#include "shared/widgets/v_page_parts.h"
#include "shared/widgets/v_status_badge.h"
#include "shared/widgets/v_text.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace velmora {

namespace {

// Prefers the scope's clock, so the tiles follow the same time as whatever else reads that
// provider, and falls back to system time without a scope.
QDateTime nowOf(const QWidget *w)
{
    if (auto *scope = ProviderScope::of(w))
        return scope->read(clockProvider)->now();
    return QDateTime::currentDateTime();
}

// A host's content: a scrolling column of cards, 6 apart with 12 around.
QVBoxLayout *cardColumn(QWidget *host, QWidget **inner)
{
    auto *scroll = pageScroll(host);
    auto *content = new QWidget(scroll);
    auto *column = columnIn(content, QMargins(12, 12, 12, 12), 6);
    scroll->setWidget(content);
    // The scroll area must sit under the host, because paging finds it again by searching there.
    host->layout()->addWidget(scroll);
    *inner = content;
    return column;
}

// Empties the host but keeps its layout, which the next content is added to.
void clearHost(QWidget *host)
{
    while (QLayoutItem *item = host->layout()->takeAt(0)) {
        // Out of the host at once, so the new list is the only one found there; deleted later, as
        // the button whose press led here may be inside it.
        if (QWidget *w = item->widget()) {
            // A widget without a parent counts as a window of its own, so it is hidden before it
            // is detached.
            w->hide();
            w->setParent(nullptr);
            w->deleteLater();
        }
        // `takeAt` hands over the layout item, which is separate from its widget and has to be
        // deleted here.
        delete item;
    }
}

// True means the host has been filled and the caller must stop. Loading is tested first, then the
// error, so a failed snapshot shows its message even if it still holds rows.
template <typename T> bool showState(QWidget *host, const StreamSnapshot<T> &snapshot)
{
    if (snapshot.isLoading()) {
        auto *ring = new BusyRing(28, host);
        host->layout()->addWidget(ring);
        host->layout()->setAlignment(ring, Qt::AlignCenter);
        return true;
    }
    if (snapshot.error) {
        auto *text = new VText(*snapshot.error, ResponsiveContext(host).textTheme().bodyMedium.withColor(kit::colors(host).danger), host);
        text->setAlignment(Qt::AlignCenter);
        host->layout()->addWidget(text);
        return true;
    }
    return false;
}

// A tab's rows: the busy ring or the failure while there are none to show, the empty face when
// there are none at all, else the column of cards (with its stretch to be added by the caller).
template <typename T>
QVBoxLayout *tabColumn(QWidget *host, const StreamSnapshot<T> &snapshot, const QString &emptyTitle, MaterialIcon emptyIcon,
                       const QString &emptySubtitle, QWidget **inner)
{
    if (showState(host, snapshot))
        return nullptr;
    // Reads the data unchecked, so it must come after `showState` has ruled out loading and
    // failure.
    if (snapshot.data->empty()) {
        host->layout()->addWidget(new VEmptyState(emptyTitle, {.icon = emptyIcon, .subtitle = emptySubtitle}, host));
        return nullptr;
    }
    return cardColumn(host, inner);
}

// What a tab shows when it has no rows.
struct EmptyTab {
    QString title;
    MaterialIcon icon;
    QString line;
};

// The empty faces of the tabs, in their order: recent, failed, stuck.
EmptyTab emptyTab(const QWidget *screen, int index)
{
    const ResponsiveContext ctx(screen);
    // Index 0 and 1 are tested by name; whatever else is passed gets the stuck face.
    if (index == 0)
        return {ctx.text(QStringLiteral("No sync activity"), QStringLiteral("لا يوجد نشاط مزامنة")), MaterialIcon::sync,
                ctx.text(QStringLiteral("Operations from the last hour will appear here"),
                         QStringLiteral("عمليات الساعة الأخيرة ستظهر هنا"))};
    if (index == 1)
        return {ctx.text(QStringLiteral("All synced!"), QStringLiteral("الكل متزامن!")), MaterialIcon::checkCircle,
                ctx.text(QStringLiteral("No failed operations — everything is up to date"),
                         QStringLiteral("لا توجد عمليات فاشلة — كل شيء محدّث"))};
    const bool arabic = syncLogInArabic(screen);
    return {arabic ? QStringLiteral("لا يوجد عناصر متعثّرة") : QStringLiteral("No stuck items"), MaterialIcon::checkCircle,
            arabic ? QStringLiteral("جميع العمليات تُسنكَر بنجاح خلال ساعتين.")
                   : QStringLiteral("All queued operations sync within two hours.")};
}

// Tab `index`'s page made anew in `host` from the rows of `provider` as the screen's scope reads
// them; the column of its cards, or none when it shows a state, its empty face or nothing (no scope).
template <typename P> QVBoxLayout *rebuiltTab(QWidget *screen, QWidget *host, const P &provider, int index, QWidget **inner)
{
    // Cleared before the scope is looked up, so without a scope the tab ends up blank instead of
    // showing old rows.
    clearHost(host);
    auto *scope = ProviderScope::of(screen);
    if (!scope)
        return nullptr;
    const EmptyTab empty = emptyTab(screen, index);
    return tabColumn(host, scope->read(provider), empty.title, empty.icon, empty.line, inner);
}

} // namespace

SyncLogScreen::SyncLogScreen(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("syncLog"));
    const ResponsiveContext ctx(this);
    auto *layout = pageColumn(this);

    _bar = new PageAppBar(ctx.text(QStringLiteral("Sync Log"), QStringLiteral("سجل المزامنة")), this);
    // The desktop's form of pulling the list down: a refresh in the bar.
    auto *refreshButton = barToolButton(QStringLiteral("syncLogRefresh"), QString(), MaterialIcon::refresh, _bar);
    connect(refreshButton, &QToolButton::clicked, this, [this] { refresh(); });
    _bar->addTrailing(refreshButton);
    layout->addWidget(_bar);
    // The labels start empty because they carry counts; `_relabel` writes them.
    _tabs = spreadTabBar(this, "syncLogTabs", {QString(), QString(), QString()});
    const QColor muted = kit::colors(this).muted;
    _tabs->setTabIcon(0, MaterialIcon::history.toIcon(muted, 18));
    _tabs->setTabIcon(1, MaterialIcon::error.toIcon(muted, 18));
    _tabs->setTabIcon(2, MaterialIcon::hourglassEmpty.toIcon(muted, 18));
    layout->addWidget(_tabs);
    _pages = new QStackedWidget(this);
    // Each host joins the stack and `_bodies` in the same pass, which keeps their indexes equal.
    for (int i = 0; i < 3; ++i) {
        auto *host = new QWidget(_pages);
        auto *hostLayout = new QVBoxLayout(host);
        hostLayout->setContentsMargins(0, 0, 0, 0);
        _pages->addWidget(host);
        _bodies << host;
    }
    layout->addWidget(_pages, 1);
    // Connected before the rebuild below, so the new page is already in front when its list is
    // built.
    connect(_tabs, &QTabBar::currentChanged, _pages, &QStackedWidget::setCurrentIndex);
    // Returning to a tab that has not changed keeps its tiles and scroll position. The range check
    // covers the -1 that a tab bar sends when no tab is current.
    connect(_tabs, &QTabBar::currentChanged, this, [this](int index) {
        if (index >= 0 && index < 3 && _stale[index])
            _rebuild(index);
    });

    auto *scope = ProviderScope::of(this);
    if (!scope)
        return;
    // The recent tab shows no count, so its changes need no new labels.
    scope->watch(this, recentSyncProvider, whileAlive(this, [this](const StreamSnapshot<SharedList<SyncLogEntry>> &) { _changed(0); }));
    // The label is renewed even when the tab is hidden, so its count is right while the list
    // itself still waits to be rebuilt.
    scope->watch(this, failedSyncProvider, whileAlive(this, [this](const StreamSnapshot<SharedList<SyncLogEntry>> &) {
        _changed(1);
        _relabel();
    }));
    scope->watch(this, stuckQueueProvider, whileAlive(this, [this](const StreamSnapshot<SharedList<SyncQueueData>> &) {
        _changed(2);
        _relabel();
    }));
    _relabel();
}

// With the recent tab in front, five changes to the failed rows set `_stale[1]` five times and
// build nothing; selecting the failed tab then builds it once.
void SyncLogScreen::_changed(int index)
{
    _stale[index] = true;
    if (_tabs->currentIndex() == index)
        _rebuild(index);
}

// The count of built rows must go back to zero before the list is made. Left at 100, the new list
// would start at its 101st row.
void SyncLogScreen::_rebuild(int index)
{
    _stale[index] = false;
    _built[index] = 0;
    if (index == 0)
        _rebuildRecent();
    else if (index == 1)
        _rebuildFailed();
    else
        _rebuildStuck();
}

// Makes the first page at once, then listens for scrolling. The connection belongs to the scroll
// area and goes with it, so repeated rebuilds do not pile up handlers.
void SyncLogScreen::_pageOnScroll(int index)
{
    _morePage(index);
    auto *area = _bodies.at(index)->findChild<QScrollArea *>();
    if (!area)
        return;
    QScrollBar *bar = area->verticalScrollBar();
    connect(bar, &QScrollBar::valueChanged, area, whileAlive(this, [this, bar, index](int value) {
        // Starts a little early: with a maximum of 2000, the next page is made from 1960 on.
        if (value >= bar->maximum() - 40)
            _morePage(index);
    }));
}

// Adds the next rows after those already built. A list of 250 grows by 100, 100 and 50, and
// further calls add nothing. A tab showing a ring, an error or an empty face has no scroll area
// and is left alone.
void SyncLogScreen::_morePage(int index)
{
    auto *scope = ProviderScope::of(this);
    auto *area = _bodies.at(index)->findChild<QScrollArea *>();
    if (!scope || !area)
        return;
    // The cast holds because `cardColumn` gives the scrolled widget a vertical box layout.
    auto *column = static_cast<QVBoxLayout *>(area->widget()->layout());
    QWidget *inner = area->widget();
    // Read once, so all tiles of a page measure from the same moment.
    const QDateTime now = nowOf(this);
    // The stretch stays last.
    const int at = column->count() - 1;
    // On the first page of the failed tab the column holds the button row and the stretch, so `at`
    // is 1 and tiles go in at 1, 2, 3 and on, between the two.
    int added = 0;
    if (index == 2) {
        const auto snapshot = scope->read(stuckQueueProvider);
        if (!snapshot.data)
            return;
        for (size_t i = size_t(_built[index]); i < snapshot.data->size() && added < kPage; ++i, ++added)
            column->insertWidget(at + added, new StuckTile(snapshot.data->at(i), now, inner));
    } else {
        const auto snapshot = scope->read(index == 0 ? recentSyncProvider : failedSyncProvider);
        if (!snapshot.data)
            return;
        for (size_t i = size_t(_built[index]); i < snapshot.data->size() && added < kPage; ++i, ++added)
            column->insertWidget(at + added, new SyncItemTile(snapshot.data->at(i), index == 1, now, inner));
    }
    // Counts the tiles really made, so a short last page stops exactly at the end of the rows.
    _built[index] += added;
}

// An index out of range gives null, unlike the `at` calls used elsewhere.
QWidget *SyncLogScreen::tabBody(int index) const
{
    return _bodies.value(index);
}

// Finds only the tiles built so far: of 250 rows, 100 before the first scroll. The failed and
// stuck lists behave alike.
QList<SyncItemTile *> SyncLogScreen::recentTiles() const
{
    return _bodies.at(0)->findChildren<SyncItemTile *>();
}

QList<SyncItemTile *> SyncLogScreen::failedTiles() const
{
    return _bodies.at(1)->findChildren<SyncItemTile *>();
}

QList<StuckTile *> SyncLogScreen::stuckTiles() const
{
    return _bodies.at(2)->findChildren<StuckTile *>();
}

// Touches no widget itself; the tabs change when the providers watched in the constructor report.
void SyncLogScreen::refresh()
{
    if (auto *scope = ProviderScope::of(this))
        scope->invalidate(syncLogStreamProvider);
}

// Three failed rows give "Failed  3" in the error colour; none gives the bare word in the normal
// text colour. Without a scope or rows to read, the counts stay at zero.
void SyncLogScreen::_relabel()
{
    auto *scope = ProviderScope::of(this);
    const ResponsiveContext ctx(this);
    const bool arabic = syncLogInArabic(this);
    int failed = 0;
    int stuck = 0;
    if (scope) {
        const auto f = scope->read(failedSyncProvider);
        // Rows held beside an error are not counted, in step with the tab, which shows the error
        // in their place.
        if (f.data && !f.error)
            failed = int(f.data->size());
        const auto s = scope->read(stuckQueueProvider);
        if (s.data && !s.error)
            stuck = int(s.data->size());
    }
    // The counts ride on the labels; the kit's badges stand beside the tab text.
    _tabs->setTabText(0, ctx.text(QStringLiteral("Recent"), QStringLiteral("الأخيرة")));
    const QString failedLabel = ctx.text(QStringLiteral("Failed"), QStringLiteral("الفاشلة"));
    const QString stuckLabel = arabic ? QStringLiteral("متعثّر") : QStringLiteral("Stuck");
    _tabs->setTabText(1, failed > 0 ? failedLabel + QStringLiteral("  ") + QString::number(failed) : failedLabel);
    _tabs->setTabText(2, stuck > 0 ? stuckLabel + QStringLiteral("  ") + QString::number(stuck) : stuckLabel);
    _tabs->setTabTextColor(1, failed > 0 ? ctx.theme()->colorScheme.error : kit::colors(this).text);
    _tabs->setTabTextColor(2, stuck > 0 ? kit::colors(this).warn : kit::colors(this).text);
}

void SyncLogScreen::_rebuildRecent()
{
    QWidget *inner = nullptr;
    if (QVBoxLayout *column = rebuiltTab(this, _bodies.at(0), recentSyncProvider, 0, &inner))
        _endTab(0, column);
}

void SyncLogScreen::_rebuildFailed()
{
    // The old buttons go when the host is cleared, so the pointers are dropped first. They stay
    // null unless there are failed rows to list.
    _retryAll = nullptr;
    _archiveAll = nullptr;
    const ResponsiveContext ctx(this);
    QWidget *inner = nullptr;
    QVBoxLayout *column = rebuiltTab(this, _bodies.at(1), failedSyncProvider, 1, &inner);
    if (!column)
        return;
    auto *buttons = new QHBoxLayout;
    _retryAll = new VButton(ctx.text(QStringLiteral("Retry All"), QStringLiteral("إعادة محاولة الكل")),
                            whileAlive(this, [this] { _retryAllFailed(); }),
                            {.variant = VButtonVariant::primary, .expanded = true, .icon = MaterialIcon::refresh}, inner);
    _archiveAll = new VButton(ctx.text(QStringLiteral("Archive All"), QStringLiteral("أرشفة الكل")),
                              whileAlive(this, [this] { _archiveAllFailed(); }),
                              {.variant = VButtonVariant::outlined, .expanded = true, .icon = MaterialIcon::archive,
                               .color = ctx.theme()->colorScheme.error},
                              inner);
    buttons->addWidget(_retryAll, 1);
    buttons->addWidget(_archiveAll, 1);
    column->addLayout(buttons);
    _endTab(1, column);
}

void SyncLogScreen::_rebuildStuck()
{
    QWidget *inner = nullptr;
    if (QVBoxLayout *column = rebuiltTab(this, _bodies.at(2), stuckQueueProvider, 2, &inner))
        _endTab(2, column);
}

// The stretch has to be in before the first page, since `_morePage` inserts just ahead of the last
// item. Without it the failed tiles would land above the button row.
void SyncLogScreen::_endTab(int index, QVBoxLayout *column)
{
    column->addStretch(1);
    _pageOnScroll(index);
}

// Not a coroutine itself: it passes on the helper's task, so the local context is needed only
// until the return.
QCoro::Task<> SyncLogScreen::_retryAllFailed()
{
    const ResponsiveContext ctx(this);
    return retryAllFailedAndPush(this, ctx.text(QStringLiteral("Retry All"), QStringLiteral("إعادة محاولة الكل")) + QStringLiteral(": "));
}

// Asks first, then archives and reports the count. Any answer but yes leaves the queue as it is.
QCoro::Task<> SyncLogScreen::_archiveAllFailed()
{
    // The screen may go while the question is open; the guard then reads null where `this` would
    // dangle.
    QPointer<SyncLogScreen> guard(this);
    auto *scope = ProviderScope::of(this);
    if (!scope)
        co_return;
    const ResponsiveContext ctx(this);
    // Fetched before the wait, so nothing after it needs the scope.
    auto queue = scope->read(syncQueueDaoProvider);
    const QString archiveLabel = ctx.text(QStringLiteral("Archive"), QStringLiteral("أرشفة"));
    auto asking = VConfirmDialog::show(this,
                                       ctx.text(QStringLiteral("This will archive all failed items. You can view them later for debugging."),
                                                QStringLiteral("سيتم أرشفة جميع العناصر الفاشلة. يمكنك مراجعتها لاحقاً.")),
                                       ctx.text(QStringLiteral("Archive All"), QStringLiteral("أرشفة الكل")),
                                       {.cancelLabel = ctx.text(QStringLiteral("Cancel"), QStringLiteral("إلغاء")),
                                        .confirmLabel = archiveLabel,
                                        .destructive = true,
                                        .icon = MaterialIcon::archive});
    const bool yes = co_await asking;
    if (!yes)
        co_return;
    auto archiving = sayCount(guard.data(), SyncLog::archiveAllFailed(queue), archiveLabel + QStringLiteral(": "));
    co_await archiving;
}

} // namespace velmora
