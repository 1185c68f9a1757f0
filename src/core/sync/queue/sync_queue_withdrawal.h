#pragma once

// Taking back what a record has queued and not yet sent, for a record deleted on the device before
// the server ever had it: its pending and failed entries go, so nothing of it reaches the server.
// Entries a running push has claimed are left alone; the caller learns how many there are.

#include "core/db/query_executor.h"

#include <QCoroTask>
#include <QString>

namespace velmora {

struct SyncWithdrawal {
    int removed = 0;  // unsent entries deleted
    int inFlight = 0; // entries being sent right now, left as they are
};

// On `executor`, the open transaction that deletes the record.
QCoro::Task<SyncWithdrawal> withdrawUnsentEntries(QueryExecutor executor, QString entityType, QString entityId);

} // namespace velmora
