/*
 * Runs the backup service on its own: when a backup is due, what it writes, what rotation removes,
 * and how listing and checkRestore judge what lies in the folder. The case passes in the time of a
 * backup, so names and ages follow from the values given. A backup consists of a database file and
 * a sidecar manifest, with a copy of the newest manifest kept as velmora_backup_latest.json. The
 * due rule reads that latest manifest, listing and checking read the sidecar, and the order for
 * rotation comes from the stamp in the file name. Many cases therefore spoil just one of these and
 * look at which answer changes.
 */
#include "backup_fixture.h"

#include "core/backup/local_backup_service.h"
#include "core/backup/local_backup_storage.h"
#include "core/db/database_test_support.h"
#include "support/test_main.h"

#include <QFileInfo>
#include <QTest>

using namespace velmora;
using test::BackupFixture;
using test::finish;
using test::RawDatabase;

namespace {

// The stamp runs from year to second in fixed widths, so sorting by name is sorting by time,
// oldest first. Manifests and .partial files do not end in .db and stay out.
QStringList backupNames()
{
    return QDir(BackupFixture::folder()).entryList({QStringLiteral("velmora_backup_*.db")}, QDir::Files, QDir::Name);
}

// Builds on the service's own stamp(), so a wrong format would not show in the cases that use it;
// the literals in stampIsLocalTimeWithTwoDigitFields are what pin the format. 14 March 2026,
// 09:30:05 gives velmora_backup_20260314_093005.db.
QString stampedName(const QDateTime &at)
{
    return QStringLiteral("velmora_backup_") + LocalBackupService::stamp(at) + QStringLiteral(".db");
}

} // namespace

// A case is a private slot, run once per row where it has a _data twin. Most work on a
// BackupFixture of their own; the manifest cases need no database, and
// listingAMissingFolderMakesNothing builds its service by hand.
class LocalBackupServiceTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void stampIsLocalTimeWithTwoDigitFields()
    {
        // A QDateTime made without a zone is local time, so a stamp taken in UTC would differ here
        // on a machine in another zone. The two dates between them have a month, a day, an hour, a
        // minute and a second that need a leading zero.
        QCOMPARE(LocalBackupService::stamp(QDateTime(QDate(2026, 3, 14), QTime(9, 30, 5))), QStringLiteral("20260314_093005"));
        QCOMPARE(LocalBackupService::stamp(QDateTime(QDate(2026, 12, 1), QTime(23, 0, 59))), QStringLiteral("20261201_230059"));
    }

    void dueRules_data()
    {
        QTest::addColumn<int>("pending");
        // Read only when hasLast is true; the rows without a last backup carry 0 as a filler.
        QTest::addColumn<int>("lastAgeSeconds"); // none: no latest manifest
        QTest::addColumn<bool>("hasLast");
        QTest::addColumn<bool>("force");
        QTest::addColumn<bool>("written");
        QTest::newRow("none pending, no backup yet") << 0 << 0 << false << false << true;
        // With nothing pending the wait is six hours, 21600 s, and the limit itself counts as due:
        // 21540 s is one minute short, 21600 s is enough.
        QTest::newRow("none pending, 5 h 59 min") << 0 << 21540 << true << false << false;
        // Force does not shorten the six hours, since nothing has been queued that a new backup
        // would have to save.
        QTest::newRow("none pending, 5 h 59 min, forced") << 0 << 21540 << true << true << false;
        QTest::newRow("none pending, 6 h") << 0 << 21600 << true << false << true;
        // With changes pending the wait is three minutes, again with the limit included: 179 s is
        // too early and 180 s is due. Force lifts this wait, as the next row shows.
        QTest::newRow("pending, 2 min 59 s") << 2 << 179 << true << false << false;
        QTest::newRow("pending, 2 min 59 s, forced") << 2 << 179 << true << true << true;
        QTest::newRow("pending, 3 min") << 2 << 180 << true << false << true;
        QTest::newRow("pending, no backup yet") << 1 << 0 << false << false << true;
        // A clock that was once far ahead must not stop backups until it catches up.
        QTest::newRow("last backup dated tomorrow") << 0 << -86400 << true << false << true;
    }

    void dueRules()
    {
        QFETCH(int, pending);
        QFETCH(int, lastAgeSeconds);
        QFETCH(bool, hasLast);
        QFETCH(bool, force);
        QFETCH(bool, written);
        BackupFixture f;
        QVERIFY(f.madeDatabase);
        for (int i = 0; i < pending; ++i)
            f.addPendingRow(QStringLiteral("c") + QString::number(i));
        const QDateTime now = f.now();
        // Only the latest manifest is put down, without a database file, so the folder lists no
        // backup unless this run writes one. An age of -86400 gives a date one day ahead of now.
        if (hasLast)
            BackupFixture::writeLatest(now.addSecs(-lastAgeSeconds));
        auto service = f.service();
        QCOMPARE(QCoro::waitFor(service->maybeBackup(now, force)), written);
        QCOMPARE(backupNames(), written ? QStringList{stampedName(now)} : QStringList());
        // The busy mark must be released on both outcomes. If a check that was not due kept it,
        // later ones would return false at once.
        QVERIFY(!service->isBusy());
    }

    // A latest manifest that cannot be read counts as no backup at all.
    void unreadableLatestCountsAsNone_data()
    {
        QTest::addColumn<QByteArray>("latest");
        // The rows fail at different depths: text that does not parse, JSON whose root is not an
        // object, and an object with a number where text is expected.
        QTest::newRow("not JSON") << QByteArray("{\"createdAt\": ");
        QTest::newRow("a list") << QByteArray("[1, 2]");
        QTest::newRow("a field of the wrong type") << QByteArray("{\"createdAt\": 12}");
    }

    void unreadableLatestCountsAsNone()
    {
        QFETCH(QByteArray, latest);
        BackupFixture f;
        BackupFixture::writeFile(BackupFixture::inFolder(QStringLiteral("velmora_backup_latest.json")), latest);
        auto service = f.service();
        QVERIFY(QCoro::waitFor(service->maybeBackup(f.now(), false)));
        QCOMPARE(backupNames().size(), 1);
    }

    // A second check while one runs returns at once without writing.
    void busyCheckReturnsFalseAtOnce()
    {
        BackupFixture f;
        auto service = f.service();
        // Not waited for yet, and still the service must count as busy on the next line: the mark
        // has to be set before the task first gives way. The second call is forced, which shows
        // that force does not get past a running backup.
        auto first = service->maybeBackup(f.now(), false);
        QVERIFY(service->isBusy());
        QVERIFY(!QCoro::waitFor(service->maybeBackup(f.now(), true)));
        QVERIFY(QCoro::waitFor(first));
        QVERIFY(!service->isBusy());
        QCOMPARE(backupNames().size(), 1);
    }

    void backupIsAWholeDatabaseWithItsManifests()
    {
        BackupFixture f;
        f.addProduct(QStringLiteral("p1"));
        f.addProduct(QStringLiteral("p2"));
        f.addPendingRow();
        const QDateTime at = f.now();
        const QString file = f.backup(at);

        // The whole folder is compared, so a temporary copy or a journal left behind would fail
        // here too.
        QCOMPARE(BackupFixture::entries(),
                 (QStringList{stampedName(at), stampedName(at).chopped(3) + QStringLiteral(".json"),
                              QStringLiteral("velmora_backup_latest.json")}));
        QCOMPARE(LocalBackupService::_checkDatabaseFile(file), QStringLiteral("ok"));

        const QByteArray sidecar = BackupFixture::readFile(file.chopped(3) + QStringLiteral(".json"));
        // The latest manifest equals the sidecar byte for byte, so both must be written from the
        // same text.
        QCOMPARE(BackupFixture::readFile(BackupFixture::inFolder(QStringLiteral("velmora_backup_latest.json"))), sidecar);
        const std::optional<Json> json = parseJson(sidecar);
        QVERIFY(json && json->is_object());
        QStringList keys;
        // The keys are gathered in the order of iteration and compared as a list, which fixes
        // their order as well as their names.
        for (auto it = json->begin(); it != json->end(); ++it)
            keys << QString::fromStdString(it.key());
        QCOMPARE(keys, (QStringList{"schemaVersion", "appVersion", "createdAt", "backupFileName", "pendingSyncCount", "rowCounts"}));
        // Compared as bytes because parsing would hide the layout: two spaces of indentation, one
        // field to a line.
        const QByteArray head = QByteArray("{\n  \"schemaVersion\": ") + QByteArray::number(AppDatabase::kSchemaVersion)
                                + QByteArray(",\n  \"appVersion\": \"1.0.0+1\",\n");
        QVERIFY(sidecar.startsWith(head));
        // The file name carries local time but the manifest carries UTC with milliseconds. The
        // time used here has whole seconds, hence the .000Z below.
        QCOMPARE(jsonString((*json)["createdAt"]), at.toUTC().toString(Qt::ISODateWithMs));
        QVERIFY(jsonString((*json)["createdAt"]).endsWith(QLatin1String(".000Z")));
        QCOMPARE(jsonString((*json)["backupFileName"]), stampedName(at));
        QCOMPARE((*json)["pendingSyncCount"].get<int>(), 1);
        const Json &counts = (*json)["rowCounts"];
        QStringList tables;
        for (auto it = counts.begin(); it != counts.end(); ++it)
            tables << QString::fromStdString(it.key());
        QCOMPARE(tables, (QStringList{"products", "contacts", "orders", "vouchers"}));
        QCOMPARE(counts["products"].get<int>(), 2);

        const std::optional<BackupManifest> read = LocalBackupService::readSidecarManifest(file);
        QVERIFY(read);
        // QDateTime compares instants, so the way through UTC text and back must end at the same
        // moment whatever the zone.
        QCOMPARE(read->createdAt, at);
        QCOMPARE(read->rowCounts.first(), (std::pair<QString, qint64>(QStringLiteral("products"), 2)));
        QCOMPARE(f.service()->readLatestManifest(), read);

#ifndef Q_OS_WIN
        // Nobody but the user reads the copies.
        const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                                                QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
        // The mask takes out the owner's bits, so the comparison with an empty set says that group
        // and others have no right of any kind.
        QCOMPARE(QFile::permissions(BackupFixture::folder()) & others, QFileDevice::Permissions());
        // On a folder the execute bit is what lets the owner enter it, so it must be there; on the
        // files below it must not be.
        QVERIFY(QFile::permissions(BackupFixture::folder()) & QFileDevice::ExeOwner);
        for (const QString &name : BackupFixture::entries()) {
            QCOMPARE(QFile::permissions(BackupFixture::inFolder(name)) & others, QFileDevice::Permissions());
            QVERIFY(!(QFile::permissions(BackupFixture::inFolder(name)) & QFileDevice::ExeOwner));
        }
#endif
    }

    void sameSecondReplacesTheBackup()
    {
        BackupFixture f;
        const QDateTime at = f.now();
        f.backup(at);
        f.addProduct(QStringLiteral("p1"));
        // The stamp has whole seconds, so both runs get the same name. The first run saw no
        // products, so a count of 1 shows that the sidecar was replaced along with the database.
        const QString file = f.backup(at);
        QCOMPARE(backupNames(), QStringList{stampedName(at)});
        QCOMPARE(LocalBackupService::readSidecarManifest(file)->rowCounts.first().second, 1);
    }

    void theSixthLeavesFive()
    {
        BackupFixture f;
        QStringList made;
        // The backups lie a minute apart, from 0 to 300 s after now, so there are six different
        // names in rising order. Rotation keeps five, and mid(1) is the list without the oldest.
        for (int i = 0; i < 6; ++i)
            made << QFileInfo(f.backup(f.now().addSecs(60 * i))).fileName();
        QCOMPARE(backupNames(), made.mid(1));
        // The sidecar has to go together with its backup, or it would be left as a manifest of
        // nothing.
        QVERIFY(!QFileInfo::exists(BackupFixture::inFolder(made.first().chopped(3) + QStringLiteral(".json"))));
        QVERIFY(QFileInfo::exists(BackupFixture::inFolder(made.last().chopped(3) + QStringLiteral(".json"))));
        QCOMPARE(f.service()->readLatestManifest()->backupFileName, made.last());
    }

    // Order comes from the names: a sidecar's date neither reorders the list nor saves a backup
    // from rotation. What a killed backup left under its temporary name goes at the next rotation.
    void rotationGoesByTheNamesStamp()
    {
        BackupFixture f;
        const QString oldest = f.backup(f.now().addDays(-10));
        BackupManifest lying = *LocalBackupService::readSidecarManifest(oldest);
        // By this date the oldest backup would be the newest of all; by its name it is ten days
        // behind the rest.
        lying.createdAt = f.now().addYears(1);
        BackupFixture::writeFile(oldest.chopped(3) + QStringLiteral(".json"), lying.toJsonText());
        const QString partial = BackupFixture::inFolder(QStringLiteral("velmora_backup_20200101_000000.db.partial"));
        BackupFixture::writeFile(partial, "half a copy");
        QStringList made;
        // Five more make six, one above what rotation keeps, so the one with the lowest stamp must
        // go. Prepending puts the newest first, the order in which listBackups returns them.
        for (int i = 0; i < 5; ++i)
            made.prepend(QFileInfo(f.backup(f.now().addSecs(60 * i))).fileName());
        QVERIFY(!QFileInfo::exists(oldest));
        QVERIFY(!QFileInfo::exists(partial));
        auto service = f.service();
        const QList<BackupEntry> listed = QCoro::waitFor(service->listBackups());
        QStringList names;
        for (const BackupEntry &e : listed)
            names << QFileInfo(e.file).fileName();
        QCOMPARE(names, made);
    }

    // A backup killed while SQLite wrote its copy leaves the copy's journal beside it, and one
    // killed while rotating a manifest without its backup; nothing else in the folder is touched.
    void rotationRemovesWhatKilledBackupsLeft_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("removed");
        // SQLite names its side files by adding -journal or -wal to the database's name, so these
        // belong to a copy still called .partial.
        QTest::newRow("a copy's journal") << "velmora_backup_20200101_000000.db.partial-journal" << true;
        QTest::newRow("a copy's log") << "velmora_backup_20200101_000000.db.partial-wal" << true;
        // It has the stamp of a backup but no .db of the same name beside it; that pair of
        // conditions makes it a leftover.
        QTest::newRow("a manifest whose backup is gone") << "velmora_backup_20200102_000000.json" << true;
        QTest::newRow("a file of the user's") << "notes.json" << false;
        QTest::newRow("a name that is no backup's") << "velmora_backup_old.json" << false;
    }

    void rotationRemovesWhatKilledBackupsLeft()
    {
        QFETCH(QString, name);
        QFETCH(bool, removed);
        BackupFixture f;
        const QString left = BackupFixture::inFolder(name);
        BackupFixture::writeFile(left, "left behind");
        // Rotation runs as part of making a backup, so this call is also what clears the folder.
        const QString kept = f.backup(f.now());
        QCOMPARE(!QFileInfo::exists(left), removed);
        // The clearing must spare the backup just made. The latest manifest has no .db of its own
        // name either, so the rule for manifests without a backup must not catch it.
        QVERIFY(QFileInfo::exists(kept));
        QVERIFY(QFileInfo::exists(kept.chopped(3) + QStringLiteral(".json")));
        QVERIFY(QFileInfo::exists(BackupFixture::inFolder(QStringLiteral("velmora_backup_latest.json"))));
    }

    void listing()
    {
        BackupFixture f;
        // Three sound backups at -120, -60 and 0 seconds, of which two then lose or break their
        // sidecar. All three must still be listed, newest first.
        const QString plain = f.backup(f.now().addSecs(-120));
        const QString noSidecar = f.backup(f.now().addSecs(-60));
        const QString brokenSidecar = f.backup(f.now());
        QFile::remove(noSidecar.chopped(3) + QStringLiteral(".json"));
        BackupFixture::writeFile(brokenSidecar.chopped(3) + QStringLiteral(".json"), "{\"schemaVersion\": 55,");
        // Nothing of these is a backup.
        QDir(BackupFixture::folder()).mkdir(QStringLiteral("velmora_backup_20990101_000000.db"));
        QFile::link(plain, BackupFixture::inFolder(QStringLiteral("velmora_backup_20990101_000001.db")));
        BackupFixture::writeFile(BackupFixture::inFolder(QStringLiteral("velmora_backup_x.db")), "x");
        BackupFixture::writeFile(BackupFixture::inFolder(QStringLiteral("velmora_backup_20990101_000002.db.partial")), "x");

        auto service = f.service();
        const QList<BackupEntry> listed = QCoro::waitFor(service->listBackups());
        QCOMPARE(listed.size(), 3);
        QCOMPARE(listed[0].file, brokenSidecar);
        QCOMPARE(listed[1].file, noSidecar);
        QCOMPARE(listed[2].file, plain);
        QVERIFY(!listed[0].manifest);
        // Without a readable manifest the time shown is the file's modification time. With one, as
        // for the last entry, it is the createdAt that was passed in two minutes before now.
        QCOMPARE(listed[0].time, QFileInfo(brokenSidecar).lastModified());
        QVERIFY(!listed[1].manifest);
        QCOMPARE(listed[1].time, QFileInfo(noSidecar).lastModified());
        QVERIFY(listed[2].manifest);
        QCOMPARE(listed[2].time, f.now().addSecs(-120));

        // Listed does not mean restorable: a sidecar that is there but unreadable gets the backup
        // refused, while one that is absent does not and merely leaves the verdict without a
        // manifest.
        QCOMPARE(QCoro::waitFor(service->checkRestore(brokenSidecar)).reason, QStringLiteral("corrupt"));
        const RestoreCheck bare = QCoro::waitFor(service->checkRestore(noSidecar));
        QVERIFY(bare.ok);
        QVERIFY(!bare.manifest);
    }

    void listingAMissingFolderMakesNothing()
    {
        test::TestEnvironment env;
        const QString folder = env.root() + QStringLiteral("/nowhere/velmora");
        // Listing gets by with null as the first argument. A missing folder gives an empty list
        // and must not be created by merely looking.
        LocalBackupService service(nullptr, folder, env.root() + QStringLiteral("/main.db"), kBackupAppVersion);
        QVERIFY(QCoro::waitFor(service.listBackups()).isEmpty());
        QVERIFY(!QFileInfo::exists(folder));
    }

    void checkRestore_data()
    {
        QTest::addColumn<QString>("candidate");
        QTest::addColumn<QString>("reason"); // empty: ok
        // A refusal can still carry the manifest, as the rows for schemaTooNew with a sidecar
        // show.
        QTest::addColumn<int>("manifestVersion"); // 0: no manifest in the verdict
        QTest::newRow("a whole backup") << "whole" << "" << AppDatabase::kSchemaVersion;
        // Earlier builds labelled files of version 55 as 56, in the file and its sidecar: an older
        // schema, brought up to date when it opens.
        QTest::newRow("a backup an earlier build labelled 56") << "labelled 56" << "" << 56;
        QTest::newRow("no sidecar") << "no sidecar" << "" << 0;
        QTest::newRow("vanished") << "vanished" << "missing" << 0;
        QTest::newRow("under 16 bytes") << "short" << "corrupt" << 0;
        QTest::newRow("another header") << "other header" << "corrupt" << 0;
        QTest::newRow("a header and nothing more") << "header only" << "corrupt" << 0;
        QTest::newRow("damaged pages") << "damaged" << "corrupt" << 0;
        QTest::newRow("broken sidecar") << "broken sidecar" << "corrupt" << 0;
        // Only the sidecar is newer here, the file keeps its own version: either of the two is
        // enough to refuse.
        QTest::newRow("sidecar of a newer schema") << "sidecar newer" << "schemaTooNew" << AppDatabase::kSchemaVersion + 1;
        QTest::newRow("a newer user_version, no sidecar") << "user_version newer" << "schemaTooNew" << 0;
        // The reverse of the case above: the file's own user_version counts even though the
        // sidecar, which is returned unchanged, names the current schema.
        QTest::newRow("a newer user_version beside a sidecar saying ours") << "user_version newer sidecar ours" << "schemaTooNew"
                                                                    << AppDatabase::kSchemaVersion;
        // Any SQLite file can carry a backup's name; it passes SQLite's own check all the same.
        QTest::newRow("a foreign database with a backup's name") << "foreign" << "foreign" << 0;
        // A matching version number does not make the file ours. None of the program's tables is
        // in it, so the reason stays "foreign".
        QTest::newRow("our version label on foreign tables") << "foreign tables" << "foreign" << 0;
        // The names of the core tables and a known schema step are not a whole database: such a
        // stub once replaced a shop's data with five empty tables.
        QTest::newRow("a stub of the core tables at 57") << "stub 57" << "incomplete" << 0;
        QTest::newRow("a stub of the core tables at an older step") << "stub 50" << "incomplete" << 0;
        QTest::newRow("a whole backup less one table") << "less a table" << "incomplete" << 0;
        QTest::newRow("a whole backup less one column") << "less a column" << "incomplete" << 0;
        QTest::newRow("a path elsewhere") << "elsewhere" << "missing" << 0;
        QTest::newRow("climbing out") << "../x.db" << "missing" << 0;
        QTest::newRow("a link with a backup's name") << "link" << "missing" << 0;
        QTest::newRow("a folder with a backup's name") << "folder" << "missing" << 0;
    }

    void checkRestore()
    {
        QFETCH(QString, candidate);
        QFETCH(QString, reason);
        QFETCH(int, manifestVersion);
        BackupFixture f;
        f.addProduct(QStringLiteral("p1"));
        const QString whole = f.backup(f.now());
        const QString sidecar = whole.chopped(3) + QStringLiteral(".json");
        const QString spare = BackupFixture::inFolder(QStringLiteral("velmora_backup_20200101_000000.db"));
        // The candidate is the sound backup unless a branch changes the path, so "whole" needs no
        // branch.
        QString path = whole;
        if (candidate == QLatin1String("no sidecar")) {
            QFile::remove(sidecar);
        } else if (candidate == QLatin1String("vanished")) {
            QFile::remove(whole);
        } else if (candidate == QLatin1String("short")) {
            // Fifteen characters without the closing zero byte, one less than the 16 bytes of an
            // SQLite header.
            BackupFixture::writeFile(whole, QByteArray("SQLite format 3", 15));
        } else if (candidate == QLatin1String("other header")) {
            BackupFixture::writeFile(whole, QByteArray(4096, 'x'));
        } else if (candidate == QLatin1String("header only")) {
            // The length 16 is given because the header ends in a zero byte, at which a
            // constructor going by the text alone would stop. The header is right, but the 200
            // bytes after it are no database.
            BackupFixture::writeFile(whole, QByteArray("SQLite format 3\0", 16) + QByteArray(200, '\x7f'));
        } else if (candidate == QLatin1String("damaged")) {
            QByteArray bytes = BackupFixture::readFile(whole);
            // Makes sure that there is more than the first 4096 bytes to damage; with a shorter
            // file the loop would change little or nothing.
            QVERIFY(bytes.size() > 3 * 4096);
            // The first 4096 bytes stay as they are, so the header is still good and the refusal
            // must come from looking at the pages. The filler changes from byte to byte: 0xA5 at
            // 4096, 0xA4 at 4097.
            for (qsizetype i = 4096; i < bytes.size(); ++i)
                bytes[i] = char(0xA5 ^ (i & 0xff));
            BackupFixture::writeFile(whole, bytes);
        } else if (candidate == QLatin1String("broken sidecar")) {
            BackupFixture::writeFile(sidecar, "{\"schemaVersion\": 5");
        } else if (candidate.startsWith(QLatin1String("sidecar newer"))) {
            BackupManifest m = *LocalBackupService::readSidecarManifest(whole);
            m.schemaVersion = AppDatabase::kSchemaVersion + 1;
            BackupFixture::writeFile(sidecar, m.toJsonText());
        } else if (candidate == QLatin1String("user_version newer")) {
            // With the sidecar gone, the newer version can be learned from the database file
            // alone.
            QFile::remove(sidecar);
            BackupFixture::setUserVersion(whole, AppDatabase::kSchemaVersion + 1);
        } else if (candidate == QLatin1String("user_version newer sidecar ours")) {
            BackupFixture::setUserVersion(whole, AppDatabase::kSchemaVersion + 1);
        } else if (candidate == QLatin1String("labelled 56")) {
            // Both labels are set to 56 so that the file and its sidecar agree, as they did in the
            // backups this row stands for.
            BackupManifest m = *LocalBackupService::readSidecarManifest(whole);
            m.schemaVersion = 56;
            BackupFixture::writeFile(sidecar, m.toJsonText());
            BackupFixture::setUserVersion(whole, 56);
        } else if (candidate == QLatin1String("foreign") || candidate == QLatin1String("foreign tables")) {
            QFile::remove(sidecar);
            // The backup must be gone before RawDatabase opens the path, or foo would merely join
            // the program's tables.
            QFile::remove(whole);
            RawDatabase foreign(whole);
            finish(foreign.customStatement(QStringLiteral("CREATE TABLE foo (x); INSERT INTO foo VALUES (1)")));
            if (candidate == QLatin1String("foreign tables"))
                finish(foreign.customStatement(QStringLiteral("PRAGMA user_version = %1").arg(AppDatabase::kSchemaVersion)));
            finish(foreign.close());
            // The end of the case demands that no side file lies beside the candidate, so what the
            // preparation may have left is cleared first. Otherwise it would be blamed on the
            // check.
            QFile::remove(whole + QStringLiteral("-wal"));
            QFile::remove(whole + QStringLiteral("-shm"));
        } else if (candidate.startsWith(QLatin1String("stub "))) {
            QFile::remove(sidecar);
            QFile::remove(whole);
            RawDatabase stub(whole);
            finish(stub.customStatement(QStringLiteral("CREATE TABLE products (id TEXT); CREATE TABLE contacts (id TEXT); "
                                                       "CREATE TABLE orders (id TEXT); CREATE TABLE vouchers (id TEXT); "
                                                       "CREATE TABLE sync_queue (id INTEGER)")));
            // mid(5) skips the word "stub" and the space after it, so "stub 57" sets version 57
            // and "stub 50" sets 50.
            finish(stub.customStatement(QStringLiteral("PRAGMA user_version = ") + candidate.mid(5)));
            finish(stub.close());
            QFile::remove(whole + QStringLiteral("-wal"));
            QFile::remove(whole + QStringLiteral("-shm"));
        } else if (candidate.startsWith(QLatin1String("less a "))) {
            QFile::remove(sidecar);
            // Opened on the real backup, not on a new file: apart from the one table or column
            // dropped here, the schema is complete.
            RawDatabase lessened(whole);
            finish(lessened.customStatement(candidate == QLatin1String("less a table")
                                                ? QStringLiteral("DROP TABLE stock_takes")
                                                : QStringLiteral("ALTER TABLE contacts DROP COLUMN tax_number")));
            // Moves the change out of the log into the database file and empties the log. The -wal
            // file is deleted below, and a change still in it would be lost, leaving a whole
            // backup.
            finish(lessened.customStatement(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)")));
            finish(lessened.close());
            QFile::remove(whole + QStringLiteral("-wal"));
            QFile::remove(whole + QStringLiteral("-shm"));
        } else if (candidate == QLatin1String("elsewhere")) {
            path = f.env.documentsDir() + QLatin1Char('/') + QFileInfo(whole).fileName();
            // Same name and same content as the real backup, so only the folder it lies in can
            // lead to the refusal.
            QVERIFY(QFile::copy(whole, path));
        } else if (candidate == QLatin1String("../x.db")) {
            QVERIFY(QFile::copy(whole, f.env.documentsDir() + QStringLiteral("/x.db")));
            // Here the climbing path starts from the backup folder in full, and a sound copy waits
            // at the place it leads to.
            path = BackupFixture::inFolder(QStringLiteral("../x.db"));
        } else if (candidate == QLatin1String("link")) {
            // The link leads to a sound database in the same folder, so nothing but its being a
            // link speaks against it.
            QVERIFY(QFile::rename(whole, BackupFixture::inFolder(QStringLiteral("real.db"))));
            QVERIFY(QFile::link(BackupFixture::inFolder(QStringLiteral("real.db")), spare));
            path = spare;
        } else if (candidate == QLatin1String("folder")) {
            QVERIFY(QDir(BackupFixture::folder()).mkdir(QFileInfo(spare).fileName()));
            path = spare;
        }

        auto service = f.service();
        const RestoreCheck check = QCoro::waitFor(service->checkRestore(path));
        QCOMPARE(check.reason, reason);
        // The reason is empty exactly when the verdict is ok, which lets one column stand for
        // both.
        QCOMPARE(check.ok, reason.isEmpty());
        // A verdict without a manifest is counted as version 0, which is what the column uses for
        // "none".
        QCOMPARE(check.manifest ? check.manifest->schemaVersion : 0, manifestVersion);
        // The check reads only: nothing appears beside the candidate.
        QVERIFY(!QFileInfo::exists(path + QStringLiteral("-wal")));
        QVERIFY(!QFileInfo::exists(path + QStringLiteral("-shm")));
    }

    void manifestFromJson_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("read");
        QTest::addColumn<int>("schemaVersion");
        QTest::addColumn<int>("pending");
        QTest::addColumn<bool>("epoch");
        // Missing fields are no error: the numbers become 0 and the date becomes the start of the
        // epoch.
        QTest::newRow("empty object") << QByteArray("{}") << true << 0 << 0 << true;
        // Cut off, not rounded: 55.9 gives 55 and 3.7 gives 3, where rounding would give 56 and 4.
        QTest::newRow("numbers are truncated") << QByteArray(R"({"schemaVersion": 55.9, "pendingSyncCount": 3.7})") << true << 55 << 3 << true;
        // Null is treated like a missing field, whereas a value of another type, such as the text
        // "55" further down, makes the whole manifest unreadable.
        QTest::newRow("null version") << QByteArray(R"({"schemaVersion": null})") << true << 0 << 0 << true;
        // Text that is no date falls back to the epoch and the manifest is still read; only a
        // value that is not text is refused.
        QTest::newRow("unparsable date") << QByteArray(R"({"createdAt": "yesterday"})") << true << 0 << 0 << true;
        QTest::newRow("a date") << QByteArray(R"({"createdAt": "2026-03-14T08:30:05.000Z"})") << true << 0 << 0 << false;
        QTest::newRow("version as text") << QByteArray(R"({"schemaVersion": "55"})") << false << 0 << 0 << false;
        QTest::newRow("counts not numbers") << QByteArray(R"({"rowCounts": {"products": "2"}})") << false << 0 << 0 << false;
        QTest::newRow("name not text") << QByteArray(R"({"backupFileName": 4})") << false << 0 << 0 << false;
    }

    void manifestFromJson()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, read);
        QFETCH(int, schemaVersion);
        QFETCH(int, pending);
        QFETCH(bool, epoch);
        // parseJson is dereferenced without a test, so a row must hold valid JSON, however wrong
        // its fields are.
        const std::optional<BackupManifest> m = BackupManifest::fromJson(*parseJson(json));
        QCOMPARE(m.has_value(), read);
        // The refused rows end here; their remaining columns are only fillers.
        if (!m)
            return;
        QCOMPARE(m->schemaVersion, schemaVersion);
        QCOMPARE(m->pendingSyncCount, pending);
        QCOMPARE(m->createdAt.toMSecsSinceEpoch() == 0, epoch);
        // The text is in UTC, but the value handed out is in local time, also when it is the epoch
        // that stands in for a missing date.
        QCOMPARE(m->createdAt.timeSpec(), Qt::LocalTime);
    }

    void manifestRoundTrips()
    {
        BackupManifest m;
        m.schemaVersion = 55;
        m.appVersion = kBackupAppVersion;
        // The 250 ms are there to show that the text form keeps fractions of a second.
        m.createdAt = QDateTime(QDate(2026, 3, 14), QTime(9, 30, 5, 250));
        m.backupFileName = QStringLiteral("velmora_backup_20260314_093005.db");
        m.pendingSyncCount = 4;
        // Contacts has no rows on purpose: a count of zero must come back as an entry and not be
        // dropped, and the two must keep their order.
        m.rowCounts = {{QStringLiteral("products"), 3}, {QStringLiteral("contacts"), 0}};
        QCOMPARE(BackupManifest::fromJson(*parseJson(m.toJsonText())), std::optional<BackupManifest>(m));
    }

    void freshInstall()
    {
        BackupFixture f;
        auto service = f.service();
        QVERIFY(QCoro::waitFor(service->looksLikeFreshInstall()));
        // One queued change, with no product or contact added, is enough for the installation to
        // stop looking fresh.
        f.addPendingRow();
        QVERIFY(!QCoro::waitFor(service->looksLikeFreshInstall()));
        QCOMPARE(QCoro::waitFor(service->pendingSyncCount()), 1);
    }

    // Progress runs from 0 to the copy's size and ends at 100 %.
    void backupReportsProgress()
    {
        BackupFixture f;
        QList<BackupProgress> seen;
        auto notifier = f.scope->notifier(backupProgressProvider);
        auto sub = f.scope->listen(backupProgressProvider,
                                   [&seen](const auto &, const BackupProgress &p) { seen.append(p); });
        f.backup(f.now());
        // At least one report at the start and one at the end; how many come between them depends
        // on the copy and is left open.
        QVERIFY(seen.size() >= 2);
        QCOMPARE(seen.first().operation, BackupProgress::Operation::backup);
        QVERIFY(seen.first().running);
        QCOMPARE(seen.first().done, 0);
        // The total must be known from the first report on, so that a share can be worked out at
        // once.
        QVERIFY(seen.first().total > 0);
        QVERIFY(!seen.last().running);
        QCOMPARE(seen.last().percent(), 100);
        // Equal neighbours are allowed, a step backwards is not. The loop starts at 1 because each
        // report is compared with the one before it.
        for (int i = 1; i < seen.size(); ++i)
            QVERIFY(seen[i].done >= seen[i - 1].done);
        Q_UNUSED(notifier);
    }
};

VELMORA_TEST_GUILESS_MAIN(LocalBackupServiceTest)
#include "tst_local_backup_service.moc"
