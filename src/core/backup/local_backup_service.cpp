#include "core/backup/local_backup_service.h"

#include "core/backup/local_backup_storage.h"
#include "core/db/app_database.h"
#include "core/db/migration_hooks.h"
#include "core/db/sqlite_library.h"
#include "core/db/sqlite_session.h"
#include "core/platform/debug_log.h"
#include "core/platform/exception_text.h"

#include <QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <limits>
#include <stdexcept>

namespace velmora {

static_assert(LocalBackupService::kSchemaVersion == AppDatabase::kSchemaVersion);
static_assert(LocalBackupService::kRestorableSchemaUpTo == AppDatabase::kSameSchemaUpTo);

namespace {

const QString kComponent = QStringLiteral("LocalBackup");
const QString kLatestName = QStringLiteral("velmora_backup_latest.json");
const QString kPendingCountSql =
    QStringLiteral("SELECT COUNT(*) AS c FROM sync_queue WHERE status IN ('pending','in_progress','failed')");
// A manifest is a few hundred bytes; anything far larger is not one.
constexpr qint64 kManifestLimit = 64 * 1024;
constexpr int kSampleMs = 100;

const char *const kKeyTables[] = {"products", "contacts", "orders", "vouchers"};

QString sidecarPath(const QString &backupFile)
{
    QString path = backupFile;
    if (path.endsWith(QLatin1String(".db")))
        path.chop(3);
    return path + QStringLiteral(".json");
}

// What a backup that was killed leaves: its copy under the temporary name, with the journal
// SQLite kept beside it while writing.
bool isPartialBackupName(const QString &name)
{
    static const QRegularExpression pattern(
        QStringLiteral("^velmora_backup_\\d{8}_\\d{6}\\.db\\.partial(-journal|-wal|-shm)?$"));
    return pattern.match(name).hasMatch();
}

// A backup's manifest (not the latest one's copy).
bool isSidecarName(const QString &name)
{
    static const QRegularExpression pattern(QStringLiteral("^velmora_backup_\\d{8}_\\d{6}\\.json$"));
    return pattern.match(name).hasMatch();
}

// The one number a query answers; none when it answers null or cannot be read: what the number
// serves (a progress fraction, a count shown, a guess) goes on without it.
QCoro::Task<std::optional<qint64>> numberOrNone(std::shared_ptr<AppDatabase> db, QString sql, QString column)
{
    try {
        auto query = db->customSelect(std::move(sql));
        auto single = query.getSingle();
        const QueryRow row = co_await single;
        co_return row.readNullable<qint64>(column);
    } catch (...) {
        co_return std::nullopt;
    }
}

enum class ManifestFile { absent, read, broken };

// A missing file is absent; a file that cannot be read, is too large, is not JSON or not an object
// is broken; otherwise the manifest is whatever fromJson makes of it (none for wrong types).
ManifestFile readManifestFile(const QString &path, std::optional<BackupManifest> *manifest)
{
    manifest->reset();
    const QFileInfo info(path);
    if (!info.exists())
        return ManifestFile::absent;
    if (!info.isFile() || info.isSymLink() || info.size() > kManifestLimit)
        return ManifestFile::broken;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return ManifestFile::broken;
    const QByteArray text = file.read(kManifestLimit + 1);
    if (text.size() > kManifestLimit)
        return ManifestFile::broken;
    const std::optional<Json> json = parseJson(text);
    if (!json || !json->is_object())
        return ManifestFile::broken;
    *manifest = BackupManifest::fromJson(*json);
    return ManifestFile::read;
}

std::optional<BackupManifest> readManifest(const QString &path)
{
    std::optional<BackupManifest> manifest;
    readManifestFile(path, &manifest);
    return manifest;
}

// Written whole under a temporary name, flushed, then renamed (QSaveFile), owner-only.
bool writeManifestFile(const QString &path, const QByteArray &text)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(text) != text.size()) {
        file.cancelWriting();
        return false;
    }
    if (!file.commit())
        return false;
    durable::makePrivate(path);
    return true;
}

// Keeps the newest five backups (by the stamp in their names) and drops what a killed backup
// left under its temporary name.
void rotateFolder(const QString &folder, const QList<BackupEntry> &newestFirst)
{
    for (int i = LocalBackupService::kKeep; i < newestFirst.size(); ++i) {
        const QString db = newestFirst[i].file;
        if (QFileInfo::exists(db) && !QFile::remove(db))
            debugLog(kComponent, QStringLiteral("cannot delete the old backup ") + QFileInfo(db).fileName());
        const QString json = sidecarPath(db);
        if (QFileInfo::exists(json))
            QFile::remove(json);
    }
    // A manifest is written only after its backup has its name, and a rotation deletes the backup
    // first: a manifest whose backup is gone belongs to no backup.
    const QDir dir(folder);
    for (const QFileInfo &info : dir.entryInfoList(QDir::Files | QDir::NoSymLinks)) {
        const QString name = info.fileName();
        if (isPartialBackupName(name)) {
            QFile::remove(info.absoluteFilePath());
        } else if (isSidecarName(name)) {
            const QString backup = name.chopped(5) + QStringLiteral(".db");
            if (!QFileInfo::exists(dir.filePath(backup)))
                QFile::remove(info.absoluteFilePath());
        }
    }
}

// What is left of a backup once SQLite has written its copy: the copy made durable under its
// final name, then its manifests, then the rotation. Empty when all went well, else why not.
QString commitBackup(QString folder, QString partial, QString target, QByteArray manifest)
{
    durable::makePrivate(partial);
    if (!durable::syncFile(partial)) {
        QFile::remove(partial);
        return QStringLiteral("cannot flush the copy");
    }
    QString error;
    if (!durable::replaceFile(partial, target, &error)) {
        QFile::remove(partial);
        return QStringLiteral("cannot name the copy: ") + error;
    }
    durable::syncFolder(folder);
    if (!writeManifestFile(sidecarPath(target), manifest))
        return QStringLiteral("cannot write the manifest of ") + QFileInfo(target).fileName();
    if (!writeManifestFile(QDir(folder).filePath(kLatestName), manifest))
        return QStringLiteral("cannot write ") + kLatestName;
    durable::syncFolder(folder);
    return {};
}

RestoreCheck checkCandidate(const QString &folder, const QString &candidate)
{
    try {
        const std::optional<QString> path = LocalBackupStorage::confinedBackupPath(folder, candidate);
        if (!path)
            return {false, QStringLiteral("missing"), std::nullopt};
        if (!LocalBackupService::_looksLikeSqlite(*path))
            return {false, QStringLiteral("corrupt"), std::nullopt};
        std::optional<BackupManifest> manifest;
        if (readManifestFile(sidecarPath(*path), &manifest) == ManifestFile::broken)
            return {false, QStringLiteral("corrupt"), std::nullopt};
        if (manifest && manifest->schemaVersion > LocalBackupService::kRestorableSchemaUpTo)
            return {false, QStringLiteral("schemaTooNew"), manifest};
        // The sidecar only describes the copy; what counts is the copy itself.
        const QString verdict = LocalBackupService::_checkDatabaseFile(*path);
        if (verdict == QLatin1String("schemaTooNew"))
            return {false, verdict, manifest};
        if (verdict == QLatin1String("foreign") || verdict == QLatin1String("incomplete"))
            return {false, verdict, std::nullopt};
        if (verdict != QLatin1String("ok"))
            return {false, QStringLiteral("corrupt"), std::nullopt};
        return {true, QString(), manifest};
    } catch (...) {
        return {false, QStringLiteral("corrupt"), std::nullopt};
    }
}

std::optional<qint64> truncatedNumber(const Json &value)
{
    if (value.is_number_integer())
        return value.get<qint64>();
    if (value.is_number_float()) {
        const double d = std::trunc(value.get<double>());
        if (!std::isfinite(d))
            return std::nullopt;
        return qint64(std::clamp(d, -9.0e18, 9.0e18));
    }
    return std::nullopt;
}

int toInt(qint64 v)
{
    return int(std::clamp<qint64>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// Samples a running operation's progress on the UI thread while it runs elsewhere.
class ProgressSampler {
public:
    ProgressSampler(std::function<void()> sample)
    {
        QObject::connect(&_timer, &QTimer::timeout, std::move(sample));
        _timer.start(kSampleMs);
    }

private:
    QTimer _timer;
};

} // namespace

// ---- BackupManifest ----

Json BackupManifest::toJson() const
{
    Json j = Json::object();
    j["schemaVersion"] = schemaVersion;
    j["appVersion"] = appVersion.toStdString();
    j["createdAt"] = createdAt.toUTC().toString(Qt::ISODateWithMs).toStdString();
    j["backupFileName"] = backupFileName.toStdString();
    j["pendingSyncCount"] = pendingSyncCount;
    Json counts = Json::object();
    for (const auto &[table, count] : rowCounts)
        counts[table.toStdString()] = count;
    j["rowCounts"] = std::move(counts);
    return j;
}

QByteArray BackupManifest::toJsonText() const
{
    const std::string s = toJson().dump(2, ' ', false, Json::error_handler_t::replace);
    return QByteArray(s.data(), qsizetype(s.size()));
}

std::optional<BackupManifest> BackupManifest::fromJson(const Json &json)
{
    if (!json.is_object())
        return std::nullopt;
    auto member = [&json](const char *key) -> const Json * {
        auto it = json.find(key);
        return it == json.end() || it->is_null() ? nullptr : &*it;
    };
    // A member that is missing keeps its default; one of the wrong type refuses the manifest.
    const auto readNumber = [&member](const char *key, int &into) {
        const Json *v = member(key);
        if (!v)
            return true;
        const auto n = truncatedNumber(*v);
        if (n)
            into = toInt(*n);
        return n.has_value();
    };
    const auto readText = [&member](const char *key, QString &into) {
        const Json *v = member(key);
        if (v && v->is_string())
            into = QString::fromStdString(v->get<std::string>());
        return !v || v->is_string();
    };
    BackupManifest m;
    if (!readNumber("schemaVersion", m.schemaVersion) || !readText("appVersion", m.appVersion)
        || !readText("backupFileName", m.backupFileName) || !readNumber("pendingSyncCount", m.pendingSyncCount))
        return std::nullopt;
    m.createdAt = QDateTime::fromMSecsSinceEpoch(0, Qt::UTC).toLocalTime();
    QString createdAt;
    if (!readText("createdAt", createdAt))
        return std::nullopt;
    const QDateTime parsed = QDateTime::fromString(createdAt, Qt::ISODateWithMs);
    if (parsed.isValid())
        m.createdAt = parsed.toLocalTime();
    if (const Json *v = member("rowCounts")) {
        if (!v->is_object())
            return std::nullopt;
        for (auto it = v->begin(); it != v->end(); ++it) {
            const auto n = truncatedNumber(it.value());
            if (!n)
                return std::nullopt;
            m.rowCounts.append({QString::fromStdString(it.key()), *n});
        }
    }
    return m;
}

int BackupProgress::percent() const
{
    if (total <= 0)
        return running ? 0 : 100;
    return int(std::clamp<qint64>(done * 100 / total, 0, 100));
}

// ---- LocalBackupService ----

LocalBackupService::LocalBackupService(std::shared_ptr<AppDatabase> db, QString backupFolder, QString mainDbPath,
                                       QString appVersion)
    : _db(std::move(db)), _backupFolder(std::move(backupFolder)), _mainDbPath(std::move(mainDbPath)),
      _appVersion(std::move(appVersion))
{
}

void LocalBackupService::_report(BackupProgress progress) const
{
    if (_progress)
        _progress(progress);
}

QString LocalBackupService::stamp(const QDateTime &time)
{
    const QDateTime local = time.toLocalTime();
    const QDate d = local.date();
    const QTime t = local.time();
    auto two = [](int v) -> QString { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    return QString::number(d.year()) + two(d.month()) + two(d.day()) + QLatin1Char('_') + two(t.hour()) +
           two(t.minute()) + two(t.second());
}

QCoro::Task<bool> LocalBackupService::maybeBackup(QDateTime now, bool force)
{
    if (_busy)
        co_return false;
    _busy = true;
    bool wrote = false;
    try {
        auto counting = pendingSyncCount();
        const int pending = co_await counting;
        const std::optional<BackupManifest> last = readLatestManifest();
        bool due = true;
        if (last) {
            const qint64 age = last->createdAt.secsTo(now);
            // A last backup dated after now comes from a clock that was wrong then or is now: waiting
            // for it would stop backups until that date.
            if (age >= 0)
                due = pending == 0 ? age >= kQuietInterval : (force || age >= kPendingInterval);
        }
        if (due) {
            auto backup = performBackup(now);
            co_await backup;
            wrote = true;
        }
    } catch (...) {
        debugLog(kComponent, QStringLiteral("backup failed: ") + exceptionText(std::current_exception()));
    }
    _busy = false;
    co_return wrote;
}

QCoro::Task<BackupResult> LocalBackupService::performBackup(QDateTime now)
{
    const QString folder = _backupFolder;
    if (!LocalBackupStorage::_ensure(folder))
        throw std::runtime_error("cannot make the backup folder");
    const QString name = QStringLiteral("velmora_backup_") + stamp(now) + QStringLiteral(".db");
    const QString target = QDir(folder).filePath(name);
    // SQLite writes the copy under a name no listing takes for a backup; only a complete, flushed
    // copy gets the backup's name.
    const QString partial = target + QStringLiteral(".partial");
    QFile::remove(partial);

    auto sizing = numberOrNone(_db, QStringLiteral(
        "SELECT ((SELECT page_count FROM pragma_page_count()) - (SELECT freelist_count FROM pragma_freelist_count()))"
        " * (SELECT page_size FROM pragma_page_size()) AS bytes"), QStringLiteral("bytes"));
    // Without a size the progress shows no fraction, only that it runs.
    const qint64 expected = (co_await sizing).value_or(0);
    _report({BackupProgress::Operation::backup, 0, expected, true});
    std::optional<ProgressSampler> sampler;
    {
        ProgressSink sink = _progress;
        sampler.emplace([sink, partial, expected] {
            if (sink)
                sink({BackupProgress::Operation::backup, std::min(QFileInfo(partial).size(), expected), expected, true});
        });
    }
    try {
        auto vacuum = _db->customStatement(QStringLiteral("VACUUM INTO ?"), {partial});
        co_await vacuum;
    } catch (...) {
        sampler.reset();
        QFile::remove(partial);
        _report({BackupProgress::Operation::backup, 0, expected, false});
        throw;
    }
    sampler.reset();
    const qint64 written = QFileInfo(partial).size();
    _report({BackupProgress::Operation::backup, written, written, true});

    auto counting = pendingSyncCount();
    const int pending = co_await counting;
    auto countingRows = _keyRowCounts();
    const QList<std::pair<QString, qint64>> counts = co_await countingRows;
    BackupManifest manifest;
    manifest.schemaVersion = kSchemaVersion;
    manifest.appVersion = _appVersion;
    manifest.createdAt = now;
    manifest.backupFileName = name;
    manifest.pendingSyncCount = pending;
    manifest.rowCounts = counts;
    const QByteArray text = manifest.toJsonText();

    auto committing = QtConcurrent::run(&commitBackup, folder, partial, target, text);
    const QString error = co_await committing;
    if (!error.isEmpty()) {
        _report({BackupProgress::Operation::backup, written, written, false});
        throw std::runtime_error(error.toStdString());
    }
    _rotate();
    _report({BackupProgress::Operation::backup, written, written, false});
    co_return BackupResult{};
}

QCoro::Task<int> LocalBackupService::pendingSyncCount()
{
    auto count = numberOrNone(_db, kPendingCountSql, QStringLiteral("c"));
    co_return toInt((co_await count).value_or(0));
}

QCoro::Task<QList<std::pair<QString, qint64>>> LocalBackupService::_keyRowCounts()
{
    QList<std::pair<QString, qint64>> counts;
    for (const char *table : kKeyTables) {
        const QString name = QString::fromLatin1(table);
        // The table names are the fixed list above, never input.
        auto count = numberOrNone(_db, QStringLiteral("SELECT COUNT(*) AS c FROM ") + name, QStringLiteral("c"));
        counts.append({name, (co_await count).value_or(0)});
    }
    co_return counts;
}

void LocalBackupService::_rotate()
{
    rotateFolder(_backupFolder, _list(_backupFolder));
}

QList<BackupEntry> LocalBackupService::_list(const QString &folder)
{
    QList<BackupEntry> entries;
    if (!QFileInfo(folder).isDir())
        return entries;
    const QDir dir(folder);
    for (const QFileInfo &info : dir.entryInfoList(QDir::Files | QDir::NoSymLinks, QDir::Name)) {
        if (!LocalBackupStorage::isBackupFileName(info.fileName()) || info.isSymLink() || !info.isFile())
            continue;
        BackupEntry entry;
        entry.file = info.absoluteFilePath();
        entry.manifest = readManifest(sidecarPath(entry.file));
        entry.time = entry.manifest ? entry.manifest->createdAt : info.lastModified();
        entries.append(std::move(entry));
    }
    // The stamp in the name is when the copy was made; a sidecar's date is only what it says.
    std::sort(entries.begin(), entries.end(), [](const BackupEntry &a, const BackupEntry &b) {
        return QFileInfo(a.file).fileName() > QFileInfo(b.file).fileName();
    });
    return entries;
}

QCoro::Task<QList<BackupEntry>> LocalBackupService::listBackups()
{
    try {
        auto listing = QtConcurrent::run(&LocalBackupService::_list, _backupFolder);
        co_return co_await listing;
    } catch (...) {
        co_return QList<BackupEntry>{};
    }
}

std::optional<BackupManifest> LocalBackupService::readLatestManifest() const
{
    return readManifest(QDir(_backupFolder).filePath(kLatestName));
}

std::optional<BackupManifest> LocalBackupService::readSidecarManifest(const QString &backupFile)
{
    return readManifest(sidecarPath(backupFile));
}

bool LocalBackupService::_looksLikeSqlite(const QString &file)
{
    static const QByteArray header("SQLite format 3\0", 16);
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    return f.read(16) == header;
}

namespace {

// Tables by name, each with its columns.
using SchemaShape = std::map<QString, std::set<QString>>;

SchemaShape shapeOf(SqliteSession &session)
{
    SchemaShape shape;
    for (const QueryRow &table : session.query(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'"))) {
        const QString name = table.readNullable<QString>(u"name").value_or(QString());
        std::set<QString> &columns = shape[name];
        for (const QueryRow &column : session.query(QStringLiteral("SELECT name FROM pragma_table_info(?)"), {name}))
            columns.insert(column.readNullable<QString>(u"name").value_or(QString()));
    }
    return shape;
}

// The tables and columns of this program's database as a new file gets them; made once, in memory.
const SchemaShape &currentShape()
{
    static const SchemaShape shape = [] {
        SqliteSession session;
        session.open(QStringLiteral(":memory:"));
        // As a new database file is made: every typed table, then the creation steps.
        Migrator m(session);
        m.createAllTables();
        for (const auto &step : MigrationHooks::createSteps())
            step(m);
        SchemaShape made = shapeOf(session);
        session.close();
        return made;
    }();
    return shape;
}

// The first table or column of the current schema the file lacks, or empty when it has them all.
QString firstMissing(const SchemaShape &file)
{
    for (const auto &[table, columns] : currentShape()) {
        const auto held = file.find(table);
        if (held == file.end())
            return table;
        for (const QString &column : columns)
            if (!held->second.count(column))
                return table + QLatin1Char('.') + column;
    }
    return {};
}

// The shape of a file open read-only, as SQLite reports it; none when it cannot be read.
std::optional<SchemaShape> shapeOf(sqlite3 *db)
{
    SchemaShape shape;
    std::vector<QString> tables;
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type = 'table'", -1, &statement, nullptr) != SQLITE_OK)
        return std::nullopt;
    int step;
    while ((step = sqlite3_step(statement)) == SQLITE_ROW)
        tables.push_back(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, 0))));
    sqlite3_finalize(statement);
    if (step != SQLITE_DONE)
        return std::nullopt;
    for (const QString &table : tables) {
        std::set<QString> &columns = shape[table];
        if (sqlite3_prepare_v2(db, "SELECT name FROM pragma_table_info(?)", -1, &statement, nullptr) != SQLITE_OK)
            return std::nullopt;
        const QByteArray name = table.toUtf8();
        sqlite3_bind_text(statement, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        while ((step = sqlite3_step(statement)) == SQLITE_ROW)
            columns.insert(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, 0))));
        sqlite3_finalize(statement);
        if (step != SQLITE_DONE)
            return std::nullopt;
    }
    return shape;
}

bool reportMissing(const SchemaShape &shape)
{
    const QString missing = firstMissing(shape);
    if (!missing.isEmpty())
        debugLog(QStringLiteral("LocalBackupService"), QStringLiteral("the candidate lacks ") + missing);
    return missing.isEmpty();
}

// Whether the file is this program's whole database at its schema step: a file at the current step
// holds every table and column the program makes; one at an older step does once the program's
// own upgrade, run on a copy, has added what the later steps add (a stub of a few empty tables
// lacks the tables of the steps it claims to have passed).
bool holdsTheWholeSchema(sqlite3 *db, const QString &file, int schema)
{
    if (schema >= LocalBackupService::kSchemaVersion) {
        const std::optional<SchemaShape> shape = shapeOf(db);
        return shape && reportMissing(*shape);
    }
    try {
        SchemaShape shape;
        QTemporaryDir dir;
        if (!dir.isValid())
            return false;
        const QString copy = dir.filePath(QStringLiteral("candidate.db"));
        if (!QFile::copy(file, copy))
            return false;
        QFile::setPermissions(copy, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        SqliteSession session;
        session.open(copy);
        Migrator m(session);
        for (const auto &step : MigrationHooks::upgradeSteps())
            step(m, schema, LocalBackupService::kSchemaVersion);
        shape = shapeOf(session);
        session.close();
        return reportMissing(shape);
    } catch (const std::exception &e) {
        debugLog(QStringLiteral("LocalBackupService"), QStringLiteral("the candidate's schema cannot be read: ") + QString::fromUtf8(e.what()));
        return false;
    }
}

} // namespace

QString LocalBackupService::_checkDatabaseFile(const QString &file)
{
    try {
        ensureSqliteLibrary();
    } catch (...) {
        return QStringLiteral("corrupt");
    }
    // Read-only and immutable: the check neither changes the candidate nor leaves journal files
    // beside it.
    const QByteArray uri = QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded).toUtf8() + "?mode=ro&immutable=1";
    sqlite3 *db = nullptr;
    const int opened = sqlite3_open_v2(uri.constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
    struct Closer {
        sqlite3 *db;
        ~Closer() { sqlite3_close_v2(db); }
    } closer{db};
    if (opened != SQLITE_OK)
        return QStringLiteral("corrupt");
    auto firstColumn = [db](const char *sql, QList<QByteArray> *rows) {
        sqlite3_stmt *statement = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK)
            return false;
        int step;
        while ((step = sqlite3_step(statement)) == SQLITE_ROW) {
            const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(statement, 0));
            rows->append(text ? QByteArray(text) : QByteArray());
        }
        sqlite3_finalize(statement);
        return step == SQLITE_DONE;
    };
    QList<QByteArray> version;
    if (!firstColumn("PRAGMA user_version", &version) || version.size() != 1)
        return QStringLiteral("corrupt");
    const qint64 schema = version.first().toLongLong();
    if (schema > kRestorableSchemaUpTo)
        return QStringLiteral("schemaTooNew");
    // Any SQLite file can carry a backup's name; only one of this program's may replace its data.
    if (schema <= 0)
        return QStringLiteral("foreign");
    QList<QByteArray> tables;
    if (!firstColumn("SELECT name FROM sqlite_master WHERE type = 'table'", &tables))
        return QStringLiteral("corrupt");
    for (const QString &table : coreTables()) {
        if (!tables.contains(table.toUtf8()))
            return QStringLiteral("foreign");
    }
    QList<QByteArray> check;
    if (!firstColumn("PRAGMA quick_check", &check) || check != QList<QByteArray>{QByteArrayLiteral("ok")})
        return QStringLiteral("corrupt");
    if (!holdsTheWholeSchema(db, file, int(schema)))
        return QStringLiteral("incomplete");
    return QStringLiteral("ok");
}

const QStringList &LocalBackupService::coreTables()
{
    static const QStringList tables{QStringLiteral("products"), QStringLiteral("contacts"), QStringLiteral("orders"),
                                    QStringLiteral("vouchers"), QStringLiteral("sync_queue")};
    return tables;
}

QCoro::Task<RestoreCheck> LocalBackupService::checkRestore(QString candidate)
{
    try {
        auto checking = QtConcurrent::run(&checkCandidate, _backupFolder, candidate);
        co_return co_await checking;
    } catch (...) {
        co_return RestoreCheck{false, QStringLiteral("corrupt"), std::nullopt};
    }
}

QString LocalBackupService::_restoreTempPath(const QString &mainDbPath)
{
    return mainDbPath + QStringLiteral(".restoring");
}

QString LocalBackupService::_replacedPath(const QString &mainDbPath)
{
    return mainDbPath + QStringLiteral(".replaced");
}

bool LocalBackupService::_replaceDatabaseFile(const QString &candidate, const QString &mainDbPath,
                                              std::atomic<qint64> *copied, QString *error, QString *replaced)
{
    const QString temp = _restoreTempPath(mainDbPath);
    QFile::remove(temp);
    if (!durable::copyFile(candidate, temp, copied, error))
        return false;
    durable::makePrivate(temp);
    // A journal of the old file left beside the new one would be replayed into it.
    const QString wal = mainDbPath + QStringLiteral("-wal");
    if (QFileInfo::exists(wal) && !QFile::remove(wal)) {
        QFile::remove(temp);
        if (error)
            *error = QStringLiteral("cannot delete ") + wal;
        return false;
    }
    QFile::remove(mainDbPath + QStringLiteral("-shm"));
    QString kept;
    if (replaced) {
        kept = _replacedPath(mainDbPath);
        QFile::remove(kept);
        if (!QFileInfo::exists(mainDbPath) || !durable::linkFile(mainDbPath, kept))
            kept.clear();
    }
    if (!durable::replaceFile(temp, mainDbPath, error)) {
        QFile::remove(temp);
        if (!kept.isEmpty())
            QFile::remove(kept);
        return false;
    }
    durable::syncFolder(QFileInfo(mainDbPath).absolutePath());
    if (replaced)
        *replaced = kept;
    return true;
}

QCoro::Task<void> LocalBackupService::overwriteMainDb(QString candidate)
{
    const std::optional<QString> path = LocalBackupStorage::confinedBackupPath(_backupFolder, candidate);
    if (!path)
        throw std::runtime_error("not a backup of the backup folder");
    const qint64 total = QFileInfo(*path).size();
    auto copied = std::make_shared<std::atomic<qint64>>(0);
    _report({BackupProgress::Operation::restore, 0, total, true});
    std::optional<ProgressSampler> sampler;
    {
        ProgressSink sink = _progress;
        sampler.emplace([sink, copied, total] {
            if (sink)
                sink({BackupProgress::Operation::restore, copied->load(), total, true});
        });
    }
    const QString source = *path;
    const QString main = _mainDbPath;
    struct Replacing {
        QString error;
        QString replaced;
    };
    auto replacing = QtConcurrent::run([source, main, copied]() -> Replacing {
        Replacing out;
        if (!_replaceDatabaseFile(source, main, copied.get(), &out.error, &out.replaced) && out.error.isEmpty())
            out.error = QStringLiteral("the copy failed");
        return out;
    });
    const Replacing done = co_await replacing;
    sampler.reset();
    if (!done.error.isEmpty()) {
        _report({BackupProgress::Operation::restore, copied->load(), total, false});
        throw std::runtime_error(done.error.toStdString());
    }
    // The file replaced goes once the restore is done, the file system freeing its blocks
    // meanwhile; one left by a stopped program goes at the next start.
    if (!done.replaced.isEmpty()) {
        auto releasing = QtConcurrent::run([replaced = done.replaced] { QFile::remove(replaced); });
        Q_UNUSED(releasing); // nobody waits for it
    }
    _report({BackupProgress::Operation::restore, total, total, false});
}

QCoro::Task<bool> LocalBackupService::looksLikeFreshInstall()
{
    auto total = numberOrNone(_db, QStringLiteral(
        "SELECT (SELECT COUNT(*) FROM products) + (SELECT COUNT(*) FROM contacts) + (SELECT COUNT(*) FROM orders)"
        " + (SELECT COUNT(*) FROM sync_queue) AS total"), QStringLiteral("total"));
    co_return (co_await total).value_or(-1) == 0;
}

} // namespace velmora
