#pragma once

// Which local rows hold work the server has not accepted yet, for the pulls: a pulled row never
// overwrites, adopts or purges such a row. It is held back as a row whose parent is missing is
// (the cursor stays below it), and the server's copy is written once the local change has been
// accepted or given up.
//
// A row holds unsent work while an entry of the outbound queue names it and is pending, in progress
// or failed (exhausted failures too, until they are archived), or while such an entry names a
// document that changed it here: a refund or a return of a sale (its status, its return status), a
// return of a purchase invoice, an invoice or a goods receipt of a purchase order.
//
// The synced flag alone does not hold a row: balances, stock and costs clear it as a side effect of
// other documents, which the server recomputes, and a change given up leaves it cleared for good;
// every change the device makes is queued with its row, so the queue says what is still owed.

#include "core/db/query_executor.h"

#include <QCoroTask>
#include <QSet>
#include <QString>

#include <optional>

namespace velmora {

class UnsentLocalWork {
public:
    UnsentLocalWork() = delete;

    // The local ids of `table`'s rows that hold unsent work, read on `on` (a pull reads it on the
    // transaction it writes in, so a change committed meanwhile is seen). `table` is a fixed name
    // of the calling pull.
    static QCoro::Task<QSet<QString>> ofTable(QueryExecutor on, QString table);

    // The debug line of a row held back: "<pull>: held back server_id=<id> (local <id>): a local
    // change is not sent yet".
    static void noteHeldBack(const QString &pullName, const QString &serverId, const QString &localId);
};

// Thrown by a document pull's match (the frame's match(), link(), matchUnlinkedByNumber()) when the
// local row it found holds unsent work; the document frame catches it, writes nothing of the row
// and holds the cursor below it. Not a std::exception, so a pull's catch of a failed query does not
// take it; a catch-all of a pull rethrows it.
struct HeldBackRow {
    QString localId;
};

} // namespace velmora
