#pragma once

#include "core/db/query_executor.h"
#include "core/platform/provider_scope.h"
#include "core/sync/engine/sync_state.h"

#include <QProgressBar>
#include <QWidget>

namespace velmora {

class VStatusPill;

// The sync status pill: while a sync runs its phase and progress (with a thin progress bar
// under the pill), after a failed one its error, else the pending entries of the outbound queue
// or all synced.
class SyncStatusRow : public QWidget {
    Q_OBJECT
public:
    explicit SyncStatusRow(QWidget *parent = nullptr);
    QString text() const;
    bool isPending() const { return _count > 0; }
    VStatusPill *pill() const { return _pill; }
    QProgressBar *progressBar() const { return _progress; }

private:
    void _refresh();

    int _count = 0;
    SyncState _state;
    VStatusPill *_pill;
    QProgressBar *_progress;
    WatchSubscription _subscription;
    ProviderSubscription _stateSubscription;
};

} // namespace velmora
