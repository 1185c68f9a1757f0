// Local approved vouchers: what they refuse, what they store, and how they move account balances.
#include "core/db/database_test_support.h"
#include "core/api/api_providers.h"
#include "core/db/ledger_values.h"
#include "core/platform/debug_log.h"
#include "features/vouchers/data/voucher_balance.h"
#include "features/vouchers/data/voucher_repository.h"
#include "support/fake_tenant_server.h"
#include "support/migrated_database.h"
#include "support/test_environment.h"
#include "support/test_main.h"

#include <QRegularExpression>
#include <QTest>

#include <algorithm>

using namespace velmora;

using Lines = std::vector<VoucherItemInput>;
Q_DECLARE_METATYPE(Lines)

namespace {

// Every request the number pool makes goes to the fake server, which answers nothing it is not
// told to (so the pool cannot issue and vouchers take placeholders) unless a test signs in and
// scripts a range.
struct Fixture {
    test::TestEnvironment env;
    // Should the copy fail, the file is made at the first statement as usual, only slower.
    bool migrated = test::copyMigratedDatabase();
    test::FakeTenantServer server;
    std::unique_ptr<ProviderScope> scope;
    std::shared_ptr<AppDatabase> db;
    std::shared_ptr<VoucherRepository> vouchers;

    // reachable false: the tenant's requests go to a port of 127.0.0.1 where nothing listens.
    explicit Fixture(bool signedIn = false, bool reachable = true)
    {
        if (!server.start())
            qFatal("fake server did not start");
        if (signedIn) {
            QCoro::waitFor(env.secureStorage().write(QStringLiteral("auth_token"), QStringLiteral("tok-1")));
            QCoro::waitFor(env.secureStorage().write(QStringLiteral("tenant_domain"), QStringLiteral("shop.example")));
        }
        ApiSettings settings = server.apiSettings();
        if (!reachable)
            settings.tenantBase = [](const QString &) { return QStringLiteral("http://127.0.0.1:1/api/v1"); };
        scope = std::make_unique<ProviderScope>(std::vector<ProviderOverride>{apiSettingsProvider.overrideWithValue(settings)});
        db = scope->read(appDatabaseProvider);
        vouchers = scope->read(voucherRepositoryProvider);
    }
    ~Fixture()
    {
        vouchers.reset();
        db.reset();
        scope->disposeAll();
    }

    void addAccount(const QString &id, const QString &code, const QString &nature, double balance)
    {
        test::result(db->into(db->accounts())
                         .insert(AccountsCompanion::insert(id, code, QStringLiteral("Account ") + code, AccountType::asset,
                                                           nature, {.currentBalance = balance, .synced = true})));
    }
    Account account(const QString &id)
    {
        auto query = db->select(db->accounts());
        query.where(db->accounts().id.equals(id));
        return test::result(query.getSingle());
    }
    qint64 count(const QString &table)
    {
        return test::result(db->customSelect(QStringLiteral("SELECT COUNT(*) AS n FROM ") + table).getSingle()).read<qint64>(u"n");
    }
    QString create(Lines lines, VoucherLinks links = {}, double total = 0.0)
    {
        return test::result(vouchers->createApproved(QStringLiteral("c-1"), QStringLiteral("Sale #1"), std::move(lines),
                                                     VoucherType::receipt, QDateTime::fromSecsSinceEpoch(1'750'000'000),
                                                     Money::fromDoubleKeepingPlaces(total), links));
    }
    void setBaseCurrency(int places)
    {
        test::finish(db->customStatement(QStringLiteral("INSERT INTO currencies (id, currency_code, currency_symbol, is_base, "
                                                        "exchange_rate, decimal_places) VALUES ('base', 'KWD', 'KD', 1, 1, ?)"),
                                         {qint64(places)}));
    }
    // The approved lines an account carries, summed exactly at the scale.
    Money approvedLineSum(const QString &accountId, int scale)
    {
        const auto rows = test::result(db->customSelect(QStringLiteral("SELECT vi.debit, vi.credit, a.nature FROM voucher_items vi "
                                                                       "JOIN vouchers v ON v.id = vi.voucher_id JOIN accounts a ON a.id = vi.account_id "
                                                                       "WHERE vi.account_id = ? AND v.status IN ('approved', 'cancelled')"),
                                                        {accountId})
                                           .get());
        Money sum = Money::zero(scale);
        for (const QueryRow &r : rows) {
            const Money debit = Money::fromDouble(r.read<double>(u"debit"), scale);
            const Money credit = Money::fromDouble(r.read<double>(u"credit"), scale);
            sum += r.read<QString>(u"nature") == AccountNature::debit ? debit - credit : credit - debit;
        }
        return sum;
    }

    // The server hands out the payment numbers 40 and 41.
    void reservePaymentNumbers40And41()
    {
        server.on("POST", QStringLiteral("/api/v1/number-pool/reserve"),
                  test::ScriptedResponse::json(200, {{"success", true},
                                                     {"reserved_range", {{"start", 40}, {"end", 41}}},
                                                     {"format", "PV-{n:05d}"},
                                                     {"reservation_id", "res-40"}}));
    }
};

VoucherItemInput line(const QString &account, double debit, double credit)
{
    return {account, QStringLiteral("Account ") + account, Money::fromDoubleKeepingPlaces(debit),
            Money::fromDoubleKeepingPlaces(credit), QStringLiteral("line of ") + account};
}

} // namespace

class VoucherRepositoryTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void refusals_data()
    {
        QTest::addColumn<Lines>("lines");
        QTest::addColumn<QString>("error");
        QTest::newRow("no lines") << Lines{} << "VoucherValidationException: Voucher must have at least one item";
        QTest::newRow("more than a cent apart") << Lines{line("a", 100.0, 0), line("b", 0, 99.98)}
                                               << "VoucherUnbalancedException: debit=100.0, credit=99.98";
        QTest::newRow("balanced at zero") << Lines{line("a", 0, 0), line("b", 0, 0)}
                                          << "VoucherValidationException: Voucher total amount must be > 0";
        QTest::newRow("negative debits") << Lines{line("a", -5, 0), line("b", 0, -5)}
                                         << "VoucherValidationException: Voucher total amount must be > 0";
    }
    void refusals()
    {
        QFETCH(Lines, lines);
        QFETCH(QString, error);
        Fixture fx;
        fx.addAccount("a", "1111", AccountNature::debit, 10);
        const auto outcome = test::outcome(fx.vouchers->createApproved(std::nullopt, std::nullopt, lines,
                                                                       VoucherType::journal, QDateTime::currentDateTimeUtc(),
                                                                       Money::fromMinor(10000)));
        QVERIFY(outcome.failed());
        QCOMPARE(outcome.message, error);
        // The exception carries the totals it names.
        try {
            std::rethrow_exception(outcome.error);
        } catch (const VoucherUnbalancedException &e) {
            QCOMPARE(e.debitTotal(), Money::fromMinor(10000));
            QCOMPARE(e.creditTotal(), Money::fromMinor(9998));
        } catch (const VoucherValidationException &e) {
            QVERIFY(error.endsWith(e.message()));
        }
        QCOMPARE(fx.count("vouchers"), qint64(0));
        QCOMPARE(fx.count("voucher_items"), qint64(0));
        QCOMPARE(fx.account("a").currentBalance, 10.0);
    }

    void withinACentIsBalanced()
    {
        Fixture fx;
        fx.addAccount("a", "1111", AccountNature::debit, 0);
        fx.addAccount("b", "4000", AccountNature::credit, 0);
        fx.create({line("a", 100.0, 0), line("b", 0, 99.995)});
        QCOMPARE(fx.count("vouchers"), qint64(1));
    }

    // Debits equal credits exactly, each line taken to the cent: a voucher a cent out is refused,
    // however many lines make up either side.
    void balancesOnlyToTheMinorUnit_data()
    {
        QTest::addColumn<Lines>("lines");
        QTest::addColumn<QString>("error"); // empty: stored
        QTest::newRow("a cent out") << Lines{line("a", 100.0, 0), line("b", 0, 99.99)}
                                    << "VoucherUnbalancedException: debit=100.0, credit=99.99";
        QTest::newRow("a cent out the other way") << Lines{line("a", 50.0, 0), line("b", 0, 25.0), line("b", 0, 25.01)}
                                                  << "VoucherUnbalancedException: debit=50.0, credit=50.01";
        Lines dimes{line("a", 1.0, 0)};
        for (int i = 0; i < 10; ++i)
            dimes.push_back(line("b", 0, 0.1));
        QTest::newRow("ten dimes against a unit") << dimes << "";
        QTest::newRow("thirds against the whole")
            << Lines{line("a", 100.0, 0), line("b", 0, 33.34), line("b", 0, 33.33), line("b", 0, 33.33)} << "";
        Lines sevens{line("b", 0, 0.7)};
        for (int i = 0; i < 7; ++i)
            sevens.push_back(line("a", 0.1, 0));
        QTest::newRow("seven dimes against 0.70") << sevens << "";
    }
    void balancesOnlyToTheMinorUnit()
    {
        QFETCH(Lines, lines);
        QFETCH(QString, error);
        Fixture fx;
        fx.addAccount("a", "1111", AccountNature::debit, 0);
        fx.addAccount("b", "4000", AccountNature::credit, 0);
        const auto outcome = test::outcome(fx.vouchers->createApproved(std::nullopt, std::nullopt, lines,
                                                                       VoucherType::journal, QDateTime::currentDateTimeUtc(),
                                                                       Money::fromMinor(100)));
        if (error.isEmpty()) {
            QVERIFY2(!outcome.failed(), qPrintable(outcome.message));
            QCOMPARE(fx.count("vouchers"), qint64(1));
            // What the debit side gained, the credit side gained, to the cent.
            QCOMPARE(fx.account("a").currentBalance, fx.account("b").currentBalance);
            return;
        }
        QVERIFY(outcome.failed());
        QCOMPARE(outcome.message, error);
        QCOMPARE(fx.count("vouchers"), qint64(0));
        QCOMPARE(fx.account("a").currentBalance, 0.0);
    }

    void storesApprovedLocalVoucherAndMovesBalancesByNature()
    {
        Fixture fx;
        fx.addAccount("cash", "1111", AccountNature::debit, 50);
        fx.addAccount("revenue", "4100", AccountNature::credit, 200);
        fx.addAccount("vat", "2300", AccountNature::credit, 0);
        fx.addAccount("ar", "1200", AccountNature::debit, 30);
        const Lines lines{line("cash", 115, 0), line("revenue", 0, 100), line("vat", 0, 15), line("ar", 0, 0),
                          line("missing", 0, 0)};
        const QString id = fx.create(lines, {.orderId = QStringLiteral("order-1")}, 115);

        // Debit-nature accounts grow by debit − credit, the others by credit − debit; each moved
        // account is unsynced, a line of nothing leaves its account alone.
        QCOMPARE(fx.account("cash").currentBalance, 165.0);
        QCOMPARE(fx.account("revenue").currentBalance, 300.0);
        QCOMPARE(fx.account("vat").currentBalance, 15.0);
        QVERIFY(!fx.account("cash").synced && !fx.account("revenue").synced && !fx.account("vat").synced);
        QCOMPARE(fx.account("ar").currentBalance, 30.0);
        QVERIFY(fx.account("ar").synced);

        // The ledger stays balanced: what the debit-nature accounts gained, the others gained too.
        const std::map<QString, double> before{{"cash", 50}, {"revenue", 200}, {"vat", 0}, {"ar", 30}};
        double net = 0.0;
        for (const auto &[accountId, opening] : before) {
            const Account a = fx.account(accountId);
            net += (a.currentBalance - opening) * (a.nature == AccountNature::debit ? 1.0 : -1.0);
        }
        QCOMPARE(net, 0.0);

        const QueryRow v = test::result(
            fx.db->customSelect(QStringLiteral("SELECT * FROM vouchers WHERE id = ?"), {id}).getSingle());
        QCOMPARE(v.read<QString>(u"status"), QStringLiteral("approved"));
        QCOMPARE(v.read<QString>(u"type"), QStringLiteral("RV"));
        QCOMPARE(v.read<qint64>(u"synced"), qint64(1));
        QVERIFY(v.readNullable<QString>(u"server_id") == std::nullopt);
        QCOMPARE(v.read<double>(u"total_amount"), 115.0);
        QCOMPARE(v.read<QString>(u"contact_id"), QStringLiteral("c-1"));
        QCOMPARE(v.read<QString>(u"order_id"), QStringLiteral("order-1"));
        QVERIFY(v.readNullable<QString>(u"return_ref") == std::nullopt);
        QCOMPARE(v.read<QString>(u"idempotency_key").size(), 36);
        QVERIFY(QRegularExpression(QStringLiteral("^RV-DRAFT-[0-9A-F]{8}$")).match(v.read<QString>(u"voucher_number")).hasMatch());

        // Lines in the order given, with what each said.
        const auto items = test::result(fx.db->customSelect(
            QStringLiteral("SELECT account_id, debit, credit, description FROM voucher_items WHERE voucher_id = ? ORDER BY rowid"),
            {id}).get());
        QCOMPARE(items.size(), lines.size());
        for (size_t i = 0; i < lines.size(); ++i) {
            QCOMPARE(items[i].read<QString>(u"account_id"), lines[i].accountId);
            QCOMPARE(items[i].read<double>(u"credit"), lines[i].credit.toDouble());
            QCOMPARE(items[i].readNullable<QString>(u"description"), lines[i].description);
        }
        // Never queued.
        QCOMPARE(fx.count("sync_queue"), qint64(0));

        // The same rule taken back restores every balance.
        for (const auto &l : lines) {
            const auto back = [](std::shared_ptr<AppDatabase> db, VoucherItemInput l) -> QCoro::Task<void> {
                auto move = moveAccountBalance(*db, l.accountId, l.debit, l.credit, BalanceDirection::Reverse);
                co_await move;
            };
            test::finish(back(fx.db, l));
        }
        QCOMPARE(fx.account("cash").currentBalance, 50.0);
        QCOMPARE(fx.account("revenue").currentBalance, 200.0);
        QCOMPARE(fx.account("vat").currentBalance, 0.0);
    }

    void numberComesFromThePoolElsePlaceholder()
    {
        Fixture fx(true);
        QTRY_VERIFY_WITH_TIMEOUT(!fx.scope->read(authStateProvider).isLoading, 3000);
        fx.reservePaymentNumbers40And41();
        QCOMPARE(test::result(fx.vouchers->getNextVoucherNumber(VoucherType::payment)), QStringLiteral("PV-00040"));
        QCOMPARE(test::result(fx.vouchers->getNextVoucherNumber(VoucherType::payment)), QStringLiteral("PV-00041"));
        // Range used up and the server refusing more: a placeholder of the type code.
        fx.server.on("POST", QStringLiteral("/api/v1/number-pool/reserve"), test::ScriptedResponse::json(422, {{"message", "no range"}}));
        const QString placeholder = test::result(fx.vouchers->getNextVoucherNumber(VoucherType::payment));
        QVERIFY2(QRegularExpression(QStringLiteral("^PV-DRAFT-[0-9A-F]{8}$")).match(placeholder).hasMatch(),
                 qPrintable(placeholder));
    }

    // A draft that no stored pool can number, on a device that would not ask the server for a range
    // now (its last request found no server moments ago), takes its placeholder in the job that
    // writes it: one job for the whole create. A server that answers still gives its number.
    void draftWithoutStoredPoolIsNumberedInItsOwnJob_data()
    {
        QTest::addColumn<bool>("reachable");
        QTest::addColumn<QString>("number"); // a pattern
        QTest::addColumn<int>("jobs");       // 0: not counted
        QTest::newRow("no server moments ago: the placeholder, in one job") << false << "^PV-DRAFT-[0-9A-F]{8}$" << 1;
        QTest::newRow("the server answers: its range") << true << "^PV-00040$" << 0;
    }
    void draftWithoutStoredPoolIsNumberedInItsOwnJob()
    {
        QFETCH(bool, reachable);
        QFETCH(QString, number);
        QFETCH(int, jobs);
        Fixture fx(true, reachable);
        QTRY_VERIFY_WITH_TIMEOUT(!fx.scope->read(authStateProvider).isLoading, 3000);
        fx.reservePaymentNumbers40And41();
        fx.addAccount("cash", "1111", AccountNature::debit, 0);
        fx.addAccount("rent", "5100", AccountNature::debit, 0);
        const auto create = [&fx] {
            return test::result(fx.vouchers->create(std::nullopt, QStringLiteral("Rent"), std::nullopt, std::nullopt,
                                                    {line("rent", 10, 0), line("cash", 0, 10)}, VoucherType::payment,
                                                    QDateTime::fromSecsSinceEpoch(1'750'000'000)));
        };
        if (!reachable)
            create(); // finds no server, which holds the asking back for a while
        const quint64 before = fx.db->connection()->jobsSubmitted();
        const QString id = create();
        if (jobs > 0)
            QCOMPARE(fx.db->connection()->jobsSubmitted() - before, quint64(jobs));
        const QueryRow v = test::result(
            fx.db->customSelect(QStringLiteral("SELECT voucher_number, status FROM vouchers WHERE id = ?"), {id}).getSingle());
        const QString stored = v.read<QString>(u"voucher_number");
        QVERIFY2(QRegularExpression(number).match(stored).hasMatch(), qPrintable(stored));
        QCOMPARE(v.read<QString>(u"status"), QStringLiteral("draft"));
        const auto queued = test::result(
            fx.db->customSelect(QStringLiteral("SELECT COUNT(*) AS n FROM sync_queue WHERE entity_id = ?"), {id}).getSingle());
        QCOMPARE(queued.read<qint64>(u"n"), qint64(1));
    }

    // Balances move at the base currency's places, whatever the lines' own: approval, a local
    // voucher and a reversal each land on the sum of the account's approved lines, to the last
    // minor unit. Three places once moved at two: 100.005 less 1.23 read 98.78.
    void balancesMoveAtTheBaseCurrencysPlaces_data()
    {
        QTest::addColumn<int>("places");
        QTest::addColumn<double>("opening");
        QTest::addColumn<double>("expense");
        QTest::addColumn<double>("afterExpense");
        QTest::addColumn<double>("rent"); // the rent account after the expense and a local voucher
        QTest::newRow("three places keep the third") << 3 << 100.005 << 1.23 << 98.775 << 1.355;
        QTest::newRow("two places round each line once") << 2 << 100.0 << 1.23 << 98.77 << 1.36;
    }
    void balancesMoveAtTheBaseCurrencysPlaces()
    {
        QFETCH(int, places);
        QFETCH(double, opening);
        QFETCH(double, expense);
        QFETCH(double, afterExpense);
        QFETCH(double, rent);
        Fixture fx;
        fx.setBaseCurrency(places);
        fx.addAccount("cash", "1111", AccountNature::debit, opening);
        fx.addAccount("rent", "5100", AccountNature::debit, 0);
        const Lines paid{line("rent", expense, 0), line("cash", 0, expense)};
        const QString draft = test::result(fx.vouchers->create(std::nullopt, std::nullopt, std::nullopt, std::nullopt, paid,
                                                               VoucherType::payment, QDateTime::currentDateTime()));
        test::finish(fx.vouchers->approveVoucher(draft));
        QCOMPARE(fx.account("cash").currentBalance, afterExpense);

        // A local voucher whose line has a place more than the shop's: taken to the shop's places
        // once, stored so, and moved so.
        fx.create({line("rent", 0.125, 0), line("cash", 0, 0.125)}, {}, 0.125);
        QCOMPARE(fx.account("rent").currentBalance, rent);
        QCOMPARE(Money::fromDouble(fx.account("rent").currentBalance, places), fx.approvedLineSum("rent", places));
        QCOMPARE(Money::fromDouble(fx.account("cash").currentBalance, places) - Money::fromDouble(opening, places),
                 fx.approvedLineSum("cash", places));

        // Reversed, the expense gives back exactly what it took.
        test::result(fx.vouchers->reverseVoucher(draft));
        QCOMPARE(Money::fromDouble(fx.account("cash").currentBalance, places),
                 Money::fromDouble(opening, places) - Money::fromDouble(0.125, places));
    }

    void returnLinkAndNegativeCashAreKept()
    {
        Fixture fx;
        fx.addAccount("cash", "1111", AccountNature::debit, 10);
        fx.addAccount("stock", "1300", AccountNature::debit, 0);
        DebugLogCapture log;
        const QString ref = returnVoucherRef(ReturnKind::Sales, QStringLiteral("r-1"));
        const QString id = fx.create({line("stock", 25, 0), line("cash", 0, 25)}, {.returnRef = ref}, 25);
        // A sale or a refund is never refused for the till: the balance is stored below zero.
        QCOMPARE(fx.account("cash").currentBalance, -15.0);
        QVERIFY(log.contains(QStringLiteral("VoucherRepo: WARNING cash account 1111 would go negative: -15.0 "
                                            "(skipping balance check for POS)")));
        const QueryRow v = test::result(
            fx.db->customSelect(QStringLiteral("SELECT return_ref, order_id FROM vouchers WHERE id = ?"), {id}).getSingle());
        QCOMPARE(v.read<QString>(u"return_ref"), ref);
        QVERIFY(v.readNullable<QString>(u"order_id") == std::nullopt);
    }

    // Lines on one account each move it, the later from where the earlier left it.
    void linesOnOneAccountEachMoveIt()
    {
        Fixture fx;
        fx.addAccount("cash", "1111", AccountNature::debit, 1);
        fx.addAccount("revenue", "4100", AccountNature::credit, 0);
        fx.create({line("cash", 10, 0), line("revenue", 0, 15), line("cash", 5, 0)}, {}, 15);
        QCOMPARE(fx.account("cash").currentBalance, 16.0);
        QCOMPARE(fx.account("revenue").currentBalance, 15.0);
    }

    // The key and the links are written with the header; a file that lacks one of those columns
    // (a damaged file missed the upgrade step that adds it) still books the voucher and its
    // balances, and keeps what its columns allow.
    void aFileLackingAKeyOrLinkColumnStillBooksTheVoucher_data()
    {
        QTest::addColumn<QString>("column");
        QTest::newRow("no order link") << "order_id";
        QTest::newRow("no key") << "idempotency_key";
    }
    void aFileLackingAKeyOrLinkColumnStillBooksTheVoucher()
    {
        QFETCH(QString, column);
        Fixture fx;
        fx.addAccount("cash", "1111", AccountNature::debit, 0);
        fx.addAccount("revenue", "4100", AccountNature::credit, 0);
        test::finish(fx.db->customStatement(QStringLiteral("DROP INDEX IF EXISTS ix_vouchers_") + column));
        test::finish(fx.db->customStatement(QStringLiteral("ALTER TABLE vouchers DROP COLUMN ") + column));
        DebugLogCapture log;
        const QString id = fx.create({line("cash", 12, 0), line("revenue", 0, 12)}, {.orderId = QStringLiteral("order-1")}, 12);
        QCOMPARE(fx.count("vouchers"), qint64(1));
        QCOMPARE(fx.count("voucher_items"), qint64(2));
        QCOMPARE(fx.account("cash").currentBalance, 12.0);
        QCOMPARE(fx.account("revenue").currentBalance, 12.0);
        const QueryRow v = test::result(fx.db->customSelect(QStringLiteral("SELECT * FROM vouchers WHERE id = ?"), {id}).getSingle());
        if (column == QLatin1String("order_id"))
            QCOMPARE(v.read<QString>(u"idempotency_key").size(), 36);
        else
            QCOMPARE(v.read<QString>(u"order_id"), QStringLiteral("order-1"));
        const QStringList lines = log.lines();
        QVERIFY2(std::any_of(lines.begin(), lines.end(),
                             [&column](const QString &l) { return l.startsWith(QStringLiteral("VoucherRepo: ") + column); }),
                 qPrintable(lines.join(QLatin1Char('\n'))));
    }
};

VELMORA_TEST_GUILESS_MAIN(VoucherRepositoryTest)
#include "tst_voucher_repository.moc"
