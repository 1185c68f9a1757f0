#pragma once

// Sync snapshots: a diagnostic fingerprint of the synchronised data, taken on demand. For each of
// nineteen entities every record with a server id gets a short hash over a fixed set of business
// columns. The local snapshot reads the local tables, the optional server snapshot reads the same
// entities through "/sync/unified-pull", and a diff lists per entity the server ids held only
// locally, only by the server, or by both with different hashes. Each run writes up to three JSON
// files into the folder "sync_snapshots" of the documents folder. Nothing in the database or on
// the server is changed.
//
// Values are hashed in a canonical text form, so that the local and the server form of one value
// (an integer flag and a boolean, Unix seconds and an ISO date-time, a number and its text, a
// localised-name object and its Arabic text) hash alike. Foreign keys are left out: the two sides
// hold different ids for the same reference.

#include "core/api/api_providers.h"
#include "core/api/http_client.h"
#include "core/db/app_database.h"
#include "core/platform/clock.h"
#include "core/platform/json.h"
#include "core/platform/provider_scope.h"

#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace velmora {

struct SyncSnapshotResult {
    QString localFile;
    std::optional<QString> serverFile;
    std::optional<QString> diffFile;
    QDateTime generatedAt; // the local time the run started

    // The local file, then the server file and the diff file when they were written.
    QStringList allFiles() const;
};

// Always held by a shared pointer: a run keeps the service alive until it ends.
class SyncSnapshotService : public std::enable_shared_from_this<SyncSnapshotService> {
public:
    using DatabaseReader = Reader<std::shared_ptr<AppDatabase>>;
    using ClientReader = Reader<std::shared_ptr<HttpClient>>;

    static inline const QString kToolVersion = QStringLiteral("v4-2026-04-19");
    static inline const QString kLocalSource = QStringLiteral("local_sqlite");
    static inline const QString kServerSource = QStringLiteral("unified_pull_full");
    static constexpr int kPageSize = 500;
    static constexpr int kMaxPasses = 30;
    static constexpr int kMaxSamples = 5;

    // One entity of a snapshot: its key in the files and towards the server, its local table and
    // the business columns hashed, in hash order.
    struct _EntitySpec {
        QString entity;
        QString table;
        QStringList fields;
    };

    // What the local file holds of one table.
    struct _TableSchema {
        bool exists = false;
        QStringList allColumns;
        QStringList hashedColumns;     // the entity's fields the table has, foreign keys aside
        QStringList excludedFkColumns; // the entity's fields the table has that are foreign keys
    };

    struct _EntityDigest {
        int count = 0;
        // Canonical server id -> row hash, in reading order.
        std::vector<std::pair<QString, QString>> rowHashes;
        std::optional<QString> error;

        const QString *hashOf(const QString &id) const;
        // A later row with an id already seen replaces its hash in place.
        void put(const QString &id, const QString &hash);
        static _EntityDigest fromRows(const std::vector<Json> &rows, const QStringList &hashedColumns);
        static _EntityDigest fromServerItems(const std::vector<Json> &items, const QStringList &hashedColumns,
                                             const QString &table = {});

    private:
        QHash<QString, qsizetype> _at; // id -> its place in rowHashes
    };

    struct _EntityDiff {
        int localCount = 0;
        int serverCount = 0;
        QStringList onlyLocal;
        QStringList onlyServer;
        QStringList hashMismatch;
        std::optional<QString> localError;
        std::optional<QString> serverError;
        std::vector<Json> sampleMismatches;

        bool diverges() const { return !onlyLocal.isEmpty() || !onlyServer.isEmpty() || !hashMismatch.isEmpty(); }
    };

    // The readers are called at each run, so a database reopened after a restore and a client
    // rebuilt after a new sign-in are the ones read.
    SyncSnapshotService(DatabaseReader database, ClientReader client, std::shared_ptr<Clock> clock);

    static const std::vector<_EntitySpec> &entitySpecs();

    // Writes the local snapshot, and with `includeServer` the server snapshot and the diff when the
    // server's records could be read. Fails when the local part or the diff cannot be written; a
    // failing server fetch only leaves the server file and the diff out.
    QCoro::Task<SyncSnapshotResult> generate(QString deviceId, bool includeServer, std::optional<QString> tenantDomain);
    // The ".json" files in the snapshot folder, by path in descending order; empty on any failure.
    QCoro::Task<QStringList> listFiles();
    // Deletes the snapshot folder with everything in it; failures are ignored.
    QCoro::Task<void> purge();

    static QString folderPath();
    // prefix + the device identifier fit for a file name + "_" + the UTC stamp + ".json".
    static QString fileName(const QString &prefix, const QString &deviceId, const QDateTime &at);

    // The canonical text of a value; `hint` is the column it came from.
    static QString _canonicalize(const Json &value, const QString &hint = {});
    static QString _canonDouble(double value);
    static QString rowHash(const Json &row, const QStringList &hashedColumns);
    // The same digest of a server record, whose fields can carry other names than the local
    // columns (the described fields of the table's records, else serverFieldOf); a record that
    // uses the local name is read by it.
    static QString serverRowHash(const Json &item, const QStringList &hashedColumns, const QString &table = {});
    // The server's name of a local column: the order pull stores the server's "order_tax" as
    // total_tax. Any other column is named alike on both sides.
    static const QString &serverFieldOf(const QString &column);
    static bool _isForeignKeyColumn(const QString &column);
    static bool _isTimestampColumn(const QString &hint);
    static bool _isLocaleBundle(const Json &value);
    static Json _sortedJson(const Json &value);
    struct ParsedTimestamp {
        QDateTime utc;
        int micros = 0; // below the millisecond
    };
    static std::optional<ParsedTimestamp> _parseTimestamp(const QString &text);
    // The instant as "yyyy-MM-ddTHH:mm:ss.mmm[uuu]Z"; microseconds only when not zero.
    static QString utcIsoText(const QDateTime &at, int extraMicros = 0);
    // A name quoted for SQL; throws for anything but [A-Za-z_][A-Za-z0-9_]*.
    static QString _sqlIdent(const QString &name);
    static Json _summarizeRow(const Json *row);
    static Json _fieldDiff(const Json *local, const Json *server);

    // What the last run kept between its steps.
    const std::map<QString, std::map<QString, Json>> &localRowsByServerId() const { return _localRowsByServerId; }
    const Json &serverFetchStats() const { return _serverFetchStats; }
    const std::map<QString, std::vector<Json>> &serverItems() const { return _serverItems; }

private:
    QCoro::Task<std::map<QString, _TableSchema>> _discoverSchema(std::shared_ptr<AppDatabase> db);
    QCoro::Task<std::map<QString, _EntityDigest>> _buildLocalSnapshot(std::shared_ptr<AppDatabase> db,
                                                                      std::map<QString, _TableSchema> schema);
    QCoro::Task<std::optional<std::map<QString, _EntityDigest>>> _fetchServerSnapshot(std::shared_ptr<HttpClient> client,
                                                                                      std::map<QString, _TableSchema> schema);
    std::vector<std::pair<QString, _EntityDiff>> _computeDiff(const std::map<QString, _EntityDigest> &local,
                                                              const std::map<QString, _EntityDigest> &server) const;

    DatabaseReader _database;
    ClientReader _client;
    std::shared_ptr<Clock> _clock;
    std::map<QString, std::map<QString, Json>> _localRowsByServerId;
    Json _serverFetchStats = Json::object();
    std::map<QString, std::vector<Json>> _serverItems;
};

std::shared_ptr<SyncSnapshotService> makeSyncSnapshotService(Ref &ref);

// One service for the life of the scope.
inline const Provider<std::shared_ptr<SyncSnapshotService>> syncSnapshotServiceProvider{"syncSnapshotServiceProvider",
                                                                                       &makeSyncSnapshotService};

} // namespace velmora
