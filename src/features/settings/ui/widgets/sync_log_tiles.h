#pragma once

// The cards of the sync log: an entry of the Recent or Failed list, and a queue row that is stuck,
// each with the repair it offers.

#include "core/db/tables/sync_queue_table.h"
#include "core/sync/engine/sync_activity.h"

#include <QCoroTask>
#include <QDateTime>
#include <QFrame>

namespace velmora {

class VButton;
class VStatusBadge;
class VText;

// The stuck rows and the entry rows follow the locale's language code, not the program's language.
bool syncLogInArabic(const QWidget *w);

// One entry of the Recent or Failed list.
class SyncItemTile : public QFrame {
    Q_OBJECT
public:
    SyncItemTile(SyncLogEntry entry, bool offersRetry, QDateTime now, QWidget *parent = nullptr);
    const SyncLogEntry &entry() const { return _entry; }
    VStatusBadge *badge() const { return _badge; }
    VText *ageText() const { return _age; }
    VText *errorText() const { return _error; } // null without an error box
    VButton *retryButton() const { return _retry; } // null without Retry
    QCoro::Task<> _retryItem();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    SyncLogEntry _entry;
    VStatusBadge *_badge = nullptr;
    VText *_age = nullptr;
    VText *_error = nullptr;
    VButton *_retry = nullptr;
};

// One queue row waiting more than two hours.
class StuckTile : public QFrame {
    Q_OBJECT
public:
    StuckTile(SyncQueueData row, QDateTime now, QWidget *parent = nullptr);
    const SyncQueueData &row() const { return _row; }
    VButton *retryButton() const { return _retry; }
    VButton *archiveButton() const { return _archive; }
    QCoro::Task<> _retryNow();
    QCoro::Task<> _archive_();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    SyncQueueData _row;
    VButton *_retry = nullptr;
    VButton *_archive = nullptr;
};

} // namespace velmora
