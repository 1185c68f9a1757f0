// The database object over a temporary documents folder: the lazy file, the storage rules of typed
// columns, the integrity check, queries, watched queries, transactions and the file's life cycle.
#include "core/db/app_database.h"
#include "core/platform/app_paths.h"
#include "core/platform/exception_text.h"
#include "core/platform/json.h"
#include "database_test_support.h"
#include "support/migrated_database.h"
#include "support/test_environment.h"
#include "test_tables/storage_cases_table.h"
#include "support/test_main.h"

#include <QCoroTimer>
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTest>
#include <QThread>

#include <atomic>
#include <cmath>
#include <ctime>
#include <limits>
#include <unordered_set>

using namespace velmora;
using namespace velmora::test;
using namespace std::chrono_literals;

// Exercises the database through its public interface and then checks what SQLite really holds.
// For each data row init builds a separate environment, with a migrated file already in place
// unless the test is about creating or opening one, and nothing is opened until the first
// statement runs. Typed results are compared with typeof and quote of the stored value, and file
// versions are read by a second, raw connection after the database has been closed. The free
// coroutines above the test class are the transaction bodies; they keep the database and their log
// in shared pointers because they are suspended while statements run. Data tables choose the
// scenario through two enums.
Q_DECLARE_METATYPE(velmora::StorageCasesCompanion)
Q_DECLARE_METATYPE(velmora::SqlArgs)

namespace {

// Takes milliseconds, negative ones included, so that tests can give fractions which storage then
// drops. The result is in UTC although rows are read back in local time; comparisons with stored
// rows have to allow for that.
QDateTime at(qint64 msecs)
{
    return QDateTime::fromMSecsSinceEpoch(msecs, Qt::UTC);
}

// A row with every required column; amount and dueAt may come from rest.
StorageCasesCompanion caseRow(QString id, StorageCasesCompanion rest = {})
{
    // Amount and dueAt are read out of rest before the return statement moves rest away. Without
    // them a row has the amount 1.5 and the second 1700000000.
    const double amount = rest.amount.valueOr(1.5);
    const QDateTime due = rest.dueAt.valueOr(at(1'700'000'000'000));
    return StorageCasesCompanion::insert(std::move(id), amount, due, std::move(rest));
}

CaseNotesCompanion noteRow(QString caseId, QString note)
{
    return CaseNotesCompanion::insert(std::move(caseId), std::move(note));
}

// Each value is a row of watchedQueriesRerunOnTheirTablesChanges_data and a case in the switch of
// the test. A new value needs both: without the case the action does nothing, and a row expecting
// no rerun would pass for the wrong reason.
enum class WatchAction {
    TypedInsert,
    TypedUpdate,
    TypedUpdateMatchingNothing,
    TypedDelete,
    CustomUpdateNamingTheTable,
    CustomUpdateNamingAnotherTable,
    PlainCustomStatement,
    MarkTablesUpdated,
    InsertIntoAnotherTable,
    CommittedTransaction,
    RolledBackTransaction,
};

// Three of these end the outer transaction in a commit or an error of its own; with
// NestedRollsBack the inner one fails and the outer one still commits.
enum class TransactionEnd { Commits, BodyThrows, FailingStatement, NestedRollsBack };

// Parameters are taken by value so that they live in the coroutine frame: the caller's copies may
// be gone by the time a suspended body resumes. The rows and statements are named locals for the
// same reason, and db keeps alive the database that cases belongs to.
QCoro::Task<void> insertTwo(Transaction tx, std::shared_ptr<AppDatabase> db)
{
    auto &cases = db->table<StorageCasesTable>();
    const auto a = caseRow(QStringLiteral("t1"));
    auto first = tx.into(cases).insert(a);
    co_await first;
    const auto b = caseRow(QStringLiteral("t2"));
    auto second = tx.into(cases).insert(b);
    co_await second;
}

// The row is written before the exception is thrown, so that there is something to roll back. It
// serves both as a whole transaction and as a nested one, and its id n1 differs from the ids of
// the outer body, so a leaked row would be recognised.
QCoro::Task<void> insertOneThenFail(Transaction tx, std::shared_ptr<AppDatabase> db)
{
    const auto a = caseRow(QStringLiteral("n1"));
    auto insert = tx.into(db->table<StorageCasesTable>()).insert(a);
    co_await insert;
    throw std::runtime_error("stop");
}

// Taking rows by value keeps them in this frame until the insert has finished, so the caller can
// pass a temporary list. The result has one entry per row, null for a row that was written.
QCoro::Task<std::vector<std::exception_ptr>> insertEachIn(Transaction tx, std::shared_ptr<AppDatabase> db,
                                                          std::vector<StorageCasesCompanion> rows)
{
    auto insert = tx.into(db->table<StorageCasesTable>()).insertEach(rows);
    co_return co_await insert;
}

QCoro::Task<void> endTransaction(Transaction tx, std::shared_ptr<AppDatabase> db, TransactionEnd end)
{
    auto &cases = db->table<StorageCasesTable>();
    const auto a = caseRow(QStringLiteral("t1"));
    auto first = tx.into(cases).insert(a);
    co_await first;
    switch (end) {
    case TransactionEnd::Commits: {
        const auto b = caseRow(QStringLiteral("t2"));
        auto second = tx.into(cases).insert(b);
        co_await second;
        break;
    }
    case TransactionEnd::BodyThrows:
        throw std::runtime_error("stop");
    // The unique error leaves through co_await and nothing here catches it, so the body ends with
    // it and the first t1 is undone as well.
    case TransactionEnd::FailingStatement: {
        auto again = tx.into(cases).insert(a); // the same id again
        co_await again;
        break;
    }
    // The nested error is caught, so the outer body completes normally. Row n1 is gone with the
    // nested transaction and t1, written before it, is committed.
    case TransactionEnd::NestedRollsBack: {
        auto nested = tx.transaction(&insertOneThenFail, db);
        try {
            co_await nested;
        } catch (const std::runtime_error &) {
        }
        break;
    }
    }
}

QCoro::Task<void> slowTransaction(Transaction tx, std::shared_ptr<AppDatabase> db, std::shared_ptr<QStringList> log)
{
    auto &cases = db->table<StorageCasesTable>();
    const auto a = caseRow(QStringLiteral("a"));
    auto first = tx.into(cases).insert(a);
    co_await first;
    *log << QStringLiteral("first");
    // Leaves the transaction open with one row written and no statement running. The pause is long
    // against the 2 ms polling of the other caller, so its query is made inside this gap.
    co_await QCoro::sleepFor(150ms);
    *log << QStringLiteral("second");
    const auto b = caseRow(QStringLiteral("b"));
    auto second = tx.into(cases).insert(b);
    co_await second;
}

// Asks through the database and not through the transaction, as an unrelated caller would. The
// number it logs tells how much of the transaction it could see.
QCoro::Task<void> countRows(std::shared_ptr<AppDatabase> db, std::shared_ptr<QStringList> log)
{
    auto query = db->customSelect(QStringLiteral("SELECT COUNT(*) AS n FROM storage_cases")).getSingle();
    const QueryRow row = co_await query;
    *log << QStringLiteral("count ") + QString::number(row.read<qint64>(u"n"));
}

// QCoro tasks start running when they are called, so tx and count are both under way before either
// is awaited. The log then shows the order: the count is requested at "asking", while one row
// exists, but must not answer before the second row is written and committed.
QCoro::Task<void> otherCallerDuringTransaction(std::shared_ptr<AppDatabase> db, std::shared_ptr<QStringList> log)
{
    auto tx = db->transaction(&slowTransaction, db, log);
    // Until the transaction has written its first row and waits before its second.
    while (!log->contains(QStringLiteral("first")))
        co_await QCoro::sleepFor(2ms);
    *log << QStringLiteral("asking");
    auto count = countRows(db, log);
    co_await tx;
    *log << QStringLiteral("committed");
    co_await count;
}

} // namespace

// The macro has to stand outside any namespace, so these two come after the anonymous one is
// closed. They allow the enums to be used as test data columns.
Q_DECLARE_METATYPE(WatchAction)
Q_DECLARE_METATYPE(TransactionEnd)

class AppDatabaseTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test::TestEnvironment> _env;
    // Destroyed after _db and before _env, the same order that cleanup follows by hand.
    std::unique_ptr<ProviderScope> _scope;
    std::shared_ptr<AppDatabase> _db;

    AppDatabase &db() { return *_db; }
    // Looks the table up anew at each call, so it follows _db when a test replaces the database. A
    // reference kept from before such a change would still belong to the old one.
    StorageCasesTable &cases() { return _db->table<StorageCasesTable>(); }
    CaseNotesTable &notes() { return _db->table<CaseNotesTable>(); }

    // typeof and quote of a stored value, as SQLite holds it.
    QString stored(const QString &column, const QString &id)
    {
        // A column name cannot be bound as a parameter, so it is put into the text, where both
        // places of %1 receive it, while the id is bound. For a true flag the answer is
        // "integer:1", which tells an integer from the text '1'.
        const QString sql = QStringLiteral("SELECT typeof(%1) || ':' || quote(%1) AS v FROM storage_cases WHERE id = ?")
                                .arg(column);
        return result(db().customSelect(sql, {id}).getSingle()).read<QString>(u"v");
    }
    qint64 count(const QString &table = QStringLiteral("storage_cases"))
    {
        return result(db().customSelect(QStringLiteral("SELECT COUNT(*) AS n FROM ") + table).getSingle())
            .read<qint64>(u"n");
    }
    // Ordered by the text id, so the expected lists are sorted and do not depend on the order of
    // insertion.
    QStringList ids()
    {
        QStringList out;
        auto query = db().select(cases());
        query.orderBy({cases().id.asc()});
        for (const auto &row : result(query.get()))
            out << row.id;
        return out;
    }
    // Closes the database and shows the file as it is.
    int closedFileVersion()
    {
        // The close comes first, so the raw connection looks at a finished file. It also makes
        // this the last step of a test: any later statement through db() is refused because the
        // database is closed.
        finish(db().close());
        RawDatabase raw(appDatabaseFilePath());
        return raw.userVersion();
    }

private Q_SLOTS:
    void init()
    {
        _env = std::make_unique<test::TestEnvironment>();
        // These look at how a file is made or opened; the others only need the tables.
        static const QStringList opensItsOwnFile{
            QStringLiteral("theFileOpensAtTheFirstStatementOnTheDatabaseThread"),
            QStringLiteral("closeWhileOpeningWaitsForTheOpenToFinish"),
            QStringLiteral("disposingTheProviderClosesTheDatabase"),
            QStringLiteral("openingRunsTheMigrationTheFileNeeds"),
            QStringLiteral("aFailedMigrationLeavesTheVersionForTheNextOpen"),
            QStringLiteral("aFileOfANewerVersionIsRefusedAndLeftUntouched"),
        };
        // The match is by function name as text. A listed test that is renamed without its entry
        // here gets a migrated file, and would then look at an ordinary open instead of the
        // creation or upgrade it is about.
        if (!opensItsOwnFile.contains(QString::fromLatin1(QTest::currentTestFunction())))
            QVERIFY(test::copyMigratedDatabase());
        _scope = std::make_unique<ProviderScope>();
        _db = _scope->read(appDatabaseProvider);
    }

    // The database and its scope are let go while the folder that holds the file still exists; the
    // environment is released after them.
    void cleanup()
    {
        _db.reset();
        _scope.reset();
        _env.reset();
    }

    void theFileOpensAtTheFirstStatementOnTheDatabaseThread()
    {
        const QString path = appDatabaseFilePath();
        // The data folder, not the documents folder where every import and export dialog opens.
        QCOMPARE(path, QDir(AppPaths::appDataDir()).filePath(QStringLiteral("velmora_pos.db")));
        QThread *migrationThread = nullptr;
        QString threadName;
        // The step runs on the database thread and writes to locals of this function. They are
        // read only after result() has waited for the select, so there is no access from two
        // threads at once.
        auto hook = MigrationHooks::addCreateStep([&](Migrator &) {
            migrationThread = QThread::currentThread();
            threadName = migrationThread->objectName();
        });
        auto &table = cases(); // building descriptors opens nothing
        // Zero submitted jobs shows that neither reading the provider nor looking up a table has
        // sent any work to the connection, a stronger statement than the absent file alone.
        QCOMPARE(db().connection()->jobsSubmitted(), quint64(0));
        QVERIFY(!QFile::exists(path));

        // The first statement. Its answer can come only after the file has been created and
        // migrated, so everything checked from here on is already settled.
        QVERIFY(result(db().select(table).get()).empty());
        QVERIFY(QFile::exists(path));
        QVERIFY(migrationThread && migrationThread != QThread::currentThread());
        QVERIFY2(threadName.contains(path), qPrintable(threadName));
        // A new file has every registered typed table and the current schema version.
        QStringList tables;
        // Reads SQLite's own catalogue instead of trusting the descriptors. Every schema from
        // allSchemaEntities must be there by name; other tables are allowed beside them.
        for (const auto &row : result(db().customSelect(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'")).get()))
            tables << row.read<QString>(u"name");
        for (const TableSchema *schema : AppDatabase::allSchemaEntities())
            QVERIFY2(tables.contains(schema->name()), qPrintable(schema->name()));
        QVERIFY(tables.contains(QStringLiteral("storage_cases")) && tables.contains(QStringLiteral("case_notes")));
        QCOMPARE(closedFileVersion(), AppDatabase::kSchemaVersion);
    }

    // Each row is written once under the id a and checked in two forms: stored is the SQLite type
    // and quoted value, json the text of that one field. They may differ, as a date-time is whole
    // seconds in the file and milliseconds in JSON.
    void storageRules_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<StorageCasesCompanion>("row");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("json");

        QTest::newRow("true is stored as 1") << "flag" << caseRow("a", {.flag = true}) << "integer:1" << "true";
        QTest::newRow("false is stored as 0") << "flag" << caseRow("a", {.flag = false}) << "integer:0" << "false";
        QTest::newRow("an absent boolean takes its default")
            << "flag" << caseRow("a") << "integer:0" << "false";
        // 1700000000750 ms is stored as 1700000000 s, and JSON multiplies by 1000 again, which
        // gives 1700000000000. The 750 ms are lost for good.
        QTest::newRow("milliseconds are dropped") << "happened_at" << caseRow("a", {.happenedAt = at(1'700'000'000'750)})
                                                  << "integer:1700000000" << "1700000000000";
        // The division cuts toward zero: -1500 ms becomes -1 s and not -2, which JSON shows as
        // -1000. Rounding down would move every fractional time before 1970 by one second.
        QTest::newRow("before 1970 is negative seconds")
            << "happened_at" << caseRow("a", {.happenedAt = at(-1'500)}) << "integer:-1" << "-1000";
        QTest::newRow("a fraction after the epoch is 0")
            << "happened_at" << caseRow("a", {.happenedAt = at(750)}) << "integer:0" << "0";
        QTest::newRow("a present null writes NULL") << "label" << caseRow("a", {.label = std::nullopt}) << "null:NULL"
                                                    << "null";
        QTest::newRow("an absent nullable column is NULL") << "label" << caseRow("a") << "null:NULL" << "null";
        QTest::newRow("an absent column takes the SQL default")
            << "nickname" << caseRow("a") << "text:'anon'" << "\"anon\"";
        // Absent and null are different requests. An absent nickname lets SQL fill in 'anon',
        // while a present null is written as it is and leaves the column empty.
        QTest::newRow("a present null overrides the default")
            << "nickname" << caseRow("a", {.nickname = std::nullopt}) << "null:NULL" << "null";
        // The quote function doubles the apostrophe, so the stored form reads it''s, while the
        // value itself, seen in JSON, has one.
        QTest::newRow("a text default with a quote") << "kind" << caseRow("a") << "text:'it''s plain'" << "\"it's plain\"";
        QTest::newRow("an integer default") << "count" << caseRow("a") << "integer:7" << "7";
        // The type has to survive as well: 3.0 in a REAL column stays real and is written as 3.0
        // in JSON, not as the integer 3.
        QTest::newRow("a whole real stays real") << "amount" << caseRow("a", {.amount = 3.0}) << "real:3.0" << "3.0";
        QTest::newRow("text outside ASCII")
            << "label" << caseRow("a", {.label = QStringLiteral("مرحبا ✓")}) << "text:'مرحبا ✓'" << "\"مرحبا ✓\"";
    }

    void storageRules()
    {
        QFETCH(QString, column);
        QFETCH(StorageCasesCompanion, row);
        QFETCH(QString, stored);
        QFETCH(QString, json);

        result(db().into(cases()).insert(row));
        // The fetched variable named stored hides the method of the same name, so the call needs
        // this->.
        QCOMPARE(this->stored(column, QStringLiteral("a")), stored);

        const StorageCase read = result(db().select(cases()).getSingle());
        const auto &schema = cases().schema();
        // The data names columns as SQL does, but JSON uses field names, so happened_at is looked
        // up in the schema to find happenedAt.
        const char *field = schema.columns[size_t(schema.columnIndex(column))].fieldName;
        QCOMPARE(toJsonText(read.toJson()[field]), json);
        // Date-times come back as local time.
        QCOMPARE(read.dueAt.timeSpec(), Qt::LocalTime);
        if (read.happenedAt)
            QCOMPARE(read.happenedAt->timeSpec(), Qt::LocalTime);
    }

    void theNowDefaultIsTheCurrentSecondAndJsonHasMilliseconds()
    {
        const qint64 before = QDateTime::currentSecsSinceEpoch();
        result(db().into(cases()).insert(caseRow("a")));
        const qint64 after = QDateTime::currentSecsSinceEpoch();
        const QString raw = stored(QStringLiteral("created_at"), QStringLiteral("a"));
        QVERIFY2(raw.startsWith(QStringLiteral("integer:")), qPrintable(raw));
        // The first eight characters are "integer:", the rest is the number of seconds. The time
        // is set by SQLite and the bounds by Qt, and both count whole seconds, so equality at
        // either end is allowed.
        const qint64 seconds = raw.mid(8).toLongLong();
        QVERIFY(seconds >= before && seconds <= after);
        const StorageCase read = result(db().select(cases()).getSingle());
        QCOMPARE(read.toJson()["createdAt"].get<qint64>(), seconds * 1000);
    }

    // A column that repeats the row before's text or date-time shares it; what each row reads
    // must still be its own, through a typed read, a typed watch and a custom select alike.
    void repeatedTextsAndDateTimesReadAsStored()
    {
        // Neighbours are chosen to mislead a careless comparison with the previous row: equal
        // texts, texts of one length that differ at the end, a text that extends the last by a
        // space, empty beside null, and a change of capitals alone.
        const std::vector<std::optional<QString>> labels{
            QStringLiteral("flat"), QStringLiteral("flat"), QStringLiteral("flag"), QStringLiteral("flag "),
            QStringLiteral(""), QStringLiteral(""), std::nullopt, QStringLiteral("flag"), QStringLiteral("مرحبا"),
            QStringLiteral("مرحبا"), QStringLiteral("مرحب"), QStringLiteral("Ab"), QStringLiteral("AB")};
        // The date-times repeat and change at other rows than the labels do. Rows 3 and 4 share
        // second 100 under different labels, and rows 4 and 5 share an empty label while the time
        // goes from 100 to -1.
        const std::vector<qint64> dueSeconds{100, 100, 101, 100, 100, -1, -1, 0, 1'700'000'000, 1'700'000'000,
                                             1'700'003'600, 100, 100};
        // The padded ids r00 to r12 make text order equal to index order; without padding r10
        // would sort before r2 and the comparison by position would fail.
        for (size_t i = 0; i < labels.size(); ++i)
            result(db().into(cases()).insert(caseRow(QString::asprintf("r%02d", int(i)),
                                                     {.label = labels[i], .dueAt = at(dueSeconds[i] * 1000)})));
        // A QCOMPARE that fails in here returns from the lambda alone. The failure is still
        // recorded, but the test goes on with its next step.
        auto check = [&](const std::vector<StorageCase> &rows) {
            QCOMPARE(rows.size(), labels.size());
            for (size_t i = 0; i < rows.size(); ++i) {
                QCOMPARE(rows[i].label, labels[i]);
                QCOMPARE(rows[i].dueAt, dateTimeFromUnixSeconds(dueSeconds[i]));
                QCOMPARE(rows[i].dueAt.timeSpec(), Qt::LocalTime);
            }
        };
        auto query = db().select(cases());
        query.orderBy({cases().id.asc()});
        check(result(query.get()));

        std::vector<StorageCase> watched;
        auto subscription = query.watch([&](std::vector<StorageCase> rows) { watched = std::move(rows); });
        // The watch delivers on its own time, so this select serves as a round trip: once it has
        // answered, the first delivery has filled watched.
        result(db().customSelect(QStringLiteral("SELECT 1")).get());
        check(watched);

        const auto raw = result(db().customSelect(QStringLiteral("SELECT label FROM storage_cases ORDER BY id")).get());
        QCOMPARE(raw.size(), labels.size());
        // Reads with readNullable, so the null in row 6 stays apart from the empty texts in rows 4
        // and 5.
        for (size_t i = 0; i < raw.size(); ++i)
            QCOMPARE(raw[i].readNullable<QString>(u"label"), labels[i]);
    }

    // Date-times are converted once per distinct value only within one read: the next read
    // follows a change of the time zone.
    void aChangeOfTheTimeZoneIsSeenByTheNextRead()
    {
        // Kept apart from the value, because qgetenv returns an empty array both for an unset
        // variable and for an empty one, and the two must be restored differently.
        const bool wasSet = qEnvironmentVariableIsSet("TZ");
        const QByteArray before = qgetenv("TZ");
        // Runs on every way out, including the early return of a failed comparison. Without it one
        // failure would leave the changed zone to all later tests.
        auto restore = qScopeGuard([&] {
            if (wasSet)
                qputenv("TZ", before);
            else
                qunsetenv("TZ");
            tzset();
        });
        // Three rows with the same instant, so that within one read the converted value can be
        // shared; that is exactly the value that must not be carried over to the next read.
        for (int i = 0; i < 3; ++i)
            result(db().into(cases()).insert(caseRow(QString::number(i), {.dueAt = at(1'700'000'000'000)})));
        auto query = db().select(cases());
        qputenv("TZ", "UTC0");
        tzset();
        for (const StorageCase &row : result(query.get()))
            QCOMPARE(row.dueAt.offsetFromUtc(), 0);
        // In a POSIX zone text the sign counts hours west of Greenwich, so -4 means four hours
        // east, an offset of +14400 seconds.
        qputenv("TZ", "XST-4");
        tzset();
        for (const StorageCase &row : result(query.get())) {
            QCOMPARE(row.dueAt.offsetFromUtc(), 4 * 3600);
            // Only the offset follows the zone; the instant itself must be the one that was
            // stored.
            QCOMPARE(row.dueAt.toMSecsSinceEpoch(), qint64(1'700'000'000'000));
        }
    }

    void anUpdateWritesOnlyThePresentColumnsOfTheSelectedRows()
    {
        result(db().into(cases()).insert(caseRow("a", {.label = QStringLiteral("x"), .nickname = QStringLiteral("y"), .count = 1})));
        result(db().into(cases()).insert(caseRow("b", {.label = QStringLiteral("keep")})));

        auto update = db().update(cases());
        update.where(cases().id.equals(QStringLiteral("a")));
        // No required column is present: an update needs none.
        QCOMPARE(result(update.write({.label = std::nullopt, .count = 9})), 1);
        // Three outcomes in one row: the present null was written, the absent nickname kept its y,
        // and count became 9. Row b shows that the where clause held, with its label and the
        // default count of 7 unchanged.
        QCOMPARE(stored(QStringLiteral("label"), QStringLiteral("a")), QStringLiteral("null:NULL"));
        QCOMPARE(stored(QStringLiteral("nickname"), QStringLiteral("a")), QStringLiteral("text:'y'"));
        QCOMPARE(stored(QStringLiteral("count"), QStringLiteral("a")), QStringLiteral("integer:9"));
        QCOMPARE(stored(QStringLiteral("label"), QStringLiteral("b")), QStringLiteral("text:'keep'"));
        QCOMPARE(stored(QStringLiteral("count"), QStringLiteral("b")), QStringLiteral("integer:7"));

        // A companion with no present column has nothing to set and reports 0 rows. That is the
        // same number as an update whose condition matches no row, checked just below.
        QCOMPARE(result(update.write({})), 0);
        auto none = db().update(cases());
        none.where(cases().id.equals(QStringLiteral("zz")));
        QCOMPARE(result(none.write({.count = 1})), 0);

        auto remove = db().deleteFrom(cases());
        remove.where(cases().id.equals(QStringLiteral("a")));
        QCOMPARE(result(remove.go()), 1);
        QCOMPARE(ids(), QStringList{QStringLiteral("b")});
        // A delete without a condition takes the whole table. It reports 1 because b is the single
        // row left.
        QCOMPARE(result(db().deleteFrom(cases()).go()), 1);
        QCOMPARE(count(), 0);
    }

    // Failing lists the fields in the order they are reported. An absent column counts against an
    // insert alone, and only when it is required, while a present null on a NOT NULL column is
    // refused in both directions.
    void theIntegrityCheckRefusesBeforeAnySql_data()
    {
        QTest::addColumn<StorageCasesCompanion>("row");
        QTest::addColumn<bool>("inserting");
        QTest::addColumn<QStringList>("failing");

        QTest::newRow("an insert lacking required columns")
            << StorageCasesCompanion{.id = QStringLiteral("a")} << true << QStringList{"amount", "dueAt"};
        QTest::newRow("the same partial row as an update")
            << StorageCasesCompanion{.id = QStringLiteral("a")} << false << QStringList{};
        QTest::newRow("the insert form") << caseRow("a") << true << QStringList{};
        // The createdAt field cannot hold nullopt, so its null is an invalid QDateTime. The
        // column's default does not save the row, because a default applies to an absent value and
        // not to a null.
        QTest::newRow("a present null on NOT NULL with a default, inserting")
            << caseRow("a", {.createdAt = QDateTime()}) << true << QStringList{"createdAt"};
        QTest::newRow("a present null on NOT NULL with a default, updating")
            << StorageCasesCompanion{.createdAt = QDateTime()} << false << QStringList{"createdAt"};
        QTest::newRow("a present null on a nullable column")
            << StorageCasesCompanion{.label = std::nullopt} << false << QStringList{};
    }

    void theIntegrityCheckRefusesBeforeAnySql()
    {
        QFETCH(StorageCasesCompanion, row);
        QFETCH(bool, inserting);
        QFETCH(QStringList, failing);

        QStringList fields;
        const VerificationResult check = cases().validateIntegrity(row, inserting);
        for (const auto &f : check.failures())
            fields << f.field;
        QCOMPARE(fields, failing);

        // Gives the updates a row to act on. They have no condition, so a refused one that got
        // through would show in this row.
        result(db().into(cases()).insert(caseRow("existing")));
        // Insert and update return outcomes of different value types. Only the error and the
        // message matter below, so both are copied into one variable.
        Outcome<bool> written;
        if (inserting) {
            const auto o = outcome(db().into(cases()).insert(row));
            written.error = o.error;
            written.message = o.message;
        } else {
            auto update = db().update(cases());
            const auto o = outcome(update.write(row));
            written.error = o.error;
            written.message = o.message;
        }
        QCOMPARE(written.failed(), !failing.isEmpty());
        if (failing.isEmpty())
            return;
        // Rethrown to look at the type: a NOT NULL failure from SQLite would also be an error, but
        // it would mean that the statement had already reached the database.
        try {
            std::rethrow_exception(written.error);
        } catch (const InvalidDataException &e) {
            QCOMPARE(int(e.failures().size()), failing.size());
        } catch (...) {
            QFAIL("not an invalid-data error");
        }
        // The message carries the whole companion and then one line per refused field, so the log
        // of a failed write shows which values were given.
        QVERIFY2(written.message.contains(row.toString()), qPrintable(written.message));
        for (const auto &f : failing)
            QVERIFY(written.message.contains(QLatin1Char('\n') + f + QStringLiteral(": ")));
        // Nothing was written.
        QCOMPARE(ids(), QStringList{QStringLiteral("existing")});
        QCOMPARE(stored(QStringLiteral("created_at"), QStringLiteral("existing")).startsWith(QStringLiteral("integer:")), true);
    }

    void theRowReaderTakesPrefixedColumnsAndRefusesNullInNotNull()
    {
        result(db().customSelect(QStringLiteral("SELECT 1")).get()); // opens the file
        // The aliases contain the prefix and a dot, as in "n.note". The bare note column with
        // 'other' is bait: reading with the prefix n has to return hi.
        auto rows = result(db().customSelect(QStringLiteral(
            R"(SELECT 5 AS "n.id", 'c' AS "n.case_id", 'hi' AS "n.note", 2 AS "n.pinned", 'other' AS note)")).get());
        const CaseNote note = notes().map(rows.front(), u"n");
        QCOMPARE(note.id, qint64(5));
        QCOMPARE(note.note, QStringLiteral("hi"));
        QVERIFY(note.pinned); // any non-zero value is true

        auto withNull = result(db().customSelect(QStringLiteral("SELECT 1 AS id, NULL AS case_id, 'n' AS note, 0 AS pinned")).get());
        QVERIFY_THROWS_EXCEPTION(RowReadException, notes().map(withNull.front()));
        // SQLite itself would convert the text 'abc' to 0. The reader refuses it, so a damaged id
        // cannot pass for a number.
        auto notANumber = result(db().customSelect(QStringLiteral("SELECT 'abc' AS id, 'c' AS case_id, 'n' AS note, 0 AS pinned")).get());
        QVERIFY_THROWS_EXCEPTION(RowReadException, notes().map(notANumber.front()));
        // The keys without prefix do not count in a prefixed read.
        QVERIFY_THROWS_EXCEPTION(RowReadException, notes().map(rows.front(), u"x"));
    }

    void textAndJsonForms()
    {
        const qint64 id = result(db().into(notes()).insert(noteRow("a", "hi")));
        QCOMPARE(id, qint64(1));
        auto update = db().update(notes());
        // Without a condition the update reaches the one row there is, so pinned is true in both
        // text forms below.
        QCOMPARE(result(update.write({.pinned = true})), 1);
        const CaseNote note = result(db().select(notes()).getSingle());
        QCOMPARE(note.toString(), QStringLiteral("CaseNote(id: 1, caseId: a, note: hi, pinned: true)"));
        QCOMPARE(toJsonText(note.toJson()), QStringLiteral(R"({"id":1,"caseId":"a","note":"hi","pinned":true})"));

        // The companion's text separates three states that a row's text cannot: a value,
        // Value(null) for a null to be written, and Value.absent() for a column to be left alone.
        QCOMPARE(noteRow("a", "hi").toString(),
                 QStringLiteral("CaseNotesCompanion(id: Value.absent(), caseId: Value(a), note: Value(hi), pinned: Value.absent())"));
        const StorageCasesCompanion partial{.id = QStringLiteral("a"), .label = std::nullopt, .flag = true};
        QCOMPARE(partial.toString(),
                 QStringLiteral("StorageCasesCompanion(id: Value(a), label: Value(null), nickname: Value.absent(), "
                                "flag: Value(true), amount: Value.absent(), count: Value.absent(), kind: Value.absent(), "
                                "happenedAt: Value.absent(), dueAt: Value.absent(), createdAt: Value.absent(), "
                                "rowid: Value.absent())"));
        // Only present columns reach the statement, with label among them although it is null.
        QCOMPARE(partial.toColumns().names(), (QStringList{"id", "label", "flag"}));
    }

    void equalityAndHash()
    {
        result(db().into(cases()).insert(caseRow("a", {.happenedAt = at(1'000)})));
        // Read twice on purpose, so that equality has to come from the field values and not from
        // both names being one object.
        const StorageCase first = result(db().select(cases()).getSingle());
        const StorageCase second = result(db().select(cases()).getSingle());
        QVERIFY(first == second);
        QCOMPARE(first.hash(), second.hash());
        QCOMPARE(std::unordered_set<StorageCase>({first, second}).size(), size_t(1));

        StorageCase millis = first;
        // Storage would drop this millisecond, but equality works on the values in memory and sees
        // it. A row altered by less than a second is therefore unequal until it has been saved and
        // read again.
        millis.happenedAt = first.happenedAt->addMSecs(1);
        QVERIFY(!(millis == first));
        StorageCase utc = first;
        utc.dueAt = first.dueAt.toUTC(); // the same instant, but UTC against local
        QVERIFY(!(utc == first));

        StorageCase nan = first;
        nan.amount = std::numeric_limits<double>::quiet_NaN();
        const StorageCase nanCopy = nan;
        // A NaN is unequal to itself, so nan == nan can hold only because an object is taken as
        // equal to itself before its fields are compared. The copy has the same fields and fails.
        QVERIFY(nan == nan);
        QVERIFY(!(nan == nanCopy));
        StorageCase zero = first;
        zero.amount = 0.0;
        StorageCase minusZero = first;
        minusZero.amount = -0.0;
        QVERIFY(zero == minusZero);
        // The two zeros compare equal, so their hashes must agree as well; hashing the raw bits
        // would break lookups in unordered sets.
        QCOMPARE(zero.hash(), minusZero.hash());

        const StorageCasesCompanion a{.label = std::nullopt};
        const StorageCasesCompanion b{.label = std::nullopt};
        QVERIFY(a == b);
        QCOMPARE(a.hash(), b.hash());
        // A present null is a request to write, so it equals neither the empty companion nor one
        // with a text.
        QVERIFY(!(a == StorageCasesCompanion{}));
        QVERIFY(!(a == StorageCasesCompanion{.label = QStringLiteral("x")}));

        // Descriptors equal by table, whichever database holds them; building them opens nothing.
        AppDatabase other(openAppDatabaseConnection());
        QVERIFY(other.table<StorageCasesTable>() == cases());
        QCOMPARE(qHash(other.table<StorageCasesTable>()), qHash(cases()));
        QVERIFY(!(notes() == cases()));
        QVERIFY(cases().attachedDatabase() == _db.get());
    }

    void createStatements()
    {
        // The text is compared exactly, since new files are built from it. An autoincrement key
        // has to be declared at its column, whereas the text key of storage_cases is a clause at
        // the end.
        QCOMPARE(notes().createTableStatement(),
                 QStringLiteral(R"(CREATE TABLE IF NOT EXISTS "case_notes" ("id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, )"
                                R"("case_id" TEXT NOT NULL, "note" TEXT NOT NULL, )"
                                R"("pinned" INTEGER NOT NULL DEFAULT 0 CHECK ("pinned" IN (0, 1)));)"));
        QCOMPARE(cases().createTableStatement(),
                 QStringLiteral(R"(CREATE TABLE IF NOT EXISTS "storage_cases" ("id" TEXT NOT NULL, "label" TEXT NULL, )"
                                R"("nickname" TEXT NULL DEFAULT 'anon', )"
                                R"("flag" INTEGER NOT NULL DEFAULT 0 CHECK ("flag" IN (0, 1)), "amount" REAL NOT NULL, )"
                                R"("count" INTEGER NOT NULL DEFAULT 7, "kind" TEXT NOT NULL DEFAULT 'it''s plain', )"
                                R"("happened_at" INTEGER NULL, "due_at" INTEGER NOT NULL, )"
                                R"("created_at" INTEGER NOT NULL DEFAULT (CAST(strftime('%s', CURRENT_TIMESTAMP) AS INTEGER)), )"
                                R"(PRIMARY KEY ("id"));)"));
        QCOMPARE(cases().primaryKey(), QStringList{QStringLiteral("id")});
        // Ten typed columns, and pending_deletion is not one of them: it appears neither in the
        // statement above nor in the count, but in the separate list of SQL-only columns.
        QCOMPARE(int(cases().columnList().size()), 10);
        QCOMPARE(QString::fromUtf8(cases().schema().sqlOnlyColumns[0].name), QStringLiteral("pending_deletion"));
        QVERIFY(!notes().schema().hasRowId());
    }

    void sqliteErrorsReachTheCallerUnchanged_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<SqlArgs>("args");
        QTest::addColumn<QString>("message");

        QTest::newRow("a duplicate key") << "INSERT INTO storage_cases (id, amount, due_at) VALUES ('a', 1, 0)" << SqlArgs{}
                                        << "UNIQUE constraint failed: storage_cases.id";
        QTest::newRow("the boolean check") << "UPDATE storage_cases SET flag = 2" << SqlArgs{}
                                           << "CHECK constraint failed: flag";
        // A default SqlValue binds NULL, so the failure comes from a parameter and not from the
        // text of the statement.
        QTest::newRow("a NOT NULL column") << "UPDATE storage_cases SET amount = ?" << SqlArgs{SqlValue()}
                                           << "NOT NULL constraint failed: storage_cases.amount";
        QTest::newRow("a syntax error") << "SELEC 1" << SqlArgs{} << R"(near "SELEC": syntax error)";
        // This text and the one in the next row are not SQLite's: the count and kind of parameters
        // are checked by the database layer, which asks for exactly one value per question mark.
        QTest::newRow("a named parameter") << "SELECT :a" << SqlArgs{1} << "Only positional ? parameters are supported";
        QTest::newRow("too few values") << "SELECT ?, ?" << SqlArgs{1}
                                        << "The statement has 2 parameters but 1 values were given";
    }

    void sqliteErrorsReachTheCallerUnchanged()
    {
        QFETCH(QString, sql);
        QFETCH(SqlArgs, args);
        QFETCH(QString, message);

        // The duplicate key needs this row to clash with, and the two updates need a row on which
        // their constraints can fail.
        result(db().into(cases()).insert(caseRow("a")));
        const auto o = outcome(db().customStatement(sql, args));
        QVERIFY(o.failed());
        QCOMPARE(o.message, message);
        QCOMPARE(count(), 1); // the connection goes on working
    }

    void typedSelectsFilterOrderJoinAndAggregate()
    {
        std::vector<StorageCasesCompanion> rows;
        const QStringList idList{"a", "b", "c", "d"};
        // Gives a, b, c and d the amounts 4, 3, 2 and 1, with the flag set on a and c. All
        // expected results below follow from these numbers.
        for (int i = 0; i < idList.size(); ++i)
            rows.push_back(caseRow(idList[i], {.label = QStringLiteral("item %1").arg(i), .flag = i % 2 == 0, .amount = 4.0 - i}));
        finish(db().into(cases()).insertAll(rows));
        result(db().into(notes()).insert(noteRow("a", "first")));
        result(db().into(notes()).insert(noteRow("a", "second")));
        result(db().into(notes()).insert(noteRow("c", "third")));

        auto flagged = db().select(cases());
        flagged.where(cases().flag.equals(true)).orderBy({cases().amount.asc()});
        QStringList got;
        for (const auto &r : result(flagged.get()))
            got << r.id;
        QCOMPARE(got, (QStringList{"c", "a"}));
        // The limit is added to the query already built, which keeps its filter and order. The
        // first flagged row by rising amount is c with 2.
        flagged.limit(1);
        QCOMPARE(result(flagged.getSingle()).id, QStringLiteral("c"));

        auto some = db().select(cases());
        some.where(cases().id.isIn({QStringLiteral("b"), QStringLiteral("d")}) && cases().label.like(QStringLiteral("item%")));
        some.orderBy({cases().id.desc()});
        got.clear();
        for (const auto &r : result(some.get()))
            got << r.id;
        QCOMPARE(got, (QStringList{"d", "b"}));

        auto missing = db().select(cases());
        missing.where(cases().id.equals(QStringLiteral("zz")));
        // No row is a valid answer here and gives an empty optional; more than one row is an
        // error, as the next line shows.
        QVERIFY(!result(missing.getSingleOrNull()).has_value());
        QVERIFY(outcome(db().select(cases()).getSingleOrNull()).failed()); // four rows for at most one

        // The expression is kept in a variable because the result is asked for it again by the
        // same expression. Amounts above 1.5 are 4, 3 and 2, so the count is 3 and the sum 9.
        const auto total = cases().amount.sum();
        auto sums = db().selectOnly(cases());
        sums.addColumns({countAll(), total}).where(cases().amount.greaterThan(1.5));
        const TypedResult summary = result(sums.getSingle());
        QCOMPARE(summary.read(countAll()).value_or(-1), qint64(3));
        QCOMPARE(summary.read(total).value_or(-1), 9.0);

        auto perFlag = db().selectOnly(cases());
        perFlag.addColumns({cases().flag, countAll()}).groupBy({cases().flag}).orderBy({cases().flag.asc()});
        const auto groups = result(perFlag.get());
        QCOMPARE(int(groups.size()), 2);
        // False is stored as 0 and sorts first, so the second group is the flagged one, holding a
        // and c.
        QCOMPARE(groups[1].read(cases().flag).value_or(false), true);
        QCOMPARE(groups[1].read(countAll()).value_or(-1), qint64(2));

        auto joined = db().select(cases()).join({innerJoin(notes(), notes().caseId.equalsExp(cases().id))});
        joined.orderBy({notes().id.asc()});
        QStringList pairs;
        for (const auto &r : result(joined.get()))
            pairs << r.readTable(cases()).id + QLatin1Char(':') + r.readTable(notes()).note;
        QCOMPARE(pairs, (QStringList{"a:first", "a:second", "c:third"}));

        // A left outer join keeps the cases without notes. For b and d every note column is null,
        // which readTableOrNull turns into no note, shown here as a dash.
        auto outer = db().select(cases()).join({leftOuterJoin(notes(), notes().caseId.equalsExp(cases().id))});
        outer.orderBy({cases().id.asc(), notes().id.asc()});
        pairs.clear();
        for (const auto &r : result(outer.get())) {
            const auto note = r.readTableOrNull(notes());
            pairs << r.readTable(cases()).id + QLatin1Char(':') + (note ? note->note : QStringLiteral("-"));
        }
        QCOMPARE(pairs, (QStringList{"a:first", "a:second", "b:-", "c:third", "d:-"}));
    }

    void insertAllIsAllOrNothing()
    {
        result(db().into(cases()).insert(caseRow("b")));
        // The clash stands in the middle, so both sides are tested: a, written before it, has to
        // be undone, and c must not follow.
        const std::vector<StorageCasesCompanion> clash{caseRow("a"), caseRow("b"), caseRow("c")};
        const auto failed = outcome(db().into(cases()).insertAll(clash));
        QVERIFY(failed.failed());
        QCOMPARE(failed.message, QStringLiteral("UNIQUE constraint failed: storage_cases.id"));
        QCOMPARE(ids(), QStringList{QStringLiteral("b")});

        // Here the second row fails the integrity check. The message names c, and the valid a in
        // front of it is not stored either.
        const std::vector<StorageCasesCompanion> invalid{caseRow("a"), StorageCasesCompanion{.id = QStringLiteral("c")}};
        const auto refused = outcome(db().into(cases()).insertAll(invalid));
        QVERIFY(refused.message.startsWith(QStringLiteral("Invalid data in StorageCasesCompanion(id: Value(c)")));
        QCOMPARE(ids(), QStringList{QStringLiteral("b")});
    }

    // Each row by itself: a refused row costs only itself; a failure that is no refusal stops the
    // rows after it and keeps the ones before.
    void insertEachTakesEveryRowItCan()
    {
        result(db().into(cases()).insert(caseRow("b")));
        // One row of each kind: a and c can be written, b clashes with the row already stored, and
        // x lacks its amount and due date. The errors come back at the same positions as the rows.
        const std::vector<StorageCasesCompanion> rows{caseRow("a"), caseRow("b"), StorageCasesCompanion{.id = QStringLiteral("x")},
                                                      caseRow("c")};
        const std::vector<std::exception_ptr> errors = result(db().into(cases()).insertEach(rows));
        QCOMPARE(int(errors.size()), 4);
        QVERIFY(!errors[0] && !errors[3]);
        QVERIFY(isConstraintRefusal(errors[1]));
        QCOMPARE(exceptionText(errors[1]), QStringLiteral("UNIQUE constraint failed: storage_cases.id"));
        QVERIFY(errors[2] && !isConstraintRefusal(errors[2])); // the integrity check's, before any SQL
        QCOMPARE(ids(), (QStringList{"a", "b", "c"}));

        // An error while the row is written that is no refusal of it (here an integer overflow).
        finish(db().customStatement(QStringLiteral(
            "CREATE TRIGGER overflow AFTER INSERT ON storage_cases WHEN new.id = 'e' BEGIN SELECT abs(-9223372036854775807 - 1); END")));
        // The trigger acts on e alone: the smallest 64-bit integer has no positive counterpart, so
        // abs fails with an overflow. That is not a constraint refusal, so d is kept, e fails and
        // f is not attempted.
        const std::vector<StorageCasesCompanion> more{caseRow("d"), caseRow("e"), caseRow("f")};
        const std::vector<std::exception_ptr> stopped = result(db().into(cases()).insertEach(more));
        QVERIFY(!stopped[0]);
        QVERIFY(stopped[1] && !isConstraintRefusal(stopped[1]));
        // The very same exception pointer, not merely an equal text: f never had an error of its
        // own and reports the one that stopped the run.
        QVERIFY(stopped[2] == stopped[1]);
        QCOMPARE(ids(), (QStringList{"a", "b", "c", "d"}));

        // A refusal that ends the transaction around the rows: the rows after it are not written
        // outside it.
        finish(db().customStatement(QStringLiteral(
            "CREATE TRIGGER give_up AFTER INSERT ON storage_cases WHEN new.id = 'h' BEGIN SELECT RAISE(ROLLBACK, 'given up'); END")));
        // Filled from inside the transaction body and read after the outcome is known. insertEach
        // returns its errors instead of throwing, so the body ends normally and the failure
        // appears when the transaction tries to commit.
        std::vector<std::exception_ptr> inside;
        const auto ended = outcome(db().transaction("insertEach", [&inside](Transaction tx, std::shared_ptr<AppDatabase> database) -> QCoro::Task<void> {
            auto insert = insertEachIn(tx, database, {caseRow("g"), caseRow("h"), caseRow("i")});
            inside = co_await insert;
        }, _db));
        QVERIFY(ended.failed()); // nothing left to commit
        QCOMPARE(int(inside.size()), 3);
        // g went in one statement with h and was undone with the transaction: it is not stored
        // and says so.
        QVERIFY(inside[1] && inside[0] == inside[1] && inside[2] == inside[1]);
        // Neither g, which the trigger's rollback undid, nor i, which would otherwise have been
        // written on its own after it.
        QCOMPARE(ids(), (QStringList{"a", "b", "c", "d"}));
    }

    // Many rows of one kind go in a few statements; a refused row among them still costs only
    // itself, wherever it stands in the run.
    void insertEachOfManyRowsNamesOnlyTheRefused_data()
    {
        // The position of the refused row among the seventy: both ends and one in the middle,
        // because a run that is split around a bad row can go wrong at its edges.
        QTest::addColumn<int>("refused");
        QTest::newRow("first") << 0;
        QTest::newRow("inside a run") << 37;
        QTest::newRow("last") << 69;
    }
    void insertEachOfManyRowsNamesOnlyTheRefused()
    {
        QFETCH(int, refused);
        const QString taken = QStringLiteral("r%1").arg(refused, 2, 10, QLatin1Char('0'));
        // Stored beforehand so that exactly one of the seventy clashes. With 37 the taken id is
        // r37, padded to two digits like the others to keep text order.
        result(db().into(cases()).insert(caseRow(taken)));
        std::vector<StorageCasesCompanion> rows;
        QStringList expected;
        for (int i = 0; i < 70; ++i) {
            rows.push_back(caseRow(QStringLiteral("r%1").arg(i, 2, 10, QLatin1Char('0'))));
            expected << QStringLiteral("r%1").arg(i, 2, 10, QLatin1Char('0'));
        }
        const std::vector<std::exception_ptr> errors = result(db().into(cases()).insertEach(rows));
        QCOMPARE(int(errors.size()), 70);
        // Checks all positions in both directions: an error where the clash is, and none anywhere
        // else.
        for (int i = 0; i < 70; ++i)
            QVERIFY2(bool(errors[size_t(i)]) == (i == refused), qPrintable(QString::number(i)));
        QVERIFY(isConstraintRefusal(errors[size_t(refused)]));
        // All seventy ids are there, the refused one because it had been stored before the run.
        QCOMPARE(ids(), expected);
    }

    // The reruns are those after the first delivery. What counts is which tables a write declares
    // as changed: a custom update that names another table, or a plain statement, changes
    // storage_cases and still wakes nobody, while marking the table wakes the query without any
    // change.
    void watchedQueriesRerunOnTheirTablesChanges_data()
    {
        QTest::addColumn<WatchAction>("action");
        QTest::addColumn<int>("reruns");

        QTest::newRow("a typed insert") << WatchAction::TypedInsert << 1;
        QTest::newRow("a typed update") << WatchAction::TypedUpdate << 1;
        // The typed update knows that it changed 0 rows, so it gives no notice.
        QTest::newRow("a typed update changing nothing") << WatchAction::TypedUpdateMatchingNothing << 0;
        QTest::newRow("a typed delete") << WatchAction::TypedDelete << 1;
        QTest::newRow("a custom update naming the table") << WatchAction::CustomUpdateNamingTheTable << 1;
        QTest::newRow("a custom update naming another table") << WatchAction::CustomUpdateNamingAnotherTable << 0;
        QTest::newRow("a plain custom statement") << WatchAction::PlainCustomStatement << 0;
        QTest::newRow("tables marked updated") << WatchAction::MarkTablesUpdated << 1;
        QTest::newRow("an insert into another table") << WatchAction::InsertIntoAnotherTable << 0;
        // Two inserts inside the transaction lead to one rerun: the notices are held back and
        // delivered together at the commit, and dropped at a rollback.
        QTest::newRow("a committed transaction, once") << WatchAction::CommittedTransaction << 1;
        QTest::newRow("a rolled-back transaction") << WatchAction::RolledBackTransaction << 0;
    }

    void watchedQueriesRerunOnTheirTablesChanges()
    {
        QFETCH(WatchAction, action);
        QFETCH(int, reruns);

        result(db().into(cases()).insert(caseRow("seed")));
        int deliveries = 0;
        int lastSize = -1;
        auto query = db().select(cases());
        auto subscription = query.watch([&](std::vector<StorageCase> rows) {
            ++deliveries;
            lastSize = int(rows.size());
        });
        // A round trip behind every rerun the action may have caused.
        auto settleQueue = [this] { result(db().customSelect(QStringLiteral("SELECT 1")).get()); };
        settleQueue();
        // The subscription delivers the current rows once without any change. This one is
        // subtracted from every count below.
        QCOMPARE(deliveries, 1);
        QCOMPARE(lastSize, 1);

        // Raises count and leaves the number of rows alone, so the size check at the end also
        // holds for the actions that cause no rerun.
        const QString raise = QStringLiteral("UPDATE storage_cases SET count = count + 1");
        switch (action) {
        case WatchAction::TypedInsert:
            result(db().into(cases()).insert(caseRow("x")));
            break;
        case WatchAction::TypedUpdate: {
            auto u = db().update(cases());
            result(u.write({.count = 3}));
            break;
        }
        case WatchAction::TypedUpdateMatchingNothing: {
            auto u = db().update(cases());
            u.where(cases().id.equals(QStringLiteral("none")));
            result(u.write({.count = 3}));
            break;
        }
        case WatchAction::TypedDelete:
            result(db().deleteFrom(cases()).go());
            break;
        case WatchAction::CustomUpdateNamingTheTable:
            result(db().customUpdate(raise, {}, {cases()}));
            break;
        case WatchAction::CustomUpdateNamingAnotherTable:
            result(db().customUpdate(raise, {}, {notes()}));
            break;
        case WatchAction::PlainCustomStatement:
            finish(db().customStatement(raise));
            break;
        case WatchAction::MarkTablesUpdated:
            db().markTablesUpdated({QStringLiteral("storage_cases")});
            break;
        case WatchAction::InsertIntoAnotherTable:
            result(db().into(notes()).insert(noteRow("seed", "n")));
            break;
        case WatchAction::CommittedTransaction:
            finish(db().transaction(&insertTwo, _db));
            break;
        case WatchAction::RolledBackTransaction:
            QVERIFY(outcome(db().transaction(&insertOneThenFail, _db)).failed());
            break;
        }
        settleQueue();
        QCOMPARE(deliveries - 1, reruns);
        // Compares the last delivery with a fresh select, so a rerun that came too early and saw
        // the old rows would be noticed.
        QCOMPARE(lastSize, int(result(db().select(cases()).get()).size()));

        // After the close a real change to the watched table must not raise the number of
        // deliveries.
        subscription.close();
        result(db().into(cases()).insert(caseRow("after")));
        settleQueue();
        QCOMPARE(deliveries - 1, reruns);
    }

    // The coroutine otherCallerDuringTransaction writes the log. Its last entry has to be "count
    // 2": a 1 would mean that the count ran between the two inserts.
    void aTransactionHoldsOtherCallersWhileItAwaits()
    {
        auto log = std::make_shared<QStringList>();
        finish(otherCallerDuringTransaction(_db, log));
        // The count ran neither between the transaction's statements nor before its commit.
        QCOMPARE(*log, (QStringList{"first", "asking", "second", "committed", "count 2"}));
    }

    // Rows lists what must be in the table afterwards, and error the message the caller gets,
    // where the empty text means a commit.
    void aTransactionCommitsOrLeavesNothing_data()
    {
        QTest::addColumn<TransactionEnd>("end");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QString>("error");

        QTest::newRow("a body that completes commits") << TransactionEnd::Commits << QStringList{"t1", "t2"} << "";
        QTest::newRow("a body that throws rolls back") << TransactionEnd::BodyThrows << QStringList{} << "stop";
        QTest::newRow("a failing statement rolls back")
            << TransactionEnd::FailingStatement << QStringList{} << "UNIQUE constraint failed: storage_cases.id";
        QTest::newRow("a failed nested transaction undoes only its own rows")
            << TransactionEnd::NestedRollsBack << QStringList{"t1"} << "";
    }

    void aTransactionCommitsOrLeavesNothing()
    {
        QFETCH(TransactionEnd, end);
        QFETCH(QStringList, rows);
        QFETCH(QString, error);

        const auto o = outcome(db().transaction(&endTransaction, _db, end));
        // A successful outcome has an empty message, so one comparison covers both the commits and
        // the failures.
        QCOMPARE(o.message, error);
        QCOMPARE(ids(), rows);
        // The connection is free again for everyone.
        result(db().into(cases()).insert(caseRow("later")));
        // The insert above would fail or hang if the ended transaction still held the connection.
        // With it the count is one more than the rows expected.
        QCOMPARE(count(), qint64(rows.size() + 1));
    }

    void closeWhileOpeningWaitsForTheOpenToFinish()
    {
        std::atomic<int> creates{0};
        // The sleep keeps the opening busy for 300 ms, so the close below is requested while the
        // file is still being created. The counter is atomic because this step runs on the
        // database thread.
        auto hook = MigrationHooks::addCreateStep([&](Migrator &) {
            QThread::msleep(300);
            ++creates;
        });
        // Started but not waited for, so that the close can be asked for behind it. A statement
        // accepted before the close still gets its answer.
        auto first = db().customSelect(QStringLiteral("SELECT COUNT(*) AS n FROM storage_cases")).get();
        auto close = db().close();
        const auto firstOutcome = outcome(std::move(first));
        QVERIFY2(!firstOutcome.failed(), qPrintable(firstOutcome.message));
        finish(std::move(close));
        QVERIFY(db().isClosed());
        const auto later = outcome(db().customSelect(QStringLiteral("SELECT 1")).get());
        QCOMPARE(later.message, QStringLiteral("The database is closed"));
        // The statement after the close must not have opened the file again, which would have been
        // a second chance for the create step.
        QCOMPARE(creates.load(), 1);
        RawDatabase raw(appDatabaseFilePath());
        QCOMPARE(raw.userVersion(), AppDatabase::kSchemaVersion);
    }

    void disposingTheProviderClosesTheDatabase()
    {
        const QString path = appDatabaseFilePath();
        {
            // Scopes of their own, so that disposing them leaves the _scope and _db of init alone.
            // In this block no statement is run; the second half repeats the disposal after one.
            ProviderScope scope;
            auto untouched = scope.read(appDatabaseProvider);
            untouched->table<StorageCasesTable>();
            scope.disposeAll();
            QVERIFY(untouched->isClosed());
        }
        QVERIFY(!QFile::exists(path)); // never opened, closed at once

        ProviderScope scope;
        auto used = scope.read(appDatabaseProvider);
        result(used->customSelect(QStringLiteral("SELECT 1")).get());
        scope.disposeAll();
        QVERIFY(used->isClosed());
        QVERIFY(outcome(used->customSelect(QStringLiteral("SELECT 1")).get()).failed());
    }

    void invalidateAfterARestoreOpensTheReplacedFile()
    {
        const QString path = appDatabaseFilePath();
        const QString backup = _env->root() + QStringLiteral("/backup.db");
        result(db().into(cases()).insert(caseRow("restored")));
        // Closed before copying, so that the backup is a complete file with no statement under
        // way.
        finish(db().close());
        QVERIFY(QFile::copy(path, backup));

        // A closed database stays closed. Invalidating makes the provider build another object at
        // the next read, here over the same file.
        _scope->invalidate(appDatabaseProvider);
        auto current = _scope->read(appDatabaseProvider);
        QVERIFY(current != _db);
        // Written after the backup was taken, so this row tells the two files apart: it must have
        // disappeared once the backup is in place.
        result(current->into(current->table<StorageCasesTable>()).insert(caseRow("newer")));

        // The restore: close (errors ignored), replace the file, invalidate.
        finish(current->close());
        // QFile::copy refuses to overwrite, so the old file has to be removed before the backup
        // can take its path.
        QVERIFY(QFile::remove(path));
        QVERIFY(QFile::copy(backup, path));
        _scope->invalidate(appDatabaseProvider);
        // The member is replaced too, because ids() reads through _db and would otherwise ask the
        // closed database.
        _db = _scope->read(appDatabaseProvider);
        QVERIFY(_db != current);
        QCOMPARE(ids(), QStringList{QStringLiteral("restored")});
        QVERIFY(outcome(current->customSelect(QStringLiteral("SELECT 1")).get()).failed());
    }

    // Version is the number the file carries before the open, 0 meaning that there is no file.
    // Creates and upgrades are the calls expected, where "40->n" stands for one call with both
    // ends and not one call per version.
    void openingRunsTheMigrationTheFileNeeds_data()
    {
        QTest::addColumn<int>("version");
        QTest::addColumn<int>("creates");
        QTest::addColumn<QString>("upgrades");

        QTest::newRow("a new file is created") << 0 << 1 << "";
        QTest::newRow("a file of this schema runs nothing") << AppDatabase::kSchemaVersion << 0 << "";
        // An earlier build labelled files of version 55 as 56: such a file runs the steps after it.
        QTest::newRow("a file labelled 56 is upgraded") << 56 << 0 << QStringLiteral("56->%1").arg(AppDatabase::kSchemaVersion);
        QTest::newRow("a file at 40 is upgraded") << 40 << 0 << QStringLiteral("40->%1").arg(AppDatabase::kSchemaVersion);
    }

    void openingRunsTheMigrationTheFileNeeds()
    {
        QFETCH(int, version);
        QFETCH(int, creates);
        QFETCH(QString, upgrades);

        const QString path = appDatabaseFilePath();
        // An existing file is imitated by a single table and a version number, written through a
        // raw connection that is closed at the end of the block, before the database opens the
        // file.
        if (version > 0) {
            RawDatabase raw(path);
            finish(raw.customStatement(StorageCasesTable::tableSchema().createTableStatement()));
            finish(raw.customStatement(QStringLiteral("PRAGMA user_version = %1").arg(version)));
        }
        std::atomic<int> createCalls{0};
        QStringList upgradeCalls;
        auto onCreate = MigrationHooks::addCreateStep([&](Migrator &) { ++createCalls; });
        auto onUpgrade = MigrationHooks::addUpgradeStep([&](Migrator &m, int from, int to) {
            upgradeCalls << QStringLiteral("%1->%2").arg(from).arg(to);
            // The created table has no pending_deletion, so the column can be added. A second run
            // of the step would fail with a duplicate column, and so would fail the open.
            m.execute(QStringLiteral("ALTER TABLE storage_cases ADD COLUMN pending_deletion INTEGER NOT NULL DEFAULT 0"));
        });
        // This count is the first statement and therefore triggers the open and its migration; the
        // calls recorded by the hooks are compared after it has answered.
        QCOMPARE(count(), 0);
        QCOMPARE(createCalls.load(), creates);
        QCOMPARE(upgradeCalls.join(QLatin1Char(',')), upgrades);
        QCOMPARE(closedFileVersion(), AppDatabase::kSchemaVersion);
    }

    void aFailedMigrationLeavesTheVersionForTheNextOpen()
    {
        // Captured by reference, so that clearing it later lets the same hook succeed at the
        // second open.
        bool fail = true;
        auto hook = MigrationHooks::addCreateStep([&](Migrator &m) {
            // The step runs once per attempt, and IF NOT EXISTS lets it do so whether or not the
            // table outlived the failure.
            m.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS made_by_step (x)"));
            if (fail)
                throw DatabaseException(QStringLiteral("disk gone"));
        });
        const auto o = outcome(db().customSelect(QStringLiteral("SELECT 1")).get());
        QCOMPARE(o.message, QStringLiteral("disk gone"));
        {
            // Version 0 marks the file as not yet created, which is why the next open runs the
            // create steps again. The braces close this connection before that open.
            RawDatabase raw(appDatabaseFilePath());
            QCOMPARE(raw.userVersion(), 0);
        }
        fail = false;
        QCOMPARE(count(QStringLiteral("made_by_step")), 0); // the next statement opens again
        QCOMPARE(closedFileVersion(), AppDatabase::kSchemaVersion);
    }

    void aFileOfANewerVersionIsRefusedAndLeftUntouched()
    {
        const QString path = appDatabaseFilePath();
        {
            RawDatabase raw(path);
            finish(raw.customStatement(QStringLiteral("CREATE TABLE kept (x); INSERT INTO kept VALUES (1)")));
            // One above the version this build knows, as if a later build had written the file.
            finish(raw.customStatement(QStringLiteral("PRAGMA user_version = %1").arg(AppDatabase::kSchemaVersion + 1)));
            finish(raw.close());
        }
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // All bytes are kept for comparison, since even an unchanged version number would not show
        // whether a refused open had written something else. The raw connection is closed first,
        // so the content is final.
        const QByteArray before = file.readAll();
        file.close();
        int upgrades = 0;
        auto hook = MigrationHooks::addUpgradeStep([&](Migrator &, int, int) { ++upgrades; });

        // Tried twice because a refusal must not wear off: the second statement has to fail in the
        // same way and not meet a half-opened database.
        for (int attempt = 0; attempt < 2; ++attempt) {
            const auto o = outcome(db().select(cases()).get());
            QVERIFY(o.failed());
            QVERIFY2(o.message.contains(QStringLiteral("schema version %1").arg(AppDatabase::kSchemaVersion + 1))
                         && o.message.contains(QString::number(AppDatabase::kSchemaVersion)),
                     qPrintable(o.message));
        }
        QCOMPARE(upgrades, 0);
        finish(db().close());
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Compared after the close and before another raw connection touches the file, so any
        // difference would come from the refused opens.
        QCOMPARE(file.readAll(), before);
        QVERIFY(!QFile::exists(path + QStringLiteral("-journal")));
        RawDatabase raw(path);
        QCOMPARE(raw.userVersion(), AppDatabase::kSchemaVersion + 1);
    }
};

VELMORA_TEST_GUILESS_MAIN(AppDatabaseTest)
#include "tst_app_database.moc"
