#include "trial_backup.h"

#include "core/backup/local_backup_providers.h"
#include "core/db/app_database.h"
#include "core/platform/app_paths.h"
#include "core/platform/exception_text.h"
#include "core/platform/preference_store.h"
#include "core/platform/secure_storage.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <sqlite3.h>

#include <algorithm>

namespace velmora::trials {

namespace {

// The backup a restore puts in place; its stamp is older than any backup a run takes.
const QString kRestoredName = QStringLiteral("velmora_backup_20000101_000000.db");
constexpr int kFillRows = 640;    // of 16 KiB each: a file that takes a moment to copy
constexpr int kBackupsPerRun = 6; // one more than are kept, so a run also rotates

QString documents(const QString &folder)
{
    return folder + QStringLiteral("/documents");
}
QString mainFile(const QString &folder)
{
    return folder + QLatin1Char('/') + QLatin1String(kDatabaseFile);
}
QString backupFolder(const QString &folder)
{
    return documents(folder) + QStringLiteral("/velmora");
}
QString preferencesFile(const QString &folder)
{
    return folder + QStringLiteral("/appdata/preferences.ini");
}

void useFolder(const QString &folder)
{
    AppPaths::overrideDocumentsDir(documents(folder));
    AppPaths::overrideTemporaryDir(folder + QStringLiteral("/tmp"));
    AppPaths::overrideAppDataDir(folder + QStringLiteral("/appdata"));
    PreferenceStore::useFile(preferencesFile(folder));
    SecureStorage::setInstance(std::make_unique<MemorySecureStorage>());
}

// ---- the harness's own view of the files, with SQLite itself ----

class File {
public:
    // Read-only and immutable: looks at the file as it is, writing nothing beside it.
    static File readOnly(const QString &path)
    {
        const QByteArray uri = QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded).toUtf8() + "?mode=ro&immutable=1";
        return File(uri, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI);
    }
    static File readWrite(const QString &path) { return File(QFile::encodeName(path), SQLITE_OPEN_READWRITE); }
    File(const File &) = delete;
    File(File &&other) noexcept : _db(std::exchange(other._db, nullptr)) {}
    ~File() { sqlite3_close_v2(_db); }

    bool ok() const { return _db != nullptr; }
    bool exec(const char *sql) const { return _db && sqlite3_exec(_db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }
    // The rows, each column as text; none when the statement fails.
    std::optional<QList<QStringList>> rows(const char *sql) const
    {
        sqlite3_stmt *s = nullptr;
        if (!_db || sqlite3_prepare_v2(_db, sql, -1, &s, nullptr) != SQLITE_OK)
            return std::nullopt;
        QList<QStringList> out;
        int step;
        while ((step = sqlite3_step(s)) == SQLITE_ROW) {
            QStringList row;
            for (int c = 0; c < sqlite3_column_count(s); ++c)
                row << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s, c)));
            out << row;
        }
        sqlite3_finalize(s);
        if (step != SQLITE_DONE)
            return std::nullopt;
        return out;
    }

private:
    File(const QByteArray &name, int flags)
    {
        if (sqlite3_open_v2(name.constData(), &_db, flags, nullptr) != SQLITE_OK) {
            sqlite3_close_v2(_db);
            _db = nullptr;
        }
    }
    sqlite3 *_db = nullptr;
};

// What the file holds, in one text: its state name and a digest of the filler. Empty when the
// file does not pass its quick check or lacks the tables.
QString contentOf(const File &file)
{
    const auto check = file.rows("PRAGMA quick_check");
    if (!check || *check != QList<QStringList>{{QStringLiteral("ok")}})
        return {};
    const auto state = file.rows("SELECT v FROM trial_state");
    const auto fill = file.rows("SELECT id, hex(substr(data, 1, 16)), length(data) FROM trial_fill ORDER BY id");
    if (!state || state->size() != 1 || !fill || fill->size() != kFillRows)
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha1);
    for (const QStringList &row : *fill)
        hash.addData(row.join(QLatin1Char(',')).toUtf8());
    return state->first().first() + QLatin1Char(':') + QString::fromLatin1(hash.result().toHex());
}

// The database as the next start opens it: the file with its journal, on a scratch copy so the
// look changes nothing.
QString mainContent(const QString &folder)
{
    const QString scratch = folder + QStringLiteral("/scratch");
    QDir(scratch).removeRecursively();
    QDir().mkpath(scratch);
    const QString main = mainFile(folder);
    const QString copy = scratch + QStringLiteral("/main.db");
    if (!QFile::copy(main, copy))
        return {};
    for (const char *suffix : {"-wal", "-shm"})
        if (QFileInfo::exists(main + QLatin1String(suffix)))
            QFile::copy(main + QLatin1String(suffix), copy + QLatin1String(suffix));
    QString content;
    {
        File file = File::readWrite(copy);
        content = contentOf(file);
    }
    QDir(scratch).removeRecursively();
    return content;
}

std::optional<QString> marker(const QString &folder)
{
    PreferenceStore store(preferencesFile(folder));
    return store.string(kPendingRestoreKey);
}

// ---- the child's work ----

QCoro::Task<int> backups(ProviderScope *scope)
{
    auto service = scope->read(localBackupServiceProvider);
    const QDateTime start = QDateTime::currentDateTime();
    for (int i = 0; i < kBackupsPerRun; ++i) {
        auto backup = service->performBackup(start.addSecs(i));
        co_await backup;
    }
    co_return 0;
}

QCoro::Task<int> restore(ProviderScope *scope)
{
    // The database is open, as it is when the splash offers the restore.
    auto db = scope->read(appDatabaseProvider);
    auto query = db->customSelect(QStringLiteral("SELECT COUNT(*) AS c FROM trial_fill"));
    auto counted = query.getSingle();
    co_await counted;
    auto restoring = restoreInSession(scope, kRestoredName);
    const RestoreCheck check = co_await restoring;
    co_return check.ok ? 0 : kChildFailed;
}

} // namespace

bool isBackupWork(const QString &work)
{
    return work == QLatin1String("backup") || work == QLatin1String("restore") || work == QLatin1String("startup");
}

int runBackupChild(const ChildOptions &options)
{
    useFolder(options.folder);
    int rc = kChildFailed;
    try {
        if (options.work == QLatin1String("startup")) {
            QCoro::waitFor(applyPendingLocalRestoreIfAny());
            rc = 0;
        } else {
            ProviderScope scope;
            rc = options.work == QLatin1String("backup") ? QCoro::waitFor(backups(&scope)) : QCoro::waitFor(restore(&scope));
            QCoro::waitFor(scope.read(appDatabaseProvider)->close());
            scope.disposeAll();
        }
    } catch (...) {
        qWarning("trial child: %s", qPrintable(exceptionText(std::current_exception())));
        rc = kChildFailed;
    }
    SecureStorage::setInstance(nullptr);
    return rc;
}

namespace {

// Backups taken, a backup restored while the program runs and a restore completed at start-up,
// each killed at random moments.
class BackupTrial final : public TrialKind {
public:
    QString name() const override { return QStringLiteral("backup"); }
    bool sells() const override { return false; }

    void prepare(TrialContext &ctx) override
    {
        const QString main = mainFile(ctx.folder);
        {
            File file = File::readWrite(main);
            const QByteArray fill = QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                                                   "INSERT INTO trial_fill (id, data) SELECT i, randomblob(16384) FROM n")
                                        .arg(kFillRows)
                                        .toUtf8();
            _ready = file.exec("CREATE TABLE trial_fill (id INTEGER PRIMARY KEY, data BLOB NOT NULL)") &&
                     file.exec("CREATE TABLE trial_state (v TEXT NOT NULL)") && file.exec(fill.constData()) &&
                     file.exec("INSERT INTO trial_state (v) VALUES ('new')");
        }
        // The restored backup holds the new content; the live file then changes to the old one.
        _ready = _ready && QFile::copy(main, ctx.folder + QStringLiteral("/new.db"));
        {
            File file = File::readWrite(main);
            _ready = _ready && file.exec("UPDATE trial_state SET v = 'old'") &&
                     file.exec("UPDATE trial_fill SET data = randomblob(16384) WHERE id % 3 = 0");
        }
        _ready = _ready && QFile::copy(main, ctx.folder + QStringLiteral("/old.db"));
        _old = contentOf(File::readOnly(ctx.folder + QStringLiteral("/old.db")));
        _new = contentOf(File::readOnly(ctx.folder + QStringLiteral("/new.db")));
        _ready = _ready && !_old.isEmpty() && !_new.isEmpty() && _old != _new;
        if (!_ready)
            ctx.problems << QStringLiteral("the trial's files could not be made");
    }

    bool drive(TrialContext &ctx) override
    {
        if (!_ready)
            return false;
        // Backups: the live file stays the old one; every backup is a whole copy of it.
        for (int round = 0; round < 3; ++round) {
            const RunOutcome run = _run(ctx, QStringLiteral("backup"), round > 0, _backupMs);
            if (!run.killed && run.exitCode != 0)
                return _failed(ctx, QStringLiteral("a backup run ended with %1").arg(run.exitCode));
            _expectMain(ctx, {_old}, QStringLiteral("backup run %1").arg(round));
            _expectBackups(ctx, QStringLiteral("backup run %1").arg(round));
        }
        // Restores while the program runs, then the start-ups that follow them.
        for (int round = 0; round < 3; ++round) {
            _reset(ctx);
            const RunOutcome run = _run(ctx, QStringLiteral("restore"), round > 0, _restoreMs);
            if (!run.killed && run.exitCode != 0)
                return _failed(ctx, QStringLiteral("a restore run ended with %1").arg(run.exitCode));
            const QString when = QStringLiteral("restore run %1").arg(round);
            _expectMain(ctx, {_old, _new}, when);
            _expectBackups(ctx, when);
            if (!_finishStartUp(ctx, when, !run.killed))
                return false;
        }
        // A start-up completing a restore, killed on the way.
        for (int round = 0; round < 2; ++round) {
            _reset(ctx);
            PreferenceStore store(preferencesFile(ctx.folder));
            QCoro::waitFor(store.setString(kPendingRestoreKey, kRestoredName));
            if (!_finishStartUp(ctx, QStringLiteral("start-up %1").arg(round), true))
                return false;
        }
        return true;
    }

    void check(TrialContext &, CheckResult &result) override { result.violations << _violations; }

private:
    RunOutcome _run(TrialContext &ctx, const QString &work, bool kill, double &typicalMs)
    {
        std::optional<KillPlan> plan;
        if (kill) {
            plan = KillPlan{};
            plan->afterMs = int(ctx.uniform() * typicalMs);
            ++ctx.killsAimed;
        }
        const RunOutcome run = runChildOnce(ctx, plan, {QStringLiteral("--work"), work});
        if (!run.killed && run.exitCode == 0)
            typicalMs = (typicalMs + double(run.wallMs)) / 2;
        return run;
    }

    // Start-ups until one ends undisturbed (the first may be killed): the restore must then be
    // complete when it was pending (or `completed` says it had ended), and nothing is pending.
    bool _finishStartUp(TrialContext &ctx, const QString &when, bool completed)
    {
        const bool pending = marker(ctx.folder).has_value();
        if (ctx.below(2) == 0) {
            const RunOutcome killed = _run(ctx, QStringLiteral("startup"), true, _startUpMs);
            _expectMain(ctx, {_old, _new}, when + QStringLiteral(", killed start-up"));
            if (!killed.killed && killed.exitCode != 0)
                return _failed(ctx, when + QStringLiteral(": a start-up ended with %1").arg(killed.exitCode));
        }
        const RunOutcome run = _run(ctx, QStringLiteral("startup"), false, _startUpMs);
        if (run.exitCode != 0)
            return _failed(ctx, when + QStringLiteral(": the start-up ended with %1").arg(run.exitCode));
        _expectMain(ctx, pending || completed ? QStringList{_new} : QStringList{_old, _new}, when + QStringLiteral(", start-up"));
        if (marker(ctx.folder))
            _violations << when + QStringLiteral(": a restore is still pending after the start-up");
        return true;
    }

    // The live file back to the old content, and the backup to restore in the folder.
    void _reset(TrialContext &ctx)
    {
        const QString main = mainFile(ctx.folder);
        for (const QString &f : QStringList{main, main + QStringLiteral("-wal"), main + QStringLiteral("-shm")})
            QFile::remove(f);
        QFile::copy(ctx.folder + QStringLiteral("/old.db"), main);
        QDir().mkpath(backupFolder(ctx.folder));
        const QString restored = backupFolder(ctx.folder) + QLatin1Char('/') + kRestoredName;
        QFile::remove(restored);
        QFile::copy(ctx.folder + QStringLiteral("/new.db"), restored);
    }

    void _expectMain(TrialContext &ctx, const QStringList &allowed, const QString &when)
    {
        const QString content = mainContent(ctx.folder);
        if (content.isEmpty())
            _violations << when + QStringLiteral(": the database file does not pass its quick check");
        else if (!allowed.contains(content))
            _violations << when + QStringLiteral(": the database file holds neither the old nor the new content whole");
    }

    void _expectBackups(TrialContext &ctx, const QString &when)
    {
        const QDir dir(backupFolder(ctx.folder));
        for (const QFileInfo &info : dir.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::System)) {
            if (!LocalBackupStorage::isBackupFileName(info.fileName()))
                continue;
            const QString content = info.isFile() ? contentOf(File::readOnly(info.absoluteFilePath())) : QString();
            if (content != _old && content != _new)
                _violations << when + QStringLiteral(": ") + info.fileName() + QStringLiteral(" is not a whole backup");
        }
    }

    bool _failed(TrialContext &ctx, const QString &why)
    {
        ctx.problems << why;
        return false;
    }

    bool _ready = false;
    QString _old, _new;
    double _backupMs = 1500, _restoreMs = 800, _startUpMs = 600;
    QStringList _violations;
};

} // namespace

std::unique_ptr<TrialKind> makeBackupTrial()
{
    return std::make_unique<BackupTrial>();
}

} // namespace velmora::trials
