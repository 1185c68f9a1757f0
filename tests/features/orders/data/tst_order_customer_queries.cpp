// The three reads of an order's customer section on a temporary database: the contact found by
// its local id or else its server id, the count and exact totals of the customer's orders that
// are not cancelled, the open count, and the standing the outstanding amount reads as.
#include "core/db/database_test_support.h"
#include "features/orders/data/order_customer_queries.h"
#include "features/orders/providers/order_customer_providers.h"
#include "support/migrated_database.h"
#include "support/test_environment.h"
#include "support/test_main.h"

#include <QCoroFuture>
#include <QTest>

using namespace velmora;
using namespace velmora::test;

// Test tables and QFETCH carry their values through Qt's meta-type system, so the enum is declared
// to it here. The macro has to stand at global scope with the fully qualified name.
Q_DECLARE_METATYPE(velmora::CustomerStanding)

namespace {

// Turns a provider's future into a coroutine task, because QCoro::waitFor() then runs an event
// loop until the task is done and hands back its value. The caller blocks, but queued work still
// gets its turn.
template <typename T> T awaited(QFuture<T> future)
{
    // The future goes in as a parameter and not as a capture, so the coroutine frame owns it for
    // as long as the task runs.
    auto task = [](QFuture<T> f) -> QCoro::Task<T> { co_return co_await f; };
    return QCoro::waitFor(task(std::move(future)));
}

} // namespace

class OrderCustomerQueriesTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestEnvironment> _env;
    // Declared after _env, so that it is destroyed first even without cleanup(): what the scope
    // holds goes before the environment it was made in.
    std::unique_ptr<ProviderScope> _scope;

    std::shared_ptr<AppDatabase> db() { return _scope->read(appDatabaseProvider); }
    void exec(const QString &sql, SqlArgs args = {}) { finish(db()->customStatement(sql, std::move(args))); }
    void addOrder(const QString &customer, double total, double paid, const QString &status)
    {
        // The counter lives as long as the process and never restarts, so order ids stay distinct
        // across rows, tests and customers.
        static int n = 0;
        exec(QStringLiteral("INSERT INTO orders (id, customer_id, order_amount, paid_amount, order_status) VALUES (?, ?, ?, ?, ?)"),
             {QString(QStringLiteral("o-") + QString::number(++n)), customer, total, paid, status});
    }

private Q_SLOTS:
    void init()
    {
        // Runs before every data row, so each starts from its own database. The migrated copy is
        // made before the scope exists and so is there by the first read of appDatabaseProvider. A
        // failed QVERIFY returns at once and leaves _scope null, which cleanup() allows for.
        _env = std::make_unique<TestEnvironment>();
        QVERIFY(copyMigratedDatabase());
        _scope = std::make_unique<ProviderScope>();
    }
    void cleanup()
    {
        // The close is waited for while the scope still holds the database; only then are the
        // scope and, last, the environment let go. A test that never read the provider has nothing
        // to close.
        if (_scope && _scope->exists(appDatabaseProvider))
            QCoro::waitFor(db()->close());
        _scope.reset();
        _env.reset();
    }

    void balanceOverOrdersNotCancelled_data()
    {
        QTest::addColumn<QStringList>("orders"); // "total/paid/status" of customer c-1
        QTest::addColumn<int>("count");
        QTest::addColumn<double>("invoiced");
        QTest::addColumn<double>("paid");
        QTest::addColumn<double>("outstanding");
        // Invoiced is 100 + 50 = 150 and paid 100 + 20 = 120, which leaves 30. The cancelled 70
        // enters neither the sums nor the count.
        QTest::newRow("a cancelled order is left out")
            << QStringList{"100/100/completed", "50/20/pending", "70/0/cancelled"} << 2 << 150.0 << 120.0 << 30.0;
        // Outstanding is 10 - 22.5 = -12.5: an overpayment stays negative and is not cut off at
        // zero.
        QTest::newRow("overpaid") << QStringList{"10/22.5/completed"} << 1 << 10.0 << 22.5 << -12.5;
        // Summed exactly: three tenths of a coin are not 0.30000000000000004.
        QTest::newRow("exact sums") << QStringList{"0.1/0/pending", "0.1/0/pending", "0.1/0/confirmed"} << 3 << 0.3 << 0.0 << 0.3;
        // The refund's negative total lowers what was invoiced, 40 - 15 = 25, while paid stays 40,
        // so 15 is owed to the customer.
        QTest::newRow("refunds count too") << QStringList{"40/40/completed", "-15/0/refunded"} << 2 << 25.0 << 40.0 << -15.0;
        QTest::newRow("no orders") << QStringList{} << 0 << 0.0 << 0.0 << 0.0;
    }
    void balanceOverOrdersNotCancelled()
    {
        QFETCH(QStringList, orders);
        QFETCH(int, count);
        QFETCH(double, invoiced);
        QFETCH(double, paid);
        QFETCH(double, outstanding);
        for (const QString &o : orders) {
            const QStringList p = o.split(u'/');
            addOrder(QStringLiteral("c-1"), p[0].toDouble(), p[1].toDouble(), p[2]);
        }
        // Another customer's order is in the table for every row. Were the customer filter lost,
        // 999 would show in the sums, even in the row without orders.
        addOrder(QStringLiteral("c-2"), 999, 0, QStringLiteral("pending"));
        const _CustomerBalance b = result(readCustomerOrderFigures(db(), QStringLiteral("c-1"))).balance;
        QCOMPARE(b.orderCount, count);
        QCOMPARE(b.totalInvoiced, invoiced);
        QCOMPARE(b.totalPaid, paid);
        QCOMPARE(b.outstanding, outstanding);
    }

    void openOrdersArePendingOrConfirmed()
    {
        // Two pending and one confirmed make the three open orders; processing, delivered and
        // cancelled do not count as open.
        for (const char *status : {"pending", "pending", "confirmed", "processing", "delivered", "cancelled"})
            addOrder(QStringLiteral("c-1"), 10, 0, QLatin1String(status));
        addOrder(QStringLiteral("c-2"), 10, 0, QStringLiteral("pending"));
        QCOMPARE(result(readCustomerOrderFigures(db(), QStringLiteral("c-1"))).openOrders, 3);
        QCOMPARE(result(readCustomerOrderFigures(db(), QStringLiteral("nobody"))).openOrders, 0);
        // Through the section's providers, which share the one read.
        QCOMPARE(awaited(_scope->read(_customerOpenOrdersProvider(QStringLiteral("c-1")))), 3);
        // The balance counts more than the open orders do: of the six only the cancelled one drops
        // out, which leaves five.
        QCOMPARE(awaited(_scope->read(_customerOutstandingProvider(QStringLiteral("c-1")))).orderCount, 5);
    }

    void contactByLocalThenServerId_data()
    {
        QTest::addColumn<QString>("customerId");
        QTest::addColumn<QString>("name");
        QTest::newRow("local id") << "ct-local" << "Huda";
        QTest::newRow("known only by its server id") << "9001" << "Samir";
        // A local id wins over another contact's equal server id.
        QTest::newRow("local id before server id") << "ct-shared" << "Local Lina";
        QTest::newRow("no such contact") << "ct-none" << "";
    }
    void contactByLocalThenServerId()
    {
        QFETCH(QString, customerId);
        QFETCH(QString, name);
        // 'ct-shared' is both Lina's local id and the server id of 'ct-other', so a lookup that
        // tried the server id first, or took whichever row matched, could return the wrong
        // contact.
        exec(QStringLiteral("INSERT INTO contacts (id, server_id, name, is_customer) VALUES ('ct-local', NULL, 'Huda', 1), "
                            "('ct-remote', '9001', 'Samir', 1), ('ct-shared', NULL, 'Local Lina', 1), ('ct-other', 'ct-shared', 'Other', 1)"));
        const std::optional<Contact> found = result(readCustomerContact(db(), customerId));
        // No contact is compared as a null QString, which equals the empty name in the table's
        // last row.
        QCOMPARE(found ? found->name : QString(), name);
    }

    // The providers give the known-nothing values for an empty id, without reading.
    void emptyIdReadsNothing()
    {
        QCOMPARE(awaited(_scope->read(_customerContactProvider(QString()))), std::optional<Contact>());
        QCOMPARE(awaited(_scope->read(_customerOutstandingProvider(QString()))), _CustomerBalance{});
        QCOMPARE(awaited(_scope->read(_customerOpenOrdersProvider(QString()))), 0);
    }

    void standing_data()
    {
        QTest::addColumn<double>("outstanding");
        QTest::addColumn<CustomerStanding>("standing");
        QTest::newRow("owes") << 30.0 << CustomerStanding::owes;
        QTest::newRow("owes two cents") << 0.02 << CustomerStanding::owes;
        QTest::newRow("exactly a cent") << 0.01 << CustomerStanding::settled;
        // In binary, 100.0 - 99.99 comes out slightly above 0.01, so a bare comparison with 0.01
        // would call this customer owing. The cent of tolerance has to absorb that error too.
        QTest::newRow("a cent left by binary fractions") << 100.0 - 99.99 << CustomerStanding::settled;
        QTest::newRow("zero") << 0.0 << CustomerStanding::settled;
        // The tolerance is the same on both sides of zero: a cent either way is settled.
        QTest::newRow("a cent owed to") << -0.01 << CustomerStanding::settled;
        QTest::newRow("owed to") << -12.5 << CustomerStanding::owedTo;
    }
    void standing()
    {
        QFETCH(double, outstanding);
        QFETCH(CustomerStanding, standing);
        QCOMPARE(customerStandingOf(outstanding), standing);
    }
};

VELMORA_TEST_MAIN(OrderCustomerQueriesTest)
#include "tst_order_customer_queries.moc"
