// The variants of the document frame that the sales order pull does not take: the cursor of the
// rows written, and a pull that contains the HTTP client's failures. A pull of the test's own
// runs over the orders table against the fake tenant on 127.0.0.1.
#include "../db/database_test_support.h"
#include "core/api/api_providers.h"
#include "core/auth/session_tasks.h"
#include "core/platform/platform_providers.h"
#include "core/sync/document_pull_frame.h"
#include "support/fake_tenant.h"
#include "support/migrated_database.h"
#include "support/test_environment.h"

#include <QTest>

using namespace velmora;
using namespace velmora::test;

namespace {

// The cursor each pull starts from. It has to differ from the time the fake tenant gives a new
// row, or "moved" and "unchanged" would look the same.
const QString kStored = QStringLiteral("2025-12-01T00:00:00.000000Z");

// Writes nothing to the table; counts the rows whose "write" is true as written.
QCoro::Task<void> noteRow(Transaction, std::shared_ptr<DocumentPullRun> run, Json row)
{
    // A row without the key counts as not written. Reporting through wrote() is what lets a row
    // move the cursor in the WrittenRows variant.
    if (row.value("write", false))
        run->wrote(row);
    // Nothing is awaited here, so this statement is what makes the function a coroutine.
    co_return;
}

} // namespace

class DocumentPullFrameTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestEnvironment> _env;
    std::unique_ptr<FakeTenant> _tenant;
    std::shared_ptr<ManualClock> _clock;
    std::unique_ptr<ProviderScope> _scope;
    // Built by init() itself rather than read from the container, so that the test can call the
    // frame with its own spec.
    std::shared_ptr<DataSyncService> _service;

    // Reads through the same provider the service stores with. The key has to match cursorKey in
    // the spec.
    std::optional<QString> cursor() { return result(_scope->read(syncTimestampsProvider)->get(QStringLiteral("frame_test"))); }

private Q_SLOTS:
    void init()
    {
        _env = std::make_unique<TestEnvironment>();
        QVERIFY(copyMigratedDatabase());
        _tenant = std::make_unique<FakeTenant>();
        QVERIFY(_tenant->start());
        // Path and list key must agree with spec.request in variants(), and the store name with
        // the one looked up there.
        _tenant->addEntity({.store = QStringLiteral("docs"), .path = QStringLiteral("/doc/list"), .listKey = QStringLiteral("docs")});
        _clock = std::make_shared<ManualClock>();
        _scope = std::make_unique<ProviderScope>(std::vector<ProviderOverride>{
            apiSettingsProvider.overrideWithValue(_tenant->apiSettings()),
            clockProvider.overrideWithValue(std::shared_ptr<Clock>(_clock)),
        });
        QTRY_VERIFY(!_scope->read(authStateProvider).isLoading);
        finish(_scope->notifier(authStateProvider)->setAuth(QStringLiteral("alpha.velmora.test"), QStringLiteral("tok-1")));
        DataSyncService::Services services;
        services.tenantClient = _scope->read(tenantClientProvider);
        // The database is handed over as a reader, so it is fetched when the service asks for it.
        // The lambda holds a bare pointer to the container, which therefore has to outlive the
        // service.
        services.database = Reader<std::shared_ptr<AppDatabase>>([scope = _scope.get()] { return scope->read(appDatabaseProvider); });
        services.cursors = _scope->read(syncTimestampsProvider);
        services.clock = _clock;
        _service = std::make_shared<DataSyncService>(std::move(services));
        finish(_scope->read(syncTimestampsProvider)->touch(QStringLiteral("frame_test"), kStored));
    }

    // The service goes first because its database reader points into _scope. The database is
    // closed while the container still exists, and the server and the environment follow.
    void cleanup()
    {
        _service.reset();
        if (_scope && _scope->exists(appDatabaseProvider))
            QCoro::waitFor(_scope->read(appDatabaseProvider)->close());
        _scope.reset();
        _tenant.reset();
        _env.reset();
    }

    // The last two rows get the same 500 and differ in whether it is contained. In both the cursor
    // must stay, so that the next pull asks for the same range again.
    void variants_data()
    {
        QTest::addColumn<bool>("contained");
        QTest::addColumn<int>("failStatus"); // 0: the list is answered
        QTest::addColumn<QString>("written"); // which of the two rows are written: "first", "none"
        QTest::addColumn<bool>("fails");
        QTest::addColumn<QString>("cursorAfter"); // "first": that row's time; "stored": unchanged
        QTest::newRow("written rows: the newest written") << false << 0 << "first" << false << "first";
        QTest::newRow("written rows: none written keeps the cursor") << false << 0 << "none" << false << "stored";
        QTest::newRow("contained: a 500 ends the pull normally") << true << 500 << "first" << false << "stored";
        QTest::newRow("propagating: a 500 reaches the caller") << false << 500 << "first" << true << "stored";
    }
    void variants()
    {
        QFETCH(bool, contained);
        QFETCH(int, failStatus);
        QFETCH(QString, written);
        QFETCH(bool, fails);
        QFETCH(QString, cursorAfter);
        EntityStore &docs = _tenant->store(QStringLiteral("docs"));
        // The first row's flag depends on the case, while the second is never written. It is
        // created later, so a cursor that followed all listed rows could move to it; the written
        // one must stop at the first.
        const Json first = docs.create({{"write", written == QLatin1String("first")}});
        docs.create({{"write", false}});
        // Armed after the rows are created. The full path is needed here, with the "/api/v1"
        // prefix that the spec's own path leaves out.
        if (failStatus)
            _tenant->failNext(InjectedFailure::withStatus(failStatus), QStringLiteral("/api/v1/doc/list"));

        DocumentPullSpec spec;
        spec.pullName = QStringLiteral("syncFrameTest");
        spec.cursorKey = QStringLiteral("frame_test");
        spec.table = QStringLiteral("orders");
        spec.request.path = QStringLiteral("/doc/list");
        spec.request.listKey = QStringLiteral("docs");
        spec.request.pageSize = 200;
        spec.request.pageCap = std::nullopt;
        spec.cursor = DocumentCursor::WrittenRows;
        // Setting this prefix is what turns containment on; left unset, the failure goes through
        // to the caller.
        if (contained)
            spec.containedFailure = QStringLiteral("frame test sync failed: ");
        // noteRow() takes its parameters by value, so run and row live in the coroutine's frame
        // after this lambda has returned.
        spec.writeRow = [](Transaction tx, std::shared_ptr<DocumentPullRun> run, Json row) { return noteRow(tx, std::move(run), std::move(row)); };

        // outcome() holds a failure instead of throwing it, so a pull that fails as planned can be
        // checked like one that succeeds.
        const auto done = outcome(_service->_runDocumentPull(std::move(spec)));
        QCOMPARE(done.failed(), fails);
        // The expected time is taken from the tenant's own copy of the first row, so it doesn't
        // depend on when the test runs.
        const QString expected = cursorAfter == QLatin1String("first") ? QString::fromStdString(first["updated_at"].get<std::string>()) : kStored;
        QCOMPARE(cursor(), std::optional<QString>(expected));
    }
};

QTEST_GUILESS_MAIN(DocumentPullFrameTest)
#include "tst_document_pull_frame.moc"
