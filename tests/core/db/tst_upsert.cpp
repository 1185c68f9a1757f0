// Writes a pull needs, on the program's products table: an upsert of many rows that matches stored rows by
// server id in one database job, and the typed handles of the columns that only the SQL text adds.
#include "core/db/app_database.h"
#include "database_test_support.h"
#include "support/test_environment.h"
#include "support/test_main.h"

#include <QTest>

#include <type_traits>

using namespace velmora;
using namespace velmora::test;

// These are checked while compiling: a column that changes its value type or stops being SQL-only
// breaks the build. The declared type of a const member includes its const, so that is stripped
// before the comparison.
static_assert(std::is_same_v<std::remove_cv_t<decltype(ProductsTable::idempotencyKey)>, SqlOnlyColumn<QString>>);
static_assert(std::is_same_v<std::remove_cv_t<decltype(ProductsTable::pendingDeletion)>, SqlOnlyColumn<bool>>);
static_assert(std::is_same_v<std::remove_cv_t<decltype(OrdersTable::rejectedAt)>, SqlOnlyColumn<qint64>>);

namespace {

// Local ids carry a prefix of their own, so a query can tell stored rows from freshly pulled ones
// with LIKE 'local-%'.
QString localId(int i)
{
    return QStringLiteral("local-") + QString::number(i);
}

// The same index gives the same server id in the stored and the pulled set, for example 0 gives
// "1000" and 4999 gives "5999". That shared value is what lets two rows with different local ids
// match.
QString serverId(int i)
{
    return QString::number(1000 + i);
}

// Builds a row that passes the upsert's checks. The server id argument replaces whatever rest
// held, and wrapping it in an optional makes it a present, non-null value; a test that needs it
// absent or null must change the row afterwards.
ProductsCompanion product(QString id, QString server, QString name, ProductsCompanion rest = {})
{
    rest.serverId = std::optional<QString>(std::move(server));
    return ProductsCompanion::insert(std::move(id), std::move(name), 9.5, std::move(rest));
}

// Names the one defect that the refusal test puts into an otherwise valid row.
enum class Refusal { RequiredColumnAbsent, ServerIdAbsent, ServerIdNull, NullInNotNullSqlOnlyColumn, OtherTablesColumn };

} // namespace

// The macro specialises a Qt template, so it stands at global scope, outside the unnamed
// namespace, and ahead of the test table that has a column of this type.
Q_DECLARE_METATYPE(Refusal)

class UpsertTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestEnvironment> _env;
    std::shared_ptr<Database> _db;

    // The reference belongs to the current database, so it must not be kept past cleanup.
    ProductsTable &products() { return _db->table<ProductsTable>(); }
    // Reads the first column of a one-row result as an integer. It runs a query of its own, so a
    // job count has to be compared before this is called.
    qint64 scalar(const QString &sql, const SqlArgs &args = {})
    {
        return result(_db->customSelect(sql, args).getSingle()).at(0).integer();
    }
    // A running total for the connection, so tests compare two readings of it instead of expecting
    // a fixed value.
    quint64 jobs() const { return _db->connection()->jobsSubmitted(); }

private Q_SLOTS:
    // Qt Test calls this before each test function and again for each data row, so every case
    // starts with empty products and orders tables in a new environment.
    void init()
    {
        _env = std::make_unique<TestEnvironment>();
        _db = std::make_shared<TablesDatabase>(
            _env->root() + QStringLiteral("/pulled.db"),
            std::vector<const TableSchema *>{&ProductsTable::tableSchema(), &OrdersTable::tableSchema()});
    }

    // The order matters: the database is closed while its object still exists, and the environment
    // goes last because the database file lies under its root.
    void cleanup()
    {
        finish(_db->close());
        _db.reset();
        _env.reset();
    }

    void tenThousandRowsMatchByServerIdInOneJob()
    {
        // A fixed time far in the past, so a created_at overwritten with the pull's current time
        // could not be mistaken for it.
        const QDateTime firstSeen = QDateTime::fromSecsSinceEpoch(1'600'000'000);
        std::vector<ProductsCompanion> stored;
        for (int i = 0; i < 5'000; ++i)
            stored.push_back(product(localId(i), serverId(i), QStringLiteral("old"), {.createdAt = firstSeen}));
        finish(_db->into(products()).insertAll(stored));

        // A pull's answer: half of it is known here, and every row comes with a fresh local id.
        std::vector<ProductsCompanion> pulled;
        // Server ids run from "1000" to "10999" here, and the stored rows cover "1000" to "5999".
        // The first 5,000 rows are therefore updates and the other 5,000 are inserts.
        for (int i = 0; i < 10'000; ++i)
            pulled.push_back(product(QStringLiteral("fresh-") + QString::number(i), serverId(i),
                                     QStringLiteral("name ") + QString::number(i),
                                     {.synced = true, .createdAt = QDateTime::currentDateTime()}));
        // Read after the setup insert, so the difference covers the upsert alone. It is also
        // compared before the counting queries below, which would add to it.
        const quint64 before = jobs();
        const auto outcomes =
            result(_db->into(products()).upsertAll(pulled, {.insertOnly = {products().createdAt}}));
        QCOMPARE(jobs() - before, quint64(1));

        QCOMPARE(outcomes.size(), size_t(10'000));
        // The first and the last known row: an update reports the id already stored, not the fresh
        // one that came with the pull.
        for (int i : {0, 4'999}) {
            QVERIFY(!outcomes[size_t(i)].inserted);
            QCOMPARE(outcomes[size_t(i)].localIdText(), localId(i));
        }
        // The first and the last unknown row, on the other side of the boundary at 5,000: an
        // insert keeps the id it was given.
        for (int i : {5'000, 9'999}) {
            QVERIFY(outcomes[size_t(i)].inserted);
            QCOMPARE(outcomes[size_t(i)].localIdText(), QStringLiteral("fresh-") + QString::number(i));
        }
        // Had the matching failed, there would be 15,000 rows or a constraint error instead of
        // 10,000.
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM products")), qint64(10'000));
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM products WHERE name LIKE 'name %' AND synced = 1")),
                 qint64(10'000));
        // An updated row keeps its id and its first time; the insert-only column is left alone.
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM products WHERE id LIKE 'local-%' AND created_at = ?"),
                        {firstSeen}),
                 qint64(5'000));
    }

    // The batch meets one stored row, a with server id 7. x1 updates it, x2 is inserted because 8
    // is unknown, and x3 then finds 8 on the row x2 made, so rows have to be applied in order.
    void insertsAndUpdatesMixWithSqlOnlyValues()
    {
        finish(_db->into(products()).insertAll({product(QStringLiteral("a"), QStringLiteral("7"), QStringLiteral("A"))}));
        auto &p = products();
        const std::vector<UpsertRow<ProductsCompanion>> rows{
            {product(QStringLiteral("x1"), QStringLiteral("7"), QStringLiteral("A2")), {p.idempotencyKey.set(QStringLiteral("k7"))}},
            {product(QStringLiteral("x2"), QStringLiteral("8"), QStringLiteral("B")), {p.pendingDeletion.set(true)}},
            // The same server id again updates the row the earlier one just inserted.
            {product(QStringLiteral("x3"), QStringLiteral("8"), QStringLiteral("B2")), {}},
        };
        const auto outcomes = result(_db->into(p).upsertAll(rows));
        QCOMPARE(outcomes.size(), size_t(3));
        // The extra parentheses are needed because the preprocessor would otherwise split the
        // macro's arguments at the commas inside the braces.
        QCOMPARE((std::vector<bool>{outcomes[0].inserted, outcomes[1].inserted, outcomes[2].inserted}),
                 (std::vector<bool>{false, true, false}));
        QCOMPARE((QStringList{outcomes[0].localIdText(), outcomes[1].localIdText(), outcomes[2].localIdText()}),
                 (QStringList{"a", "x2", "x2"}));

        auto query = _db->selectOnly(p);
        query.addColumns({p.id, p.name, p.idempotencyKey, p.pendingDeletion}).orderBy({p.id.asc()});
        QStringList got;
        // A key that was not set is shown as "-". The deletion flag is dereferenced directly
        // because its column never holds NULL.
        for (const auto &r : result(query.get()))
            got << *r.read(p.id) + QLatin1Char('|') + *r.read(p.name) + QLatin1Char('|')
                       + r.read(p.idempotencyKey).value_or(QStringLiteral("-")) + QLatin1Char('|')
                       + (*r.read(p.pendingDeletion) ? QStringLiteral("pending") : QStringLiteral("kept"));
        // Row a takes the new name and key. Row x2 takes the name B2 from x3 but is still pending:
        // x3 brought no SQL-only values, and a value that is not given leaves the stored one
        // alone.
        QCOMPARE(got, (QStringList{"a|A2|k7|kept", "x2|B2|-|pending"}));
    }

    // A pull that found the local row itself (a device-made row without server id that it adopts)
    // matches on the id; the insert-only columns, server_id among them, stay as stored.
    void matchingOnTheIdAdoptsTheRowFound()
    {
        const QDateTime firstSeen = QDateTime::fromSecsSinceEpoch(1'600'000'000);
        ProductsCompanion mine = ProductsCompanion::insert(QStringLiteral("mine"), QStringLiteral("made here"), 1.0,
                                                           {.createdAt = firstSeen});
        finish(_db->into(products()).insertAll({mine}));
        auto &p = products();
        const std::vector<ProductsCompanion> rows{product(QStringLiteral("mine"), QStringLiteral("7"), QStringLiteral("Pulled")),
                                                  product(QStringLiteral("new"), QStringLiteral("8"), QStringLiteral("New"))};
        // The explicit match column replaces the default match on server id. The incoming 7 is
        // then just another value, and listing server_id as insert-only keeps it off the adopted
        // row.
        const auto outcomes = result(_db->into(p).upsertAll(rows, {.matchOn = p.id, .insertOnly = {p.createdAt, p.serverId}}));
        QCOMPARE((std::vector<bool>{outcomes[0].inserted, outcomes[1].inserted}), (std::vector<bool>{false, true}));
        // All conditions sit in one query, so a count of 1 shows that the name changed while the
        // null server id and the first time stayed on that same row.
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM products WHERE id = 'mine' AND name = 'Pulled' "
                                       "AND server_id IS NULL AND created_at = ?"),
                        {firstSeen}),
                 qint64(1));
        // Insert-only still means written on insert: the new row gets its server id.
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM products WHERE id = 'new' AND server_id = '8'")), qint64(1));
    }

    void aRowFailingItsCheckRefusesTheWholeBatchBeforeAnySql_data()
    {
        QTest::addColumn<Refusal>("refusal");
        QTest::addColumn<QString>("reason");
        QTest::newRow("a required column absent") << Refusal::RequiredColumnAbsent << "name: a value is required";
        QTest::newRow("no server id") << Refusal::ServerIdAbsent << "serverId: an upsert matches rows on it";
        QTest::newRow("a null server id") << Refusal::ServerIdNull << "serverId: an upsert matches rows on it";
        QTest::newRow("NULL for a NOT NULL SQL-only column")
            << Refusal::NullInNotNullSqlOnlyColumn << "pendingDeletion: NULL is not allowed";
        QTest::newRow("a column of another table") << Refusal::OtherTablesColumn << "was given to a write of products";
    }

    // The valid row comes first and the spoiled one second, so an implementation that checked and
    // wrote row by row would leave "ok" behind.
    void aRowFailingItsCheckRefusesTheWholeBatchBeforeAnySql()
    {
        QFETCH(Refusal, refusal);
        QFETCH(QString, reason);
        auto &p = products();
        std::vector<UpsertRow<ProductsCompanion>> rows{
            {product(QStringLiteral("ok"), QStringLiteral("1"), QStringLiteral("fine")), {}},
            {product(QStringLiteral("bad"), QStringLiteral("2"), QStringLiteral("bad")), {}},
        };
        // This reference points into the vector, which must not grow while it is in use.
        UpsertRow<ProductsCompanion> &bad = rows.back();
        switch (refusal) {
        case Refusal::RequiredColumnAbsent:
            bad.row.name = Value<QString>::absent();
            break;
        case Refusal::ServerIdAbsent:
            // Absent means the column was not given at all, while the next case gives it as NULL.
            // Neither can be matched on, so both expect the same message.
            bad.row.serverId = Value<std::optional<QString>>::absent();
            break;
        case Refusal::ServerIdNull:
            bad.row.serverId = std::optional<QString>();
            break;
        case Refusal::NullInNotNullSqlOnlyColumn:
            bad.sqlOnly = {p.pendingDeletion.set(std::nullopt)};
            break;
        case Refusal::OtherTablesColumn:
            // The handle's type does not stop an orders column from being given to a products row,
            // so the mismatch has to be found at run time.
            bad.sqlOnly = {_db->table<OrdersTable>().rejectedAt.set(1)};
            break;
        }
        const quint64 before = jobs();
        const auto o = outcome(_db->into(p).upsertAll(rows));
        QVERIFY(o.failed());
        QVERIFY2(o.message.contains(reason), qPrintable(o.message));
        // An unchanged job count shows the refusal came before anything reached the connection. It
        // must be compared before the count below, which submits a job itself.
        QCOMPARE(jobs(), before);
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM products")), qint64(0));
    }

    // n1 is valid and goes in first, then the clash on the id taken fails the batch. One remaining
    // row means n1 was undone along with it.
    void aStatementFailingMidwayUndoesTheRowsBeforeIt()
    {
        finish(_db->into(products()).insertAll({product(QStringLiteral("taken"), QStringLiteral("1"), QStringLiteral("kept"))}));
        // The second row is new by its server id but takes an id that is in use.
        const std::vector<ProductsCompanion> rows{product(QStringLiteral("n1"), QStringLiteral("2"), QStringLiteral("n")),
                                                  product(QStringLiteral("taken"), QStringLiteral("3"), QStringLiteral("clash"))};
        const auto o = outcome(_db->into(products()).upsertAll(rows));
        // This is SQLite's own message: the clash is on the primary id, which matching by server
        // id does not look at, so it appears when the statement runs.
        QCOMPARE(o.message, QStringLiteral("UNIQUE constraint failed: products.id"));
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM products")), qint64(1));
    }

    void sqlOnlyColumnsServeConditionsAndWrites()
    {
        auto &p = products();
        result(_db->into(p).insert(product(QStringLiteral("a"), QStringLiteral("1"), QStringLiteral("A")),
                                   {p.idempotencyKey.set(QStringLiteral("key-a"))}));
        result(_db->into(p).insert(product(QStringLiteral("b"), QStringLiteral("2"), QStringLiteral("B"))));

        auto update = _db->update(p);
        update.where(p.idempotencyKey.equals(QStringLiteral("key-a")));
        const SqlOnlyValues hidden{p.pendingDeletion.set(true), p.deletionEnqueuedAt.set(1'700'000'000'000)};
        // The typed companion and the SQL-only values go into one update, and the result is the
        // number of rows changed: 1, as just row a has the key.
        QCOMPARE(result(update.write(ProductsCompanion{.synced = false}, hidden)), 1);

        auto listed = _db->select(p);
        // Row b was stored without this flag and still matches false. In SQL a NULL would not
        // equal false, so the column must fall back to a real value.
        listed.where(p.pendingDeletion.equals(false));
        const auto rows = result(listed.get());
        QCOMPARE(rows.size(), size_t(1));
        QCOMPARE(rows.front().id, QStringLiteral("b"));
        // The time in milliseconds is beyond the 32-bit range, so this also shows that the full
        // 64-bit value is kept.
        QCOMPARE(scalar(QStringLiteral("SELECT deletion_enqueued_at FROM products WHERE id = 'a'")), qint64(1'700'000'000'000));
        // The handle's SQL is quoted and carries its table's name, so it stays unambiguous beside
        // a column of the same name elsewhere.
        QCOMPARE(p.pendingDeletion.sql(), QStringLiteral("\"products\".\"pending_deletion\""));
    }
};

VELMORA_TEST_GUILESS_MAIN(UpsertTest)
#include "tst_upsert.moc"
