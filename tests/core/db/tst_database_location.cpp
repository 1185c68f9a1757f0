#include "core/db/database_location.h"
#include "core/db/database_test_support.h"
#include "core/platform/app_paths.h"
#include "support/test_environment.h"
#include "support/test_main.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

#include <optional>

using namespace velmora;
using namespace velmora::test;

namespace {

using Moved = DatabaseMoveResult::Outcome;

QString legacy()
{
    return DatabaseLocation::legacyFilePath();
}
QString current()
{
    return DatabaseLocation::filePath();
}

// The contacts' names in the file, in order; "-" when it cannot be read.
QString names(const QString &path)
{
    if (!QFileInfo::exists(path))
        return QStringLiteral("-");
    RawDatabase db(path);
    const auto rows = outcome(db.customSelect(QStringLiteral("SELECT group_concat(name, ',') AS n FROM (SELECT name FROM t ORDER BY name)")).getSingle());
    finish(db.close());
    return rows.failed() ? QStringLiteral("-") : rows.value->readNullable<QString>(u"n").value_or(QString());
}

// A file at the old place as a program that died left it: its last commits only in its log.
void leaveFileWithItsLog(const QString &path, const QStringList &rows)
{
    const QString scratch = path + QStringLiteral(".scratch");
    RawDatabase db(scratch);
    finish(db.customStatement(QStringLiteral("CREATE TABLE t (name TEXT)")));
    // A checkpoint now, so what follows stays in the log.
    finish(db.customStatement(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)")));
    for (const QString &row : rows)
        finish(db.customStatement(QStringLiteral("INSERT INTO t VALUES (?)"), {row}));
    // Copied while the writer is open: the log still holds the rows, as after a crash.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QVERIFY(QFile::copy(scratch, path));
    QVERIFY(QFile::copy(scratch + QStringLiteral("-wal"), path + QStringLiteral("-wal")));
    QVERIFY(QFileInfo(path + QStringLiteral("-wal")).size() > 0);
    finish(db.close());
    for (const char *suffix : {"", "-wal", "-shm"})
        QFile::remove(scratch + QLatin1String(suffix));
}

void makeFile(const QString &path, const QStringList &rows)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    RawDatabase db(path);
    finish(db.customStatement(QStringLiteral("CREATE TABLE t (name TEXT)")));
    for (const QString &row : rows)
        finish(db.customStatement(QStringLiteral("INSERT INTO t VALUES (?)"), {row}));
    finish(db.close());
}

bool anyAt(const QString &path)
{
    for (const char *suffix : {"", "-wal", "-shm", "-journal"}) {
        if (QFileInfo::exists(path + QLatin1String(suffix)))
            return true;
    }
    return false;
}

dev_t deviceOf(const QString &path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_dev : dev_t(0);
}

} // namespace

class DatabaseLocationTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestEnvironment> _env;

private Q_SLOTS:
    void init() { _env = std::make_unique<TestEnvironment>(); }
    void cleanup() { _env.reset(); }

    void theFileLivesInTheDataFolder()
    {
        QCOMPARE(current(), QDir(AppPaths::appDataDir()).filePath(QStringLiteral("velmora_pos.db")));
        QCOMPARE(legacy(), QDir(AppPaths::documentsDir()).filePath(QStringLiteral("velmora_pos.db")));
        QCOMPARE(appDatabaseFilePath(), current());
    }

    // What the log held comes along; nothing of the file stays at the old place.
    void aFileAtTheOldPlaceMovesWithItsLog_data()
    {
        QTest::addColumn<bool>("acrossFileSystems");
        QTest::newRow("on one file system") << false;
        QTest::newRow("across file systems") << true;
    }

    void aFileAtTheOldPlaceMovesWithItsLog()
    {
        QFETCH(bool, acrossFileSystems);
        std::optional<QTemporaryDir> elsewhere;
        if (acrossFileSystems) {
            // The documents on the other of the two file systems tests write to.
            const QString other = deviceOf(QStringLiteral("/dev/shm")) == deviceOf(_env->root()) ? QStringLiteral("/tmp")
                                                                                              : QStringLiteral("/dev/shm");
            elsewhere.emplace(other + QStringLiteral("/velmora-documents-XXXXXX"));
            if (!elsewhere->isValid() || deviceOf(elsewhere->path()) == deviceOf(_env->root()))
                QSKIP("no second file system to move across");
            AppPaths::overrideDocumentsDir(elsewhere->path());
        }
        leaveFileWithItsLog(legacy(), {QStringLiteral("a"), QStringLiteral("b")});

        const DatabaseMoveResult moved = moveLegacyDatabase();
        QCOMPARE(int(moved.outcome), int(Moved::moved));
        QVERIFY(moved.mayStart());
        QVERIFY(!anyAt(legacy()));
        QVERIFY(!QFileInfo::exists(DatabaseLocation::moveMarkerPath()));
        QVERIFY(!anyAt(current() + QStringLiteral(".partial")));
        QCOMPARE(names(current()), QStringLiteral("a,b"));
        // A second start has nothing to move.
        QCOMPARE(int(moveLegacyDatabase().outcome), int(Moved::none));
        QCOMPARE(names(current()), QStringLiteral("a,b"));
    }

    // A start that finds the marker completes the move from where the last one stopped.
    void anInterruptedMoveIsCompleted_data()
    {
        QTest::addColumn<QString>("stoppedAt");
        QTest::addColumn<int>("outcome");
        QTest::newRow("before the file moved") << "before" << int(Moved::moved);
        QTest::newRow("in the copy across file systems") << "copying" << int(Moved::moved);
        QTest::newRow("after the copy had its name") << "named" << int(Moved::finished);
        QTest::newRow("after the rename") << "renamed" << int(Moved::finished);
    }

    void anInterruptedMoveIsCompleted()
    {
        QFETCH(QString, stoppedAt);
        QFETCH(int, outcome);
        const QString marker = DatabaseLocation::moveMarkerPath();
        const QString partial = current() + QStringLiteral(".partial");
        QDir().mkpath(QFileInfo(marker).absolutePath());
        QFile markerFile(marker);
        QVERIFY(markerFile.open(QIODevice::WriteOnly));
        markerFile.close();
        if (stoppedAt == QLatin1String("before")) {
            leaveFileWithItsLog(legacy(), {QStringLiteral("kept")});
        } else if (stoppedAt == QLatin1String("copying")) {
            leaveFileWithItsLog(legacy(), {QStringLiteral("kept")});
            QFile half(partial);
            QVERIFY(half.open(QIODevice::WriteOnly));
            half.write("half a copy");
        } else if (stoppedAt == QLatin1String("named")) {
            makeFile(current(), {QStringLiteral("kept")});
            makeFile(legacy(), {QStringLiteral("kept")});
        } else {
            makeFile(current(), {QStringLiteral("kept")});
        }

        QCOMPARE(int(moveLegacyDatabase().outcome), outcome);
        QVERIFY(!anyAt(legacy()));
        QVERIFY(!QFileInfo::exists(marker));
        QVERIFY(!anyAt(partial));
        QCOMPARE(names(current()), QStringLiteral("kept"));
    }

    // A file at each place and no move under way: not this program's move to finish (an older
    // version may have run again), so nothing is deleted.
    void aFileAtEachPlaceIsLeftAlone()
    {
        makeFile(legacy(), {QStringLiteral("old")});
        makeFile(current(), {QStringLiteral("new")});
        const DatabaseMoveResult result = moveLegacyDatabase();
        QCOMPARE(int(result.outcome), int(Moved::keptBoth));
        QVERIFY(result.mayStart());
        QCOMPARE(names(legacy()), QStringLiteral("old"));
        QCOMPARE(names(current()), QStringLiteral("new"));
    }

    // Another connection still has the old file open (an older copy of the program, a database
    // tool): moving it would split its writes from the program's, so the start is refused and
    // nothing changes.
    void aFileInUseIsNotMoved()
    {
        makeFile(legacy(), {QStringLiteral("a")});
        RawDatabase other(legacy());
        QCOMPARE(outcome(other.customSelect(QStringLiteral("SELECT COUNT(*) AS n FROM t")).getSingle()).value->read<qint64>(u"n"), 1);

        const DatabaseMoveResult result = moveLegacyDatabase();
        QCOMPARE(int(result.outcome), int(Moved::refused));
        QVERIFY(!result.mayStart());
        QVERIFY2(result.error.contains(legacy()), qPrintable(result.error));
        QVERIFY(!anyAt(current()));
        QVERIFY(!QFileInfo::exists(DatabaseLocation::moveMarkerPath()));
        finish(other.close());
        QCOMPARE(names(legacy()), QStringLiteral("a"));

        // Once it is closed, the next start moves it.
        QCOMPARE(int(moveLegacyDatabase().outcome), int(Moved::moved));
        QCOMPARE(names(current()), QStringLiteral("a"));
    }
};

VELMORA_TEST_GUILESS_MAIN(DatabaseLocationTest)
#include "tst_database_location.moc"
