#pragma once

// What the user changed in an update, kept with the queued payload so that an update made on an
// older version of the record than the server holds can be merged field by field instead of
// sending back, as the user's, every field the device happened to hold.
//
// The queued payload carries, under kMember, an object naming each member of the payload (by its
// wire name) that the edit changed, with the value the record held before the edit when the
// member carries the stored value as it is (null when it does not, a link sent as the server's id
// say). The push sends the payload without that member.
//
// When the server answers a stale update with its record as it stands, mergeStale gives the
// payload to send again: the members the user changed keep the user's value, every other member
// takes the server's. A member both sides changed (the server's value is neither the one the
// edit started from nor the user's) keeps the user's value and is reported, so the user can be
// told which value stands.

#include "core/db/query_executor.h"
#include "core/platform/json.h"

#include <QCoroTask>
#include <QString>

#include <map>
#include <string>
#include <vector>

namespace velmora::EditedFields {

inline constexpr const char kMember[] = "_edited";
// Set on a payload merged with the server's record: once it is accepted, the device reads the
// record again for the fields it took from the server.
inline constexpr const char kMergedMember[] = "_merged";

// Wire names whose stored column is named otherwise ("basic_salary" → "base_salary").
using ColumnOf = std::map<std::string, std::string>;
// Every name the record's field description sends a field under, with its column: the one map a
// field cannot be sent by and looked up under another (empty for a type no description gives).
ColumnOf columnsOf(const QString &type);

// The row as stored, a member per column; an empty object when there is none. `table` is one of
// the tables a record's field description keeps its records in ("contacts", "brands"); any other
// name reads nothing.
QCoro::Task<Json> storedRow(QueryExecutor on, QString table, QString id);

// The members of `payload` whose column changed between the two reads of the row, each with the
// value it held before (see above). Members that name no column (the version, the id, a unit's
// word) are never counted as changed.
Json changedMembers(const Json &before, const Json &after, const Json &payload, const ColumnOf &columns = {});

// The payload with the changed members under kMember (none when `changed` is empty).
Json withChanged(Json payload, const Json &changed);

// Whether the server keeps versions of the records of queue type `type` (its `version` rule), so
// that their updates name the version and the fields the user changed.
bool keepsVersions(const QString &type);
// The update `payload` of the record `id` of `table`, written in the same transaction after
// `before` (storedRow of it before the write) was read: for a record whose server keeps versions,
// with the version the edit was made on (unless the payload gives one) and the members the edit
// changed; any other record's payload as it is.
QCoro::Task<Json> namingTheEdit(QueryExecutor on, QString type, QString table, QString id, Json before, Json payload);
// The members the payload says were changed; an empty object when it says nothing.
Json changedOf(const Json &payload);
// The payload as it goes to the server.
Json sendable(Json payload);
// Whether the payload was merged with the server's record.
bool wasMerged(const Json &payload);

// One member that both the user and someone else changed.
struct Overlap {
    std::string member;
    Json kept;     // the user's value, which stands
    Json replaced; // the value the server held
};

struct Merge {
    Json payload;
    std::vector<Overlap> overlaps;
    bool merged = false; // the payload named what it changed, so the server's record was merged in
    std::vector<std::string> adopted; // the members that took the server's value
};

// The payload to send after a refusal of a stale update (`server`: the record the server holds).
// A member sent under a described field's own wire name is read in the server's record under the
// names the record's description gives its answers (a product's "name" under "title.en"), so the
// server's value of a field is found whatever the answer calls it.
Merge mergeStale(Json payload, const Json &server, const QString &type = {});

// Writes the server's values the merge took (the members `adopted`) into the stored record, so the
// device holds them at once: an edit made before a pull brings them would otherwise send what the
// device held before back over them, under the new version. A member another of the record's live
// entries (`entryId` aside) says its user changed keeps the device's value; links and the fields
// the pull reads by its own code are left to the pull.
QCoro::Task<void> keepServerValues(QueryExecutor on, QString type, QString localId, qint64 entryId, Json payload,
                                   std::vector<std::string> adopted);

// "phone: your value "+965 5555 0000" stands over "+965 5555 1111"" for each overlap, joined by
// "; ".
QString overlapText(const std::vector<Overlap> &overlaps);

// Whether two wire values mean the same (a number and its text, a flag and 0 or 1).
bool sameValue(const Json &a, const Json &b);

} // namespace velmora::EditedFields
