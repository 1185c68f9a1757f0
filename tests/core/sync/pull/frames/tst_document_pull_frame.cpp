// The variants of the document frame that the sales order pull does not take: the cursor of the
// rows written, and a pull that contains the HTTP client's failures. A pull of the test's own
// runs over the orders table against the fake tenant on 127.0.0.1.
#include "core/sync/pull/frames/document_pull_frame.h"
#include "support/document_pull_fixture.h"
#include "support/test_main.h"

#include <QTest>

using namespace velmora;
using namespace velmora::test;

namespace {

const QString kStored = QStringLiteral("2025-12-01T00:00:00.000000Z");

// Writes nothing to the table; counts the rows whose "write" is true as written.
QCoro::Task<void> noteRow(Transaction, std::shared_ptr<DocumentPullRun> run, Json row)
{
    if (row.value("write", false))
        run->wrote(row);
    co_return;
}

} // namespace

class DocumentPullFrameTest : public QObject {
    Q_OBJECT

    DocumentPullFixture _f;

    std::optional<QString> cursor() { return _f.cursor(QStringLiteral("frame_test")); }

private Q_SLOTS:
    void init()
    {
        QVERIFY(_f.start({.endpoints = {{.store = QStringLiteral("docs"), .path = QStringLiteral("/doc/list"),
                                         .listKey = QStringLiteral("docs")}}}));
        _f.setCursor(QStringLiteral("frame_test"), kStored);
    }

    void cleanup() { _f.stop(); }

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
        EntityStore &docs = _f.tenant->store(QStringLiteral("docs"));
        const Json first = docs.create({{"write", written == QLatin1String("first")}});
        docs.create({{"write", false}});
        if (failStatus)
            _f.tenant->failNext(InjectedFailure::withStatus(failStatus), QStringLiteral("/api/v1/doc/list"));

        DocumentPullSpec spec;
        spec.pullName = QStringLiteral("syncFrameTest");
        spec.cursorKey = QStringLiteral("frame_test");
        spec.table = QStringLiteral("orders");
        spec.request.path = QStringLiteral("/doc/list");
        spec.request.listKey = QStringLiteral("docs");
        spec.request.pageSize = 200;
        spec.request.pageCap = std::nullopt;
        spec.cursor = DocumentCursor::WrittenRows;
        if (contained)
            spec.containedFailure = QStringLiteral("frame test sync failed: ");
        spec.writeRow = [](Transaction tx, std::shared_ptr<DocumentPullRun> run, Json row) { return noteRow(tx, std::move(run), std::move(row)); };

        const auto done = outcome(_f.service->_runDocumentPull(std::move(spec)));
        QCOMPARE(done.failed(), fails);
        const QString expected = cursorAfter == QLatin1String("first") ? QString::fromStdString(first["updated_at"].get<std::string>()) : kStored;
        QCOMPARE(cursor(), std::optional<QString>(expected));
    }
};

VELMORA_TEST_GUILESS_MAIN(DocumentPullFrameTest)
#include "tst_document_pull_frame.moc"
