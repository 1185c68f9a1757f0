// What the return lists and detail screens read: the live lists under a status filter, newest
// return date first and following every change of their table, and one return with its lines.
#include "../return_fixture.h"
#include "features/returns/providers/return_providers.h"
#include "support/test_main.h"

#include <QTest>

using namespace velmora;
using namespace velmora::test;

namespace {

// Covers reading returns through the providers the screens use. The list tests set a status
// filter, watch the list providers and compare what they deliver, once on rows written straight to
// the tables and once while a return is being approved. The detail test reads single returns with
// their lines, both through the providers and through the repository. Each test opens and closes
// its own database.
const QString kProduct = QStringLiteral("9a000000-0000-4000-8000-00000000000a");

// Waits up to five seconds while the event loop keeps running, since a provider's work may need
// this thread to finish; calling result() at once would block it. The function has to return a
// value, so a timeout ends the run with qFatal instead of a QVERIFY, which can only leave a void
// function.
template <typename T> T awaitFuture(QFuture<T> future)
{
    if (!QTest::qWaitFor([&future] { return future.isFinished(); }, 5000))
        qFatal("a provider's future did not finish");
    return future.result();
}

} // namespace

class ReturnQueriesTest : public QObject {
    Q_OBJECT

    ReturnFixture _f;

    // A return of each kind per status, dated a day apart: the 3rd, 4th and 5th of March.
    void addReturns() const
    {
        // The dates rise with each status: draft on the 3rd, reversed on the 4th, approved on the
        // 5th. Newest first therefore reads APP, REV, DRA, the reverse of the order of insertion,
        // so an unsorted list would be noticed.
        int day = 3;
        for (const char *status : {"draft", "reversed", "approved"}) {
            const QDateTime date(QDate(2024, 3, day), QTime(9, 0));
            // The first three letters in capitals identify a row: "draft" gives DRA, hence the
            // number SR-DRA with the id sr-DRA, and PR-DRA on the purchase side.
            const QString number = QString::fromLatin1(status).left(3).toUpper();
            _f.exec(QStringLiteral("INSERT INTO sales_returns (id, return_number, return_date, status) VALUES (?, ?, ?, ?)"),
                    {QString(QStringLiteral("sr-") + number), QString(QStringLiteral("SR-") + number), date, QString::fromLatin1(status)});
            _f.exec(QStringLiteral("INSERT INTO purchase_returns (id, return_number, return_date, status) VALUES (?, ?, ?, ?)"),
                    {QString(QStringLiteral("pr-") + number), QString(QStringLiteral("PR-") + number), date, QString::fromLatin1(status)});
            ++day;
        }
    }
    // A template because sales and purchase returns are separate row types that share the
    // returnNumber field.
    template <typename Row> static QStringList numbersOf(const std::vector<Row> &rows)
    {
        QStringList out;
        for (const Row &r : rows)
            out << r.returnNumber;
        return out;
    }

private Q_SLOTS:
    void init() { QVERIFY(_f.open()); }
    void cleanup() { _f.close(); }

    void listsFollowTheStatusFilter_data()
    {
        QTest::addColumn<std::optional<QString>>("filter");
        QTest::addColumn<QStringList>("numbers"); // without the kind's prefix
        QTest::newRow("none") << std::optional<QString>() << QStringList{"APP", "REV", "DRA"};
        // An empty text must act like no filter at all, not as a status that matches nothing.
        QTest::newRow("empty") << std::optional<QString>(QString()) << QStringList{"APP", "REV", "DRA"};
        QTest::newRow("approved") << std::optional<QString>(QStringLiteral("approved")) << QStringList{"APP"};
        QTest::newRow("reversed") << std::optional<QString>(QStringLiteral("reversed")) << QStringList{"REV"};
        // An unknown status gives an empty list; it must not fall back to showing everything.
        QTest::newRow("no such status") << std::optional<QString>(QStringLiteral("posted")) << QStringList{};
    }
    void listsFollowTheStatusFilter()
    {
        QFETCH(std::optional<QString>, filter);
        QFETCH(QStringList, numbers);
        addReturns();
        ProviderScope &scope = *_f.scope;
        scope.notifier(salesReturnStatusFilterProvider)->set(filter);
        scope.notifier(purchaseReturnStatusFilterProvider)->set(filter);
        // The watches are registered under this object, which lives until the test ends. Their
        // callbacks do nothing, as the values are read from the scope.
        QObject owner;
        scope.watch(&owner, salesReturnListProvider, [](const StreamSnapshot<std::vector<SalesReturn>> &) {});
        scope.watch(&owner, purchaseReturnListProvider, [](const StreamSnapshot<std::vector<PurchaseReturn>> &) {});
        // Both lists must have delivered before their data is dereferenced below.
        QTRY_VERIFY(scope.read(salesReturnListProvider).hasData() && scope.read(purchaseReturnListProvider).hasData());

        QStringList sales, purchase;
        // The expected numbers are stored without a prefix, so one column serves both kinds: APP
        // becomes SR-APP and PR-APP.
        for (const QString &n : numbers) {
            sales << QStringLiteral("SR-") + n;
            purchase << QStringLiteral("PR-") + n;
        }
        QCOMPARE(numbersOf(*scope.read(salesReturnListProvider).data), sales);
        QCOMPARE(numbersOf(*scope.read(purchaseReturnListProvider).data), purchase);
    }

    // Approved elsewhere: the approved list holds the return at once, without being asked again.
    void approvalMovesAReturnIntoTheApprovedList()
    {
        _f.addProduct(kProduct, 10);
        _f.monitor->setOnline(false);
        const QString id = _f.createSales({.items = {ReturnFixture::line(kProduct, 1, 10)}});
        ProviderScope &scope = *_f.scope;
        scope.notifier(salesReturnStatusFilterProvider)->set(QStringLiteral("approved"));
        QObject owner;
        // Counts only snapshots that carry data, so a loading state does not pass for a delivery.
        int deliveries = 0;
        scope.watch(&owner, salesReturnListProvider, [&deliveries](const StreamSnapshot<std::vector<SalesReturn>> &s) {
            if (s.hasData())
                ++deliveries;
        });
        QTRY_VERIFY(scope.read(salesReturnListProvider).hasData());
        // The return is still a draft, so the approved list must start out empty; otherwise its
        // later appearance would prove nothing.
        QCOMPARE(scope.read(salesReturnListProvider).data->size(), size_t(0));

        finish(_f.returns->approveSalesReturn(id));
        QTRY_COMPARE(scope.read(salesReturnListProvider).data->size(), size_t(1));
        QCOMPARE(scope.read(salesReturnListProvider).data->at(0).id, id);
        // The empty list and the one holding the return make two deliveries. More are allowed,
        // since approval may touch the table several times.
        QVERIFY(deliveries >= 2);
    }

    void detailReadsTheReturnWithItsLines()
    {
        _f.addProduct(kProduct, 10);
        _f.monitor->setOnline(false);
        const QString sales = _f.createSales({.items = {ReturnFixture::line(kProduct, 2, 10), ReturnFixture::line(kProduct, 1, 4)}});
        const QString purchase = _f.createPurchase({.items = {ReturnFixture::line(kProduct, 3, 6)}});
        // A return with no lines at all. It must be found with an empty list of items, unlike the
        // unknown id "nope" below, which gives no result.
        _f.exec(QStringLiteral("INSERT INTO sales_returns (id, return_number, return_date) VALUES ('bare', 'SR-0', ?)"),
                {ReturnFixture::start()});

        const auto found = awaitFuture((_f.scope->read(salesReturnDetailProvider(sales))));
        QVERIFY(found.has_value());
        QCOMPARE(found->salesReturn.id, sales);
        QCOMPARE(found->items.size(), size_t(2));
        QCOMPARE(found->items[0].quantity, 2.0);
        // The lines come back in the order they were created: the second was entered as a quantity
        // of 1 at a price of 4.
        QCOMPARE(found->items[1].unitPrice, 4.0);
        const auto other = awaitFuture((_f.scope->read(purchaseReturnDetailProvider(purchase))));
        QVERIFY(other.has_value());
        QCOMPARE(other->items.size(), size_t(1));

        const auto bare = result(_f.returns->getSalesReturnWithItems(QStringLiteral("bare")));
        QVERIFY(bare.has_value());
        QVERIFY(bare->items.empty());
        QVERIFY(!result(_f.returns->getSalesReturnWithItems(QStringLiteral("nope"))).has_value());
        // A purchase return's id names no sales return.
        QVERIFY(!awaitFuture((_f.scope->read(salesReturnDetailProvider(purchase)))).has_value());
    }
};

// These tests need no widgets, so they run without a GUI application. The .moc include after it is
// required because the Q_OBJECT class is defined in a .cpp file.
VELMORA_TEST_GUILESS_MAIN(ReturnQueriesTest)
#include "tst_return_queries.moc"
