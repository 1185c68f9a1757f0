// The sync diagnostics: size labels, the file lists, snapshots (also when the server cannot be
// read), the export through the share sheet, the trace switch, and who is offered the screen.
#include "core/db/database_test_support.h"
#include "features/contacts/data/file_share_sheet.h"
#include "features/settings/providers/settings_providers.h"
#include "features/settings/providers/sync_debug_providers.h"
#include "support/migrated_database.h"
#include "support/test_environment.h"
#include "support/test_main.h"

#include <QDir>
#include <QFile>
#include <QSysInfo>
#include <QTest>

using namespace velmora;
using namespace velmora::test;

namespace {

// Stands in for the share sheet: it keeps each request for the test to inspect and can be told to
// fail.
class RecordingSheet final : public DebugFilesShareSheet {
public:
    QList<Request> requests;
    bool fail = false;
    QCoro::Task<bool> share(Request request) override
    {
        // Recorded before the failure check, so a test of a failing sheet can still see what it
        // was handed.
        requests << request;
        // Because this function is a coroutine, the exception is kept in the task and surfaces
        // where the caller awaits it, not at the call itself.
        if (fail)
            throw ShareException(QStringLiteral("the disk is full"));
        co_return true;
    }
};

// Makes the folder if needed and fills the file with the given number of bytes, so tests can
// predict its size label. The file is closed on return, so its full size is on disk by then.
void writeFile(const QString &path, qsizetype bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(bytes, 'x'));
}

} // namespace

// Runs the real controller against real files and a copied database; the clock, the share sheet
// and the snapshot service are replaced in init. Each test gets a fresh set of these. The trace
// object syncTrace is not owned by the fixture, so tests must leave it as they found it.
class SyncDebugProvidersTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestEnvironment> _env;
    // Shared with the providers and the snapshot service, so advancing it here moves the time they
    // all see.
    std::shared_ptr<ManualClock> _clock;
    std::unique_ptr<ProviderScope> _scope;
    std::shared_ptr<RecordingSheet> _sheet;

    std::shared_ptr<SyncDebugController> controller() { return _scope->notifier(syncDebugControllerProvider); }

private Q_SLOTS:
    // The environment comes first, then the migrated database inside it, and the scope last,
    // because its providers open that database and those preferences when first read.
    void init()
    {
        _env = std::make_unique<TestEnvironment>();
        QVERIFY(copyMigratedDatabase());
        // Single-digit hour, minute and second, so that the status text proves its zero padding:
        // 09:05:03.
        _clock = std::make_shared<ManualClock>(QDateTime(QDate(2026, 3, 7), QTime(9, 5, 3)));
        _sheet = std::make_shared<RecordingSheet>();
        // A lambda cannot capture a member by name. The local copy lets the factory share
        // ownership of the clock without holding on to the fixture.
        auto clock = _clock;
        _scope = std::make_unique<ProviderScope>(std::vector<ProviderOverride>{
            clockProvider.overrideWithValue(std::shared_ptr<Clock>(_clock)),
            debugFilesShareSheetProvider.overrideWithValue(std::shared_ptr<DebugFilesShareSheet>(_sheet)),
            // No tenant client: the server's part of a snapshot cannot be fetched.
            syncSnapshotServiceProvider.overrideWith([clock](Ref &ref) {
                // The real service over the real database and the manual clock; just the function
                // that supplies the client returns null.
                return std::make_shared<SyncSnapshotService>(ref.reader(appDatabaseProvider),
                                                             [] { return std::shared_ptr<HttpClient>(); }, clock);
            }),
        });
    }

    void cleanup()
    {
        // Purged while the environment still exists, and awaited, so that no trace files or
        // unfinished work reach the next test.
        QCoro::waitFor(syncTrace.purge());
        // Providers are disposed before the scope, the sheet and finally the environment are
        // released, so nothing they use goes away ahead of them. The clock needs no reset, since
        // init replaces it.
        _scope->disposeAll();
        _scope.reset();
        _sheet.reset();
        _env.reset();
    }

    void sizeLabels_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("label");
        QTest::newRow("0") << qint64(0) << "0B";
        QTest::newRow("1023") << qint64(1023) << "1023B";
        QTest::newRow("1024") << qint64(1024) << "1.0KB";
        // The unit is chosen before rounding. One byte short of a mebibyte is still KB, and
        // 1023.999 then rounds to 1024.0.
        QTest::newRow("1048575") << qint64(1'048'575) << "1024.0KB";
        QTest::newRow("1048576") << qint64(1'048'576) << "1.0MB";
        // 5,767,168 divided by 1,048,576 is exactly 5.5.
        QTest::newRow("5.5 MiB") << qint64(5'767'168) << "5.5MB";
    }

    void sizeLabels()
    {
        QFETCH(qint64, bytes);
        QFETCH(QString, label);
        QCOMPARE(SyncDebugController::sizeLabel(bytes), label);
    }

    // A missing file is no error for the label: the name is taken from the path and the size
    // counts as zero.
    void aFileThatCannotBeReadShowsZeroBytes()
    {
        QCOMPARE(SyncDebugController::fileLabel(QStringLiteral("/nowhere/trace_x.jsonl")), QStringLiteral("trace_x.jsonl · 0B"));
    }

    void fiveTraceFilesListThreeAndCountFive()
    {
        // Day n gets n KB, so each label shows which file it belongs to. The zero in the name
        // pattern is fixed, which limits the loop to single-digit days.
        for (int day = 1; day <= 5; ++day)
            writeFile(QDir(SyncTrace::folderPath()).filePath(QStringLiteral("trace_dev_2026-03-0%1.jsonl").arg(day)), 1024 * day);
        auto c = controller();
        QCoro::waitFor(c->load());
        const SyncDebugState s = c->state();
        QVERIFY(!s.loading);
        // The state keeps all five paths, while the labels stop at the newest three, days 5, 4 and
        // 3.
        QCOMPARE(s.traceFiles.size(), 5);
        QCOMPARE(s.traceLabels, (QStringList{QStringLiteral("trace_dev_2026-03-05.jsonl · 5.0KB"),
                                             QStringLiteral("trace_dev_2026-03-04.jsonl · 4.0KB"),
                                             QStringLiteral("trace_dev_2026-03-03.jsonl · 3.0KB")}));
        QVERIFY(s.snapshotFiles.isEmpty());
    }

    // The status explains why nothing happened, busy is back to false, and the recorder confirms
    // that no request was made.
    void exportWithNothingOnDiskOpensNoSheet()
    {
        auto c = controller();
        QCoro::waitFor(c->load());
        QCoro::waitFor(c->exportAll());
        QCOMPARE(c->state().status, std::optional<QString>(QStringLiteral("Nothing to export yet.")));
        QVERIFY(!c->state().busy);
        QVERIFY(_sheet->requests.isEmpty());
    }

    void aSnapshotWhoseServerFetchFailsStillWritesTheLocalFile()
    {
        auto c = controller();
        QCoro::waitFor(c->load());
        // True asks for the server's part as well. That fetch fails, yet the local file counts as
        // written and the status reports one file instead of an error.
        QCoro::waitFor(c->generate(true));
        QCOMPARE(c->state().status, std::optional<QString>(QStringLiteral("Wrote 1 file(s) at 09:05:03")));
        QCOMPARE(c->state().snapshotFiles.size(), 1);
        QVERIFY(!c->state().busy);
        // The device name is made once and reused by the next snapshot.
        const std::optional<QString> name = _env->preferences().string(SyncDebugController::deviceNameKey);
        // The operating system this runs on names it, not a name typed in.
        QVERIFY(name && name->startsWith(QSysInfo::productType() + u'-'));
        // Gives the second snapshot a time of its own, 09:05:05, so that it is expected beside the
        // first and not in its place.
        _clock->advance(std::chrono::seconds(2));
        QCoro::waitFor(c->generate(false));
        QCOMPARE(_env->preferences().string(SyncDebugController::deviceNameKey), name);
        QCOMPARE(c->state().snapshotFiles.size(), 2);
        // File names carry the device name in the form diagnosticFileNamePart gives it, so the
        // comparison uses that form and not the stored text.
        for (const QString &file : c->state().snapshotFiles)
            QVERIFY2(QFileInfo(file).fileName().contains(diagnosticFileNamePart(*name)), qPrintable(file));
    }

    void exportHandsEveryFileToTheSheet_data()
    {
        QTest::addColumn<bool>("fail");
        QTest::addColumn<QString>("status");
        QTest::newRow("shared") << false << "Shared 3 file(s).";
        QTest::newRow("the sheet fails") << true << "Export failed: the disk is full";
    }

    void exportHandsEveryFileToTheSheet()
    {
        QFETCH(bool, fail);
        QFETCH(QString, status);
        // The marker is not just a switch here: it reappears in parentheses in the text of the
        // request.
        QVERIFY(QCoro::waitFor(_env->preferences().setString(settingsKeys::syncDebugMarker, QStringLiteral("canary"))));
        _sheet->fail = fail;
        writeFile(QDir(SyncTrace::folderPath()).filePath(QStringLiteral("trace_a.jsonl")), 10);
        writeFile(QDir(SyncTrace::folderPath()).filePath(QStringLiteral("trace_b.jsonl")), 10);
        writeFile(QDir(SyncSnapshotService::folderPath()).filePath(QStringLiteral("local_a.json")), 10);
        auto c = controller();
        QCoro::waitFor(c->load());
        QCoro::waitFor(c->exportAll());
        QCOMPARE(c->state().status, std::optional<QString>(status));
        QVERIFY(!c->state().busy);
        // One request is expected in the failing row too, as the sheet records it before throwing.
        QCOMPARE(_sheet->requests.size(), 1);
        const auto &request = _sheet->requests.first();
        QCOMPARE(request.filePaths.size(), 3);
        // Trace files come first with the latest in front, so trace_b is at 0 and trace_a at 1.
        // Snapshots follow, which puts local_a at 2.
        QVERIFY(request.filePaths.at(0).endsWith(QLatin1String("trace_b.jsonl")));
        QVERIFY(request.filePaths.at(2).endsWith(QLatin1String("local_a.json")));
        QCOMPARE(request.subject, QStringLiteral("Velmora sync debug export"));
        QCOMPARE(request.text, QStringLiteral("Sync trace + snapshot export (canary). 3 file(s)."));
    }

    // One call must change three places: the controller's state, the running trace and the stored
    // preference.
    void theTraceSwitchIsStoredAndTakenAtOnce()
    {
        auto c = controller();
        QCoro::waitFor(c->load());
        QVERIFY(!c->state().traceEnabled);
        QCoro::waitFor(c->setTraceEnabled(true));
        QVERIFY(c->state().traceEnabled);
        QVERIFY(syncTrace.enabled());
        QCOMPARE(_env->preferences().boolean(SyncTrace::kEnabledKey), std::optional<bool>(true));
        // Besides testing the way back, this leaves the shared trace object off for the tests that
        // follow.
        QCoro::waitFor(c->setTraceEnabled(false));
        QVERIFY(!syncTrace.enabled());
    }

    // Each purge must empty its own list and leave the other alone. The state is checked without a
    // new load, so the purge itself has to refresh the lists.
    void purgesEmptyTheirListOnly()
    {
        writeFile(QDir(SyncTrace::folderPath()).filePath(QStringLiteral("trace_a.jsonl")), 10);
        writeFile(QDir(SyncSnapshotService::folderPath()).filePath(QStringLiteral("local_a.json")), 10);
        auto c = controller();
        QCoro::waitFor(c->load());
        QCoro::waitFor(c->purgeTrace());
        QCOMPARE(c->state().status, std::optional<QString>(QStringLiteral("Trace files purged.")));
        QVERIFY(c->state().traceFiles.isEmpty());
        QCOMPARE(c->state().snapshotFiles.size(), 1);
        QCoro::waitFor(c->purgeSnapshots());
        QCOMPARE(c->state().status, std::optional<QString>(QStringLiteral("Snapshot files purged.")));
        QVERIFY(c->state().snapshotFiles.isEmpty());
    }

    void theEntryIsOfferedOnMarkedTenantsToUserManagers_data()
    {
        QTest::addColumn<QString>("marker"); // "-": none stored
        QTest::addColumn<QString>("domain"); // empty: none
        QTest::addColumn<qint64>("role");
        QTest::addColumn<bool>("mayManageUsers");
        QTest::addColumn<bool>("offered");
        // The refused rows about marker and domain use role 1 with the right granted, so that the
        // marker or the domain alone is the cause of the refusal.
        QTest::newRow("no marker") << "-" << "canary.velmora.app" << qint64(1) << true << false;
        // Every string contains the empty string, so a plain substring test would offer the screen
        // to all tenants. An empty marker must count as none.
        QTest::newRow("empty marker") << "" << "canary.velmora.app" << qint64(1) << true << false;
        QTest::newRow("domain lacks it") << "canary" << "shop.velmora.app" << qint64(1) << true << false;
        QTest::newRow("no domain") << "canary" << "" << qint64(1) << true << false;
        // The marker may be any part of the domain and letter case is ignored. Role 2 gets in here
        // through its permission.
        QTest::newRow("any letter case") << "CaNaRy" << "canary-shop.velmora.app" << qint64(2) << true << true;
        QTest::newRow("without the right") << "canary" << "canary.velmora.app" << qint64(2) << false << false;
        // Role 1 is enough without the permission, whereas role 2 in the row above is refused for
        // lack of it.
        QTest::newRow("the owner's role") << "canary" << "canary.velmora.app" << qint64(1) << false << true;
    }

    void theEntryIsOfferedOnMarkedTenantsToUserManagers()
    {
        QFETCH(QString, marker);
        QFETCH(QString, domain);
        QFETCH(qint64, role);
        QFETCH(bool, mayManageUsers);
        QFETCH(bool, offered);
        // The dash leaves the preference unset, which is a different case from storing an empty
        // text.
        if (marker != QLatin1String("-"))
            QVERIFY(QCoro::waitFor(_env->preferences().setString(settingsKeys::syncDebugMarker, marker)));
        CurrentUserProfile profile;
        profile.roleId = role;
        if (mayManageUsers)
            profile.permissions << ModulePermission::employeeRole;
        const std::optional<QString> tenant = domain.isEmpty() ? std::nullopt : std::optional<QString>(domain);
        QCOMPARE(offersSyncDebug(syncDebugMarker(), tenant, profile), offered);
    }
};

// As in any .cpp that declares a Q_OBJECT class, the .moc include has to follow the class.
VELMORA_TEST_GUILESS_MAIN(SyncDebugProvidersTest)
#include "tst_sync_debug_providers.moc"
