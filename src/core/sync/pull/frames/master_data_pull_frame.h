#pragma once

// The frame of the master-data pulls: an entity whose pull is only "ask for the list, find each
// row's local row, write it, drop what the server no longer lists, move the cursor" is described in
// core/sync/entities/NAME.sync. The generator turns that into a MasterDataPullSpec and its column
// map (master_data_pulls.cpp, also the EntityPullService member); this frame runs it.
//
// One request per run (the lists are short; for an entity without a list of its own, one POST of
// the unified pull), or, for a pull described with pages, the page loop (EntityPullService::_pageLoop:
// "limit" and "offset" 1, 2, ... until the list ends, at most 50 pages, a page the server sends
// again ending it), each page written in a transaction of its own (or, described so, each row).
// In order:
// - an answer the request expects (403, 404: the tenant has no such module) ends the pull quietly
//   (or with a line the description gives); a failed request ends it with a line when the pull's
//   description says it contains failures, else propagates, as any other failure does unless the
//   description has it printed;
// - an answer that is no JSON object, no list, a list of anything but records, or (unless the
//   description stores empty lists) an empty list stores nothing and leaves the cursor;
// - rows without an id are left out with one line (stored under "null" they would all land on one
//   local row);
// - every row is written in one transaction: the row the cache or the run map knows, else the one
//   the hook's match finds, else a new row (a hook may leave a row out, or hold it back for the next
//   pull: its employee is not here yet); a server id listed twice updates the row it made; a new
//   row whose insert fails ends the run, unless the description holds such rows back: printed, left
//   out, and the cursor (which then follows the rows written) kept below them;
// - on a pull from scratch whose answer is known to hold the whole list (its total says so, or it
//   ends short of the limit; paged: the loop reached the list's end), the rows the server did not
//   list go (rows without a server id stay);
// - the hook's finish, then the cursor, then the summary line. A paged list cut short by a broken
//   page (no JSON object, entries that are not records) has the rows before it written and
//   finished, but leaves the cursor: it says nothing of the rows after it. An empty list (none of
//   its pages held a row with an id) ends the pull unless the description stores empty lists.
//
// Rules of one entity beyond this (the base-currency rule, a parent link, adopting a row made here)
// are its hooks, registered under the pull's name next to nothing else:
//
//     const MasterDataHookRegistration<CostCentersTable> kHooks{"syncCostCenters", {.columns = ...}};

#include "core/platform/debug_log.h"
#include "core/platform/exception_text.h"
#include "core/platform/uuid.h"
#include "core/sync/pull/frames/unsent_local_work.h"
#include "core/sync/pull/service/entity_pull_service.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace velmora {

// One server row on its way to its local row.
struct MasterDataRow {
    EntityPullService &service;
    const Json &row;
    QString serverId;
    QDateTime now; // local time, one for the whole answer
    // Server id → local id as this run knows it: the rows written earlier in the answer too.
    IdCache &map;
    // The local row it is written to; none: a new row.
    std::optional<QString> localId;
    // What the entity's match found beyond the id, for its columns.
    Json note;
};

// What a pull saw, for its hook's finish.
struct MasterDataRun {
    std::shared_ptr<EntityPullService> service;
    QSet<QString> seen;     // the server ids of the answer
    std::vector<Json> rows; // the rows written, in the order listed
    bool fromScratch = false; // the pull began without a cursor
    bool whole = false;       // the answer is known to hold the whole list
    WrittenRows written;      // kept for a cursor that follows the rows written, or an admit hook
    int skipped = 0;          // the rows the admit hook left out
    std::optional<QString> cursor; // the cursor the pull began with
    std::shared_ptr<const IdCache> linkedBefore; // for a purge: the linked rows before the list was asked for
};

// What an entity's admit hook makes of a row it may not write yet.
enum class MasterDataAdmit {
    Write,
    Skip,     // left out
    HoldBack, // left out, and the cursor kept below it so that the next pull asks for it again
};

// The rows a run wrote and left out, across its pages.
struct MasterDataTally {
    WrittenRows written;
    int skipped = 0;
    int heldForLocalWork = 0; // rows whose local row holds unsent work (unsent_local_work.h)
};

enum class MasterDataCursor {
    Newest,      // the newest time among the rows, never back; unchanged when none has one
    NewestOrNow, // the same, but the device's time when no row has one
    // The newest row written; with rows held back (an insert that failed, a row the admit hook
    // held), the newest written below all of them, so the next pull asks for them again.
    // Unchanged when none was written or none of them has a time.
    Written,
    WrittenOrNow, // the same, but the device's time when rows were written and none has one
    None,         // no cursor: the list is read whole every time
};

template <typename Table> struct MasterDataHooks {
    using Companion = typename Table::Companion;
    // A row neither the cache nor the run map knows: the local row it is (a row made here and not
    // linked yet), or none. Runs inside the answer's transaction.
    std::function<QCoro::Task<std::optional<QString>>(Transaction tx, MasterDataRow *row)> match;
    // After the match: whether the row is written now (its employee is here). What it found for the
    // columns goes into the row's note.
    std::function<QCoro::Task<MasterDataAdmit>(Transaction tx, MasterDataRow *row)> admit;
    // After the described columns: the columns only the entity knows how to read.
    std::function<void(const MasterDataRow &row, Companion &c)> columns;
    // After the purge, before the cursor.
    std::function<QCoro::Task<void>(MasterDataRun run)> finish;
};

template <typename Table> QHash<QString, MasterDataHooks<Table>> &masterDataHooks()
{
    static QHash<QString, MasterDataHooks<Table>> hooks;
    return hooks;
}

// A static object of the entity's hook file: the hooks are there before the first pull asks.
template <typename Table> struct MasterDataHookRegistration {
    MasterDataHookRegistration(const char *pullName, MasterDataHooks<Table> hooks)
    {
        masterDataHooks<Table>().insert(QString::fromLatin1(pullName), std::move(hooks));
    }
};

// What a master-data pull is, but for its table's columns: the frame's steps read these alone, so
// they are compiled once, not once for each table.
struct MasterDataPullSettings {
    const char *pullName;  // "syncPartners": the transactions' owner, the hooks' name
    const char *table;     // "partners"
    const char *cursorKey; // "partners"
    const char *path;      // "/partner/list"
    std::vector<const char *> listKeys; // where the answer carries the rows, tried in turn
    int limit = 0;         // "limit" sent when above 0; an answer this long may be cut
    int pageSize = 0;      // above 0: the list is read page by page, this many rows a page
    bool offset = false;   // "offset" 1 sent
    // Above 0: no list of its own; the unified pull is asked for this entity (the cursor key), this
    // many rows, and its answer's "data" → entity → "items" holds the rows.
    int unifiedPageSize = 0;
    QList<int> expected;   // answers that mean "nothing to pull here"
    const char *containedFailure = nullptr; // a failed request is printed after this, not thrown
    const char *unavailable = nullptr; // an expected answer is printed: "DataSync: " + this + " (404)"
    const char *failures = nullptr;    // any other failure is printed ("DataSyncService: " + this + error), not thrown
    // A JSON text is read too; a list key that holds no list, or entries that are not records,
    // fail the pull; an answer with none of the keys is an empty list.
    bool strictLists = false;
    bool eachRowAlone = false;       // every row written on its own: a failing row leaves those before it
    bool createdAtDefault = false;   // an insert leaves created_at to the column's default
    MasterDataCursor cursor = MasterDataCursor::Newest;
    bool purge = false;          // the unlisted rows go after a pull from scratch of the whole list
    bool purgeEachAlone = false; // each delete a statement of its own, not one transaction
    std::optional<IdCacheKind> cache;     // matched through the service's cache, loaded first
    std::optional<IdCacheKind> alsoCache; // matched through the run map, and the cache filled too
    std::vector<IdCacheKind> needs;       // caches the columns read, filled from their tables when empty
    bool emptyListStores = false; // an empty list still purges and moves the cursor
    // A new row whose insert fails is printed and left for a later pull, not the end of the run.
    bool holdBackFailedInserts = false;
    const char *failedInsert = "insert failed for server_id="; // printed (after the pull's name) before the id
    // "synced {rows} currencies (delta={delta})"; {written}: the rows written, {seen}: the server
    // ids listed
    const char *summary = nullptr;
    bool summaryAlways = false;    // printed also after a list cut short by a broken page
    bool hooked = false;           // hooks are registered under pullName
};

template <typename Table> struct MasterDataPullSpec {
    using Companion = typename Table::Companion;
    MasterDataPullSettings settings;
    void (*columns)(const MasterDataRow &row, Companion &c) = nullptr;
};

// The readers the generated column maps use.
namespace masterData {

// The first of the keys that holds a value, read as EntityPullService::_str (_double) reads it.
std::optional<QString> text(const Json &row, std::initializer_list<const char *> keys);
std::optional<double> real(const Json &row, std::initializer_list<const char *> keys);
std::optional<QDateTime> date(const Json &row, const char *key);
// A JSON number; none when absent or null; anything else fails the pull (a fault of the answer).
std::optional<double> strictReal(const Json &row, const char *key);
// The same for a whole number.
std::optional<qint64> strictInteger(const Json &row, const char *key);
// Any value but null, as JSON text.
std::optional<QString> jsonText(const Json &row, const char *key);
// False only for a "status" that is the number 0.
bool statusActive(const Json &row);
// The local id of the server id the row holds under `key`, else the empty text.
QString refOrEmpty(const IdCache &cache, const Json &row, const char *key);
QString summaryLine(const char *summary, int rows, bool delta, int written = 0, qsizetype seen = 0);
// The records of the unified pull's answer for one entity: none when it does not hold the entity;
// an "items" that is not a list fails the pull.
std::optional<std::vector<Json>> unifiedRows(const Json &body, const char *entity);
// The rows of a strict list (MasterDataPullSettings::strictLists); none: an HTML page, a text that is
// not JSON, a value that is no object.
std::optional<std::vector<Json>> strictRows(const Json &data, const std::vector<const char *> &keys);
// Whether an answer of `kept` rows (after those without an id), `listed` before, is the whole list.
bool wholeList(const Json &body, qsizetype kept, qsizetype listed, int limit);
// A match's answer for a row made here that the server now holds: it enters the run map at once,
// so that a later row of the answer finds it, and the pull prints "reclaimed orphan " + what.
QString adoptedOrphan(MasterDataRow &row, QString localId, const char *pullName, const QString &what);
// How a described link of the row finds its local row (the service's id caches).
inline WireRow::LocalOf localOf(const MasterDataRow &row)
{
    return row.service.cachedLinks();
}

} // namespace masterData

// What the frame's steps need of one table: its hooks' table-free parts (none: no such hook), and
// how one row is written to it (the described columns, the hook's columns, the write). A failed
// write is handed back in `failure` rather than thrown, for the frame to hold the row back or not.
struct MasterDataTableSteps {
    const std::function<QCoro::Task<std::optional<QString>>(Transaction tx, MasterDataRow *row)> *match = nullptr;
    const std::function<QCoro::Task<MasterDataAdmit>(Transaction tx, MasterDataRow *row)> *admit = nullptr;
    const std::function<QCoro::Task<void>(MasterDataRun run)> *finish = nullptr;
    std::function<QCoro::Task<QString>(Transaction tx, AppDatabase &db, const MasterDataRow &row, QDateTime now,
                                       std::exception_ptr &failure)>
        write;
};

template <typename Table> const MasterDataHooks<Table> *masterDataHooksOf(const MasterDataPullSpec<Table> *spec)
{
    if (!spec->settings.hooked)
        return nullptr;
    const auto &all = masterDataHooks<Table>();
    const auto found = all.constFind(QString::fromLatin1(spec->settings.pullName));
    if (found == all.constEnd())
        throw std::logic_error(std::string("no master-data hooks are registered for ") + spec->settings.pullName);
    return &*found;
}

template <typename Table>
QCoro::Task<QString> writeMasterDataRow(Transaction tx, const MasterDataPullSpec<Table> *spec, const MasterDataHooks<Table> *hooks,
                                        AppDatabase &db, const MasterDataRow &r, QDateTime now, std::exception_ptr &failure)
{
    Table *table = &db.template table<Table>();
    typename Table::Companion c;
    spec->columns(r, c);
    if (hooks && hooks->columns)
        hooks->columns(r, c);
    // Also on an update: a row adopted by the match takes its server id here, so it is no
    // orphan for a later row.
    c.serverId = std::optional<QString>(r.serverId);
    // A hook that read the row's own creation time keeps it.
    const bool ownTime = c.createdAt.present() || spec->settings.createdAtDefault;
    const std::optional<QDateTime> createdAt = ownTime ? std::nullopt : std::optional<QDateTime>(now);
    try {
        auto write = EntityPullService::_writeMirror(tx, table, r.localId, newUuidV4(), r.serverId, c, createdAt);
        co_return co_await write;
    } catch (...) {
        failure = std::current_exception();
    }
    co_return QString();
}

// The hooks are looked up when the pull starts (a pull described as hooked that has none fails).
template <typename Table> MasterDataTableSteps masterDataTableSteps(const MasterDataPullSpec<Table> *spec)
{
    const MasterDataHooks<Table> *hooks = masterDataHooksOf(spec);
    MasterDataTableSteps steps;
    if (hooks && hooks->match)
        steps.match = &hooks->match;
    if (hooks && hooks->admit)
        steps.admit = &hooks->admit;
    if (hooks && hooks->finish)
        steps.finish = &hooks->finish;
    steps.write = [spec, hooks](Transaction tx, AppDatabase &db, const MasterDataRow &row, QDateTime now, std::exception_ptr &failure) {
        return writeMasterDataRow(std::move(tx), spec, hooks, db, row, std::move(now), failure);
    };
    return steps;
}

QCoro::Task<void> runMasterDataPullOf(std::shared_ptr<EntityPullService> service, const MasterDataPullSettings *spec,
                                      std::function<MasterDataTableSteps()> stepsOf, PullRun call);

template <typename Table>
QCoro::Task<void> runMasterDataPull(std::shared_ptr<EntityPullService> service, const MasterDataPullSpec<Table> *spec, PullRun call)
{
    return runMasterDataPullOf(std::move(service), &spec->settings, [spec] { return masterDataTableSteps(spec); }, std::move(call));
}

} // namespace velmora
