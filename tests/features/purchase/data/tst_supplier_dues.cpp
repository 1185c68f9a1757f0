// What each supplier is owed, read from a small journal on a temporary database: only approved
// vouchers' lines on the payables account count, the list runs from the largest balance down, and
// one supplier's transactions add up to its balance and to the payment store's balance. A reversed
// voucher and its reversal count for nothing, in the dues as in the contact's statement.
#include "core/db/app_database.h"
#include "core/db/database_test_support.h"
#include "core/platform/provider_scope.h"
#include "features/contacts/data/contact_statement_repository.h"
#include "features/purchase/data/supplier_dues_repository.h"
#include "features/purchase/data/supplier_payment_repository.h"
#include "support/migrated_database.h"
#include "support/test_environment.h"
#include "support/test_main.h"

#include <QTest>

using namespace velmora;
using namespace velmora::test;

class SupplierDuesTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestEnvironment> _env;
    std::unique_ptr<ProviderScope> _scope;

    std::shared_ptr<AppDatabase> db() { return _scope->read(appDatabaseProvider); }
    std::shared_ptr<SupplierDuesRepository> dues() { return _scope->read(supplierDuesRepositoryProvider); }
    void exec(const QString &sql, SqlArgs args = {}) { finish(db()->customStatement(sql, std::move(args))); }
    // An approved voucher unless told otherwise, its lines as (account, debit, credit).
    void voucher(const QString &id, std::optional<QString> contact, int day, std::vector<std::tuple<QString, double, double>> lines,
                 const QString &status = QStringLiteral("approved"))
    {
        exec(QStringLiteral("INSERT INTO vouchers (id, voucher_number, type, status, contact_id, voucher_date) VALUES (?, ?, 'JV', ?, ?, ?)"),
             {id, QString(QStringLiteral("N-") + id), status, contact, QDateTime(QDate(2026, 2, day), QTime(12, 0)).toSecsSinceEpoch()});
        int n = 0;
        for (const auto &[account, debit, credit] : lines) {
            exec(QStringLiteral("INSERT INTO voucher_items (id, voucher_id, account_id, account_name, debit, credit) VALUES (?, ?, ?, '', ?, ?)"),
                 {QString(id + QString::number(++n)), id, account, debit, credit});
        }
    }

    // `reversal` mirrors `original` on the payables account, and each names the other as a reversal
    // on the device does; the original keeps `status`, which the server may have set.
    void reverse(const QString &original, const QString &reversal, int day, double debit, double credit, const QString &status)
    {
        voucher(reversal, QStringLiteral("sup-r"), day, {{"acc-ap", credit, debit}, {"acc-cash", debit, credit}});
        exec(QStringLiteral("UPDATE vouchers SET reverse_of_id = ? WHERE id = ?"), {original, reversal});
        exec(QStringLiteral("UPDATE vouchers SET status = ?, reversed_by_voucher_id = ? WHERE id = ?"), {status, reversal, original});
    }
    Money money(double value) { return Money::fromDouble(value, 3); }

private Q_SLOTS:
    void init()
    {
        _env = std::make_unique<TestEnvironment>();
        QVERIFY(copyMigratedDatabase());
        _scope = std::make_unique<ProviderScope>();
        exec(QStringLiteral("INSERT INTO accounts (id, code, name, type, nature, default_for) VALUES "
                            "('acc-ap', '2100', 'Payables', 'liability', 'credit', 'accounts_payable'), "
                            "('acc-inv', '1400', 'Inventory', 'asset', 'debit', 'inventory'), "
                            "('acc-cash', '1110', 'Cash', 'asset', 'debit', 'main_cash')"));
        exec(QStringLiteral("INSERT INTO contacts (id, name, is_supplier, is_customer) VALUES "
                            "('sup-1', 'Acme', 1, 0), ('sup-2', 'Beta', 1, 0), ('cust', 'Walk-in', 0, 1)"));
        // Acme: bought 100, then 0.1 and 0.2 on one voucher, paid 40.5; a draft and a cancelled
        // voucher that count for nothing.
        voucher("pi-1", QStringLiteral("sup-1"), 1, {{"acc-inv", 100, 0}, {"acc-ap", 0, 100}});
        voucher("pi-2", QStringLiteral("sup-1"), 3, {{"acc-inv", 0.3, 0}, {"acc-ap", 0, 0.1}, {"acc-ap", 0, 0.2}});
        voucher("pv-1", QStringLiteral("sup-1"), 5, {{"acc-ap", 40.5, 0}, {"acc-cash", 0, 40.5}});
        voucher("draft", QStringLiteral("sup-1"), 6, {{"acc-ap", 0, 1000}}, QStringLiteral("draft"));
        voucher("gone", QStringLiteral("sup-1"), 7, {{"acc-ap", 0, 500}}, QStringLiteral("cancelled"));
        // Beta is settled; a contact no row names is owed 5; a customer with a debit on the account.
        voucher("pi-3", QStringLiteral("sup-2"), 2, {{"acc-ap", 0, 10}});
        voucher("pv-2", QStringLiteral("sup-2"), 4, {{"acc-ap", 10, 0}});
        voucher("pi-4", QStringLiteral("ghost"), 2, {{"acc-ap", 0, 5}});
        voucher("jv-1", QStringLiteral("cust"), 2, {{"acc-ap", 20, 0}});
        // Without a contact: in no one's dues.
        voucher("jv-2", std::nullopt, 2, {{"acc-ap", 0, 70}});
    }
    void cleanup()
    {
        if (_scope && _scope->exists(appDatabaseProvider))
            QCoro::waitFor(db()->close());
        _scope.reset();
        _env.reset();
    }

    void duesPerContactLargestFirst()
    {
        const std::vector<SupplierDueSummary> list = result(dues()->getSupplierDues());
        const std::vector<SupplierDueSummary> expected{
            {"sup-1", "Acme", 100.3, 40.5, 59.8},
            {"ghost", "ghost", 5, 0, 5},
            {"sup-2", "Beta", 10, 10, 0},
            {"cust", "Walk-in", 0, 20, -20},
        };
        QCOMPARE(list.size(), expected.size());
        for (size_t i = 0; i < list.size(); ++i) {
            QCOMPARE(list[i].contactId, expected[i].contactId);
            QCOMPARE(list[i].name, expected[i].name);
            QCOMPARE(list[i].totalCredit, expected[i].totalCredit);
            QCOMPARE(list[i].totalDebit, expected[i].totalDebit);
            // Exactly (QCOMPARE of doubles would forgive it): 100 + 0.1 + 0.2 − 40.5 added as
            // doubles is 59.800000000000004.
            QVERIFY2(list[i].balance == expected[i].balance, qPrintable(QString::number(list[i].balance, 'g', 17)));
        }
    }

    void transactionsAddUpToTheBalance()
    {
        auto payments = _scope->read(supplierPaymentRepositoryProvider);
        for (const SupplierDueSummary &due : result(dues()->getSupplierDues())) {
            const std::vector<SupplierTransaction> lines = result(dues()->getSupplierTransactions(due.contactId));
            Money sum = Money::zero(3);
            for (const SupplierTransaction &t : lines)
                sum += Money::fromDouble(t.credit, 3) - Money::fromDouble(t.debit, 3);
            QVERIFY(sum.toDouble() == due.balance);
            QVERIFY(result(payments->getSupplierBalance(due.contactId)) == due.balance);
        }
        const std::vector<SupplierTransaction> acme = result(dues()->getSupplierTransactions(QStringLiteral("sup-1")));
        QStringList order;
        for (const SupplierTransaction &t : acme)
            order << t.voucherId + QLatin1Char(':') + t.voucherNumber;
        // Newest first; two lines of one voucher are two transactions.
        QCOMPARE(order, QStringList({"pv-1:N-pv-1", "pi-2:N-pi-2", "pi-2:N-pi-2", "pi-1:N-pi-1"}));
        QCOMPARE(acme.front().date, QDateTime(QDate(2026, 2, 5), QTime(12, 0)));
        QCOMPARE(acme.front().debit, 40.5);
        QCOMPARE(acme.front().type, QStringLiteral("JV"));
        QVERIFY(result(dues()->getSupplierTransactions(QStringLiteral("nobody"))).empty());
    }

    // Bought 1,000.00 and paid 400.10; then the payment, and maybe the purchase, reversed. The
    // dues, the payment store's balance, the transactions and the contact's statement all read the
    // same figure, whichever status the reversed original was left in.
    void reversalsCountForNothing_data()
    {
        QTest::addColumn<QString>("purchaseStatus");
        QTest::addColumn<bool>("paymentReversed");
        QTest::addColumn<bool>("purchaseReversed");
        QTest::addColumn<QString>("reversedStatus");
        QTest::addColumn<double>("owed");
        QTest::newRow("nothing reversed") << "approved" << false << false << "" << 599.90;
        QTest::newRow("payment reversed here") << "approved" << true << false << "cancelled" << 1000.0;
        QTest::newRow("payment and purchase reversed here") << "approved" << true << true << "cancelled" << 0.0;
        QTest::newRow("payment reversed on the server") << "approved" << true << false << "reversed" << 1000.0;
        QTest::newRow("original left approved, naming its reversal") << "approved" << true << false << "approved" << 1000.0;
        QTest::newRow("a posted purchase counts") << "posted" << true << false << "cancelled" << 1000.0;
    }
    void reversalsCountForNothing()
    {
        QFETCH(QString, purchaseStatus);
        QFETCH(bool, paymentReversed);
        QFETCH(bool, purchaseReversed);
        QFETCH(QString, reversedStatus);
        QFETCH(double, owed);
        exec(QStringLiteral("INSERT INTO contacts (id, name, is_supplier, is_customer) VALUES ('sup-r', 'Rex', 1, 0)"));
        voucher("r-pi", QStringLiteral("sup-r"), 10, {{"acc-inv", 1000, 0}, {"acc-ap", 0, 1000}}, purchaseStatus);
        voucher("r-pv", QStringLiteral("sup-r"), 11, {{"acc-ap", 400.10, 0}, {"acc-cash", 0, 400.10}});
        if (paymentReversed)
            reverse("r-pv", "r-pv-rev", 12, 400.10, 0, reversedStatus);
        if (purchaseReversed)
            reverse("r-pi", "r-pi-rev", 13, 0, 1000, reversedStatus);

        std::optional<Money> listed;
        for (const SupplierDueSummary &due : result(dues()->getSupplierDues()))
            if (due.contactId == u"sup-r")
                listed = money(due.balance);
        QCOMPARE(listed.value_or(money(0)), money(owed));
        QCOMPARE(money(result(_scope->read(supplierPaymentRepositoryProvider)->getSupplierBalance(QStringLiteral("sup-r")))), money(owed));
        Money lines = money(0);
        for (const SupplierTransaction &t : result(dues()->getSupplierTransactions(QStringLiteral("sup-r"))))
            lines += money(t.credit) - money(t.debit);
        QCOMPARE(lines, money(owed));
        const ContactBalanceSummary statement = result(_scope->read(contactStatementRepositoryProvider)->getBalance(QStringLiteral("sup-r")));
        QCOMPARE(money(statement.balance), money(owed));
    }

    void withoutAPayablesAccountNothingIsOwed()
    {
        exec(QStringLiteral("UPDATE accounts SET default_for = NULL WHERE id = 'acc-ap'"));
        QVERIFY(result(dues()->getSupplierDues()).empty());
        QVERIFY(result(dues()->getSupplierTransactions(QStringLiteral("sup-1"))).empty());
        QCOMPARE(result(_scope->read(supplierPaymentRepositoryProvider)->getSupplierBalance(QStringLiteral("sup-1"))), 0.0);
    }
};

VELMORA_TEST_GUILESS_MAIN(SupplierDuesTest)
#include "tst_supplier_dues.moc"
