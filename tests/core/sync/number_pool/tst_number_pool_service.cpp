// The document number pool against the fake tenant server and a database in a temporary folder:
// ranges reserved on demand and drained locally, the number formats, the per-type lock, what the
// callers store when no number comes, clashes with numbers issued before, ranges that collide with
// stored ones, and pools that expire.
#include "core/db/database_test_support.h"
#include "core/db/sqlite_library.h"
#include "core/platform/debug_log.h"
#include "core/platform/uuid.h"
#include "core/sync/number_pool/number_pool_service.h"
#include "support/fake_tenant_server.h"
#include "support/migrated_database.h"
#include "support/test_environment.h"
#include "support/test_main.h"

#include <QRegularExpression>
#include <QScopeGuard>
#include <QTest>

using namespace velmora;
using namespace std::chrono_literals;


namespace {

// The full path as the fake server records it. The fixture uses it both to script the answers and
// to count the requests.
const QString kReservePath = QStringLiteral("/api/v1/number-pool/reserve");
// The middle of the year, so that the local year is 2026 in any time zone the tests run in.
const QDateTime kStart(QDate(2026, 6, 15), QTime(10, 0), Qt::UTC);

// Builds the body of a successful reserve. The reservation id is made from the start, so a range
// from 1 carries "res-1". Without an expiry the field is left out.
Json answerWith(qint64 start, qint64 end, const QString &format = QStringLiteral("{n}"),
           std::optional<QString> expiresAt = std::nullopt)
{
    Json answer = {{"success", true}, {"reserved_range", {{"start", start}, {"end", end}}}};
    // A null format leaves the field out, while an empty one is sent as an empty text. The format
    // test has a row for each, so isEmpty() would not do here.
    if (!format.isNull())
        answer["format"] = toJson(format);
    answer["reservation_id"] = "res-" + std::to_string(start);
    if (expiresAt)
        answer["expires_at"] = toJson(*expiresAt);
    return answer;
}

// Keeps the milliseconds, because the expiry tests compare instants to the millisecond.
QString iso(const QDateTime &at)
{
    return at.toString(Qt::ISODateWithMs);
}

// A signed-in scope whose tenant client talks to the fake server (or to a port nothing listens on)
// and whose clock the test sets.
struct Fixture {
    // Members are built in the order of declaration, so the environment is there before the
    // database copy and the server, and outlives them.
    test::TestEnvironment env;
    // Should the copy fail, the file is made at the first statement as usual, only slower.
    bool migrated = test::copyMigratedDatabase();
    test::FakeTenantServer server;
    // Handed to the scope as well, so moving it here moves the time that the service stamps on its
    // rows and compares expiries with.
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(kStart);
    std::unique_ptr<ProviderScope> scope;
    std::shared_ptr<NumberPoolService> pool;
    // Captures from before the constructor's body runs, so lines written while the scope starts up
    // are in it too.
    DebugLogCapture log;

    // With reachable false the client is pointed at a closed port. The fake server still runs but
    // sees nothing, so reserves() stays at 0 in such a fixture.
    explicit Fixture(bool reachable = true)
    {
        if (!server.start())
            qFatal("fake server did not start");
        // The session is stored before the scope exists, so that the auth state finds it when it
        // loads and the scope comes up signed in.
        QCoro::waitFor(env.secureStorage().write(QStringLiteral("auth_token"), QStringLiteral("tok-1")));
        QCoro::waitFor(env.secureStorage().write(QStringLiteral("tenant_domain"), QStringLiteral("shop.example")));
        ApiSettings settings = server.apiSettings();
        if (!reachable) {
            const QString dead = QStringLiteral("http://127.0.0.1:") + QString::number(test::unusedLocalPort())
                                 + QStringLiteral("/api/v1");
            settings.tenantBase = [dead](const QString &) { return dead; };
        }
        scope = std::make_unique<ProviderScope>(std::vector<ProviderOverride>{
            apiSettingsProvider.overrideWithValue(settings),
            clockProvider.overrideWithValue(std::shared_ptr<Clock>(clock))});
        // The stored session is read asynchronously. The pool service is fetched after that, when
        // its requests can carry the token and the tenant's domain.
        QTRY_VERIFY_WITH_TIMEOUT(!scope->read(authStateProvider).isLoading, 3000);
        pool = scope->read(numberPoolServiceProvider);
    }
    // Releases the service before the scope that made it. Doing so in the body means that both go
    // while the log capture, the clock and the server still exist.
    ~Fixture()
    {
        pool.reset();
        scope.reset();
    }

    // Calling this several times scripts successive reserves: the first answer goes to the first
    // request, the second to the next.
    void answer(const Json &body) { server.on("POST", kReservePath, test::ScriptedResponse::json(200, body)); }
    void answer(test::ScriptedResponse response) { server.on("POST", kReservePath, std::move(response)); }
    // Counts what reached the server, so a request that the network layer repeats is counted
    // again.
    int reserves() const { return int(server.requestsTo(kReservePath).size()); }

    // A failure is kept in the outcome and not thrown, so a test can look at its type and its
    // text.
    test::Outcome<QString> next(const QString &entity = QStringLiteral("voucher"), const QString &tag = QStringLiteral("RV"))
    {
        return test::outcome(pool->getNumberAndTag(entity, tag));
    }
    // The number, or the failure's text.
    QString num(const QString &entity = QStringLiteral("voucher"), const QString &tag = QStringLiteral("RV"))
    {
        // Returning the failure as text lets a comparison with the expected number print the
        // reason when no number came.
        auto o = next(entity, tag);
        return o.failed() ? QStringLiteral("failed: ") + o.message : *o.value;
    }
    // Issues numbers until `count` have come; fails the test at the first that does not.
    QStringList take(int count, const QString &entity = QStringLiteral("voucher"))
    {
        // A count of zero returns an empty list without calling the service, which the row for a
        // pool that expired on arrival relies on.
        QStringList out;
        for (int i = 0; i < count; ++i) {
            auto o = next(entity);
            if (o.failed())
                qFatal("number %d of %s failed: %s", i + 1, qPrintable(entity), qPrintable(o.message));
            out << *o.value;
        }
        return out;
    }

    std::shared_ptr<AppDatabase> db() { return scope->read(appDatabaseProvider); }
    std::vector<QueryRow> rows(const QString &sql, SqlArgs args = {})
    {
        return test::result(db()->customSelect(sql, std::move(args)).get());
    }
    void exec(const QString &sql, SqlArgs args = {}) { test::finish(db()->customStatement(sql, std::move(args))); }
    // "range_start..range_end next_unused exhausted" per stored pool, oldest first.
    QStringList pools(const QString &entity = QStringLiteral("voucher"))
    {
        // For example, "1..50 next 3 exhausted 0" is a pool from which 1 and 2 have been taken.
        // The clock stands still unless a test moves it, so two pools can share their storing
        // time; the rowid then keeps them in the order of insertion.
        QStringList out;
        for (const QueryRow &r : rows(QStringLiteral("SELECT range_start, range_end, next_unused, exhausted FROM "
                                                     "number_pools WHERE entity = ? ORDER BY reserved_at, rowid"),
                                      {entity}))
            out << QStringLiteral("%1..%2 next %3 exhausted %4")
                       .arg(r.read<qint64>(u"range_start"))
                       .arg(r.read<qint64>(u"range_end"))
                       .arg(r.read<qint64>(u"next_unused"))
                       .arg(r.read<qint64>(u"exhausted"));
        return out;
    }
    QList<qint64> audited(const QString &entity = QStringLiteral("voucher"))
    {
        QList<qint64> out;
        for (const QueryRow &r : rows(QStringLiteral("SELECT number FROM number_pool_audit WHERE entity = ? ORDER BY number"),
                                      {entity}))
            out << r.read<qint64>(u"number");
        return out;
    }
    // Writes the audit row directly and leaves the pool untouched, so the pool will still come to
    // this number and find it used. The mark "restored" tells such a row from one the service
    // wrote.
    void recordElsewhere(qint64 number, const QString &entity = QStringLiteral("voucher"))
    {
        exec(QStringLiteral("INSERT INTO number_pool_audit (id, entity, number, formatted, issued_at, used_by) "
                            "VALUES (?, ?, ?, ?, ?, ?)"),
             {newUuidV4(), entity, number, QString::number(number), qint64(0), QStringLiteral("restored")});
    }
    // Leaves the service's own lines and drops those of the network layer and of the callers, so
    // that their number can be compared.
    QStringList poolLines() const
    {
        QStringList out;
        for (const QString &line : log.lines())
            if (line.startsWith(QStringLiteral("NumberPoolService: ")))
                out << line;
        return out;
    }
};

// Lets a call run on while the test does other things. The result slot stays empty until the call
// has settled and then holds its number or its failure. The arguments are taken by value because
// the coroutine keeps using them after the caller's line has ended.
QCoro::Task<void> track(QCoro::Task<QString> call, std::shared_ptr<std::optional<test::Outcome<QString>>> out)
{
    auto settled = test::settle(std::move(call));
    *out = co_await settled;
}

// The outcome holds the failure as an exception pointer, so the type can be told by throwing it
// again. A success, another exception or another entity gives false.
template <typename T> bool isEmptyFor(const test::Outcome<T> &o, const QString &entity)
{
    try {
        // Rethrowing a null pointer is undefined, and a success has no error, hence the check.
        if (o.error)
            std::rethrow_exception(o.error);
    } catch (const NumberPoolEmptyException &e) {
        return e.entity() == entity;
    } catch (...) {
    }
    return false;
}

} // namespace

// The tests that need a database or a server each build their own Fixture, so no pool, audit row
// or clock carries over. What they check is one path: a call takes the entity's lock, takes the
// next number of the oldest pool that is neither exhausted nor expired, records it in the audit,
// and reserves a new range when no such pool is left.
class NumberPoolServiceTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void firstNumberReservesOnceThenIssuesLocally()
    {
        Fixture f;
        const QString expires = iso(kStart.addDays(3));
        f.answer(answerWith(1, 50, QStringLiteral("SO-{year}-{n:05d}"), expires));

        // The year comes from the fixture's clock and {n:05d} fills the number to five digits, so
        // number 1 becomes SO-2026-00001.
        QCOMPARE(f.num(QStringLiteral("order"), QStringLiteral("local-1")), QStringLiteral("SO-2026-00001"));
        const auto requests = f.server.requestsTo(kReservePath);
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests.first().method, QByteArray("POST"));
        // Compared byte for byte, so the size of the range asked for, the order of the fields and
        // the absence of others are fixed here.
        QCOMPARE(requests.first().body, QByteArray(R"({"entity":"order","count":50})"));
        QCOMPARE(requests.first().header("authorization"), QByteArray("Bearer tok-1"));
        QVERIFY(f.log.contains(QStringLiteral("NumberPoolService: refilled order with range [1..50]")));

        QCOMPARE(f.num(QStringLiteral("order"), QStringLiteral("local-2")), QStringLiteral("SO-2026-00002"));
        // Still one: the second number came out of the stored range without the network.
        QCOMPARE(f.reserves(), 1);

        const auto pool = f.rows(QStringLiteral("SELECT * FROM number_pools"));
        QCOMPARE(pool.size(), size_t(1));
        QCOMPARE(pool[0].read<QString>(u"entity"), QStringLiteral("order"));
        // Points at the number to be issued next, so after 1 and 2 it stands at 3.
        QCOMPARE(pool[0].read<qint64>(u"next_unused"), qint64(3));
        QCOMPARE(pool[0].read<qint64>(u"exhausted"), qint64(0));
        QCOMPARE(pool[0].read<QString>(u"format"), QStringLiteral("SO-{year}-{n:05d}"));
        QCOMPARE(pool[0].read<QString>(u"reservation_id"), QStringLiteral("res-1"));
        // Times are stored as milliseconds since the epoch and taken from the replaced clock,
        // which is why an exact comparison works.
        QCOMPARE(pool[0].read<qint64>(u"reserved_at"), kStart.toMSecsSinceEpoch());
        QCOMPARE(pool[0].read<qint64>(u"expires_at"), kStart.addDays(3).toMSecsSinceEpoch());
        QVERIFY(QUuid::fromString(pool[0].read<QString>(u"id")).version() == QUuid::Random);

        const auto audit = f.rows(QStringLiteral("SELECT * FROM number_pool_audit ORDER BY number"));
        QCOMPARE(audit.size(), size_t(2));
        QCOMPARE(audit[0].read<qint64>(u"number"), qint64(1));
        QCOMPARE(audit[0].read<QString>(u"formatted"), QStringLiteral("SO-2026-00001"));
        QCOMPARE(audit[0].read<QString>(u"used_by"), QStringLiteral("local-1"));
        QCOMPARE(audit[0].read<qint64>(u"issued_at"), kStart.toMSecsSinceEpoch());
        QCOMPARE(audit[1].read<QString>(u"used_by"), QStringLiteral("local-2"));
        // The entry for an entity goes away with its last caller. The tests check it after
        // failures too, where a lock left behind would block the next call of that type.
        QCOMPARE(f.pool->lockedEntityCount(), 0);
    }

    void aDrainedPoolReservesAgain_data()
    {
        QTest::addColumn<qint64>("start");
        QTest::addColumn<qint64>("end");
        QTest::newRow("fifty numbers") << qint64(1) << qint64(50);
        // The smallest range: its first number is its last as well, so one call both opens and
        // exhausts the pool.
        QTest::newRow("one number") << qint64(100) << qint64(100);
    }

    void aDrainedPoolReservesAgain()
    {
        QFETCH(qint64, start);
        QFETCH(qint64, end);
        Fixture f;
        f.answer(answerWith(start, end));
        f.answer(answerWith(end + 1, end + 50));

        // Both bounds belong to the range: 1 to 50 holds 50 numbers, 100 to 100 holds one.
        const int size = int(end - start + 1);
        const QStringList first = f.take(size);
        QCOMPARE(first.first(), QString::number(start));
        QCOMPARE(first.last(), QString::number(end));
        // Taking the last number does not fetch the next range ahead of time. That happens when
        // the next number is asked for, as the lines below show.
        QCOMPARE(f.reserves(), 1);
        // The last number marks the pool exhausted at once.
        QCOMPARE(f.pools(), QStringList{QStringLiteral("%1..%2 next %3 exhausted 1").arg(start).arg(end).arg(end + 1)});

        QCOMPARE(f.num(), QString::number(end + 1));
        QCOMPARE(f.reserves(), 2);
    }

    // An engine that cannot hand back what its update wrote takes each number with a read and an
    // update instead of one statement: the same numbers, pools and audit rows either way.
    void bothWaysOfTakingANumberIssueTheSame_data()
    {
        QTest::addColumn<bool>("withoutReturning");
        QTest::newRow("the update returns the number") << false;
        QTest::newRow("read, then update") << true;
    }

    void bothWaysOfTakingANumberIssueTheSame()
    {
        QFETCH(bool, withoutReturning);
        // The switch holds for the whole process, so it is set before the fixture touches the
        // database and put back by the guard, which also runs when a failed comparison leaves the
        // test early.
        pretendSqliteWithoutReturning(withoutReturning);
        const auto restore = qScopeGuard([] { pretendSqliteWithoutReturning(false); });
        Fixture f;
        const qint64 now = kStart.toMSecsSinceEpoch();
        // Two pools with different formats; the first has the earlier storing time and is drained
        // first.
        f.exec(QStringLiteral("INSERT INTO number_pools (id, entity, range_start, range_end, next_unused, format, "
                              "reservation_id, reserved_at, expires_at, exhausted) VALUES (?, 'voucher', 1, 3, 1, "
                              "'V-{n:03d}', NULL, ?, ?, 0), (?, 'voucher', 10, 20, 10, '{n}', NULL, ?, ?, 0)"),
               {newUuidV4(), now - 2000, now + 86'400'000, newUuidV4(), now - 1000, now + 86'400'000});
        f.recordElsewhere(2);

        // The walk is 1, then 2 is found in the audit and passed over, then 3, which exhausts the
        // first pool, and then 10 from the second pool, written in that pool's own format.
        QCOMPARE(f.take(3), (QStringList{QStringLiteral("V-001"), QStringLiteral("V-003"), QStringLiteral("10")}));
        QCOMPARE(f.pools(), (QStringList{QStringLiteral("1..3 next 4 exhausted 1"), QStringLiteral("10..20 next 11 exhausted 0")}));
        // The 2 is the row recorded above, not one that was issued.
        QCOMPARE(f.audited(), (QList<qint64>{1, 2, 3, 10}));
        QCOMPARE(f.rows(QStringLiteral("SELECT formatted, used_by FROM number_pool_audit WHERE number = 3")).at(0).read<QString>(u"formatted"),
                 QStringLiteral("V-003"));
        // The stored pools sufficed, so the server was never asked, in either way of taking a
        // number.
        QCOMPARE(f.reserves(), 0);
    }

    void theOlderOfTwoActivePoolsIsDrainedFirst()
    {
        Fixture f;
        const qint64 now = kStart.toMSecsSinceEpoch();
        const qint64 later = now + 86'400'000;
        // Stored out of row order, so that only the storing time can decide.
        f.exec(QStringLiteral("INSERT INTO number_pools (id, entity, range_start, range_end, next_unused, format, "
                              "reservation_id, reserved_at, expires_at, exhausted) VALUES (?, 'voucher', 51, 100, 51, "
                              "'{n}', NULL, ?, ?, 0)"),
               {newUuidV4(), now - 1000, later});
        f.exec(QStringLiteral("INSERT INTO number_pools (id, entity, range_start, range_end, next_unused, format, "
                              "reservation_id, reserved_at, expires_at, exhausted) VALUES (?, 'voucher', 1, 50, 1, "
                              "'{n}', NULL, ?, ?, 0)"),
               {newUuidV4(), now - 2000, later});

        // One more than the older pool holds: the first fifty come from 1..50 although that row
        // was inserted last, and the 51st comes from the other pool.
        const QStringList numbers = f.take(51);
        QCOMPARE(numbers.first(), QStringLiteral("1"));
        QCOMPARE(numbers.at(49), QStringLiteral("50"));
        QCOMPARE(numbers.last(), QStringLiteral("51"));
        QCOMPARE(f.reserves(), 0);
    }

    void formatsEachNumberByItsPool_data()
    {
        QTest::addColumn<QString>("format"); // null: the answer has no "format"
        QTest::addColumn<qint64>("number");
        QTest::addColumn<QString>("expected");

        QTest::newRow("plain") << "{n}" << qint64(7) << "7";
        QTest::newRow("no format in the answer") << QString() << qint64(7) << "7";
        // An empty format is treated like a missing one and gives the bare number.
        QTest::newRow("empty format") << "" << qint64(7) << "7";
        QTest::newRow("zero-filled width") << "{n:06d}" << qint64(42) << "000042";
        // The width alone asks for zeros; the leading zero in the token makes no difference.
        QTest::newRow("width without the zero") << "{n:6d}" << qint64(42) << "000042";
        QTest::newRow("longer numbers are not cut") << "{n:3d}" << qint64(12345) << "12345";
        QTest::newRow("width zero adds nothing") << "{n:0d}" << qint64(5) << "5";
        QTest::newRow("two-digit width") << "{n:012d}" << qint64(42) << "000000000042";
        QTest::newRow("prefix, year and width") << "SO-{year}-{n:05d}" << qint64(42) << "SO-2026-00042";
        QTest::newRow("type stands for nothing") << "{type}{n}" << qint64(5) << "5";
        // The year is written in full and the type as nothing, whatever width they carry, so only
        // the slash and the 3 follow 2026.
        QTest::newRow("widths of year and type are ignored") << "{year:2d}/{type:3d}{n}" << qint64(3) << "2026/3";
        QTest::newRow("unknown tokens are kept") << "{x}-{n}" << qint64(5) << "{x}-5";
        QTest::newRow("tokens are case-sensitive") << "{N}{Year}-{date}-{n}" << qint64(5) << "{N}{Year}-{date}-5";
        // None of the three parts is a complete token, so the text comes out as it went in,
        // without any number.
        QTest::newRow("a broken token is text") << "{n:5}{n:d}{n" << qint64(5) << "{n:5}{n:d}{n";
        QTest::newRow("repeated tokens") << "{n}/{n:04d}" << qint64(12) << "12/0012";
        // The width is too large for an integer and is held to 64 characters: 63 zeros and the 1.
        QTest::newRow("an absurd width is bounded") << "{n:99999999999999999999d}" << qint64(1) << QString(QString(63, u'0') + u'1');
    }

    void formatsEachNumberByItsPool()
    {
        QFETCH(QString, format);
        QFETCH(qint64, number);
        QFETCH(QString, expected);
        Fixture f;
        // A range of exactly one number, so the first call issues the number that the row is
        // about.
        f.answer(answerWith(number, number, format));
        QCOMPARE(f.num(), expected);
        // The audit stores the same text that the caller was given, not the bare number.
        QCOMPARE(f.rows(QStringLiteral("SELECT formatted FROM number_pool_audit")).at(0).read<QString>(u"formatted"), expected);
    }

    void theYearIsTheLocalYearAtIssue()
    {
        Fixture f;
        // The expiry lies two years ahead, so that the same pool is still active when the clock is
        // moved to 2027.
        f.answer(answerWith(1, 50, QStringLiteral("{year}-{n}"), iso(kStart.addYears(2))));
        QCOMPARE(f.num(), QStringLiteral("2026-1"));
        f.clock->setNow(QDateTime(QDate(2027, 7, 1), QTime(12, 0), Qt::UTC));
        // Number 2 belongs to the same stored range as number 1. The year is thus filled in when a
        // number is issued, not when its range arrives.
        QCOMPARE(f.num(), QStringLiteral("2027-2"));
    }

    void callersOfOneTypeAreServedOneAtATimeInCallOrder()
    {
        Fixture f;
        // The answer is held back for 300 ms, so the first caller is still waiting for the range
        // when the other three arrive and have to queue behind it.
        f.answer(test::ScriptedResponse::json(200, answerWith(1, 50), 300));

        std::vector<std::shared_ptr<std::optional<test::Outcome<QString>>>> outs;
        std::vector<QCoro::Task<void>> calls;
        for (int i = 0; i < 4; ++i) {
            outs.push_back(std::make_shared<std::optional<test::Outcome<QString>>>());
            // A QCoro task runs at once up to its first suspension, so all four calls are under
            // way when the loop ends. Each has its own tag and its own slot for the result.
            calls.push_back(track(f.pool->getNumberAndTag(QStringLiteral("voucher"), QStringLiteral("c%1").arg(i)), outs.back()));
        }
        // The count is of entities and not of callers: four calls for one type make one entry.
        QCOMPARE(f.pool->lockedEntityCount(), 1);
        for (auto &call : calls)
            QCoro::waitFor(std::move(call));

        QStringList numbers;
        for (const auto &out : outs) {
            QVERIFY2(out->has_value() && !(*out)->failed(), out->has_value() ? qPrintable((*out)->message) : "not done");
            numbers << *(**out).value;
        }
        QCOMPARE(numbers, (QStringList{"1", "2", "3", "4"}));
        // The callers that waited find the range the first one stored. Without the lock each could
        // have sent a reserve of its own.
        QCOMPARE(f.reserves(), 1);
        QCOMPARE(f.pool->lockedEntityCount(), 0);
        const auto tags = f.rows(QStringLiteral("SELECT used_by FROM number_pool_audit ORDER BY number"));
        // The tag next to each number shows who got it: the first caller has 1 and the last has 4.
        QCOMPARE(tags.at(0).read<QString>(u"used_by"), QStringLiteral("c0"));
        QCOMPARE(tags.at(3).read<QString>(u"used_by"), QStringLiteral("c3"));
    }

    void aTypeWaitingOnTheNetworkHoldsNoOtherTypeBack()
    {
        Fixture f;
        f.server.onHandler("POST", kReservePath, [](const test::RecordedRequest &r) {
            // One handler serves both types and tells them apart by the request body, so the
            // order's answer is held back for two seconds and the voucher's is not.
            const bool order = r.json().value().value("entity", "") == "order";
            return test::ScriptedResponse::json(200, answerWith(1, 50), order ? 2000 : 0);
        });

        auto order = std::make_shared<std::optional<test::Outcome<QString>>>();
        auto voucher = std::make_shared<std::optional<test::Outcome<QString>>>();
        auto orderCall = track(f.pool->getNumberAndTag(QStringLiteral("order"), QStringLiteral("o1")), order);
        // The voucher starts once the order's request has arrived, so the order is certain to hold
        // its lock by then.
        QTRY_COMPARE(f.reserves(), 1);
        auto voucherCall = track(f.pool->getNumberAndTag(QStringLiteral("voucher"), QStringLiteral("RV")), voucher);

        QTRY_VERIFY_WITH_TIMEOUT(voucher->has_value(), 5000);
        QCOMPARE((*voucher)->value.value_or(QString()), QStringLiteral("1"));
        // This gives the test its meaning: if the order had finished already, the voucher's number
        // would not show that it went ahead.
        QVERIFY2(!order->has_value(), "the order's reserve answer was held back for longer");
        QCOMPARE(f.pool->lockedEntityCount(), 1);

        // Both calls are waited for before the fixture goes, since they use its service and its
        // database. Each gets 1, as the two types have pools of their own.
        QCoro::waitFor(std::move(orderCall));
        QCoro::waitFor(std::move(voucherCall));
        QCOMPARE((*order)->value.value_or(QString()), QStringLiteral("1"));
        QCOMPARE(f.pool->lockedEntityCount(), 0);
    }

    void aReserveThatBringsNoRangeEndsInAnEmptyPool_data()
    {
        QTest::addColumn<bool>("reachable");
        QTest::addColumn<test::ScriptedResponse>("response");
        QTest::addColumn<QString>("line"); // the pool's debug line starts so; empty: none

        const QString failed = QStringLiteral("NumberPoolService: reserve(voucher) failed: ");
        const QString malformed = QStringLiteral("NumberPoolService: reserve(voucher) returned malformed range: ");
        // The closed port makes the call fail, so the scripted response in this row is never used.
        QTest::newRow("connection refused") << false << test::ScriptedResponse() << failed;
        QTest::newRow("connection dropped") << true << [] {
            test::ScriptedResponse r;
            r.drop = true;
            return r;
        }() << failed;
        QTest::newRow("server error") << true << test::ScriptedResponse::json(500, Json{{"message", "down"}}) << failed;
        // Here and in the next row there is no range to report, so the pool ends up empty without
        // a debug line.
        QTest::newRow("answer not an object") << true << test::ScriptedResponse::json(200, Json::array({1, 50})) << "";
        QTest::newRow("range not an object")
            << true << test::ScriptedResponse::json(200, Json{{"reserved_range", Json::array({1, 50})}}) << "";
        // Once there is a range object, a bound that is absent, reversed or out of bounds is
        // written to the debug output with the object as it was received.
        QTest::newRow("range without an end")
            << true << test::ScriptedResponse::json(200, Json{{"reserved_range", {{"start", 1}}}})
            << QString(malformed + QStringLiteral(R"({"start":1})"));
        QTest::newRow("end below start")
            << true << test::ScriptedResponse::json(200, Json{{"reserved_range", {{"start", 5}, {"end", 4}}}})
            << QString(malformed + QStringLiteral(R"({"start":5,"end":4})"));
        // The value is far beyond a 64-bit integer. Only the start of the line is given, so the
        // test does not depend on how such a number is printed.
        QTest::newRow("bound beyond any number")
            << true << test::ScriptedResponse::json(200, Json{{"reserved_range", {{"start", 1}, {"end", 1e300}}}})
            << malformed;
    }

    void aReserveThatBringsNoRangeEndsInAnEmptyPool()
    {
        QFETCH(bool, reachable);
        QFETCH(test::ScriptedResponse, response);
        QFETCH(QString, line);
        Fixture f(reachable);
        f.answer(response);

        // Two calls, to show that a failed reserve is not remembered: the second asks again and
        // fails in the same way.
        for (int call = 1; call <= 2; ++call) {
            const int asked = f.reserves();
            const auto o = f.next();
            QVERIFY2(isEmptyFor(o, QStringLiteral("voucher")), qPrintable(o.message));
            QCOMPARE(o.message, QStringLiteral("NumberPoolEmptyException(voucher): no active pool on device. Connect to "
                                               "the internet to refill the number pool before creating new voucher "
                                               "records."));
            // Each call asks again (the network layer itself may repeat a request on a dropped
            // connection).
            if (reachable)
                QVERIFY(f.reserves() > asked);
        }
        const QStringList lines = f.poolLines();
        if (line.isEmpty()) {
            QCOMPARE(lines, QStringList());
        } else {
            // One line for each of the two calls, even where the network layer repeated a request.
            QCOMPARE(lines.size(), 2);
            QVERIFY2(lines.first().startsWith(line), qPrintable(lines.first()));
        }
        QCOMPARE(f.rows(QStringLiteral("SELECT id FROM number_pools")).size(), size_t(0));
        QCOMPARE(f.pool->lockedEntityCount(), 0);
    }

    // A bound of the wrong type is kept apart from an absent one. It does not count as an empty
    // pool but reaches the caller as another failure, still without storing a pool or leaving the
    // lock behind.
    void aRangeBoundOfTheWrongTypeReachesTheCaller()
    {
        Fixture f;
        f.answer(Json{{"reserved_range", {{"start", "one"}, {"end", 50}}}});
        const auto o = f.next();
        QVERIFY(o.failed());
        QVERIFY2(!isEmptyFor(o, QStringLiteral("voucher")), qPrintable(o.message));
        QVERIFY2(o.message.contains(QStringLiteral("\"start\" that is not a number")), qPrintable(o.message));
        QCOMPARE(f.pool->lockedEntityCount(), 0);
        QCOMPARE(f.rows(QStringLiteral("SELECT id FROM number_pools")).size(), size_t(0));
    }

    // What each caller stores when no number comes: after an empty pool quietly, after another
    // failure with its own debug line first.
    void callersFallBackToTheirPlaceholders_data()
    {
        QTest::addColumn<QString>("entity");
        QTest::addColumn<QString>("tag");
        QTest::addColumn<bool>("emptyPool"); // false: the server answers a range of the wrong type
        QTest::addColumn<QString>("pattern"); // empty: no number; "fails": the failure reaches the caller
        QTest::addColumn<QString>("line");    // the caller's debug line starts so; empty: none

        // One row for each document type, with the line expected after an empty pool and the line
        // expected after any other failure.
        struct Caller {
            const char *entity, *tag, *pattern, *emptyLine, *failureLine;
        };
        // The placeholders end in random hexadecimal digits, so a pattern is matched and not a
        // text. Three types stand apart: opening inventory has a form with the year and stays
        // quiet in both cases, an order goes without a number, and a purchase invoice passes the
        // failure on.
        const Caller callers[] = {
            {"voucher", "RV", "^RV-DRAFT-[0-9A-F]{8}$", "", "VoucherRepo: number pool failed, using placeholder: "},
            {"sales_return", "sr", "^SR-DRAFT-[0-9A-F]{8}$", "", "ReturnRepo: SR number pool failed, placeholder: "},
            {"purchase_return", "pr", "^PR-DRAFT-[0-9A-F]{8}$", "", "ReturnRepo: PR number pool failed, placeholder: "},
            {"stock_transfer", "3f1c", "^TRF-DRAFT-[0-9A-F]{8}$", "", "StockTransferRepository: pool failed, placeholder: "},
            {"stock_take", "st", "^ST-DRAFT-[0-9A-F]{8}$", "", "StockTakeRepo: number pool failed, placeholder: "},
            {"purchase_order", "po", "^PO-DRAFT-[0-9A-F]{8}$", "", "PurchaseOrderRepo: number pool failed, placeholder: "},
            {"goods_received_note", "grn", "^GRN-DRAFT-[0-9A-F]{8}$", "", "GrnService: number pool failed, placeholder: "},
            {"opening_inventory", "opening", "^OI-2026-[0-9A-F]{6}$", "", ""},
            {"order", "9a2b", "", "OrderService: pool empty, letting server assign order_id",
             "OrderService: number pool error (non-fatal): "},
            {"purchase_invoice", "77c0", "fails", "", ""},
        };
        // Each of the ten callers is run twice, which gives twenty rows.
        for (const Caller &c : callers) {
            QTest::addRow("%s, empty pool", c.entity) << c.entity << c.tag << true << c.pattern << c.emptyLine;
            QTest::addRow("%s, other failure", c.entity) << c.entity << c.tag << false << c.pattern << c.failureLine;
        }
    }

    void callersFallBackToTheirPlaceholders()
    {
        QFETCH(QString, entity);
        QFETCH(QString, tag);
        QFETCH(bool, emptyPool);
        QFETCH(QString, pattern);
        QFETCH(QString, line);
        // The empty pool is brought about by the unreachable server, the other failure by a range
        // whose end is the text "fifty".
        Fixture f(!emptyPool);
        if (!emptyPool)
            f.answer(Json{{"reserved_range", {{"start", 1}, {"end", "fifty"}}}});

        const auto o = test::outcome(numberOrPlaceholder(f.pool, entity, tag));
        if (pattern == u"fails") {
            QVERIFY(o.failed());
            // For the type that passes failures on, the kind of failure must survive: an empty
            // pool arrives as such, and the wrong type does not turn into one.
            QCOMPARE(isEmptyFor(o, entity), emptyPool);
        } else {
            QVERIFY2(!o.failed(), qPrintable(o.message));
            if (pattern.isEmpty()) {
                // There are two layers here: the call succeeded, and the number inside its result
                // is absent.
                QVERIFY(!o.value->has_value());
            } else {
                QVERIFY(o.value->has_value());
                QVERIFY2(QRegularExpression(pattern).match(**o.value).hasMatch(), qPrintable(**o.value));
            }
        }
        // The list holds the prefixes of the callers' own lines. The pool service also writes one
        // when a reserve fails, and that one must not be counted here.
        static const QStringList callerComponents{"VoucherRepo: ", "ReturnRepo: ", "StockTransferRepository: ",
                                                  "StockTakeRepo: ", "PurchaseOrderRepo: ", "GrnService: ",
                                                  "OrderService: "};
        QStringList callerLines;
        for (const QString &l : f.log.lines())
            for (const QString &component : callerComponents)
                if (l.startsWith(component))
                    callerLines << l;
        if (line.isEmpty()) {
            QCOMPARE(callerLines, QStringList());
        } else {
            QCOMPARE(callerLines.size(), 1);
            QVERIFY2(callerLines.first().startsWith(line), qPrintable(callerLines.first()));
        }
    }

    void theSaleOffersTheTrailingDigits_data()
    {
        QTest::addColumn<QString>("formatted");
        QTest::addColumn<qint64>("reserved"); // -1: none
        // The digits at the very end count: 00042 is read as 42, and the dash before it keeps the
        // year out.
        QTest::newRow("prefixed") << "SO-2026-00042" << qint64(42);
        QTest::newRow("plain") << "7" << qint64(7);
        // The 7 is followed by more text, so it is not at the end and no number is offered.
        QTest::newRow("no trailing digits") << "SO-7-X" << qint64(-1);
    }

    void theSaleOffersTheTrailingDigits()
    {
        QFETCH(QString, formatted);
        QFETCH(qint64, reserved);
        QCOMPARE(reservedNumberOf(formatted).value_or(-1), reserved);
    }

    // A number that is in the audit already is passed over as used, and the next one issued.
    void aNumberIssuedBeforeIsSkipped_data()
    {
        QTest::addColumn<qint64>("end");
        QTest::addColumn<int>("issuedFirst");
        QTest::addColumn<QList<qint64>>("recordedElsewhere");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("reserves");

        // After 1, 2 and 3 the pool comes to 4, finds it recorded and issues 5 from the same
        // range, so one reserve is enough.
        QTest::newRow("inside the range") << qint64(50) << 3 << QList<qint64>{4} << "5" << 1;
        QTest::newRow("several in a row") << qint64(50) << 3 << QList<qint64>{4, 5, 6} << "7" << 1;
        // Passing over 3 uses up the range 1..3, so the same call has to reserve again and gets 4,
        // the first of 4..53.
        QTest::newRow("the range's last number") << qint64(3) << 2 << QList<qint64>{3} << "4" << 2;
    }

    void aNumberIssuedBeforeIsSkipped()
    {
        QFETCH(qint64, end);
        QFETCH(int, issuedFirst);
        QFETCH(QList<qint64>, recordedElsewhere);
        QFETCH(QString, expected);
        QFETCH(int, reserves);
        Fixture f;
        f.answer(answerWith(1, end));
        f.answer(answerWith(end + 1, end + 50));
        f.take(issuedFirst);
        // Recorded after the first numbers were taken and without telling the pool, so the clash
        // comes to light when the pool reaches the number.
        for (qint64 n : recordedElsewhere)
            f.recordElsewhere(n);

        QCOMPARE(f.num(), expected);
        QCOMPARE(f.reserves(), reserves);
        QVERIFY(f.log.contains(QStringLiteral("NumberPoolService: %1 of voucher is in the audit already; skipped as used")
                                   .arg(recordedElsewhere.first())));
        // The pool goes on from there.
        QCOMPARE(f.num(), QString::number(expected.toLongLong() + 1));
        const QList<qint64> audit = f.audited();
        // The numbers taken first, those recorded by hand and the two issued since. In the first
        // row that is 3 + 1 + 2 = 6, and the next line rules out that one of them appears twice.
        QCOMPARE(audit.size(), issuedFirst + recordedElsewhere.size() + 2);
        QCOMPARE(QSet<qint64>(audit.begin(), audit.end()).size(), audit.size());
        // The earlier row keeps its own tag: the skipped number was not written over.
        QCOMPARE(f.rows(QStringLiteral("SELECT used_by FROM number_pool_audit WHERE number = ?"), {recordedElsewhere.first()})
                     .at(0)
                     .read<QString>(u"used_by"),
                 QStringLiteral("restored"));
    }

    void anAuditRowThatCannotBeWrittenUndoesTheIssue()
    {
        Fixture f;
        f.answer(answerWith(1, 50));
        f.take(2);
        // Makes each audit insert fail from now on. This differs from a number that is in the
        // audit already, which is passed over; here the call has to fail.
        f.exec(QStringLiteral("CREATE TRIGGER refuse_audit BEFORE INSERT ON number_pool_audit "
                              "BEGIN SELECT RAISE(ABORT, 'audit refused'); END"));

        const auto o = f.next();
        QVERIFY(o.failed());
        QCOMPARE(o.message, QStringLiteral("NumberPoolIssueException(voucher): issue audit conflict (audit refused). "
                                           "Retry getNumber to obtain a fresh number."));
        // Taking the number and writing its audit row stand or fall together. The pool still
        // points at 3, so the failed call leaves neither a gap nor a number without a record.
        QCOMPARE(f.pools(), QStringList{QStringLiteral("1..50 next 3 exhausted 0")});
        QCOMPARE(f.audited(), (QList<qint64>{1, 2}));
        QCOMPARE(f.pool->lockedEntityCount(), 0);

        f.exec(QStringLiteral("DROP TRIGGER refuse_audit"));
        // The retry gets the very number that failed before, out of the same range.
        QCOMPARE(f.num(), QStringLiteral("3"));
        QCOMPARE(f.reserves(), 1);
    }

    // After 1..10 of [1..50] have been issued and the pool has expired, the server offers another
    // range: one that reaches the issued numbers is refused loudly, one that shares numbers with the
    // stored range is not stored, one beyond it is.
    void anOfferedRangeMustNotMeetTakenNumbers_data()
    {
        QTest::addColumn<qint64>("start");
        QTest::addColumn<qint64>("end");
        QTest::addColumn<QString>("expected"); // the number, "empty" or the corruption text

        const QString corrupted = QStringLiteral(
            "NumberPoolCorruptedException(voucher): server returned range starting at %1 but we already issued up "
            "to 10. Refusing to ingest \u2014 this indicates a server-side dup.");
        // The start is compared with the highest issued number, 10, and being equal is enough for
        // a refusal, since 10 itself would be issued twice.
        QTest::newRow("starts at the highest issued") << qint64(10) << qint64(59) << corrupted.arg(10);
        QTest::newRow("starts below it") << qint64(-5) << qint64(44) << corrupted.arg(-5);
        // 11 lies beyond what was issued, so this is no corruption, but 11 to 50 are in the stored
        // range too. The offer is dropped and the pool stays empty.
        QTest::newRow("shares unissued numbers") << qint64(11) << qint64(60) << "empty";
        QTest::newRow("lies inside the stored range") << qint64(20) << qint64(30) << "empty";
        // The whole range overlaps as well, but the check against issued numbers decides, and so
        // the loud failure is expected.
        QTest::newRow("the same range again") << qint64(1) << qint64(50) << corrupted.arg(1);
        QTest::newRow("follows the stored range") << qint64(51) << qint64(100) << "51";
    }

    void anOfferedRangeMustNotMeetTakenNumbers()
    {
        QFETCH(qint64, start);
        QFETCH(qint64, end);
        QFETCH(QString, expected);
        Fixture f;
        f.answer(answerWith(1, 50, QStringLiteral("{n}"), iso(kStart.addSecs(3600))));
        f.answer(answerWith(start, end));
        f.take(10);
        // One hour past the expiry. The stored range can no longer serve a number, which forces
        // the second reserve, yet it still counts when the offered range is checked for overlaps.
        f.clock->advance(2h);

        const auto o = f.next();
        QCOMPARE(f.reserves(), 2);
        if (expected == u"empty") {
            QVERIFY2(isEmptyFor(o, QStringLiteral("voucher")), qPrintable(o.message));
            QVERIFY(f.log.contains(QStringLiteral("NumberPoolService: ingest(voucher) refused: range [%1..%2] overlaps "
                                                  "stored range [1..50]")
                                       .arg(start)
                                       .arg(end)));
        } else if (expected.startsWith(u"NumberPoolCorrupted")) {
            QCOMPARE(o.message, expected);
            bool corrupted = false;
            try {
                std::rethrow_exception(o.error);
            } catch (const NumberPoolCorruptedException &e) {
                // The exception carries the figures separately, so they are checked apart from the
                // message built out of them.
                corrupted = e.entity() == u"voucher" && e.start() == start && e.highestIssued() == 10;
            } catch (...) {
            }
            QVERIFY(corrupted);
        } else {
            QCOMPARE(o.value.value_or(o.message), expected);
        }
        // toInt() gives 0 for a text that is no number, so two pools are expected in the row that
        // ends in "51" and one pool wherever the offer was refused.
        const int stored = expected.toInt() ? 2 : 1;
        QCOMPARE(f.pools().size(), stored);
        QCOMPARE(f.pool->lockedEntityCount(), 0);
    }

    void anExpiredPoolIsPassedOver_data()
    {
        QTest::addColumn<qint64>("expiresInMs");
        QTest::addColumn<int>("issuedBefore");
        QTest::newRow("expires after numbers were issued") << qint64(3'600'000) << 3;
        // The range is already a minute past its expiry when it arrives, and no number is taken
        // from it beforehand.
        QTest::newRow("expired on arrival") << qint64(-60'000) << 0;
    }

    void anExpiredPoolIsPassedOver()
    {
        QFETCH(qint64, expiresInMs);
        QFETCH(int, issuedBefore);
        Fixture f;
        f.answer(answerWith(1, 50, QStringLiteral("{n}"), iso(kStart.addMSecs(expiresInMs))));
        f.answer(answerWith(51, 100));
        f.take(issuedBefore);

        if (expiresInMs < 0) {
            // Stored, but never used; the next call asks again.
            const auto o = f.next();
            // After one reserve that brings nothing usable the call gives up instead of asking
            // again, so the count stands at 1.
            QVERIFY2(isEmptyFor(o, QStringLiteral("voucher")), qPrintable(o.message));
            QCOMPARE(f.reserves(), 1);
        } else {
            // The expiry instant itself no longer counts.
            f.clock->setNow(kStart.addMSecs(expiresInMs));
        }
        QCOMPARE(f.num(), QStringLiteral("51"));
        QCOMPARE(f.reserves(), 2);
        // The numbers left in the expired pool stay unused.
        QCOMPARE(f.pools(), (QStringList{QStringLiteral("1..50 next %1 exhausted 0").arg(issuedBefore + 1),
                                         QStringLiteral("51..100 next 52 exhausted 0")}));
    }

    void withoutAUsableExpiryAPoolLastsSevenDays_data()
    {
        QTest::addColumn<QString>("expiresAt"); // null: absent
        QTest::newRow("absent") << QString();
        QTest::newRow("empty") << "";
        QTest::newRow("not a date") << "next week";
    }

    void withoutAUsableExpiryAPoolLastsSevenDays()
    {
        QFETCH(QString, expiresAt);
        Fixture f;
        // A null string leaves the expiry out of the answer, while an empty one is sent as an
        // empty text; both rows must end in the same default.
        f.answer(answerWith(1, 50, QStringLiteral("{n}"), expiresAt.isNull() ? std::nullopt : std::optional<QString>(expiresAt)));
        f.answer(answerWith(51, 100));
        QCOMPARE(f.num(), QStringLiteral("1"));
        const auto pool = f.rows(QStringLiteral("SELECT reserved_at, expires_at FROM number_pools"));
        // Seven days of 86,400,000 ms, counted from the time the range was stored.
        QCOMPARE(pool.at(0).read<qint64>(u"expires_at") - pool.at(0).read<qint64>(u"reserved_at"), qint64(604'800'000));

        // One millisecond before the end the pool still serves number 2. The further millisecond
        // below reaches the expiry itself, which no longer counts, so the next number is 51 from a
        // second range.
        f.clock->advance(7 * 24h - 1ms);
        QCOMPARE(f.num(), QStringLiteral("2"));
        f.clock->advance(1ms);
        QCOMPARE(f.num(), QStringLiteral("51"));
        QCOMPARE(f.reserves(), 2);
    }

    void aReopenedDatabaseIsPickedUp()
    {
        Fixture f;
        f.answer(answerWith(1, 50));
        QCOMPARE(f.num(), QStringLiteral("1"));
        // Holding on to the old database keeps its address taken, so the comparison below cannot
        // be misled by a new object in the same place.
        const auto before = f.db();
        f.scope->invalidate(appDatabaseProvider);
        QVERIFY(f.db() != before);
        // The service is the same instance as before, although the database under it was replaced.
        // It therefore has to look the database up again and not keep the one it first used.
        QCOMPARE(f.scope->read(numberPoolServiceProvider), f.pool);
        QCOMPARE(f.num(), QStringLiteral("2"));
        // The pool was read back from the stored file, so number 2 needed no new range.
        QCOMPARE(f.reserves(), 1);
    }
};

VELMORA_TEST_GUILESS_MAIN(NumberPoolServiceTest)
#include "tst_number_pool_service.moc"
