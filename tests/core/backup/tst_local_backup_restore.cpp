/*
 * Puts a local backup back over the live database, once from a running session through
 * restoreInSession and once at start-up through applyPendingLocalRestoreIfAny, and checks which
 * file is live afterwards. The usual case starts from a backup of p1 and p2 beside a live database
 * of p3, changes the backup, its sidecar or the path, and then reads the product ids. Both routes
 * share the marker under kPendingRestoreKey, which is expected to be gone after a success or a
 * refusal and still set after a copy that failed. Start-up cases close the database and invalidate
 * its provider first, so that the next f.db() opens whatever file is then in place.
 */
#include "backup_fixture.h"

#include "core/backup/local_backup_providers.h"
#include "core/db/database_test_support.h"
#include "core/platform/preference_store.h"
#include "support/test_main.h"

#include <QFileInfo>
#include <QTest>

using namespace velmora;
using test::BackupFixture;

namespace {

// A backup holding products p1 and p2, after which the live database holds p3 only.
QString backupWithTwoProducts(BackupFixture &f)
{
    f.addProduct(QStringLiteral("p1"));
    f.addProduct(QStringLiteral("p2"));
    // The backup has to be taken between the two sets of rows: p1 and p2 then exist only in the
    // copy and p3 only in the live file, so the ids alone tell which of the two is open.
    const QString file = f.backup(f.now().addSecs(-60));
    f.exec(QStringLiteral("DELETE FROM products"));
    f.addProduct(QStringLiteral("p3"));
    return file;
}

// Sorted by id, so a comparison with a literal list does not depend on the order in which rows
// were added. An empty table gives an empty list.
QStringList productIds(const std::shared_ptr<AppDatabase> &db)
{
    auto query = db->customSelect(QStringLiteral("SELECT id FROM products ORDER BY id"));
    QStringList ids;
    for (const QueryRow &row : QCoro::waitFor(query.get()))
        ids << row.read<QString>(u"id");
    return ids;
}

// Whether the task ends with an exception.
template <typename T> QCoro::Task<bool> fails(QCoro::Task<T> task)
{
    // The task's result is dropped, so a refusal reported through RestoreCheck counts as no
    // failure; only a throw does. An exception not derived from std::exception goes on to the
    // caller.
    try {
        co_await task;
    } catch (const std::exception &) {
        co_return true;
    }
    co_return false;
}

// The optional separates "no marker" from a marker with empty text: !marker() asks whether a value
// is there, not whether it has characters.
std::optional<QString> marker()
{
    return PreferenceStore::instance().string(kPendingRestoreKey);
}

// Makes the candidate a hostile case; returns the path handed to the restore.
QString hostile(BackupFixture &f, const QString &kind, const QString &backup)
{
    // A name of the backup form for the kinds that need a second entry in the folder, beside the
    // real backup.
    const QString spare = BackupFixture::inFolder(QStringLiteral("velmora_backup_20200101_000000.db"));
    if (kind == QLatin1String("elsewhere")) {
        // The copy keeps both content and file name, so the folder is the one thing that can get
        // it refused.
        const QString path = f.env.root() + QLatin1Char('/') + QFileInfo(backup).fileName();
        QFile::copy(backup, path);
        return path;
    }
    if (kind == QLatin1String("climbing out")) {
        // A sound copy is placed where the relative path leads, so a refusal cannot be put down to
        // an absent file.
        QFile::copy(backup, f.env.documentsDir() + QStringLiteral("/x.db"));
        return QStringLiteral("../x.db");
    }
    if (kind == QLatin1String("live file")) {
        return QStringLiteral("../velmora_pos.db");
    }
    if (kind == QLatin1String("link")) {
        QFile::link(backup, spare);
        return spare;
    }
    if (kind == QLatin1String("folder")) {
        QDir(BackupFixture::folder()).mkdir(QFileInfo(spare).fileName());
        return spare;
    }
    // A kind without a branch above gets the sound backup back, so a misspelt row shows up as a
    // restore that succeeds where a refusal was expected.
    return backup;
}

// Puts an SQLite file of some other program in place of the backup: no schema version, a table of
// its own, sound pages, no sidecar.
void makeForeign(const QString &backup)
{
    // Removed before it is opened again, otherwise foo would be added to the backup's own tables
    // and the file would not be foreign.
    QFile::remove(backup);
    // chopped(3) takes off ".db", so velmora_backup_20200101_000000.db leads to
    // velmora_backup_20200101_000000.json. Without the sidecar the verdict has to come from the
    // file alone.
    QFile::remove(backup.chopped(3) + QStringLiteral(".json"));
    test::RawDatabase foreign(backup);
    test::finish(foreign.customStatement(QStringLiteral("CREATE TABLE foo (x); INSERT INTO foo VALUES (1)")));
    test::finish(foreign.close());
}

// The text after each row name must match a branch of hostile() exactly, since that is where it is
// turned into a path.
void hostileRows()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("a path elsewhere") << "elsewhere";
    QTest::newRow("../x.db") << "climbing out";
    QTest::newRow("the live file itself") << "live file";
    QTest::newRow("a link with a backup's name") << "link";
    QTest::newRow("a folder with a backup's name") << "folder";
}

} // namespace

// Qt Test runs each private slot as a case, and a slot with a _data twin once per row. Every run
// makes its own BackupFixture, while the preferences are reached through the PreferenceStore
// singleton.
class LocalBackupRestoreTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void missingBackupLeavesTheDatabaseOpen()
    {
        BackupFixture f;
        f.addProduct(QStringLiteral("p1"));
        auto db = f.db();
        const RestoreCheck check =
            QCoro::waitFor(restoreInSession(f.scope.get(), BackupFixture::inFolder(QStringLiteral("velmora_backup_20260101_000000.db"))));
        QVERIFY(!check.ok);
        QCOMPARE(check.reason, QStringLiteral("missing"));
        // The same object, still open: the refusal must come before the live database is closed,
        // so that code already holding it can go on working.
        QCOMPARE(f.db(), db);
        QVERIFY(!db->isClosed());
        QCOMPARE(productIds(db), QStringList{QStringLiteral("p1")});
        QVERIFY(!marker());
    }

    void validBackupReplacesTheLiveFile()
    {
        BackupFixture f;
        const QString backup = backupWithTwoProducts(f);
        // This reference is needed after the restore: it keeps the old object alive to be asked
        // isClosed(), and while it lives no new object can have the same address, which makes the
        // pointer comparison below reliable.
        auto before = f.db();
        QList<BackupProgress> seen;
        // The callback writes to seen by reference. As sub is declared after the list, it is
        // destroyed before it.
        auto sub = f.scope->listen(backupProgressProvider, [&seen](const auto &, const BackupProgress &p) { seen.append(p); });

        const RestoreCheck check = QCoro::waitFor(restoreInSession(f.scope.get(), backup));
        QVERIFY(check.ok);
        QVERIFY(check.manifest);
        // The first count is that of products: 2 for p1 and p2 as they stood when the backup was
        // written, not 1 for the p3 that was live.
        QCOMPARE(check.manifest->rowCounts.first().second, 2);
        QVERIFY(before->isClosed());
        QVERIFY(!marker());
        const QString main = LocalBackupStorage::mainDbPath();
        // SQLite would take a log left by the old file for the new file's own. The checks stand
        // before f.db() because opening the database may create such files again.
        QVERIFY(!QFileInfo::exists(main + QStringLiteral("-wal")));
        QVERIFY(!QFileInfo::exists(main + QStringLiteral("-shm")));
        QVERIFY(!QFileInfo::exists(main + QStringLiteral(".restoring")));
        // The file replaced is removed once the new one is in place.
        QTRY_VERIFY(!QFileInfo::exists(main + QStringLiteral(".replaced")));
        auto after = f.db();
        QVERIFY(after != before);
        QCOMPARE(productIds(after), (QStringList{QStringLiteral("p1"), QStringLiteral("p2")}));
        // The service is rebuilt over the new database object.
        QCOMPARE(QCoro::waitFor(f.service()->pendingSyncCount()), 0);
        QVERIFY(QFileInfo::exists(backup)); // the backup itself stays

        // A watcher of the provider goes by the last report, so it must say that the work has
        // ended, at 100 % and with the backup file's size in bytes as the total.
        QVERIFY(!seen.isEmpty());
        QCOMPARE(seen.last().operation, BackupProgress::Operation::restore);
        QVERIFY(!seen.last().running);
        QCOMPARE(seen.last().percent(), 100);
        QCOMPARE(seen.last().total, QFileInfo(backup).size());
    }

    // A file of some other program, named like a backup and sound to SQLite, replaces nothing:
    // the products and the queued changes stay.
    void aForeignDatabaseIsRefusedAndTheDataKept()
    {
        BackupFixture f;
        const QString backup = backupWithTwoProducts(f);
        f.addPendingRow();
        makeForeign(backup);
        auto db = f.db();
        const RestoreCheck check = QCoro::waitFor(restoreInSession(f.scope.get(), backup));
        QVERIFY(!check.ok);
        QCOMPARE(check.reason, QStringLiteral("foreign"));
        QCOMPARE(f.db(), db);
        QVERIFY(!db->isClosed());
        QCOMPARE(productIds(db), QStringList{QStringLiteral("p3")});
        // The row was queued after the backup had been taken, so this is work that a replaced file
        // would have lost.
        QCOMPARE(f.count(QStringLiteral("sync_queue")), 1);
        QVERIFY(!marker());
    }

    // A stub of five empty tables under the current schema step's label is refused with the reason,
    // and the live database (its products and its queue) is untouched.
    void aStubIsRefusedAndTheDataKept()
    {
        BackupFixture f;
        const QString backup = backupWithTwoProducts(f);
        f.addPendingRow();
        QFile::remove(backup);
        QFile::remove(backup.chopped(3) + QStringLiteral(".json"));
        {
            // The inner block ends the stub's life before the check begins, after close() has
            // finished.
            test::RawDatabase stub(backup);
            // Unlike the foo of makeForeign, these five names belong to the program's own schema,
            // which is why the expected reason is "incomplete" and not "foreign".
            test::finish(stub.customStatement(QStringLiteral("CREATE TABLE products (id TEXT); CREATE TABLE contacts (id TEXT); "
                                                             "CREATE TABLE orders (id TEXT); CREATE TABLE vouchers (id TEXT); "
                                                             "CREATE TABLE sync_queue (id INTEGER); PRAGMA user_version = 57")));
            test::finish(stub.close());
        }
        auto db = f.db();
        const RestoreCheck check = QCoro::waitFor(restoreInSession(f.scope.get(), backup));
        QVERIFY(!check.ok);
        QCOMPARE(check.reason, QStringLiteral("incomplete"));
        QCOMPARE(f.db(), db);
        QVERIFY(!db->isClosed());
        QCOMPARE(productIds(db), QStringList{QStringLiteral("p3")});
        QCOMPARE(f.count(QStringLiteral("sync_queue")), 1);
        QVERIFY(!marker());
    }

    // The pull cursors and the live channel's marks describe the file a restore replaces: kept,
    // the next pull would skip every server record changed since the backup was taken.
    void aRestoreClearsThePullCursors_data()
    {
        QTest::addColumn<bool>("atStartUp");
        QTest::newRow("while the program runs") << false;
        QTest::newRow("completed at start-up") << true;
    }

    void aRestoreClearsThePullCursors()
    {
        QFETCH(bool, atStartUp);
        BackupFixture f;
        const QString backup = backupWithTwoProducts(f);
        PreferenceStore &prefs = PreferenceStore::instance();
        QVERIFY(QCoro::waitFor(prefs.setString(QStringLiteral("sync_ts_contacts"), QStringLiteral("2026-03-14T09:00:00.000Z"))));
        QVERIFY(QCoro::waitFor(prefs.setInt(QStringLiteral("ws_last_sequence_shop"), 41)));
        // A plain setting that has nothing to do with the replaced file. It must survive, which
        // shows that the cursors are cleared by key and the store is not emptied as a whole.
        QVERIFY(QCoro::waitFor(prefs.setString(QStringLiteral("locale"), QStringLiteral("en"))));
        if (atStartUp) {
            // Start-up is imitated by closing the database, so that no connection holds the file
            // while it is replaced, and by invalidating the provider, so that f.db() below builds
            // a new object.
            QCoro::waitFor(f.db()->close());
            f.scope->invalidate(appDatabaseProvider);
            QVERIFY(QCoro::waitFor(prefs.setString(kPendingRestoreKey, QFileInfo(backup).fileName())));
            QCoro::waitFor(applyPendingLocalRestoreIfAny());
        } else {
            QVERIFY(QCoro::waitFor(restoreInSession(f.scope.get(), backup)).ok);
        }
        // Checked before the cursors: the ids prove that a restore took place on either route.
        QCOMPARE(productIds(f.db()), (QStringList{QStringLiteral("p1"), QStringLiteral("p2")}));
        QVERIFY(!prefs.contains(QStringLiteral("sync_ts_contacts")));
        QVERIFY(!prefs.contains(QStringLiteral("ws_last_sequence_shop")));
        QCOMPARE(prefs.string(QStringLiteral("locale")), std::optional<QString>(QStringLiteral("en")));
    }

    // A restore that is refused leaves the cursors: the file they describe stays.
    void aRefusedRestoreKeepsTheCursors()
    {
        BackupFixture f;
        const QString backup = backupWithTwoProducts(f);
        makeForeign(backup);
        PreferenceStore &prefs = PreferenceStore::instance();
        QVERIFY(QCoro::waitFor(prefs.setString(QStringLiteral("sync_ts_contacts"), QStringLiteral("2026-03-14T09:00:00.000Z"))));
        QVERIFY(!QCoro::waitFor(restoreInSession(f.scope.get(), backup)).ok);
        QVERIFY(prefs.contains(QStringLiteral("sync_ts_contacts")));
    }

    void hostileCandidateIsRefused_data() { hostileRows(); }

    void hostileCandidateIsRefused()
    {
        QFETCH(QString, kind);
        BackupFixture f;
        const QString backup = backupWithTwoProducts(f);
        const QString candidate = hostile(f, kind, backup);
        auto db = f.db();
        const RestoreCheck check = QCoro::waitFor(restoreInSession(f.scope.get(), candidate));
        QVERIFY(!check.ok);
        // The reason is the one given for a file that is not there: a path outside the folder, a
        // link or a folder counts as no backup at all.
        QCOMPARE(check.reason, QStringLiteral("missing"));
        QCOMPARE(f.db(), db);
        QCOMPARE(productIds(db), QStringList{QStringLiteral("p3")});
        QVERIFY(!marker());
        // Nor does the file step take such a name, should a caller skip the check.
        auto service = f.service();
        QVERIFY(QCoro::waitFor(fails(service->overwriteMainDb(candidate))));
    }

    // The copy fails half-way: the live file is the old one, whole and open again, and the marker
    // stays so the next start repeats the restore.
    void failedCopyReopensTheOldFile()
    {
        BackupFixture f;
        const QString backup = backupWithTwoProducts(f);
        const QString main = LocalBackupStorage::mainDbPath();
        // A folder under the temporary name stops the copy without harm to the backup or the live
        // file.
        QVERIFY(QDir().mkpath(main + QStringLiteral(".restoring"))); // where the copy would go
        auto before = f.db();
        // A failed copy arrives as an exception, whereas a refused candidate returns a
        // RestoreCheck with ok false.
        QVERIFY(QCoro::waitFor(fails(restoreInSession(f.scope.get(), backup))));
        // The marker holds the bare file name although the restore was given the full path.
        QCOMPARE(marker(), std::optional<QString>(QFileInfo(backup).fileName()));
        auto after = f.db();
        // A new object over the old file: the database had already been closed when the copy
        // failed, and had to be opened again.
        QVERIFY(after != before);
        QCOMPARE(productIds(after), QStringList{QStringLiteral("p3")});
        QCOMPARE(LocalBackupService::_checkDatabaseFile(main), QStringLiteral("ok"));
        // Left running, the progress would show a restore that never ends.
        QCOMPARE(f.scope->read(backupProgressProvider).running, false);
    }

    void pendingRestoreAtStartUp_data()
    {
        // Beyond the form of the marker, this column also selects damage to the backup file
        // itself. Values without a branch of their own in the test are passed on to hostile().
        QTest::addColumn<QString>("stored"); // how the marker names the backup
        QTest::addColumn<QString>("sidecar");
        QTest::addColumn<bool>("applied");
        QTest::newRow("a backup's name") << "name" << "kept" << true;
        QTest::newRow("a full path in the folder, as older builds kept it") << "path" << "kept" << true;
        // At start-up an unreadable sidecar is passed over, while checkRestore refuses the same
        // backup as corrupt.
        QTest::newRow("a broken sidecar does not stop it") << "name" << "broken" << true;
        QTest::newRow("no sidecar") << "name" << "none" << true;
        // Here the sidecar alone names the newer version; the database file is unchanged, and that
        // is enough to stop the restore.
        QTest::newRow("a sidecar of a newer schema") << "name" << "newer" << false;
        QTest::newRow("the file has vanished") << "vanished" << "kept" << false;
        QTest::newRow("a file of a newer schema") << "user_version newer" << "none" << false;
        QTest::newRow("not a database") << "garbage" << "kept" << false;
        QTest::newRow("another program's database") << "foreign" << "none" << false;
        QTest::newRow("a path elsewhere") << "elsewhere" << "kept" << false;
        QTest::newRow("climbing out") << "climbing out" << "kept" << false;
        QTest::newRow("a link with a backup's name") << "link" << "kept" << false;
        QTest::newRow("empty") << "empty" << "kept" << false;
    }

    // A marker found at start-up is completed before the database opens and then removed.
    void pendingRestoreAtStartUp()
    {
        QFETCH(QString, stored);
        QFETCH(QString, sidecar);
        QFETCH(bool, applied);
        BackupFixture f;
        const QString backup = backupWithTwoProducts(f);
        const QString sidecarFile = backup.chopped(3) + QStringLiteral(".json");
        if (sidecar == QLatin1String("broken")) {
            BackupFixture::writeFile(sidecarFile, "{\"schemaVersion\": ");
        } else if (sidecar == QLatin1String("none")) {
            QFile::remove(sidecarFile);
        } else if (sidecar == QLatin1String("newer")) {
            // Dereferenced without a test because the backup made above has just written this
            // sidecar.
            BackupManifest m = *LocalBackupService::readSidecarManifest(backup);
            m.schemaVersion = AppDatabase::kSchemaVersion + 1;
            BackupFixture::writeFile(sidecarFile, m.toJsonText());
        }
        // The starting value is the bare name. A branch below either changes this value or leaves
        // it and spoils the file it names.
        QString value = QFileInfo(backup).fileName();
        if (stored == QLatin1String("path")) {
            value = backup;
        } else if (stored == QLatin1String("vanished")) {
            QFile::remove(backup);
        } else if (stored == QLatin1String("user_version newer")) {
            BackupFixture::setUserVersion(backup, AppDatabase::kSchemaVersion + 1);
        } else if (stored == QLatin1String("foreign")) {
            makeForeign(backup);
        } else if (stored == QLatin1String("garbage")) {
            // Long enough not to fail on size alone, but without the header that an SQLite file
            // begins with.
            BackupFixture::writeFile(backup, QByteArray(8192, 'g'));
        } else if (stored == QLatin1String("empty")) {
            value.clear();
        } else if (stored != QLatin1String("name")) {
            value = hostile(f, stored, backup);
        }
        // Start-up: the database is not open yet.
        QCoro::waitFor(f.db()->close());
        f.scope->invalidate(appDatabaseProvider);
        const QString main = LocalBackupStorage::mainDbPath();
        // Read after the close, when nothing writes to the file any more, so that a refused
        // restore can be held to leaving every byte as it was.
        const QByteArray live = BackupFixture::readFile(main);
        // Left out of the refused rows, where the junk would lie beside the old file that f.db()
        // opens at the end.
        if (applied) // a journal of the old file that must not reach the new one
            BackupFixture::writeFile(main + QStringLiteral("-wal"), QByteArray(4096, 'w'));
        QVERIFY(QCoro::waitFor(PreferenceStore::instance().setString(kPendingRestoreKey, value)));

        QCoro::waitFor(applyPendingLocalRestoreIfAny());
        // Gone in both outcomes: a marker kept after a refusal would bring the same candidate up
        // again at the next start.
        QVERIFY(!marker());
        if (applied) {
            QVERIFY(!QFileInfo::exists(main + QStringLiteral("-wal")));
            QCOMPARE(productIds(f.db()), (QStringList{QStringLiteral("p1"), QStringLiteral("p2")}));
        } else {
            // Compared before f.db() is called, since opening the database may itself write to the
            // file.
            QCOMPARE(BackupFixture::readFile(main), live);
            QCOMPARE(productIds(f.db()), QStringList{QStringLiteral("p3")});
        }
    }

    // A copy killed at start-up leaves its temporary file, a restore stopped before its end the file
    // it replaced; the next start clears either.
    void startUpClearsAKilledCopy_data()
    {
        QTest::addColumn<QString>("suffix");
        QTest::newRow("half a copy") << QStringLiteral(".restoring");
        QTest::newRow("the file replaced") << QStringLiteral(".replaced");
    }
    void startUpClearsAKilledCopy()
    {
        QFETCH(QString, suffix);
        BackupFixture f;
        f.addProduct(QStringLiteral("p1"));
        QCoro::waitFor(f.db()->close());
        f.scope->invalidate(appDatabaseProvider);
        const QString temp = LocalBackupStorage::mainDbPath() + suffix;
        BackupFixture::writeFile(temp, "left behind");
        // The case sets no marker, so the clearing has to happen even when there is no restore to
        // complete.
        QCoro::waitFor(applyPendingLocalRestoreIfAny());
        QVERIFY(!QFileInfo::exists(temp));
        QCOMPARE(productIds(f.db()), QStringList{QStringLiteral("p1")});
    }
};

VELMORA_TEST_GUILESS_MAIN(LocalBackupRestoreTest)
#include "tst_local_backup_restore.moc"
