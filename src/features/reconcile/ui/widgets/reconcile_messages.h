#pragma once

// What the reconciliation page says: the questions it asks before a repair, and the outcome once the
// repair has run.

#include "features/reconcile/data/divergence_reconciler.h"
#include "features/reconcile/providers/reconcile_runs.h"

#include <QCoroTask>
#include <QString>
#include <QWidget>

namespace velmora {

// Whether to drop, for good, a queued change whose parent is missing on the server.
QCoro::Task<bool> askAbandonQueueItem(QWidget *screen, const QString &title);
// Whether to run the safe repairs, of which there are `count`.
QCoro::Task<bool> askSafeRepairs(QWidget *screen, int count);

// The message of one repair's outcome.
QString reconcileOutcomeText(const ReconcileResult &result);

// The safe repairs' summary over the screen: how many divergences there were before and after the
// checking scan, and what the repairs claimed, failed or left for later. A claim the scan does not
// confirm is shown as such.
void showSafeRepairsSnack(QWidget *screen, int before, const SafeRepairsOutcome &outcome);

// The repairs were put off because a sync is running.
void showRepairsDeferredSnack(QWidget *screen);

} // namespace velmora
