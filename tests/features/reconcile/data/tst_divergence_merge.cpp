// The merge of duplicate local rows on a migrated database (its unique server-id index dropped, as
// in a file from before that index): which row survives, the references re-pointed in every child
// table of the route, a failing merge that leaves nothing, the identifier rule and the queue's
// entity type of a table.
#include "core/db/database_test_support.h"
#include "core/sync/engine/sync_engine.h"
#include "features/reconcile/data/divergence_reconciler.h"
#include "features/reconcile/providers/divergence_providers.h"
#include "support/sync_fixture.h"
#include "support/test_main.h"

#include <QTest>

#include <stdexcept>

using namespace velmora;
using namespace velmora::test;

namespace {

Divergence duplicateOf(const QString &entity, const QString &serverId)
{
    Divergence d;
    d.entity = entity;
    d.id = serverId;
    d.title = serverId;
    d.category = DivergenceCategory::duplicateLocal;
    d.cause = DivergenceCause::orphanClaimDuplicate;
    d.suggestedFix = DivergenceFixAction::mergeDuplicates;
    d.severity = DivergenceSeverity::safe;
    return d;
}

} // namespace

class DivergenceMergeTest : public QObject {
    Q_OBJECT

    SyncFixture f;

    std::shared_ptr<DivergenceReconciler> reconciler() { return f.scope().read(divergenceReconcilerProvider); }

    // A row of the table with the given values; every other NOT NULL column without a default
    // gets 0, so a test names only what it is about.
    void insert(const QString &table, std::vector<std::pair<QString, SqlValue>> values)
    {
        const auto columns = result(f.db()->customSelect(QStringLiteral("PRAGMA table_info(") + table + QLatin1Char(')')).get());
        for (const QueryRow &column : columns) {
            const QString name = column.read<QString>(u"name");
            const bool given = std::any_of(values.begin(), values.end(), [&](const auto &v) { return v.first == name; });
            if (!given && column.read<qint64>(u"notnull") == 1 && column.value(u"dflt_value").isNull() && column.read<qint64>(u"pk") == 0)
                values.emplace_back(name, SqlValue(qint64(0)));
        }
        QStringList names;
        QStringList marks;
        SqlArgs args;
        for (const auto &[name, value] : values) {
            names << name;
            marks << QStringLiteral("?");
            args.push_back(value);
        }
        f.exec(QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (") + names.join(QStringLiteral(", "))
                   + QStringLiteral(") VALUES (") + marks.join(QStringLiteral(", ")) + QLatin1Char(')'),
               args);
    }
    void dropServerIdIndex(const QString &table) { f.exec(QStringLiteral("DROP INDEX IF EXISTS uq_") + table + QStringLiteral("_server_id")); }
    QStringList ids(const QString &table) { return f.column(QStringLiteral("SELECT id FROM ") + table + QStringLiteral(" ORDER BY id")); }
    ReconcileResult apply(const Divergence &d) { return result(reconciler()->applyOne(d)); }

private Q_SLOTS:
    void init() { QVERIFY(f.start({.realPull = false})); }
    void cleanup() { f.stop(); }

    // The newest update wins, and among rows updated at the same moment the last inserted; every
    // child reference of the two losers moves to it, and the survivor keeps its own values.
    void threeProductsMergeIntoTheLastUpdatedAndLastInserted()
    {
        dropServerIdIndex(QStringLiteral("products"));
        insert(QStringLiteral("products"), {{"id", "p1"}, {"server_id", "42"}, {"name", "first"}, {"selling_price", 1}, {"updated_at", 100}});
        insert(QStringLiteral("products"), {{"id", "p2"}, {"server_id", "42"}, {"name", "second"}, {"selling_price", 2}, {"updated_at", 200}});
        insert(QStringLiteral("products"), {{"id", "p3"}, {"server_id", "42"}, {"name", "third"}, {"selling_price", 3}, {"updated_at", 200}});
        insert(QStringLiteral("products"), {{"id", "other"}, {"server_id", "43"}, {"name", "other"}, {"selling_price", 4}});
        const std::optional<DivergenceReconciler::_MergeRoute> route = DivergenceReconciler::_mergeRoute(QStringLiteral("products"));
        QVERIFY(route);
        QCOMPARE(route->fks.size(), size_t(8));
        int n = 0;
        for (const DivergenceReconciler::_Fk &fk : route->fks) {
            // One line per loser and one naming a product outside the group, which must not move.
            for (const char *product : {"p1", "p2", "other"})
                insert(fk.table, {{"id", QStringLiteral("c%1").arg(++n)}, {fk.column, product}});
        }

        const ReconcileResult r = apply(duplicateOf(QStringLiteral("products"), QStringLiteral("42")));
        QCOMPARE(r.outcome, ReconcileOutcome::success);
        QCOMPARE(r.error, std::nullopt);
        QCOMPARE(ids(QStringLiteral("products")), (QStringList{"other", "p3"}));
        QCOMPARE(f.column(QStringLiteral("SELECT name FROM products WHERE id = 'p3'")), QStringList{"third"});
        for (const DivergenceReconciler::_Fk &fk : route->fks) {
            const QStringList pointed = f.column(QStringLiteral("SELECT ") + fk.column + QStringLiteral(" FROM ") + fk.table
                                                 + QStringLiteral(" ORDER BY ") + fk.column);
            QVERIFY2(pointed == (QStringList{"other", "p3", "p3"}), qPrintable(fk.table + QStringLiteral(": ") + pointed.join(',')));
        }
    }

    // Where the route does not order by update time the last inserted row survives; a route
    // without references only deletes; a self-reference (child accounts) moves too.
    void theLastInsertedSurvivesWhereUpdatesDoNotCount_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("childTable");
        QTest::addColumn<QString>("childColumn");
        QTest::newRow("orders") << "orders" << "order_items" << "order_id";
        QTest::newRow("supplier payments, nothing to re-point") << "supplier_payments" << "" << "";
        QTest::newRow("accounts, child accounts") << "accounts" << "accounts" << "parent_id";
        QTest::newRow("accounts, voucher lines") << "accounts" << "voucher_items" << "account_id";
    }

    void theLastInsertedSurvivesWhereUpdatesDoNotCount()
    {
        QFETCH(QString, table);
        QFETCH(QString, childTable);
        QFETCH(QString, childColumn);
        dropServerIdIndex(table);
        // Ids that sort the other way round: only the order of insertion decides.
        insert(table, {{"id", "z-old"}, {"server_id", "7"}});
        insert(table, {{"id", "b-new"}, {"server_id", "7"}});
        if (!childTable.isEmpty())
            insert(childTable, {{"id", "child"}, {childColumn, "z-old"}});

        const ReconcileResult r = apply(duplicateOf(table, QStringLiteral("7")));
        QCOMPARE(r.outcome, ReconcileOutcome::success);
        QCOMPARE(f.column(QStringLiteral("SELECT id FROM ") + table + QStringLiteral(" WHERE server_id = '7'")), QStringList{"b-new"});
        if (!childTable.isEmpty())
            QCOMPARE(f.column(QStringLiteral("SELECT ") + childColumn + QStringLiteral(" FROM ") + childTable
                              + QStringLiteral(" WHERE id = 'child'")),
                     QStringList{"b-new"});
    }

    void aGroupOfOneOrAnEntityWithoutRouteChangesNothing_data()
    {
        QTest::addColumn<QString>("entity");
        QTest::addColumn<int>("outcome");
        QTest::newRow("one row on the server id") << "brands" << int(ReconcileOutcome::success);
        QTest::newRow("no route") << "cost_centers" << int(ReconcileOutcome::skippedUnknownEntity);
    }

    void aGroupOfOneOrAnEntityWithoutRouteChangesNothing()
    {
        QFETCH(QString, entity);
        QFETCH(int, outcome);
        insert(entity, {{"id", "only"}, {"server_id", "5"}});
        const ReconcileResult r = apply(duplicateOf(entity, QStringLiteral("5")));
        QCOMPARE(int(r.outcome), outcome);
        QCOMPARE(r.error, std::nullopt);
        QCOMPARE(ids(entity), QStringList{"only"});
    }

    // A statement that fails half-way (a child table missing) takes back the re-pointing done
    // before it and the deletes: the group is as it was.
    void aFailingMergeLeavesTheGroupAsItWas()
    {
        dropServerIdIndex(QStringLiteral("products"));
        insert(QStringLiteral("products"), {{"id", "p1"}, {"server_id", "42"}, {"name", "a"}, {"selling_price", 1}, {"updated_at", 100}});
        insert(QStringLiteral("products"), {{"id", "p2"}, {"server_id", "42"}, {"name", "b"}, {"selling_price", 1}, {"updated_at", 200}});
        insert(QStringLiteral("order_items"), {{"id", "line"}, {"product_id", "p1"}});
        f.exec(QStringLiteral("DROP TABLE stock_take_items"));

        const ReconcileResult r = apply(duplicateOf(QStringLiteral("products"), QStringLiteral("42")));
        QCOMPARE(r.outcome, ReconcileOutcome::failed);
        QVERIFY2(r.error && r.error->contains(QLatin1String("stock_take_items")), qPrintable(r.error.value_or(QString())));
        QCOMPARE(ids(QStringLiteral("products")), (QStringList{"p1", "p2"}));
        QCOMPARE(f.column(QStringLiteral("SELECT product_id FROM order_items")), QStringList{"p1"});
    }

    void identifiersAreQuotedOrRefused_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("quoted"); // empty: refused
        QTest::newRow("plain") << "order_items" << "\"order_items\"";
        QTest::newRow("leading underscore") << "_x1" << "\"_x1\"";
        QTest::newRow("space") << "order items" << "";
        QTest::newRow("quote") << "order\"items" << "";
        QTest::newRow("semicolon") << "orders;DROP" << "";
        QTest::newRow("leading digit") << "1orders" << "";
        QTest::newRow("line break at the end") << "orders\n" << "";
        QTest::newRow("empty") << "" << "";
    }

    void identifiersAreQuotedOrRefused()
    {
        QFETCH(QString, name);
        QFETCH(QString, quoted);
        if (!quoted.isEmpty()) {
            QCOMPARE(DivergenceReconciler::_q(name), quoted);
            return;
        }
        try {
            DivergenceReconciler::_q(name);
            QFAIL("the name was let through");
        } catch (const std::invalid_argument &e) {
            QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("unsafe identifier: ") + name);
        }
    }

    void aTableNamesTheQueuesEntityType_data()
    {
        QTest::addColumn<QString>("entity");
        QTest::addColumn<QString>("type");
        QTest::newRow("categories, from the push's mapping") << "categories" << "category";
        QTest::newRow("purchase orders") << "purchase_orders" << "purchase_order";
        QTest::newRow("goods received notes") << "goods_received_notes" << "goods_received_note";
        QTest::newRow("payrolls") << "payrolls" << "payroll";
        QTest::newRow("no plural") << "attendance" << "attendance";
    }

    void aTableNamesTheQueuesEntityType()
    {
        QFETCH(QString, entity);
        QFETCH(QString, type);
        QCOMPARE(DivergenceReconciler::_entityPluralToSingular(entity), type);
    }
};

VELMORA_TEST_GUILESS_MAIN(DivergenceMergeTest)

#include "tst_divergence_merge.moc"
