#include "core/db/database_test_support.h"
#include "core/db/sqlite_file_locks.h"
#include "core/platform/provider_scope.h"
#include "support/migrated_database.h"
#include "support/test_environment.h"
#include "support/test_main.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QMimeDatabase>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <QThread>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace velmora;
using namespace velmora::test;

namespace {

const char *const kOutsideProcess = "OutsideSqliteProcess";

// Another program on the same file, as a user's sqlite3 shell or a backup tool is: its own
// process, its own connection, SQLite's own locks. "count <file>" prints the contacts; "hold <file>
// <ms>" adds one while holding the write lock that long, saying "holding" once it has it.
int outsideProcess(int argc, char *argv[])
{
    useSqliteDefaultFileLocks();
    QCoreApplication app(argc, argv);
    if (argc < 3)
        return 2;
    const QByteArray mode = argv[1];
    RawDatabase db(QFile::decodeName(argv[2]));
    int rc = 0;
    if (mode == "count") {
        const auto counted = outcome(db.customSelect(QStringLiteral("SELECT COUNT(*) AS n FROM contacts")).getSingle());
        if (counted.failed())
            rc = 1;
        else
            std::printf("%lld\n", qlonglong(counted.value->read<qint64>(u"n")));
    } else if (mode == "hold" && argc >= 4) {
        rc = outcome(db.customStatement(QStringLiteral("BEGIN IMMEDIATE"))).failed()
                     || outcome(db.customStatement(QStringLiteral("INSERT INTO contacts (id, name) VALUES ('outside', 'Outside')")))
                            .failed()
                 ? 1
                 : 0;
        std::printf("holding\n");
        std::fflush(stdout);
        QThread::msleep(std::atoi(argv[3]));
        if (rc == 0 && outcome(db.customStatement(QStringLiteral("COMMIT"))).failed())
            rc = 1;
    } else {
        rc = 2;
    }
    std::fflush(stdout);
    QCoro::waitFor(db.close());
    return rc;
}

const TestRegistration kOutsideRegistration(kOutsideProcess, &outsideProcess);

QStringList outsideArguments(const QStringList &arguments)
{
    return QStringList{QString::fromLatin1(kOutsideProcess)} + arguments;
}

// What the outside process printed; empty when it failed.
QString runOutside(const QStringList &arguments)
{
    QProcess process;
    process.start(QCoreApplication::applicationFilePath(), outsideArguments(arguments));
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        qWarning("outside process: %s", process.readAllStandardError().constData());
        return {};
    }
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// How many locks /proc/locks lists on the file, of any process (none but this one opens it here).
int locksOn(const QString &path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    QFile locks(QStringLiteral("/proc/locks"));
    if (!locks.open(QIODevice::ReadOnly))
        return -1;
    static const QRegularExpression id(QStringLiteral(" ([0-9a-f]+):([0-9a-f]+):(\\d+) "));
    int n = 0;
    for (const QByteArray &line : locks.readAll().split('\n')) {
        const QRegularExpressionMatch m = id.match(QString::fromLatin1(line));
        if (m.hasMatch() && m.captured(3).toULongLong() == st.st_ino && m.captured(1).toUInt(nullptr, 16) == major(st.st_dev)
            && m.captured(2).toUInt(nullptr, 16) == minor(st.st_dev))
            ++n;
    }
    return n;
}

qint64 contacts(const std::shared_ptr<AppDatabase> &db)
{
    return result(db->customSelect(QStringLiteral("SELECT COUNT(*) AS n FROM contacts")).getSingle()).read<qint64>(u"n");
}

void addContacts(const std::shared_ptr<AppDatabase> &db, const QString &prefix, int n)
{
    for (int i = 0; i < n; ++i)
        finish(db->customStatement(QStringLiteral("INSERT INTO contacts (id, name) VALUES (?, ?)"),
                                   {QString(prefix + QString::number(i)), QString(QStringLiteral("Contact ") + QString::number(i))}));
}

// Reads and writes after a read, in one transaction: a newer commit of another program between
// the two would leave it unable to write, unless it waited for that program before it began.
QCoro::Task<void> countThenAdd(Transaction tx, QString id)
{
    auto counting = tx.customSelect(QStringLiteral("SELECT COUNT(*) AS n FROM contacts")).getSingle();
    co_await counting;
    auto adding = tx.customStatement(QStringLiteral("INSERT INTO contacts (id, name) VALUES (?, 'Inside')"), {id});
    co_await adding;
}

} // namespace

class DatabaseFileTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestEnvironment> _env;

private Q_SLOTS:
    void init()
    {
        _env = std::make_unique<TestEnvironment>();
        QVERIFY(copyMigratedDatabase());
    }
    void cleanup() { _env.reset(); }

    // Whatever else in the program looks at the live file (a file dialog browsing its folder, a
    // look-up that opens and closes it by path), SQLite keeps its locks: a sqlite3 shell reading the
    // file then leaves the write-ahead log alone, the program's later writes are what every reader
    // sees, and nothing is lost at the next start.
    void nothingElseThatOpensTheFileCostsALockOrAWrite()
    {
        if (!sqliteFileLocksInstalled())
            QSKIP("the platform holds locks per handle; nothing to guard");
        const QString path = appDatabaseFilePath();
        {
            ProviderScope scope;
            auto db = scope.read(appDatabaseProvider);
            addContacts(db, QStringLiteral("first-"), 10);
            QVERIFY(locksOn(path) > 0);
            QVERIFY(locksOn(path + QStringLiteral("-shm")) > 0);

            // The program's file dialog, opened on the live file's folder with every file shown.
            {
                QFileDialog dialog(nullptr, QStringLiteral("Import Contacts"), QFileInfo(path).absolutePath());
                dialog.setFileMode(QFileDialog::ExistingFile);
                dialog.setAcceptMode(QFileDialog::AcceptOpen);
                dialog.setNameFilter(QStringLiteral("All files (*)"));
                dialog.open();
                auto *model = dialog.findChild<QFileSystemModel *>();
                QVERIFY(model);
                QTRY_VERIFY(model->rowCount(model->index(QFileInfo(path).absolutePath())) >= 3);
                dialog.selectFile(path);
                QTest::qWait(50);
                dialog.reject();
            }
            // A look-up that opens and closes each file by its path (a type sniff, a copy).
            for (const QString &file : QStringList{path, path + QStringLiteral("-wal"), path + QStringLiteral("-shm")}) {
                QFile f(file);
                QVERIFY(f.open(QIODevice::ReadOnly));
                f.read(64);
                f.close();
                QMimeDatabase().mimeTypeForFile(file, QMimeDatabase::MatchContent);
            }
            QVERIFY(locksOn(path) > 0);
            QVERIFY(locksOn(path + QStringLiteral("-shm")) > 0);

            QCOMPARE(runOutside({QStringLiteral("count"), path}), QStringLiteral("10"));
            QVERIFY(QFileInfo::exists(path + QStringLiteral("-wal")));
            addContacts(db, QStringLiteral("later-"), 5);
            // What the program wrote after the outside read went to the live log, not to one
            // deleted under it.
            QCOMPARE(runOutside({QStringLiteral("count"), path}), QStringLiteral("15"));
            QVERIFY(locksOn(path) > 0);
            scope.disposeAll();
        }
        ProviderScope restarted;
        QCOMPARE(contacts(restarted.read(appDatabaseProvider)), 15);
        restarted.disposeAll();
    }

    // Another program that holds the write lock is waited for, with the busy time-out: a
    // transaction that began meanwhile writes once that program has committed.
    void anOutsideWriterIsWaitedFor()
    {
        const QString path = appDatabaseFilePath();
        ProviderScope scope;
        auto db = scope.read(appDatabaseProvider);
        addContacts(db, QStringLiteral("c-"), 2);

        QProcess holder;
        holder.start(QCoreApplication::applicationFilePath(), outsideArguments({QStringLiteral("hold"), path, QStringLiteral("800")}));
        QVERIFY(holder.waitForStarted(10000));
        QByteArray said;
        QTRY_VERIFY_WITH_TIMEOUT((said += holder.readAllStandardOutput()).contains("holding"), 10000);

        const auto written = outcome(db->transaction("countThenAdd", &countThenAdd, QStringLiteral("inside")));
        QVERIFY2(!written.failed(), qPrintable(written.message));
        QTRY_VERIFY_WITH_TIMEOUT(holder.state() == QProcess::NotRunning, 10000);
        QCOMPARE(holder.exitCode(), 0);
        QCOMPARE(contacts(db), 4);
        scope.disposeAll();
    }
};

VELMORA_TEST_MAIN(DatabaseFileTest)
#include "tst_database_file.moc"
