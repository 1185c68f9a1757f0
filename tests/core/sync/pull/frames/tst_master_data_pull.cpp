// The master-data frame's care with an answer it cannot take whole, for each pull it runs: rows
// without an id are left out (stored under "null", they would all land on one local row), and a
// list holding entries that are not records stores nothing and purges nothing.
#include "core/db/database_test_support.h"
#include "support/pull_fixture.h"
#include "support/test_main.h"

#include <QTest>

using namespace velmora;
using namespace velmora::test;

// Lets EntityPull be a cell of QTest's data tables: addColumn<EntityPull>, the << after newRow and
// QFETCH pass it by its meta type. It stands at global scope because the macro specializes a Qt
// template and cannot be used inside a namespace.
Q_DECLARE_METATYPE(EntityPull)

class MasterDataPullTest : public QObject {
    Q_OBJECT

    PullFixture _f;

    // The handler captures body by value, so the answer outlives this call, and each GET of the
    // path gets the same list with status 200. It has to be set before run(), since the pull asks
    // for the list while it runs.
    void answer(const QString &path, Json body)
    {
        _f.tenant().route("GET", path, [body](const RecordedRequest &) { return ScriptedResponse::json(200, body); });
    }
    // Takes the pull through the fixture. The tests read the table on the next line, so they rely
    // on _f.pull() returning only when the pull has ended.
    void run(EntityPull pull) { _f.pull(_f.service()->runPull(pull)); }

    // Called from a _data function, so the columns and rows belong to the test that QTest is
    // preparing. Each row must name the path and list key its pull really reads: answer() builds
    // the body from listKey, and the test reads table. Key and table can differ, as with "assets"
    // and fixed_assets, or "data" for both cost centres and taxes.
    static void pulls()
    {
        QTest::addColumn<EntityPull>("pull");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("listKey");
        QTest::addColumn<QString>("table");
        QTest::newRow("partners") << EntityPull::Partners << "/partner/list" << "partners" << "partners";
        QTest::newRow("fixed assets") << EntityPull::FixedAssets << "/asset/list" << "assets" << "fixed_assets";
        // The list of roles comes under the singular key "role", and its rows land in admin_roles.
        QTest::newRow("roles") << EntityPull::Roles << "/role/list" << "role" << "admin_roles";
        QTest::newRow("currencies") << EntityPull::Currencies << "/currency/list" << "currencies" << "currencies";
        QTest::newRow("cost centres") << EntityPull::CostCenters << "/cost-centers/list" << "data" << "cost_centers";
        QTest::newRow("taxes") << EntityPull::TaxConfigurations << "/tax-configurations" << "data" << "tax_configurations";
        QTest::newRow("brands") << EntityPull::Brands << "/brand/list" << "brands" << "brands";
        QTest::newRow("units") << EntityPull::Units << "/unit/list" << "units" << "units";
        QTest::newRow("contacts") << EntityPull::Contacts << "/contacts" << "contacts" << "contacts";
        QTest::newRow("categories") << EntityPull::Categories << "/category/list" << "categories" << "categories";
        QTest::newRow("warehouses") << EntityPull::Warehouses << "/warehouses/list" << "warehouses" << "warehouses";
    }

private Q_SLOTS:
    // QTest runs init() and cleanup() around each data row, so one pull's rows do not reach the
    // next. The tests compare the whole table with a single id and so need it empty at the start.
    // If start() fails here, QTest does not run the test function.
    void init() { QVERIFY(_f.start()); }
    void cleanup() { _f.stop(); }

    void rowsWithoutAnIdAreLeftOut_data() { pulls(); }
    void rowsWithoutAnIdAreLeftOut()
    {
        QFETCH(EntityPull, pull);
        QFETCH(QString, path);
        QFETCH(QString, listKey);
        QFETCH(QString, table);
        // Three entries: id 7, no id at all, and an id that is null. The last two are different
        // cases in JSON, and both must be left out. Their currency codes differ, so for currencies
        // a wrongly stored row could not pass for the kept one.
        answer(path, Json{{listKey.toStdString(),
                           Json::array({Json{{"id", 7}, {"name", "Kept"}, {"currency_code", "EUR"}},
                                        Json{{"name", "No id"}, {"currency_code", "USD"}},
                                        Json{{"id", nullptr}, {"name", "Null id"}, {"currency_code", "GBP"}}})}});
        run(pull);
        // The table name comes from the test's own rows.
        QCOMPARE(_f.column(QStringLiteral("SELECT COALESCE(server_id, '<none>') FROM ") + table), QStringList{"7"});
    }

    // This table is separate from pulls(), since each row also needs an insert that fits its own
    // table. It holds nine of the eleven pulls there, without cost centres and taxes, so a pull
    // added to one list has to be added to the other by hand.
    void aListOfNonRecordsStoresAndPurgesNothing_data()
    {
        QTest::addColumn<EntityPull>("pull");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("listKey");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("localRow"); // a row the server does not list, which a purge would remove
        QTest::newRow("partners") << EntityPull::Partners << "/partner/list" << "partners" << "partners"
                                  << "INSERT INTO partners (id, server_id, name) VALUES ('l-1', '99', 'Old')";
        QTest::newRow("fixed assets") << EntityPull::FixedAssets << "/asset/list" << "assets" << "fixed_assets"
                                      << "INSERT INTO fixed_assets (id, server_id, name, purchase_date, purchase_price, current_value) "
                                         "VALUES ('l-1', '99', 'Old', 0, 0, 0)";
        QTest::newRow("roles") << EntityPull::Roles << "/role/list" << "role" << "admin_roles"
                               << "INSERT INTO admin_roles (id, server_id, name) VALUES ('l-1', '99', 'Old')";
        QTest::newRow("currencies") << EntityPull::Currencies << "/currency/list" << "currencies" << "currencies"
                                    << "INSERT INTO currencies (id, server_id, currency_code, currency_symbol) VALUES ('l-1', '99', 'OLD', 'O')";
        QTest::newRow("brands") << EntityPull::Brands << "/brand/list" << "brands" << "brands"
                                << "INSERT INTO brands (id, server_id, name) VALUES ('l-1', '99', 'Old')";
        QTest::newRow("units") << EntityPull::Units << "/unit/list" << "units" << "units"
                               << "INSERT INTO units (id, server_id, name) VALUES ('l-1', '99', 'Old')";
        QTest::newRow("contacts") << EntityPull::Contacts << "/contacts" << "contacts" << "contacts"
                                  << "INSERT INTO contacts (id, server_id, name) VALUES ('l-1', '99', 'Old')";
        QTest::newRow("categories") << EntityPull::Categories << "/category/list" << "categories" << "categories"
                                    << "INSERT INTO categories (id, server_id, name) VALUES ('l-1', '99', 'Old')";
        QTest::newRow("warehouses") << EntityPull::Warehouses << "/warehouses/list" << "warehouses" << "warehouses"
                                    << "INSERT INTO warehouses (id, server_id, name, code) VALUES ('l-1', '99', 'Old', 'OLD')";
    }
    void aListOfNonRecordsStoresAndPurgesNothing()
    {
        QFETCH(EntityPull, pull);
        QFETCH(QString, path);
        QFETCH(QString, listKey);
        QFETCH(QString, table);
        QFETCH(QString, localRow);
        // The row goes in before the pull, linked to server id 99. The answer does not list 99, so
        // a purge that trusted the list would delete it.
        _f.exec(localRow);
        // The first entry is a good record and the second is the bare number 5. Skipping only the
        // 5 would not be enough: 7 would then be stored, and 99 purged as no longer listed.
        answer(path, Json{{listKey.toStdString(), Json::array({Json{{"id", 7}, {"name", "New"}, {"currency_code", "EUR"}}, 5})}});
        run(pull);
        // One comparison covers both halves: a 7 in the result would mean that the good entry was
        // stored, and a missing 99 that the purge ran.
        QCOMPARE(_f.column(QStringLiteral("SELECT server_id FROM ") + table), QStringList{"99"});
    }
};

VELMORA_TEST_GUILESS_MAIN(MasterDataPullTest)

#include "tst_master_data_pull.moc"
