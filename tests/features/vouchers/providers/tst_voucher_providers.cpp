// The read side of the voucher store and what sits on it: the filtered live list, the list and
// detail providers, the quick voucher call with its default accounts, and the description texts.
#include "core/db/database_test_support.h"
#include "core/db/ledger_values.h"
#include "core/l10n/app_localizations.h"
#include "core/platform/platform_providers.h"
#include "features/vouchers/providers/quick_voucher_providers.h"
#include "features/vouchers/providers/voucher_providers.h"
#include "features/vouchers/utils/voucher_description_l10n.h"
#include "support/migrated_database.h"
#include "support/test_environment.h"
#include "support/test_main.h"

#include <QTest>

using namespace velmora;

namespace {

// Offline throughout: nothing here is sent.
struct VoucherProvidersFixture {
    // The order of these members matters, because each initializer runs in the order of
    // declaration: the environment and the copied database file must be there before the scope
    // opens the database. They are destroyed in reverse, so the environment goes last.
    test::TestEnvironment env;
    bool migrated = test::copyMigratedDatabase();
    // The monitor is already offline when the scope receives it as an override, so a repository
    // read from this scope finds no connection from its first look onward.
    std::shared_ptr<ConnectivityMonitor> monitor = [] {
        auto m = std::make_shared<ConnectivityMonitor>();
        m->setOnline(false);
        return m;
    }();
    ProviderScope scope{{connectivityMonitorProvider.overrideWithValue(monitor)}};
    std::shared_ptr<AppDatabase> db = scope.read(appDatabaseProvider);
    std::shared_ptr<VoucherRepository> vouchers = scope.read(voucherRepositoryProvider);

    ~VoucherProvidersFixture()
    {
        // The fixture gives up its own pointers first, so it no longer keeps the repository or the
        // database alive when the scope disposes its providers.
        vouchers.reset();
        db.reset();
        scope.disposeAll();
    }

    // Names no table, unlike addVoucher, so a test that expects a running watch to notice a row
    // must not insert it this way. The callers here write before anything listens.
    void exec(const QString &sql, SqlArgs args = {}) { test::finish(db->customStatement(sql, std::move(args))); }
    // The one timestamp fills both voucher_date and created_at, so a larger number makes a voucher
    // newer by either column and "newest first" has a single meaning in these tests.
    void addVoucher(const QString &id, const QString &number, const QString &type, const QString &status, qint64 createdAt)
    {
        // Told as a change of the table, as every writer's statement is.
        test::result(db->customUpdate(
            QStringLiteral("INSERT INTO vouchers (id, voucher_number, type, status, voucher_date, created_at) VALUES (?, ?, ?, ?, ?, ?)"),
            {id, number, type, status, createdAt, createdAt}, TableSet{QStringLiteral("vouchers")}));
    }
    // Code and name are derived from the id: "cash" is stored with code "CASH" and name "Account
    // cash". The inactive-account test relies on that name in its message. Without a role, an
    // empty SqlValue is bound for default_for.
    void addAccount(const QString &id, const QString &type, const QString &nature, std::optional<QString> defaultFor = std::nullopt)
    {
        exec(QStringLiteral("INSERT INTO accounts (id, code, name, type, nature, default_for) VALUES (?, ?, ?, ?, ?, ?)"),
             {id, id.toUpper(), QString(QStringLiteral("Account ") + id), type, nature,
              defaultFor ? SqlValue(*defaultFor) : SqlValue()});
    }
    std::vector<QueryRow> queue() { return test::result(db->customSelect(QStringLiteral("SELECT * FROM sync_queue")).get()); }
};

// Keeps the order of the rows, so comparing the result with a list checks the sorting as well as
// the filter.
QStringList voucherIds(const std::vector<Voucher> &rows)
{
    QStringList ids;
    for (const auto &v : rows)
        ids << v.id;
    return ids;
}

// Waits with the event loop running, since calling result() on an unfinished future would block
// the very thread that may have to complete it. After 5 seconds qFatal ends the whole test
// program, not just the current test.
template <typename T> T awaitFuture(QFuture<T> future)
{
    if (!QTest::qWaitFor([&future] { return future.isFinished(); }, 5000))
        qFatal("a provider's future did not finish");
    return future.result();
}

} // namespace

class VoucherProvidersTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void watchAllFilters_data()
    {
        // An empty cell means that the filter is not set. The expected ids refer to the four
        // vouchers that the test inserts, of which "a" is the oldest and "d" the newest.
        QTest::addColumn<QString>("search");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("everything, newest first") << "" << "" << "" << QStringList{"d", "c", "b", "a"};
        QTest::newRow("lower case finds upper case") << "pv-0" << "" << "" << QStringList{"c", "b"};
        QTest::newRow("digits in the middle") << "012" << "" << "" << QStringList{"b"};
        // Both filters must hold at once: "a" is a draft but a receipt, "b" is a payment but
        // approved, which leaves "c".
        QTest::newRow("draft payments") << "" << "draft" << "PV" << QStringList{"c"};
        // The search text goes into the pattern as typed. "V%3" asks for a V with a 3 somewhere
        // after it: PV-00031 and JV-DRAFT-3AB have that, while RV-00001 and PV-00120 contain no 3.
        QTest::newRow("a user's % is a wildcard") << "V%3" << "" << "" << QStringList{"d", "c"};
        // The quote must reach the query as plain text. No number contains one, so the right
        // answer is an empty list and not a failed statement.
        QTest::newRow("a quote is only a quote") << "'" << "" << "" << QStringList{};
    }
    void watchAllFilters()
    {
        QFETCH(QString, search);
        QFETCH(QString, status);
        QFETCH(QString, type);
        QFETCH(QStringList, expected);
        VoucherProvidersFixture fx;
        fx.addVoucher("a", "RV-00001", "RV", "draft", 1'700'000'000);
        fx.addVoucher("b", "PV-00120", "PV", "approved", 1'700'000'100);
        fx.addVoucher("c", "PV-00031", "PV", "draft", 1'700'000'200);
        fx.addVoucher("d", "JV-DRAFT-3AB", "JV", "draft", 1'700'000'300);
        auto opt = [](const QString &s) { return s.isEmpty() ? std::nullopt : std::optional<QString>(s); };
        // An optional, because one row expects an empty list: the wait below has to tell "nothing
        // delivered yet" from "delivered, and empty".
        std::optional<QStringList> got;
        // The callback writes to "got" by reference. "got" is declared before the subscription and
        // so is destroyed after it.
        WatchSubscription s = fx.vouchers->watchAll(opt(search), opt(status), opt(type),
                                                    [&got](std::vector<Voucher> rows) { got = voucherIds(rows); });
        QTRY_VERIFY(got.has_value());
        QCOMPARE(*got, expected);
    }

    void listProviderFollowsFiltersAndTable()
    {
        VoucherProvidersFixture fx;
        fx.addVoucher("a", "RV-00001", "RV", "draft", 1'700'000'000);
        fx.addVoucher("b", "PV-00002", "PV", "approved", 1'700'000'100);
        // The callback does nothing; the handle is held to the end of the test so that the list
        // provider keeps a listener while the filters and the table change.
        auto listening = fx.scope.listen(voucherListProvider, [](const auto &, const auto &) {}, true);
        const auto ids = [&fx]() -> QStringList {
            const auto snapshot = fx.scope.read(voucherListProvider);
            // A marker instead of an empty list while there is no data, so that a provider still
            // loading cannot pass for one that found nothing.
            return snapshot.data ? voucherIds(*snapshot.data) : QStringList{QStringLiteral("<loading>")};
        };
        QTRY_COMPARE(ids(), (QStringList{"b", "a"}));
        fx.scope.notifier(voucherTypeFilterProvider)->set(QStringLiteral("RV"));
        QTRY_COMPARE(ids(), (QStringList{"a"}));
        // The type filter is cleared before the search is set, because the filters add up: "RV"
        // together with "pv" would match neither voucher.
        fx.scope.notifier(voucherTypeFilterProvider)->set(std::nullopt);
        fx.scope.notifier(voucherSearchProvider)->set(QStringLiteral("pv"));
        QTRY_COMPARE(ids(), (QStringList{"b"}));
        // No filter changes here. The list has to pick up the insert through the table notice
        // alone, and the new row must still pass the "pv" search that is in force.
        fx.addVoucher("c", "PV-00003", "PV", "draft", 1'700'000'200);
        QTRY_COMPARE(ids(), (QStringList{"c", "b"}));

        // Voucher "b" was inserted without lines, so its detail exists with no items. An unknown
        // id, by contrast, completes with an empty result and does not fail.
        const auto detail = awaitFuture(fx.scope.read(voucherDetailProvider(QStringLiteral("b"))));
        QCOMPARE(detail->voucher.voucherNumber, QStringLiteral("PV-00002"));
        QVERIFY(detail->items.empty());
        QVERIFY(!awaitFuture(fx.scope.read(voucherDetailProvider(QStringLiteral("missing")))));
        QCOMPARE(awaitFuture(fx.scope.read(voucherByIdProvider(QStringLiteral("a"))))->type, QStringLiteral("RV"));
    }

    void quickVoucherLinesByType_data()
    {
        // "debited" is the account expected on the first stored line; "wireType" is the type in
        // the queued payload, which may differ from the type the user chose.
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("debited");
        QTest::addColumn<QString>("wireType");
        QTest::newRow("receipt debits the cash side") << "RV" << "cash" << "JV"; // revenue is no receivable
        QTest::newRow("payment debits the counter side") << "PV" << "expense" << "JV"; // no server id: no EV
    }
    void quickVoucherLinesByType()
    {
        QFETCH(QString, type);
        QFETCH(QString, debited);
        QFETCH(QString, wireType);
        VoucherProvidersFixture fx;
        fx.addAccount("cash", AccountType::asset, AccountNature::debit, AccountRole::mainCash);
        fx.addAccount("bank", AccountType::asset, AccountNature::debit, AccountRole::bank);
        fx.addAccount("revenue", AccountType::revenue, AccountNature::credit);
        fx.addAccount("expense", AccountType::expense, AccountNature::debit);
        const std::optional<Account> cash = awaitFuture(fx.scope.read(defaultCashAccountProvider));
        QCOMPARE(cash->id, QStringLiteral("cash"));
        QCOMPARE(awaitFuture(fx.scope.read(defaultBankAccountProvider))->id, QStringLiteral("bank"));
        // No account was given the petty cash role, and the provider does not fall back to the
        // main cash account.
        QVERIFY(!awaitFuture(fx.scope.read(defaultPettyCashAccountProvider)));

        QuickVoucher q;
        q.type = type;
        q.cashAccount = {cash->id, cash->name};
        q.counterAccount = type == u"RV" ? QuickVoucherAccount{"revenue", "Sales"} : QuickVoucherAccount{"expense", "Rent"};
        // 4000 minor units at two places are 40.00, which the stored lines carry as 40.0.
        q.amount = Money::fromMinor(4000);
        q.voucherDate = QDateTime::currentDateTime();
        q.approveNow = true;
        const QString id = test::result(createQuickVoucher(fx.vouchers, q));
        const auto stored = *test::result(fx.vouchers->getVoucherWithItems(id));
        QCOMPARE(stored.voucher.status, QStringLiteral("approved"));
        QCOMPARE(stored.items.size(), size_t(2));
        // The debit line is stored first and the credit line second. A receipt debits cash and
        // credits revenue; a payment debits the expense and credits cash.
        QCOMPARE(stored.items[0].accountId, debited);
        QCOMPARE(stored.items[0].debit, 40.0);
        QCOMPARE(stored.items[1].credit, 40.0);
        QVERIFY(!stored.items[0].description); // no note: no description
        // Offline and approved at once: one queued create that approves on the server.
        const auto queued = fx.queue();
        QCOMPARE(queued.size(), size_t(1));
        const Json payload = *parseJson(queued[0].read<QString>(u"payload"));
        QVERIFY(payload["auto_approve"] == Json(true));
        QCOMPARE(jsonString(payload["type"]), wireType);
    }

    void quickVoucherRefusesNoAmount()
    {
        VoucherProvidersFixture fx;
        QuickVoucher q;
        // This test adds no accounts, and still the message is about the amount: that check
        // answers before a missing account could.
        q.type = VoucherType::receipt;
        q.cashAccount = {"cash", "Cash"};
        q.counterAccount = {"revenue", "Sales"};
        q.amount = Money::zero();
        // The outcome keeps the error so that its text can be compared, where test::result is used
        // for calls that are expected to succeed.
        const auto o = test::outcome(createQuickVoucher(fx.vouchers, q));
        QCOMPARE(o.message, QStringLiteral("VoucherValidationException: Amount must be greater than 0"));
        QVERIFY(test::result(fx.db->customSelect(QStringLiteral("SELECT id FROM vouchers")).get()).empty());
    }

    // A form may hold an account that was made inactive after it was offered: the voucher is
    // refused with the account's name, and nothing is stored or queued.
    void quickVoucherRefusesAnInactiveAccount_data()
    {
        QTest::addColumn<QString>("inactive");
        QTest::newRow("the cash side") << "cash";
        QTest::newRow("the counter side") << "expense";
    }
    void quickVoucherRefusesAnInactiveAccount()
    {
        QFETCH(QString, inactive);
        VoucherProvidersFixture fx;
        fx.addAccount("cash", AccountType::asset, AccountNature::debit, AccountRole::mainCash);
        fx.addAccount("expense", AccountType::expense, AccountNature::debit);
        // The account is switched off after it was added, with its role left in place, so that
        // being inactive is the one thing wrong with the voucher.
        fx.exec(QStringLiteral("UPDATE accounts SET active = 0 WHERE id = ?"), {inactive});
        QuickVoucher q;
        q.type = VoucherType::payment;
        // The names held by the form differ from the stored ones on purpose of the check below:
        // the message must say "Account cash", as in the table, and not "Cash".
        q.cashAccount = {"cash", "Cash"};
        q.counterAccount = {"expense", "Rent"};
        q.amount = Money::fromMinor(2500, 2);
        q.voucherDate = QDateTime::currentDateTime();
        const auto o = test::outcome(createQuickVoucher(fx.vouchers, q));
        QCOMPARE(o.message, QStringLiteral("VoucherValidationException: Account is inactive: Account ") + inactive);
        QVERIFY(test::result(fx.db->customSelect(QStringLiteral("SELECT id FROM vouchers")).get()).empty());
        QVERIFY(fx.queue().empty());
    }

    void descriptions_data()
    {
        // "line" selects the function under test: true for the description of a voucher line,
        // false for that of the voucher's header. The two differ on empty text, as the rows show.
        QTest::addColumn<bool>("english");
        QTest::addColumn<bool>("line");
        QTest::addColumn<QString>("stored"); // "<none>" for none
        QTest::addColumn<QString>("shown");
        QTest::newRow("reversal header in Arabic") << false << false << "Reversal of PV-00012" << "عكس PV-00012";
        QTest::newRow("reversal header in English") << true << false << "Reversal of PV-00012" << "Reversal of PV-00012";
        // The blank after "of" belongs to the prefix that is recognised. Without it the text
        // counts as free text and is shown as stored, even in Arabic.
        QTest::newRow("no trailing blank: unchanged") << false << false << "Reversal of" << "Reversal of";
        QTest::newRow("empty header") << false << false << "" << "";
        QTest::newRow("no header") << true << false << "<none>" << "";
        // The part after "Reversal: " is looked up in its turn, so a key behind the prefix becomes
        // readable text. In the next row "rent for May" is no known key and stays, while the
        // prefix is translated.
        QTest::newRow("reversed line key in English") << true << true << "Reversal: vi_payable_settled"
                                                      << "Reversal: Payable settled";
        QTest::newRow("reversed free text in Arabic") << false << true << "Reversal: rent for May" << "عكس: rent for May";
        QTest::newRow("phrase in Arabic") << false << true << "Expense recorded" << "تسجيل مصروف";
        QTest::newRow("key in English") << true << true << "vi_contra_in" << "Contra transfer in";
        QTest::newRow("case matters") << true << true << "expense recorded" << "expense recorded";
        // An empty line shows a dash, whereas an empty or absent header shows nothing.
        QTest::newRow("empty line") << false << true << "" << "—";
    }
    void descriptions()
    {
        QFETCH(bool, english);
        QFETCH(bool, line);
        QFETCH(QString, stored);
        QFETCH(QString, shown);
        const AppLocalizationsEn en;
        const AppLocalizationsAr ar;
        // The cast gives both branches the common base type; the two localization classes would
        // otherwise have no type in common for the conditional. The reference binds to the objects
        // above and copies nothing.
        const AppLocalizations &l10n = english ? static_cast<const AppLocalizations &>(en) : ar;
        // Keeps a missing text apart from an empty one, which a plain string column could not
        // express.
        const std::optional<QString> text = stored == u"<none>" ? std::nullopt : std::optional<QString>(stored);
        QCOMPARE(line ? localizeVoucherItemDescription(l10n, text) : localizeVoucherDescription(l10n, text), shown);
    }
};

VELMORA_TEST_GUILESS_MAIN(VoucherProvidersTest)
#include "tst_voucher_providers.moc"
