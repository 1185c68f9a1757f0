#pragma once

// What an answer of the server changes in the local rows: the server id of a created record (and,
// for some documents, the number and status the server gave them), the synced flag, the removal of
// a row whose delete the server confirmed, the version the server holds after a conflict and the
// rejection of a document the server refused for good.
//
// Only ServerIdExtractionException leaves these operations: a database failure is written to the
// debug output and the push goes on, as the queue entry's outcome is what matters to the user.

#include "core/db/app_database.h"
#include "core/platform/clock.h"
#include "core/platform/json.h"

#include <QCoroTask>
#include <QString>

#include <memory>
#include <optional>

namespace velmora {

class PushLocalWrites {
public:
    PushLocalWrites() = delete;

    // The server id the answer gives the record (its text form); none when it names none.
    static std::optional<QString> findServerId(const Json &answer);
    // A record's id in an answer's member, in text form: a number or a text. Anything else (an
    // object, a list, a boolean: a server that wraps or breaks the id) is no id, so a wrong value
    // never becomes a row's server id.
    static std::optional<QString> idAt(const Json &object, const char *key);

    // Stores the server id of an accepted create in the local row. Throws
    // ServerIdExtractionException when the type has a row to write and the answer names no id.
    static QCoro::Task<void> _updateLocalServerId(std::shared_ptr<AppDatabase> db, QString entityType, QString localId,
                                                  std::optional<Json> answer);
    // Sets synced = 1 on the row the entry concerns (the lines too, for a purchase order).
    static QCoro::Task<void> _markEntitySynced(std::shared_ptr<AppDatabase> db, QString entityType, QString localId);
    // The same on the transaction that completes the record's queue entry (a SyncCompletedHook), on
    // a savepoint of its own: a row that cannot be marked costs the completion nothing.
    static QCoro::Task<void> _markEntitySyncedIn(Transaction tx, QString entityType, QString localId);
    // Removes the row of a delete the server confirmed (the types whose delete hides the row).
    static QCoro::Task<void> _finalizeSafeDelete(std::shared_ptr<AppDatabase> db, QString entityType, QString localId);
    // Takes over the server's version after a conflict (catalogue, contacts, vouchers).
    static QCoro::Task<void> _updateLocalVersion(std::shared_ptr<AppDatabase> db, QString entityType, QString localId,
                                                 qint64 version);
    // Marks a document the server refused for good (EntityPullService::markEntityRejected, the one
    // place that knows the rejection columns).
    static QCoro::Task<void> markEntityRejected(std::shared_ptr<AppDatabase> db, std::shared_ptr<Clock> clock,
                                                QString entityType, QString localId, QString message, int status);

    // A refund or a return the server refused for good is taken back on the device at once
    // (EntityPullService::undoRefusedGiveBack): its create, or its approval; false for other types
    // and operations, or when it could not be.
    static QCoro::Task<bool> undoRefusedGiveBack(std::shared_ptr<AppDatabase> db, std::shared_ptr<Clock> clock, QString type,
                                                 QString localId, qint64 refusedEntry, QString operation);

    // The table a confirmed delete removes the row from; empty for other types.
    static QString hardDeleteTable(const QString &entityType);
    // A local id as bound: an integer when it is one (unit conversions), else the text.
    static SqlValue _coerceLocalId(const QString &localId);
    // The condition naming the entry's row in its table, with its argument: "id = ?", except for a
    // unit conversion queued under its unit pair ("<from>-<to>", its row id being unknown when it
    // was made): the newest conversion of that pair.
    static QString _rowCondition(const QString &entityType, const QString &localId);
};

} // namespace velmora
