#pragma once

// The pure half of the divergence scan: the 25 entities it compares and where the server lists
// them, how one entity's local rows and server records are told apart into divergences, and the
// canonical text in which their values are compared. Nothing here reads the database or the
// network, so it runs on any thread; the scanner (divergence_scanner.h) feeds it.
//
// Values compare in the canonical form of the sync snapshots (core/sync/debug): a local integer
// flag and a server boolean, Unix seconds in a date column and an ISO text, a number and its text,
// a localised-name object and its Arabic text all compare equal.

#include "core/platform/json.h"
#include "features/reconcile/data/divergence_model.h"

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace velmora {

// One entity the scan covers.
struct _EntitySpec {
    QString entity; // the key of its server list and the divergences' entity
    QString table;  // the local table (the same name for every one of the 25)
    QStringList comparedFields;
    QStringList serverIdKeys;
    std::function<QString(const Json &row)> title;
    std::function<std::optional<QString>(const Json &row)> subtitle; // empty when the entity has none
};

// Where the server lists one entity: the lists the pulls read into its table (pull_lists.h), each
// path with its own keys, read in turn into one list.
struct _LegacyEndpoint {
    struct Path {
        QString path;
        QStringList listKeys; // tried in order; "data" always among them
    };
    std::vector<Path> paths; // the pull's own list first
};

// What the local table offers.
struct _DiscoveredSchema {
    bool exists = false; // it has columns, "server_id" among them
    QStringList columns;
    QStringList comparedFields; // the entity's compared fields that the table has, in the entity's order
};

// One entity's local rows, each a map from column to value.
struct _LocalRowSet {
    int total = 0;
    std::vector<QString> serverIds;  // every server id held, once, in the order first read
    QHash<QString, Json> byServerId; // the first row read that holds it
    std::vector<QString> duplicateIds; // held by two rows or more, in the order the second was read
    QHash<QString, std::vector<Json>> duplicates; // every row holding such an id, the first first
    std::vector<Json> unsynced; // no server id, in reading order

    // The rows as read; a server id is the "server_id" value as text, an empty one is none.
    static _LocalRowSet fromRows(std::vector<Json> rows);
};

// The outbound queue and its archive at the start of a scan, keyed by entity type + ":" + entity id.
// A later entry of a key overwrites an earlier one.
struct _QueueContext {
    QSet<QString> queueKeys;
    QHash<QString, qint64> queueAge; // whole minutes since created_at
    QHash<QString, QString> queueError; // only non-empty texts
    QHash<QString, QString> queuePayload;
    QSet<QString> archiveKeys;
    QHash<QString, qint64> archiveAge; // from original_created_at
    QHash<QString, QString> archiveError;
    QHash<QString, QString> archivePayload;

    // Whole minutes from a created_at (Unix seconds, or an ISO text read in local time when it
    // names no zone) to now; none for anything else.
    static std::optional<qint64> ageMinutes(const Json &createdAt, const QDateTime &now);
};

// What one entity's comparison found.
struct _EntityOutcome {
    std::vector<Divergence> divergences; // in the order found
    int inSync = 0;
    int safe = 0; // divergences of severity safe
    int byCategory[kDivergenceCategoryCount] = {};
    int localRows = 0;
    int serverRows = 0;
    // The reason to flag when the server's list looks cut short by a page cap.
    std::optional<QString> capSuspicion;
};

class DivergenceClassifier {
public:
    DivergenceClassifier() = delete;

    // The 25 entities, in the order the scan visits them.
    static const std::vector<_EntitySpec> &_entitySpecs();
    static const _EntitySpec *specFor(const QString &entity);
    // Where the server lists the entity, as its pulls read it; null for one without a list.
    static const _LegacyEndpoint *_legacyEndpoint(const QString &entity);

    // The queue types a row of the table is queued under, from the synced-entity descriptions (the
    // push's own mapping); the table itself when no description names it.
    static QStringList queueTypesOf(const QString &table);
    // The key a row's queue entry has: the first of its table's queue types under which the queue,
    // else the archive, holds the row; the first type when neither does.
    static QString _queueKey(const _EntitySpec &spec, const Json &row, const _QueueContext &context);

    // The first key whose value is present, not null and whose text is neither empty nor "null".
    static std::optional<QString> _pickServerId(const Json &record, const QStringList &keys);
    // The row's value under the key as text; empty when absent or null.
    static QString _srv(const Json &row, const QString &key);
    // The row's "name" (or another key's value); of a localised-name object (or its JSON text) its
    // Arabic, else its English.
    static QString _localizedName(const Json &row, const QString &key = QStringLiteral("name"));

    // Compares one entity: cap suspicion, duplicates, unsynced rows, then every server id held
    // locally and every one only the server holds.
    static _EntityOutcome classifyEntity(const _EntitySpec &spec, const _DiscoveredSchema &schema,
                                         const _LocalRowSet &local, const std::vector<Json> &serverRecords,
                                         const _QueueContext &context);
    // A local row without a server id.
    static Divergence classifyUnsynced(const _EntitySpec &spec, const Json &row, const _QueueContext &context);
    // A row the server rejected (it has a rejected_at value).
    static Divergence rejectedDivergence(const _EntitySpec &spec, const Json &row);

    // The one constructor of divergences: described by `row`, or by the server record when none is
    // given.
    struct DivergenceParts {
        DivergenceCategory category;
        DivergenceCause cause;
        DivergenceFixAction fix;
        QString id;
        std::optional<Json> row;
        DivergenceSeverity severity;
        DivergenceFieldDiff fieldDiff = {};
        std::optional<QString> lastError = std::nullopt;
        std::optional<QString> localUuid = std::nullopt;
        std::optional<qint64> queueAgeMinutes = std::nullopt;
        std::optional<Json> serverRow = std::nullopt;
    };
    static Divergence _makeDivergence(const _EntitySpec &spec, DivergenceParts parts);

    // The compared fields that differ, with the canonical values of both sides. A field the server
    // leaves empty or does not send never differs.
    static DivergenceFieldDiff _fieldDiff(const Json &local, const Json &server, const QStringList &fields);
    // The server's canonical value of a compared field, through its aliases when the field's own
    // server key is absent, null or an empty text.
    static QString _effectiveCanon(const Json &server, const QString &field);
    // The server's key of a compared field: the local column's own name but where the pull reads
    // the column from a key of another name.
    static const QString &serverFieldOf(const QString &field);
    // The server keys tried, in order, after the field's own server key.
    static const QStringList &aliasesOf(const QString &field);

    static QString _canon(const Json &value, const QString &column);
    static std::optional<QDateTime> _parseTs(const QString &text);
    static Json _sortedJson(const Json &value);
    static bool _isLocaleBundle(const Json &value);
    static bool _isTimestampColumn(const QString &column);
    // Whether a queued payload is damaged beyond sending unchanged.
    static bool _looksCorrupt(const QString &entity, const QString &payload);
};

} // namespace velmora
