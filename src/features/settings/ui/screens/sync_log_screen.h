#pragma once

#include "features/settings/ui/widgets/sync_log_tiles.h"

#include <QCoroTask>
#include <QList>
#include <QWidget>

class QStackedWidget;
class QTabBar;
class QVBoxLayout;

namespace velmora {

class PageAppBar;
class VButton;

// What the outbound queue and the activity log hold, in three tabs: Recent, Failed and Stuck, with
// the repairs of failed and stuck entries.
class SyncLogScreen : public QWidget {
    Q_OBJECT
public:
    explicit SyncLogScreen(QWidget *parent = nullptr);

    PageAppBar *appBar() const { return _bar; }
    QTabBar *tabs() const { return _tabs; }
    // The widgets of a tab's current content (tiles, an empty state, a spinner or an error).
    QWidget *tabBody(int index) const;
    QList<SyncItemTile *> recentTiles() const;
    QList<SyncItemTile *> failedTiles() const;
    QList<StuckTile *> stuckTiles() const;
    VButton *retryAllButton() const { return _retryAll; }
    VButton *archiveAllButton() const { return _archiveAll; }
    // Discards the watched query so that it starts again.
    void refresh();

    QCoro::Task<> _retryAllFailed();
    QCoro::Task<> _archiveAllFailed();

    // Tiles are made a page at a time, the next page once the list is scrolled to its end: a
    // queue with thousands of failed rows never builds thousands of widgets at once.
    static constexpr int kPage = 100;

private:
    void _rebuildRecent();
    void _rebuildFailed();
    void _rebuildStuck();
    void _relabel();
    // A tab's list is rebuilt when it changes while shown, else when it is next shown.
    void _changed(int index);
    void _rebuild(int index);
    void _morePage(int index);
    void _pageOnScroll(int index);
    // The stretch under a tab's cards, and its paging as it scrolls.
    void _endTab(int index, QVBoxLayout *column);

    PageAppBar *_bar;
    QTabBar *_tabs;
    QStackedWidget *_pages;
    QList<QWidget *> _bodies; // one host per tab
    bool _stale[3] = {true, true, true};
    int _built[3] = {0, 0, 0};
    VButton *_retryAll = nullptr;
    VButton *_archiveAll = nullptr;
};

} // namespace velmora
