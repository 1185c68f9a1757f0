// The repair before change polling against a real database file: purchase payment vouchers the
// server never took (spared while their create is queued, being sent or failed), lines without
// their document, repeated purchase payment lines, repeated copies of a server order, and repeated
// copies of a server product merged with every reference moved over, then the unique index.
#include "core/db/database_test_support.h"
#include "core/auth/session_tasks.h"
#include "core/platform/debug_log.h"
#include "core/platform/platform_providers.h"
#include "core/sync/repairs/data_integrity_sweep.h"
#include "core/sync/pull/entities/product_merge.h"
#include "core/sync/engine/sync_engine.h"
#include "support/migrated_database.h"
#include "support/test_environment.h"
#include "support/test_main.h"

#include <QTest>

// Plants damaged rows in a database, runs the sweep over them and compares what is left, together
// with the lines the sweep logged. Qt Test calls init() before and cleanup() after every test and
// data row, so each run gets its own environment, clock and provider scope. Fixtures go in through
// insert() and results come back as text through column(), both on the database the scope hands
// out. The tests call sweep() directly, except the voucher orphan test, which starts it through
// the sync engine and waits up to kSlowMs, 30 seconds, for it to finish.
constexpr int kSlowMs = 30000;

using namespace velmora;
using namespace velmora::test;

namespace {

// Used both to pick the sweep's lines out of the captured log and to build the expected ones, so
// the logged text has to match character for character.
const QString kSweep = QStringLiteral("SyncEngine._dataIntegritySweep: ");

} // namespace

class DataIntegritySweepTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestEnvironment> _env;
    // Shared with the scope through the clockProvider override, so a test reads the same time and
    // the same armed timers as the code it runs.
    std::shared_ptr<ManualClock> _clock;
    std::unique_ptr<ProviderScope> _scope;

    std::shared_ptr<AppDatabase> db() { return _scope->read(appDatabaseProvider); }

    // Inserts a row with the given values; every other required column without a default gets a
    // filler of its type, so a fixture names only what the sweep looks at.
    void insert(const QString &table, const std::vector<std::pair<QString, SqlValue>> &values)
    {
        // columns and args grow in step, first from the caller's values and then from the fillers,
        // because the value at a position is bound to the column at that position.
        QStringList columns;
        SqlArgs args;
        for (const auto &[column, value] : values) {
            columns << column;
            args.push_back(value);
        }
        for (const QueryRow &info : result(db()->customSelect(QStringLiteral("PRAGMA table_info(") + table + QLatin1Char(')')).get())) {
            const QString name = info.read<QString>(u"name");
            // A filler is needed only where SQLite would refuse the row. Nullable columns stay
            // null, which is how a voucher inserted without server_id counts as never taken by the
            // server. Key columns are skipped as well, so a caller passes the id wherever the test
            // looks for it later.
            if (columns.contains(name) || info.read<qint64>(u"notnull") == 0 || !info.at(4).isNull() || info.read<qint64>(u"pk") > 0)
                continue;
            const QString type = info.read<QString>(u"type").toUpper();
            columns << name;
            // The declared type is matched by substring, so both INTEGER and BIGINT get 0, while a
            // TEXT column gets "x". That "x" can land in a reference column, and then it names a
            // document that has to exist.
            args.push_back(type.contains(QLatin1String("INT")) || type.contains(QLatin1String("REAL")) ? SqlValue(0) : SqlValue(QStringLiteral("x")));
        }
        QStringList marks;
        for (int i = 0; i < columns.size(); ++i)
            marks << QStringLiteral("?");
        // Only values can be bound as parameters, so the table and column names are joined into
        // the statement text.
        finish(db()->customStatement(QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (") + columns.join(u',')
                                         + QStringLiteral(") VALUES (") + marks.join(u',') + QLatin1Char(')'),
                                     args));
    }
    void exec(const QString &sql) { finish(db()->customStatement(sql)); }
    // Returns the first column of each row as text, in query order. Null becomes "<null>", text
    // stays as it is and a number is written as its SQL literal, so a count of 4 compares as "4".
    QStringList column(const QString &sql, const SqlArgs &args = {})
    {
        QStringList out;
        for (const QueryRow &row : result(db()->customSelect(sql, args).get()))
            out << (row.at(0).isNull() ? QStringLiteral("<null>") : row.at(0).isText() ? row.at(0).text() : row.at(0).toSqlLiteral());
        return out;
    }
    void sweep() { finish(DataIntegritySweep::run(db())); }
    // Keeps the log order and drops lines of other components, so an empty list means the sweep
    // itself reported nothing.
    static QStringList sweepLines(const DebugLogCapture &capture) { return capture.lines().filter(kSweep); }

private Q_SLOTS:
    // The database is copied before the scope exists, so no provider can have opened it earlier.
    // If the QVERIFY fails, Qt Test skips the test function and _scope stays empty, which
    // cleanup() has to cope with.
    void init()
    {
        _env = std::make_unique<TestEnvironment>();
        QVERIFY(copyMigratedDatabase());
        _clock = std::make_shared<ManualClock>();
        _scope = std::make_unique<ProviderScope>(std::vector<ProviderOverride>{
            clockProvider.overrideWithValue(std::shared_ptr<Clock>(_clock)),
        });
    }

    void cleanup()
    {
        // Also runs after a failed check has left the test early, for instance before
        // stopPeriodicSync(). Background tasks are drained first because they may still be using
        // the database. The exists() test avoids creating a provider just to shut it down.
        if (_scope && _scope->exists(sessionTasksProvider))
            QCoro::waitFor(_scope->read(sessionTasksProvider)->cancelAndDrain(QStringLiteral("test ended")));
        if (_scope && _scope->exists(appDatabaseProvider))
            QCoro::waitFor(db()->close());
        // The scope goes before the environment, so that nothing it holds outlives the
        // surroundings it was created in.
        _scope.reset();
        _env.reset();
    }

    // A purchase payment voucher without a server id is spared exactly while its entry still owes
    // the server a call. Polling starts only after the sweep has run.
    void purchaseVoucherOrphans_data()
    {
        QTest::addColumn<QString>("queueStatus"); // empty: no entry
        QTest::addColumn<bool>("kept");

        QTest::newRow("not queued") << "" << false;
        QTest::newRow("pending") << "pending" << true;
        QTest::newRow("failed") << "failed" << true;
        QTest::newRow("being sent") << "in_progress" << true;
        // A finished entry protects nothing: the voucher still has no server id, and no call is
        // left that could bring one.
        QTest::newRow("completed") << "completed" << false;
    }

    void purchaseVoucherOrphans()
    {
        QFETCH(QString, queueStatus);
        QFETCH(bool, kept);

        // No server_id is given, so this is the one voucher whose fate depends on the queue entry.
        // Its line shows whether the voucher's items go with it.
        insert(QStringLiteral("vouchers"), {{"id", "pv-1"}, {"type", "PURCHASE_PV"}});
        insert(QStringLiteral("voucher_items"), {{"id", "pv-1-a"}, {"voucher_id", "pv-1"}, {"account_id", "acc"}});
        // Neither a voucher the server holds nor one of another type is touched.
        insert(QStringLiteral("vouchers"), {{"id", "pv-2"}, {"type", "PURCHASE_PV"}, {"server_id", "501"}});
        insert(QStringLiteral("vouchers"), {{"id", "rv-1"}, {"type", "RV"}});
        if (!queueStatus.isEmpty())
            insert(QStringLiteral("sync_queue"), {{"entity_type", "voucher"}, {"entity_id", "pv-1"}, {"operation", "create"},
                                                 {"payload", "{}"}, {"endpoint", "/voucher/store"}, {"method", "POST"},
                                                 {"status", queueStatus}});

        // Has to exist before the engine starts, or lines logged early in the sweep would be
        // missed.
        DebugLogCapture capture;
        std::shared_ptr<SyncEngine> engine = _scope->read(syncEngineProvider);
        engine->startPeriodicSync();
        // startPeriodicSync() returns before the sweep is done. The macro keeps the event loop
        // running while it polls, which lets the session tasks proceed until none is left.
        QTRY_VERIFY_WITH_TIMEOUT(_scope->read(sessionTasksProvider)->isIdle(), kSlowMs);
        QVERIFY(_clock->nextDueIn().has_value()); // the first poll is armed once the sweep is done

        const QStringList expected = kept ? QStringList{"pv-1", "pv-2", "rv-1"} : QStringList{"pv-2", "rv-1"};
        QCOMPARE(column(QStringLiteral("SELECT id FROM vouchers ORDER BY id")), expected);
        QCOMPARE(column(QStringLiteral("SELECT id FROM voucher_items")), kept ? QStringList{"pv-1-a"} : QStringList{});
        // The exact list also shows that pv-1-a is removed along with its voucher: had it been
        // left behind for the orphan line step, a second line about voucher_items would appear
        // here.
        QCOMPARE(sweepLines(capture), kept ? QStringList{} : QStringList{kSweep + "purging 1 legacy PURCHASE_PV orphans"});
        engine->stopPeriodicSync();
    }

    void orphanAndRepeatedLinesGoAndASecondSweepChangesNothing()
    {
        insert(QStringLiteral("purchase_invoices"), {{"id", "pi-1"}});
        insert(QStringLiteral("purchase_invoice_items"), {{"id", "pii-kept"}, {"purchase_invoice_id", "pi-1"}});
        insert(QStringLiteral("purchase_invoice_items"), {{"id", "pii-orphan"}, {"purchase_invoice_id", "pi-gone"}});
        // The server id keeps this voucher out of the orphan purge, so that its repeated lines are
        // still there to be compared.
        insert(QStringLiteral("vouchers"), {{"id", "pv-1"}, {"type", "PURCHASE_PV"}, {"server_id", "9"}});
        insert(QStringLiteral("vouchers"), {{"id", "jv-1"}, {"type", "JV"}, {"server_id", "10"}});
        insert(QStringLiteral("voucher_items"), {{"id", "vi-orphan"}, {"voucher_id", "v-gone"}, {"account_id", "a"}});
        // One line of the purchase voucher twice (a null and an empty description agree), and a
        // line that differs only in its debit.
        insert(QStringLiteral("voucher_items"), {{"id", "pv-a"}, {"voucher_id", "pv-1"}, {"account_id", "a"}, {"debit", 5.0},
                                                 {"credit", 0.0}, {"description", SqlValue()}});
        // Same voucher, account, debit 5, credit 0 and an equal description make this a repeat of
        // pv-a; pv-b has debit 6 and is a line of its own.
        insert(QStringLiteral("voucher_items"), {{"id", "pv-a-again"}, {"voucher_id", "pv-1"}, {"account_id", "a"}, {"debit", 5.0},
                                                 {"credit", 0.0}, {"description", ""}});
        insert(QStringLiteral("voucher_items"), {{"id", "pv-b"}, {"voucher_id", "pv-1"}, {"account_id", "a"}, {"debit", 6.0},
                                                 {"credit", 0.0}, {"description", ""}});
        // Repeated lines of another type of voucher are its own business.
        insert(QStringLiteral("voucher_items"), {{"id", "jv-a"}, {"voucher_id", "jv-1"}, {"account_id", "a"}, {"debit", 5.0}});
        insert(QStringLiteral("voucher_items"), {{"id", "jv-a-again"}, {"voucher_id", "jv-1"}, {"account_id", "a"}, {"debit", 5.0}});

        {
            // The block ends the first capture before the second sweep, so each list holds the
            // lines of one run. Comparing whole lists also fixes the order of the steps: orphan
            // lines go first, then repeated ones.
            DebugLogCapture capture;
            sweep();
            QCOMPARE(sweepLines(capture), (QStringList{kSweep + "purged 1 orphan purchase_invoice_items",
                                                       kSweep + "purged 1 orphan voucher_items",
                                                       kSweep + "deduped 1 duplicate PURCHASE_PV items"}));
        }
        QCOMPARE(column(QStringLiteral("SELECT id FROM purchase_invoice_items")), QStringList{"pii-kept"});
        // Row id order is insertion order here, so this shows that the earlier of two equal lines
        // stays. Of six lines one orphan and one repeat are gone, which leaves four.
        QCOMPARE(column(QStringLiteral("SELECT id FROM voucher_items ORDER BY rowid")),
                 (QStringList{"pv-a", "pv-b", "jv-a", "jv-a-again"}));

        // The sweep has to be repeatable: on data it has already repaired it finds nothing,
        // deletes nothing and logs nothing.
        DebugLogCapture again;
        sweep();
        QCOMPARE(sweepLines(again), QStringList{});
        QCOMPARE(column(QStringLiteral("SELECT COUNT(*) FROM voucher_items")), QStringList{"4"});
    }

    void repeatedOrderCopiesGoWithTheirLines()
    {
        exec(QStringLiteral("DROP INDEX IF EXISTS uq_orders_server_id")); // as in a file from before it
        // The copy marked for deletion comes first: it must not count as the one that stays.
        insert(QStringLiteral("orders"), {{"id", "o-marked"}, {"server_id", "300"}, {"pending_deletion", 1}});
        // The earliest copy not marked for deletion is the one that stays. If o-marked counted as
        // the keeper, both this order and o-copy would be deleted as its repeats.
        insert(QStringLiteral("orders"), {{"id", "o-first"}, {"server_id", "300"}});
        insert(QStringLiteral("orders"), {{"id", "o-copy"}, {"server_id", "300"}});
        insert(QStringLiteral("orders"), {{"id", "o-other"}, {"server_id", "301"}});
        insert(QStringLiteral("order_items"), {{"id", "oi-first"}, {"order_id", "o-first"}, {"product_id", "p"}});
        insert(QStringLiteral("order_items"), {{"id", "oi-copy"}, {"order_id", "o-copy"}, {"product_id", "p"}});

        DebugLogCapture capture;
        sweep();
        // The marked copy is neither the keeper nor a repeat, so it survives beside o-first
        // although both carry server id 300.
        QCOMPARE(column(QStringLiteral("SELECT id FROM orders ORDER BY rowid")), (QStringList{"o-marked", "o-first", "o-other"}));
        QCOMPARE(column(QStringLiteral("SELECT id FROM order_items")), QStringList{"oi-first"});
        // Only this line is asked for; other lines the sweep may log here are left open.
        QVERIFY(sweepLines(capture).contains(kSweep + "purged 1 duplicate POS orders"));
    }

    // The copy changed last stays; every row that named the other copy names it afterwards, and no
    // two products can share a server id from then on.
    void repeatedProductCopiesMergeEveryReference()
    {
        // With the unique index in place the second product with server id 77 could not be
        // inserted. Dropping it also means that the index found at the end was created by the
        // sweep.
        exec(QStringLiteral("DROP INDEX IF EXISTS uq_products_server_id"));
        // updated_at is in whole seconds. A full day between the copies makes p-new the later one,
        // even though p-old is inserted first.
        const qint64 yesterday = _clock->now().addDays(-1).toSecsSinceEpoch();
        const qint64 today = _clock->now().toSecsSinceEpoch();
        insert(QStringLiteral("products"), {{"id", "p-old"}, {"server_id", "77"}, {"updated_at", yesterday}, {"quantity", 9.0}});
        insert(QStringLiteral("products"), {{"id", "p-new"}, {"server_id", "77"}, {"updated_at", today}, {"quantity", 4.0}});
        insert(QStringLiteral("products"), {{"id", "p-else"}, {"server_id", "78"}});

        const QStringList lineTables{"order_items",         "product_variants",          "stock_take_items",
                                     "purchase_order_items", "purchase_invoice_items",   "sales_return_items",
                                     "purchase_return_items", "goods_received_note_items", "stock_transfer_items",
                                     "opening_inventory_items"};
        // Without it the purchase_invoice_items row would be purged as an orphan, which would add
        // a log line and leave no reference to check in that table.
        insert(QStringLiteral("purchase_invoices"), {{"id", "x"}}); // the document the filler names
        // One row per table naming only the product, each with an id made from the table name; the
        // same list drives the check after the merge.
        for (const QString &table : lineTables)
            insert(table, {{"id", QString(table + QStringLiteral("-1"))}, {"product_id", "p-old"}});
        insert(QStringLiteral("product_batches"), {{"id", "b-1"}, {"product_id", "p-old"}});
        // Stock in a warehouse both copies know stays as the kept copy has it; stock only the old
        // copy knows moves over and adds to the kept product's total.
        insert(QStringLiteral("warehouse_stocks"), {{"id", "ws-new-1"}, {"warehouse_id", "w1"}, {"product_id", "p-new"}, {"quantity", 4.0}});
        insert(QStringLiteral("warehouse_stocks"), {{"id", "ws-old-1"}, {"warehouse_id", "w1"}, {"product_id", "p-old"}, {"quantity", 4.0}});
        insert(QStringLiteral("warehouse_stocks"), {{"id", "ws-old-2"}, {"warehouse_id", "w2"}, {"product_id", "p-old"}, {"quantity", 5.0}});
        // The scope holds several ids in one comma-separated text, so the old id has to be
        // replaced as one element while its neighbour and the order stay.
        insert(QStringLiteral("stock_takes"), {{"id", "st-1"}, {"scope_type", "product"}, {"scope_value", "p-else,p-old"}});
        // Entries get no id of their own here, and the later check reads them back by id in the
        // order they were added.
        const auto entry = [&](const QString &type, const QString &entityId, const QString &endpoint, const QString &payload,
                               const QString &status) {
            insert(QStringLiteral("sync_queue"), {{"entity_type", type}, {"entity_id", entityId}, {"operation", "update"},
                                                 {"payload", payload}, {"endpoint", endpoint}, {"method", "PUT"}, {"status", status}});
        };
        // The id occurs in the endpoint's placeholder, in product_id at the top level and in
        // product_id inside a list. The note mentions it only as ordinary text and must come
        // through unchanged, so a plain replace over the whole payload would be wrong.
        entry("stock_adjustment", "adj-1", "/products/%LOCAL_p-old%/adjust",
              R"({"product_id":"p-old","lines":[{"product_id":"p-old","note":"label of p-old"}]})", "pending");
        // Here the entry is about the merged product itself, so entity_id has to move as well as
        // the endpoint. A failed entry is rewritten just like a pending one.
        entry("product", "p-old", "/product/update/%LOCAL_p-old%", R"({"name":"x"})", "failed");
        // A completed entry keeps the old id everywhere, in its endpoint as well as its payload.
        entry("stock_adjustment", "adj-0", "/products/%LOCAL_p-old%/adjust", R"({"product_id":"p-old"})", "completed");
        // Archived payloads are rewritten too, including a product_id nested in a list of items.
        insert(QStringLiteral("sync_archive"), {{"entity_type", "order"}, {"entity_id", "o-1"}, {"operation", "create"},
                                                {"payload", R"({"items":[{"product_id":"p-old"}]})"}, {"endpoint", "/order/store"},
                                                {"method", "POST"}, {"original_created_at", today}});

        {
            DebugLogCapture capture;
            sweep();
            QVERIFY2(sweepLines(capture) == QStringList{kSweep + "merged 1 duplicate product row(s)"},
                     qPrintable(sweepLines(capture).join(u'\n')));
        }
        QCOMPARE(column(QStringLiteral("SELECT id FROM products ORDER BY id")), (QStringList{"p-else", "p-new"}));
        for (const QString &table : lineTables)
            QVERIFY2(column(QStringLiteral("SELECT product_id FROM ") + table) == QStringList{"p-new"}, qPrintable(table));
        QCOMPARE(column(QStringLiteral("SELECT product_id FROM product_batches")), QStringList{"p-new"});
        // Both copies have stock in w1, so ws-old-1 is dropped and ws-new-1 keeps its 4. Only
        // p-old has stock in w2, so ws-old-2 moves over with its 5.
        QCOMPARE(column(QStringLiteral("SELECT id || ':' || product_id || ':' || quantity FROM warehouse_stocks ORDER BY id")),
                 (QStringList{"ws-new-1:p-new:4.0", "ws-old-2:p-new:5.0"}));
        // The kept product's 4 plus the 5 moved over from w2 make 9; adding w1 a second time would
        // give 13. Joining with an empty text makes SQLite return the number as text.
        QCOMPARE(column(QStringLiteral("SELECT '' || quantity FROM products WHERE id = 'p-new'")), QStringList{"9.0"});
        QCOMPARE(column(QStringLiteral("SELECT scope_value FROM stock_takes")), QStringList{"p-else,p-new"});
        QCOMPARE(column(QStringLiteral("SELECT entity_id || ' ' || endpoint || ' ' || payload FROM sync_queue ORDER BY id")),
                 (QStringList{R"(adj-1 /products/%LOCAL_p-new%/adjust {"product_id":"p-new","lines":[{"product_id":"p-new","note":"label of p-old"}]})",
                              R"(p-new /product/update/%LOCAL_p-new% {"name":"x"})",
                              R"(adj-0 /products/%LOCAL_p-old%/adjust {"product_id":"p-old"})"}));
        QCOMPARE(column(QStringLiteral("SELECT payload FROM sync_archive")), QStringList{R"({"items":[{"product_id":"p-new"}]})"});
        QCOMPARE(column(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index' AND name = 'uq_products_server_id'")),
                 QStringList{"uq_products_server_id"});

        DebugLogCapture again;
        sweep();
        QCOMPARE(sweepLines(again), QStringList{});
    }

    // A merge that fails half-way changes nothing, and the index that would then fail is reported.
    void aFailedMergeRollsBackWhole()
    {
        exec(QStringLiteral("DROP INDEX IF EXISTS uq_products_server_id"));
        // Only the order of the two times matters: 2 is later than 1, so p-new is the copy to keep
        // and p-old the one to delete.
        insert(QStringLiteral("products"), {{"id", "p-old"}, {"server_id", "77"}, {"updated_at", 1}});
        insert(QStringLiteral("products"), {{"id", "p-new"}, {"server_id", "77"}, {"updated_at", 2}});
        insert(QStringLiteral("order_items"), {{"id", "oi-1"}, {"order_id", "o"}, {"product_id", "p-old"}});
        // Lets the merge run until it deletes p-old and fails it there. RAISE(ABORT) undoes just
        // the failing statement and leaves the transaction open, so references moved earlier
        // return only if the merge rolls back as a whole.
        exec(QStringLiteral("CREATE TRIGGER hold_p_old BEFORE DELETE ON products WHEN old.id = 'p-old' "
                            "BEGIN SELECT RAISE(ABORT, 'held by the test'); END"));

        DebugLogCapture capture;
        sweep();
        QCOMPARE(column(QStringLiteral("SELECT product_id FROM order_items")), QStringList{"p-old"});
        QCOMPARE(column(QStringLiteral("SELECT COUNT(*) FROM products")), QStringList{"2"});
        // The failed merge does not stop the sweep: it goes on to the index, which cannot be
        // created while both products still share server id 77. Only the start of each line is
        // compared, since the error text follows it.
        const QStringList lines = sweepLines(capture);
        QCOMPARE(lines.size(), 2);
        QVERIFY2(lines[0].startsWith(kSweep + "product merge p-old → p-new failed: "), qPrintable(lines[0]));
        QVERIFY2(lines[1].startsWith(kSweep + "uq_products_server_id create failed: "), qPrintable(lines[1]));
    }
};

// The moc include after this is required because a Q_OBJECT class declared in a .cpp gets its
// meta-object code from there.
VELMORA_TEST_GUILESS_MAIN(DataIntegritySweepTest)
#include "tst_data_integrity_sweep.moc"
