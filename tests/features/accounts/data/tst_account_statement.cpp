// An account's statement as the device builds it from the journal and as the fake tenant on
// 127.0.0.1 sends it: which lines count, how the balance runs, the day bounds, when the server is
// asked and under which path, and how strictly its answer is read.
#include "core/api/api_providers.h"
#include "core/auth/auth_state.h"
#include "core/db/database_test_support.h"
#include "core/platform/task_future.h"
#include "features/accounts/data/account_statement_repository.h"
#include "features/accounts/providers/account_statement_providers.h"
#include "support/fake_tenant_handles.h"
#include "support/fake_tenant.h"
#include "support/migrated_database.h"
#include "support/test_environment.h"
#include "support/test_main.h"

#include <QCoroFuture>
#include <QTest>

using namespace velmora;
using namespace velmora::test;

namespace {

// A voucher as addVoucher stores it: debit and credit belong to its line on the account under
// test. The defaults describe a voucher that counts, approved and reversing nothing, so a row sets
// just the field it is about. line() fills it with designated initialisers, which must follow this
// order of declaration.
struct AccountStatementVoucher {
    QString id;
    QString status = QStringLiteral("approved");
    QDateTime date;
    double debit = 0;
    double credit = 0;
    // The id of the voucher this one reverses. When set, it keeps the voucher out of the statement
    // even if its status is still "approved".
    std::optional<QString> reverseOf;
    // Optional, so that a missing text (stored as NULL) and an empty one can both be written;
    // linesCarryTheVoucher uses both.
    std::optional<QString> lineDescription;
    std::optional<QString> voucherDescription;
    QString type = QStringLiteral("JV");
};
using AccountStatementVouchers = std::vector<AccountStatementVoucher>;

// A local time in March 2026, since the day bounds are tested against local days. on(6, 23, 59) is
// the last minute of 6 March.
QDateTime on(int day, int hour = 10, int minute = 0)
{
    return QDateTime(QDate(2026, 3, day), QTime(hour, minute), Qt::LocalTime);
}

// An approved "JV" voucher at 10:00 of the day: line("v1", 1, 0, 100) credits 100 on 1 March.
AccountStatementVoucher line(const char *id, int day, double debit, double credit)
{
    return {.id = QString::fromLatin1(id), .date = on(day), .debit = debit, .credit = credit};
}

// "<debit>/<credit> =<balance>", the line as a reader checks it.
QString lineText(const StatementEntry &e)
{
    // QString::number keeps six significant digits, so 0.1 + 0.2 reads 0.3 even with a binary
    // rounding error. An error shows once the balance should be 0: plain doubles would leave about
    // 5.55e-17 there, not "0".
    return QString::number(e.debit) + QLatin1Char('/') + QString::number(e.credit) + QStringLiteral(" =") + QString::number(e.balance);
}

// The order is opening, closing, total debit, total credit; the expected strings of the rows below
// depend on it.
QString summaryText(const AccountStatementResult &r)
{
    return QStringLiteral("%1/%2/%3/%4").arg(r.openingBalance).arg(r.closingBalance).arg(r.totalDebit).arg(r.totalCredit);
}

} // namespace

// Lets the vector be a column of a data table for addColumn and QFETCH. The macro specialises a Qt
// template, so it has to stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(AccountStatementVouchers)

class AccountStatementTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestEnvironment> _env;
    // Declared before the endpoints and the scope, which are built from it. Members are destroyed
    // in reverse order, so the tenant outlives both even where cleanup did not run.
    std::unique_ptr<FakeTenant> _tenant;
    std::unique_ptr<FakeAccountEndpoints> _endpoints;
    std::unique_ptr<ProviderScope> _scope;

    std::shared_ptr<AppDatabase> db() { return _scope->read(appDatabaseProvider); }
    std::shared_ptr<AccountStatementRepository> statements() { return _scope->read(accountStatementRepositoryProvider); }
    void exec(const QString &sql, SqlArgs args = {}) { finish(db()->customStatement(sql, std::move(args))); }

    // The type is 'asset' whatever the nature, so a balance that runs on the credit side can come
    // from the nature alone. Without a serverId the column is NULL, which makes the account an
    // unsynced one.
    void addAccount(const QString &id, const QString &nature, std::optional<QString> serverId = std::nullopt, double opening = 0)
    {
        exec(QStringLiteral("INSERT INTO accounts (id, code, name, type, nature, server_id, opening_balance, current_balance) "
                            "VALUES (?, ?, ?, 'asset', ?, ?, ?, ?)"),
             {id, id.toUpper(), QString(QStringLiteral("Account ") + id), nature, serverId ? SqlValue(*serverId) : SqlValue(), opening, opening});
    }
    // The voucher with one line on the account and its other side on "other".
    void addVoucher(const QString &account, const AccountStatementVoucher &v)
    {
        // Binds an absent text as a null value and a present one as it is, even when empty.
        const auto opt = [](const std::optional<QString> &s) { return s ? SqlValue(*s) : SqlValue(); };
        // The date is stored in whole seconds, which keeps the time of day that the bounds are
        // tested on. The total is the larger side, because the rows fill one side and leave the
        // other 0.
        exec(QStringLiteral("INSERT INTO vouchers (id, voucher_number, type, status, voucher_date, total_amount, description, "
                            "reverse_of_id) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
             {v.id, QString(QStringLiteral("N-") + v.id), v.type, v.status, v.date.toSecsSinceEpoch(), std::max(v.debit, v.credit), opt(v.voucherDescription),
              opt(v.reverseOf)});
        exec(QStringLiteral("INSERT INTO voucher_items (id, voucher_id, account_id, account_name, debit, credit, description) "
                            "VALUES (?, ?, ?, 'A', ?, ?, ?)"),
             {QString(v.id + QStringLiteral("-1")), v.id, account, v.debit, v.credit, opt(v.lineDescription)});
        // The sides are swapped so that the voucher balances: 200 debited to the account is 200
        // credited to "other". A statement that did not filter by account would show this line too
        // and bring the balance back to 0. No test adds an account called "other".
        exec(QStringLiteral("INSERT INTO voucher_items (id, voucher_id, account_id, account_name, debit, credit) "
                            "VALUES (?, ?, 'other', 'B', ?, ?)"),
             {QString(v.id + QStringLiteral("-2")), v.id, v.credit, v.debit});
    }
    // Asks the repository directly, past the provider and the chosen date range; an absent bound
    // leaves that side open.
    QStringList localLines(const QString &account, std::optional<QDate> first = std::nullopt, std::optional<QDate> last = std::nullopt)
    {
        QStringList out;
        for (const StatementEntry &e : result(statements()->getStatementLocal(account, first, last)))
            out << lineText(e);
        return out;
    }
    // Reads the statement as a screen would, through the provider, which applies the range held by
    // accountStatementDateRangeProvider and may turn to the server.
    AccountStatementResult chosen(const QString &account)
    {
        auto future = _scope->read(accountStatementProvider(account));
        // Wraps the future in a task that result() can wait for. The future is a parameter because
        // a coroutine copies its parameters into its own frame, while a capture would live in the
        // lambda, which is a temporary.
        return result([](QFuture<AccountStatementResult> f) -> QCoro::Task<AccountStatementResult> { co_return co_await f; }(future));
    }
    // Matches any path under the accounts, not just statements, so an empty list says that nothing
    // at all was asked about an account.
    QList<RecordedRequest> statementRequests() { return _tenant->requestsMatching(QStringLiteral("/api/v1/accounts/*")); }

private Q_SLOTS:
    // Runs before each row, so that no row sees another's vouchers or requests. The tenant must be
    // listening before its settings go into the scope, because the override takes their value at
    // that moment.
    void init()
    {
        _env = std::make_unique<TestEnvironment>();
        QVERIFY(copyMigratedDatabase());
        _tenant = std::make_unique<FakeTenant>();
        QVERIFY(_tenant->start());
        _endpoints = std::make_unique<FakeAccountEndpoints>(*_tenant);
        _scope = std::make_unique<ProviderScope>(std::vector<ProviderOverride>{
            apiSettingsProvider.overrideWithValue(_tenant->apiSettings()),
        });
        // The stored sign-in is loaded asynchronously. Waiting it out first means the load cannot
        // end after setAuth and undo it.
        QTRY_VERIFY(!_scope->read(authStateProvider).isLoading);
        finish(_scope->notifier(authStateProvider)->setAuth(QStringLiteral("alpha.velmora.test"), QStringLiteral("tok-1")));
    }
    void cleanup()
    {
        // db() reads the provider, so exists() is asked first: a database is closed here if one is
        // there, not opened in order to be closed. The check on _scope covers an init that stopped
        // at a failed QVERIFY.
        if (_scope && _scope->exists(appDatabaseProvider))
            finish(db()->close());
        if (_scope)
            _scope->disposeAll();
        // The reverse of init: the scope goes before the tenant it talks to, and the environment
        // goes last.
        _scope.reset();
        _endpoints.reset();
        _tenant.reset();
        _env.reset();
    }

    void localLinesRunOnTheNature_data()
    {
        QTest::addColumn<QString>("nature");
        QTest::addColumn<double>("opening");
        QTest::addColumn<AccountStatementVouchers>("vouchers");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("summary"); // opening/closing/debit/credit

        // On a credit nature the balance is credit less debit, so 0 + 100 = 100; run on the debit
        // side it would be -100.
        QTest::newRow("revenue credited 100") << "credit" << 0.0 << AccountStatementVouchers{line("v1", 1, 0, 100)} << QStringList{"0/100 =100"}
                                              << "0/100/0/100";
        // The balance runs from line to line, 200 and then 200 - 50 = 150, while the totals add up
        // each side by itself: 200 and 50.
        QTest::newRow("cash debited 200 then credited 50")
            << "debit" << 0.0 << AccountStatementVouchers{line("v1", 1, 200, 0), line("v2", 2, 0, 50)} << QStringList{"200/0 =200", "0/50 =150"}
            << "0/150/200/50";
        // The account row holds 500, yet the first balance is 100 and not 600, and the summary
        // opens at 0.
        QTest::newRow("the stored opening balance is not carried in")
            << "debit" << 500.0 << AccountStatementVouchers{line("v1", 1, 100, 0)} << QStringList{"100/0 =100"} << "0/100/100/0";
        QTest::newRow("any nature but credit runs on the debit side")
            << "other" << 0.0 << AccountStatementVouchers{line("v1", 1, 30, 0), line("v2", 2, 0, 10)} << QStringList{"30/0 =30", "0/10 =20"}
            << "0/20/30/10";
        // Amounts that binary doubles do not add exactly still leave exact balances.
        QTest::newRow("tenths add up exactly")
            << "debit" << 0.0 << AccountStatementVouchers{line("a", 1, 0.1, 0), line("b", 2, 0.2, 0), line("c", 3, 0, 0.3)}
            << QStringList{"0.1/0 =0.1", "0.2/0 =0.3", "0/0.3 =0"} << "0/0/0.3/0.3";

        // Only "kept" counts. With all five the closing balance would be 10 + 20 + 40 - 40 + 7 =
        // 37. Counting just the cancelled voucher and its reversal would leave the closing at 7,
        // so it is the lines and the totals (47 and 40 instead of 7 and 0) that tell.
        AccountStatementVouchers skipped{line("draft", 1, 10, 0), line("posted", 2, 20, 0), line("cancelled", 3, 40, 0),
                                  line("reversal", 4, 0, 40), line("kept", 5, 7, 0)};
        skipped[0].status = QStringLiteral("draft");
        skipped[1].status = QStringLiteral("posted");
        skipped[2].status = QStringLiteral("cancelled"); // reversed: it left "approved"
        // The reversal keeps the status "approved"; its link to the other voucher is what leaves
        // it out.
        skipped[3].reverseOf = QStringLiteral("cancelled");
        QTest::newRow("drafts, posted vouchers, a reversed voucher and its reversal add nothing")
            << "debit" << 0.0 << skipped << QStringList{"7/0 =7"} << "0/7/7/0";
        // Lines of one date keep the order they were stored in.
        QTest::newRow("one date, the order of storing") << "debit" << 0.0
                                                         << AccountStatementVouchers{line("late", 2, 5, 0), line("first", 1, 1, 0), line("second", 2, 0, 2)}
                                                         << QStringList{"1/0 =1", "5/0 =6", "0/2 =4"} << "0/4/6/2";
    }
    // Checks the same vouchers twice: line by line from the repository, then as the summary the
    // provider gives.
    void localLinesRunOnTheNature()
    {
        QFETCH(QString, nature);
        QFETCH(double, opening);
        QFETCH(AccountStatementVouchers, vouchers);
        QFETCH(QStringList, lines);
        QFETCH(QString, summary);
        addAccount(QStringLiteral("acc"), nature, std::nullopt, opening);
        // Stored in the order the row lists them, which is what decides between lines of one date.
        for (const AccountStatementVoucher &v : vouchers)
            addVoucher(QStringLiteral("acc"), v);
        QCOMPARE(localLines(QStringLiteral("acc")), lines);
        const AccountStatementResult r = chosen(QStringLiteral("acc"));
        QCOMPARE(summaryText(r), summary);
        // The account has no server id, but that alone would not stop a request: an unsynced
        // account is asked for by its local id. The list is empty because local lines were found.
        QVERIFY2(statementRequests().isEmpty(), "the server was asked although the device has lines");
    }

    // Three vouchers cover the choice of the description: the line's own text wins over the
    // voucher's, an empty one gives way to it, and with neither the description is empty.
    void linesCarryTheVoucher()
    {
        addAccount(QStringLiteral("acc"), QStringLiteral("debit"));
        AccountStatementVoucher own = line("v1", 1, 10, 0);
        own.type = QStringLiteral("RV");
        own.lineDescription = QStringLiteral("Line text");
        own.voucherDescription = QStringLiteral("Voucher text");
        AccountStatementVoucher fallback = line("v2", 2, 5, 0);
        fallback.lineDescription = QString(); // empty: the voucher's text stands in
        fallback.voucherDescription = QStringLiteral("Voucher only");
        AccountStatementVoucher none = line("v3", 3, 1, 0);
        for (const auto &v : {own, fallback, none})
            addVoucher(QStringLiteral("acc"), v);
        const std::vector<StatementEntry> entries = result(statements()->getStatementLocal(QStringLiteral("acc")));
        QCOMPARE(entries.size(), size_t(3));
        // Equal after the trip through the table because on(1) has no fraction of a second to
        // lose.
        QCOMPARE(entries[0].date, on(1));
        QCOMPARE(entries[0].voucherNumber, QStringLiteral("N-v1"));
        QCOMPARE(entries[0].voucherType, QStringLiteral("RV"));
        QCOMPARE(entries[0].description, QStringLiteral("Line text"));
        QCOMPARE(entries[1].description, QStringLiteral("Voucher only"));
        // A null and an empty QString compare equal, so either passes here.
        QCOMPARE(entries[2].description, QString());
        // The account statement names no voucher, effect or amount.
        QVERIFY(!entries[0].voucherId && !entries[0].effect && !entries[0].amount);
    }

    void dayBounds_data()
    {
        QTest::addColumn<std::optional<QDate>>("first");
        QTest::addColumn<std::optional<QDate>>("last");
        QTest::addColumn<QStringList>("lines");
        // A cell must have exactly its column's type, so the open bound is a typed empty optional;
        // a bare std::nullopt is of another type.
        const std::optional<QDate> none;
        // The voucher at 23:59:59 on 7 March is in, 100 + 50 = 150, and the one at midnight of the
        // 8th is out.
        QTest::newRow("the last day counts whatever the time") << none << std::optional<QDate>(QDate(2026, 3, 7))
                                                                << QStringList{"100/0 =100", "50/0 =150"};
        // The voucher at 23:59 on the 6th is out, one minute short of the bound; the balance then
        // runs 50, 50 + 20 = 70.
        QTest::newRow("the first day counts from its midnight")
            << std::optional<QDate>(QDate(2026, 3, 7)) << none << QStringList{"50/0 =50", "20/0 =70"};
        // The remaining voucher lies exactly on the midnight that opens 8 March, so the lower
        // bound includes its own instant.
        QTest::newRow("a first day after the voucher's excludes it")
            << std::optional<QDate>(QDate(2026, 3, 8)) << none << QStringList{"20/0 =20"};
        // The 100 of the day before is left out and not carried in as an opening amount: the
        // balance is 50, not 150.
        QTest::newRow("a range starts its balance at 0")
            << std::optional<QDate>(QDate(2026, 3, 7)) << std::optional<QDate>(QDate(2026, 3, 7)) << QStringList{"50/0 =50"};
    }
    // The three vouchers sit close around the two midnights of 7 March: a minute before the first,
    // a second before the second, and exactly on the second.
    void dayBounds()
    {
        QFETCH(std::optional<QDate>, first);
        QFETCH(std::optional<QDate>, last);
        QFETCH(QStringList, lines);
        addAccount(QStringLiteral("acc"), QStringLiteral("debit"));
        AccountStatementVoucher before = line("before", 6, 100, 0);
        before.date = on(6, 23, 59);
        AccountStatementVoucher lateOnTheDay = line("day", 7, 50, 0);
        // Built by hand because on() takes no seconds.
        lateOnTheDay.date = QDateTime(QDate(2026, 3, 7), QTime(23, 59, 59), Qt::LocalTime);
        AccountStatementVoucher next = line("next", 8, 20, 0);
        next.date = QDateTime(QDate(2026, 3, 8), QTime(0, 0), Qt::LocalTime);
        for (const auto &v : {before, lateOnTheDay, next})
            addVoucher(QStringLiteral("acc"), v);
        QCOMPARE(localLines(QStringLiteral("acc"), first, last), lines);
    }

    // No local line: the server's statement for the range, with its own figures, under the
    // account's server id; with no range no "from" or "to" is sent.
    void withoutLocalLinesTheServersStatement()
    {
        addAccount(QStringLiteral("acc"), QStringLiteral("credit"), QStringLiteral("41"));
        // The server's balances start from its opening 500: 500 + 80 = 580, then 580 - 30.5 =
        // 549.5. A balance worked out on the device would start at 0 and read 80 and 49.5, so the
        // two sources cannot be confused. The second line omits its credit, number and type to
        // show what absent keys become.
        _endpoints->setStatement(QStringLiteral("41"),
                                 Json{{"account", {{"name", "Sales"}, {"code", "4101"}}},
                                      {"entries",
                                       Json::array({Json{{"date", "2024-03-05"}, {"voucher_number", "RV-7"}, {"description", "Sale"},
                                                         {"credit", 80}, {"balance", 580}, {"voucher_type", "RV"}},
                                                    Json{{"date", "2024-03-06T09:30:00Z"}, {"debit", 30.5}, {"balance", 549.5}}})},
                                      {"opening_balance", 500},
                                      {"closing_balance", 549.5},
                                      {"total_debit", 30.5},
                                      {"total_credit", 80}});
        // Set before the first read, so that the one request checked below already carries the
        // range.
        _scope->notifier(accountStatementDateRangeProvider)->set(AccountStatementDateRange{QDate(2024, 3, 1), QDate(2024, 3, 31)});
        const AccountStatementResult r = chosen(QStringLiteral("acc"));
        QCOMPARE(summaryText(r), QStringLiteral("500/549.5/30.5/80"));
        QCOMPARE(r.entries.size(), size_t(2));
        QCOMPARE(lineText(r.entries[0]), QStringLiteral("0/80 =580"));
        QCOMPARE(r.entries[0].date.date(), QDate(2024, 3, 5));
        QCOMPARE(r.entries[0].voucherNumber, QStringLiteral("RV-7"));
        QCOMPARE(r.entries[0].voucherType, QStringLiteral("RV"));
        QCOMPARE(lineText(r.entries[1]), QStringLiteral("30.5/0 =549.5"));
        QCOMPARE(r.entries[1].voucherNumber, QString());
        QVERIFY(!r.entries[1].voucherId);

        QList<RecordedRequest> sent = statementRequests();
        // Exactly one: choosing the range and reading the statement must not ask twice.
        QCOMPARE(sent.size(), qsizetype(1));
        QCOMPARE(sent[0].method, QByteArray("GET"));
        QCOMPARE(sent[0].path, QStringLiteral("/api/v1/accounts/41/statement"));
        QCOMPARE(sent[0].query.queryItemValue(QStringLiteral("from")), QStringLiteral("2024-03-01"));
        QCOMPARE(sent[0].query.queryItemValue(QStringLiteral("to")), QStringLiteral("2024-03-31"));

        // The range gone: a new read, with neither key.
        _scope->notifier(accountStatementDateRangeProvider)->set(std::nullopt);
        // The result is dropped; what matters is that the changed range makes the provider ask
        // again and not give back the statement it has.
        chosen(QStringLiteral("acc"));
        sent = statementRequests();
        QCOMPARE(sent.size(), qsizetype(2));
        QVERIFY(!sent[1].query.hasQueryItem(QStringLiteral("from")));
        QVERIFY(!sent[1].query.hasQueryItem(QStringLiteral("to")));
    }

    // A server id holding "/", "?" or "#" stays one path segment: the request reaches the server
    // with the id whole (the fake records the path decoded) and no query of its own, where a
    // path built by plain joining would climb out of "/accounts" and send "x=1" as a query.
    void theServerIdIsOneSegment()
    {
        // Joined plainly, the two ".." would cancel "7" and "accounts" and leave /api/v1/users,
        // "?x=1" would become the query, and everything from "#" on, "/statement" included, would
        // be a fragment, which is not sent.
        const QString id = QStringLiteral("7/../../users?x=1#top");
        addAccount(QStringLiteral("acc"), QStringLiteral("debit"), id);
        chosen(QStringLiteral("acc"));
        QList<RecordedRequest> sent;
        // Looks through all the requests, because statementRequests() matches paths under the
        // accounts and would miss one that had climbed out.
        for (const RecordedRequest &r : _tenant->requests()) {
            if (r.method == "GET")
                sent << r;
        }
        QCOMPARE(sent.size(), qsizetype(1));
        QCOMPARE(sent[0].path, QString(QStringLiteral("/api/v1/accounts/") + id + QStringLiteral("/statement")));
        QVERIFY(sent[0].query.isEmpty());
    }

    // Every failure of the server turns into the empty statement: an account it does not know (an
    // unsynced one is asked for by its local id), an answer of the wrong shape, no server at all.
    void aFailingServerGivesTheEmptyStatement_data()
    {
        QTest::addColumn<std::optional<QString>>("serverId");
        QTest::newRow("unsynced: asked by its local id, refused") << std::optional<QString>();
        QTest::newRow("an answer without data") << std::optional<QString>(QStringLiteral("9"));
        QTest::newRow("the connection drops without an answer") << std::optional<QString>(QStringLiteral("41"));
    }
    void aFailingServerGivesTheEmptyStatement()
    {
        QFETCH(std::optional<QString>, serverId);
        addAccount(QStringLiteral("acc"), QStringLiteral("debit"), serverId);
        // A draft is stored but does not count, so the device has a voucher for the account and
        // still no line; that is enough to turn to the server.
        addVoucher(QStringLiteral("acc"), [] { auto v = line("draft", 1, 5, 0); v.status = QStringLiteral("draft"); return v; }());
        // A success by its status, but with "entries" at the top and no "data" around them. Both
        // answers are scripted for every row; the row's server id picks the one it meets.
        _endpoints->setAnswer(QStringLiteral("9"), ScriptedResponse::json(200, Json{{"entries", Json::array()}}));
        ScriptedResponse dropped;
        dropped.drop = true;
        _endpoints->setAnswer(QStringLiteral("41"), dropped);
        const AccountStatementResult r = chosen(QStringLiteral("acc"));
        // A default result has no entries and zero figures, so nothing of the failed answer may be
        // left in it.
        QCOMPARE(r, AccountStatementResult{});
        QVERIFY(!statementRequests().isEmpty());
        // Looks at the first request alone, which leaves open how many were sent.
        QCOMPARE(statementRequests().front().path,
                 QString(QStringLiteral("/api/v1/accounts/") + serverId.value_or(QStringLiteral("acc")) + QStringLiteral("/statement")));
    }

    // The rule behind the rows: a key that is present with the wrong type refuses the whole
    // answer, while an absent or null figure reads as 0. A line's date is the exception, as it may
    // not be absent.
    void theServersAnswerIsReadStrictly_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("read"); // the summary, or "refused"
        QTest::newRow("not an object") << QByteArray(R"([1])") << "refused";
        QTest::newRow("no data") << QByteArray(R"({"entries": []})") << "refused";
        QTest::newRow("data not an object") << QByteArray(R"({"data": []})") << "refused";
        QTest::newRow("an account name that is not text") << QByteArray(R"({"data": {"account": {"name": 5}}})") << "refused";
        QTest::newRow("an account that is not an object") << QByteArray(R"({"data": {"account": "x"}})") << "refused";
        QTest::newRow("entries not a list") << QByteArray(R"({"data": {"entries": {}}})") << "refused";
        QTest::newRow("a line without a date") << QByteArray(R"({"data": {"entries": [{"debit": 1}]}})") << "refused";
        QTest::newRow("a date that is not ISO") << QByteArray(R"({"data": {"entries": [{"date": "05/03/2024"}]}})") << "refused";
        // Text is not converted, even when it spells a number.
        QTest::newRow("an amount as text") << QByteArray(R"({"data": {"entries": [{"date": "2024-03-05", "debit": "1"}]}})") << "refused";
        QTest::newRow("a total as text") << QByteArray(R"({"data": {"total_debit": "1"}})") << "refused";
        QTest::newRow("everything absent") << QByteArray(R"({"data": {}})") << "0/0/0/0 lines 0";
        // The integer 2 is taken as an amount and the null closing balance as 0. The credit of 4
        // does not reach the totals or the closing balance: they are read from the answer, not
        // worked out from its lines.
        QTest::newRow("integers and nulls") << QByteArray(R"({"data": {"opening_balance": 2, "closing_balance": null, "entries": [{"date": "2024-03-05", "credit": 4}]}})")
                                            << "2/0/0/0 lines 1";
    }
    void theServersAnswerIsReadStrictly()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, read);
        // Parsed outside the try, so that a row whose text is not JSON fails the test and does not
        // pass as "refused".
        const Json json = Json::parse(body.toStdString());
        QString got;
        // Only the format error counts as a refusal; another exception escapes and fails the row.
        try {
            const AccountStatementResult r = AccountStatementRepository::parseServerStatement(json);
            got = summaryText(r) + QStringLiteral(" lines ") + QString::number(r.entries.size());
        } catch (const AccountStatementFormatError &) {
            got = QStringLiteral("refused");
        }
        QCOMPARE(got, read);
    }

    // The device's own journal cannot be read: the statement fails (the screen offers Retry)
    // instead of passing for an empty one.
    void aLocalFailureFails()
    {
        addAccount(QStringLiteral("acc"), QStringLiteral("debit"));
        // Renamed after the account is stored, so that reading the journal fails while the account
        // itself is there.
        exec(QStringLiteral("ALTER TABLE voucher_items RENAME TO voucher_items_gone"));
        auto future = _scope->read(accountStatementProvider(QStringLiteral("acc")));
        // outcome() keeps the failure so that it can be examined.
        auto o = outcome([](QFuture<AccountStatementResult> f) -> QCoro::Task<AccountStatementResult> { co_return co_await f; }(future));
        QVERIFY(o.failed());
        // A failed read is not the same as "no lines": it must not send the provider to the
        // server, whose answer would hide the failure.
        QVERIFY(statementRequests().isEmpty());
    }
};

VELMORA_TEST_MAIN(AccountStatementTest)
#include "tst_account_statement.moc"
