#pragma once

// A record's fields as the device and the server exchange them, described once beside the
// record's entity (the `fields` blocks of core/sync/entities/*.sync): for each field its local
// column, the name it is sent and stored under, the names the server's answers carry it under, its
// kind, when a payload carries it and what the pull does when an answer lacks it. The payload
// builders, the pulls, the reference resolution of the push and the tests read the one
// description, so a field cannot be sent under one name and read under another.
//
// The generator turns each description into typed code (core/sync/entities/record_fields.h): a
// record's payload made from its stored row, and an answer read into a partial row. What that
// code calls is here.

#include "core/db/query_executor.h"
#include "core/db/row_support.h"
#include "core/platform/json.h"

#include <QCoroTask>
#include <QDateTime>
#include <QString>

#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace velmora {

// What a field holds; it decides the field's form on the wire.
enum class WireKind {
    Money,    // an amount at its currency's places: a JSON number
    Quantity, // a stock figure with its fractions: a JSON number
    Number,   // any other real (a rate, a share, a percentage): a JSON number
    Whole,    // a whole number
    Code,     // a code or barcode: a text, or null for none
    Text,     // a text, or null for none
    Flag,     // true or false (an answer's 1 and 0 read so too)
    Date,     // a day: "yyyy-MM-dd"
    Moment,   // a date and time: ISO 8601
    Link,     // another record, by its server id (its local id while it has none; the push swaps it)
};

// Which payload is being made.
enum class RecordUse { Create, Update };

// One described field, as the run time sees it (the tests, the test tenant, the push).
struct SyncRecordField {
    const char *column;
    WireKind kind;
    const char *wire = nullptr;             // sent and stored under this name; null: never sent
    std::vector<const char *> sentAlso;     // also sent under these names (with the same value)
    std::vector<const char *> reads;        // what the pull reads, in order ("a.b": the member b of the object a)
    const char *answer = nullptr;           // the name the server's answers carry it under (the wire name when null)
    const char *linkTable = nullptr;        // a link's table
    bool inCreate = true;
    bool inUpdate = true;                   // sent in every update, as the device holds it
    bool updateWhenChanged = false;         // sent in an update only when the user changed it
    bool omitNull = false;                  // left out of a payload while it holds no value
    bool linkAsText = false;                // a link's server id sent as a text
    enum Pull { Read, Hook, Never } pull = Read; // read by the description, by the pull's own code, or never (the server holds none)
    const char *pullDefault = nullptr;      // what the pull writes when the answer lacks it; null: the device's value stays
    std::vector<const char *> sentAsStatus; // a flag also sent under these names as "active" or "inactive"
    std::vector<const char *> carriedBy;    // a line's other keys that carry it too: a held line keeps it only when the server's line has none
    bool heldOnLine = false;                // a line field the pull's own code reads that a document pull keeps all the same
    bool notHeldOnLine = false;             // a line field the document pull works out itself: never the held line's
};

struct SyncRecordFields {
    const char *type;  // the queue type ("product")
    const char *table; // the local table
    std::vector<SyncRecordField> fields;

    const SyncRecordField *field(QStringView column) const;
};

// A server's record as a pull reads it, with the way its links find their local rows.
class WireRow {
public:
    // The local id of the row of `table` the server knows by `serverId`; none while no row has it.
    using LocalOf = std::function<std::optional<QString>(const char *table, const QString &serverId)>;

    explicit WireRow(const Json &row, LocalOf localOf = {}, bool inserting = false)
        : _row(row), _localOf(std::move(localOf)), _inserting(inserting)
    {
    }

    const Json &row() const { return _row; }
    // Whether the record is new here: a required column the answer lacks is then given its zero.
    bool inserting() const { return _inserting; }
    // The value under the first of the names the record holds ("a.b": the member b of the object
    // a); none when it holds none of them.
    const Json *find(std::initializer_list<const char *> names) const;
    std::optional<QString> localOf(const char *table, const QString &serverId) const;

private:
    const Json &_row;
    LocalOf _localOf;
    bool _inserting = false;
};

// Each reads the first of the names the record holds into the column, as the kind reads it. A
// field the record does not hold, or holds in a form that is no value of the column (a null where
// the column takes none, a text that is no number), leaves the column as it is: the server does
// not hold it, so the device's value stays.
void readWire(const WireRow &row, std::initializer_list<const char *> names, WireKind kind, Value<double> &column);
void readWire(const WireRow &row, std::initializer_list<const char *> names, WireKind kind,
              Value<std::optional<double>> &column);
void readWire(const WireRow &row, std::initializer_list<const char *> names, WireKind kind, Value<QString> &column);
void readWire(const WireRow &row, std::initializer_list<const char *> names, WireKind kind,
              Value<std::optional<QString>> &column);
void readWire(const WireRow &row, std::initializer_list<const char *> names, WireKind kind, Value<bool> &column);
void readWire(const WireRow &row, std::initializer_list<const char *> names, WireKind kind, Value<qint64> &column);
void readWire(const WireRow &row, std::initializer_list<const char *> names, WireKind kind,
              Value<std::optional<qint64>> &column);
void readWire(const WireRow &row, std::initializer_list<const char *> names, WireKind kind, Value<QDateTime> &column);
void readWire(const WireRow &row, std::initializer_list<const char *> names, WireKind kind,
              Value<std::optional<QDateTime>> &column);
// A link: a null clears it; a server id the device knows gives its local row; one it does not
// know yet leaves the column as it is.
void readWireLink(const WireRow &row, std::initializer_list<const char *> names, const char *table,
                  Value<std::optional<QString>> &column);
void readWireLink(const WireRow &row, std::initializer_list<const char *> names, const char *table,
                  Value<QString> &column);

// The server ids of the records a payload links to, read before it is made.
class WireLinks {
public:
    void add(const char *table, const std::optional<QString> &localId);
    // A link whose server id the caller already read (none: the record has none yet).
    void known(const char *table, const QString &localId, std::optional<QString> serverId);
    // Reads the server id of every link added (tables only from the descriptions).
    QCoro::Task<void> resolve(QueryExecutor executor);
    // A link as the payload sends it: the server's id (a number when it is one, unless sent as a
    // text), the local id while the record has none (the push swaps it, and waits for it), null
    // for none.
    Json id(const char *table, const std::optional<QString> &localId, bool asText) const;

private:
    std::map<std::pair<QString, QString>, std::optional<QString>> _ids; // (table, local id) → server id
    // The links whose server id was read already, with or without one: a record not yet on the
    // server is not looked up again for each payload that links to it.
    std::set<std::pair<QString, QString>> _read;
};

// The wire form of a stored value by its kind.
Json wireValue(double value, WireKind kind);
Json wireValue(const std::optional<double> &value, WireKind kind);
Json wireValue(const QString &value, WireKind kind);
Json wireValue(const std::optional<QString> &value, WireKind kind);
Json wireValue(bool value, WireKind kind);
Json wireValue(qint64 value, WireKind kind);
Json wireValue(const std::optional<qint64> &value, WireKind kind);
Json wireValue(const QDateTime &value, WireKind kind);
Json wireValue(const std::optional<QDateTime> &value, WireKind kind);

// A text column holding JSON (a name in both languages) as that JSON; the text itself when it
// holds none, null for none.
Json wireJson(const QString &text);
Json wireJson(const std::optional<QString> &text);
// Whether a wire value holds nothing: null or an empty text.
bool wireBlank(const Json &value);
// A flag as a status: "active" or "inactive" (anything else as it is).
Json wireStatus(const Json &flag);

// Whether a payload of that use carries the field: a create what the create sends; an update what
// it always sends, and what it sends when changed if the value differs from the one before.
template <typename T>
bool wireSends(RecordUse use, bool inCreate, bool inUpdate, bool whenChanged, const T &value, const T *before)
{
    if (use == RecordUse::Create)
        return inCreate;
    if (inUpdate)
        return true;
    return whenChanged && (!before || !dbEquals(value, *before));
}

} // namespace velmora
