// The quick edit grid's model over a migrated database: what the cells start with and when a row
// counts as changed, the stock filter and paging, loads refused during a save, failed reads, and
// saves in which a row fails, down to what reaches the fake tenant on 127.0.0.1.
#include "core/api/api_providers.h"
#include "core/auth/session_tasks.h"
#include "core/platform/platform_providers.h"
#include "core/sync/engine/sync_engine.h"
#include "core/sync/engine/sync_providers.h"
#include "features/products/data/product_repository.h"
#include "features/products/providers/quick_product_edit_model.h"
#include "support/catalogue_fixture.h"
#include "support/fake_tenant.h"
#include "support/recording_pull.h"
#include "support/test_main.h"

#include <QSignalSpy>
#include <QTest>

#include <map>

using namespace velmora;
using namespace velmora::test;

namespace {

// The id is the same for each product made here, which suits the tests that use these in memory.
// Tests that need distinct rows insert them into the database instead.
Product storedProduct(double sellingPrice, double quantity)
{
    Product p;
    p.id = QStringLiteral("p");
    p.name = QStringLiteral("Tea");
    p.sellingPrice = sellingPrice;
    p.quantity = quantity;
    return p;
}

struct Fixture : CatalogueFixture {
    // Built from db and scope, which belong to the base class: they exist before the model is made
    // and outlive it. The database is handed over as a function, so the model asks for it when it
    // needs it.
    QuickProductEditModel model{[db = db] { return db; }, scope.read(productRepositoryProvider)};

    // Inserts products p00, p01 and so on with a selling price of 10 and server ids from 100. The
    // numbers are padded to two digits so that text order equals numeric order, which holds up to
    // 100 products. The quantity is pasted into the statement as SQL text, not bound, so it must
    // be a valid SQL expression.
    void products(int count, const QString &quantities = QStringLiteral("5"))
    {
        for (int i = 0; i < count; ++i)
            exec(QStringLiteral("INSERT INTO products (id, name, selling_price, quantity, server_id) VALUES (?, ?, 10, ") + quantities
                     + QStringLiteral(", ?)"),
                 {QStringLiteral("p%1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("Product %1").arg(i, 2, 10, QLatin1Char('0')),
                  QString::number(100 + i)});
    }
    // Sets a cell by its column key, as the grid would. A QVERIFY that fails here leaves only this
    // helper: the test is marked as failed but its body runs on.
    void edit(int row, const QString &key, const QVariant &value)
    {
        QVERIFY(model.setData(model.index(row, model.columnOf(key)), value));
    }
};

} // namespace

class QuickProductEditModelTest : public QObject {
    Q_OBJECT

    // A signed-in scope whose pushes reach a fake tenant, for the saves counted on the server.
    std::unique_ptr<TestEnvironment> _env;
    // The scope below is configured with this tenant's address, so cleanup() lets go of the scope
    // before the tenant, and of the environment last.
    std::unique_ptr<FakeTenant> _tenant;
    std::unique_ptr<ProviderScope> _scope;

    // Builds the environment, the tenant and the scope in that order, since each step uses the one
    // before. Only the save test that counts requests calls it; the others work on a Fixture and
    // leave these members empty.
    void startTenant()
    {
        _env = std::make_unique<TestEnvironment>();
        QVERIFY(copyMigratedDatabase());
        _tenant = std::make_unique<FakeTenant>();
        QVERIFY(_tenant->start());
        // Routes are given without the /api/v1 prefix, while the recorded requests are looked up
        // with it.
        _tenant->route("POST", QStringLiteral("/sync/log"), [](const RecordedRequest &) {
            return ScriptedResponse::json(200, Json{{"success", true}});
        });
        _tenant->route("POST", QStringLiteral("/product/update"), [](const RecordedRequest &) {
            return ScriptedResponse::json(200, Json{{"success", true}});
        });
        auto monitor = std::make_shared<ConnectivityMonitor>();
        monitor->setOnline(true);
        // The overrides must be in place before the first read, because a provider keeps what it
        // was first built with. The recording pull stands in for the real one, so a push is not
        // followed by data fetched from the tenant.
        _scope = std::make_unique<ProviderScope>(std::vector<ProviderOverride>{
            apiSettingsProvider.overrideWithValue(_tenant->apiSettings()),
            clockProvider.overrideWithValue(std::shared_ptr<Clock>(std::make_shared<ManualClock>())),
            connectivityMonitorProvider.overrideWithValue(monitor),
            dataSyncServiceProvider.overrideWithValue(std::shared_ptr<PullService>(std::make_shared<RecordingPull>())),
        });
        // Signing in waits until the auth state has finished loading, so that the session set here
        // comes after the loaded state and not before it.
        QTRY_VERIFY(!_scope->read(authStateProvider).isLoading);
        finish(_scope->notifier(authStateProvider)->setAuth(QStringLiteral("alpha.velmora.test"), QStringLiteral("tok-1")));
        // With batching off, each changed product goes out in its own request to /product/update,
        // which lets the test count requests as rows.
        _scope->read(syncEngineProvider)->batchEnabled = false;
        // Without the callback an enqueued change does not set off work by itself; what has been
        // queued goes out when push() is called.
        _scope->read(syncQueueDaoProvider)->onEnqueued = nullptr;
    }
    void push()
    {
        auto o = outcome(_scope->read(syncEngineProvider)->pushPending());
        QVERIFY2(!o.failed(), qPrintable(o.message));
    }

private Q_SLOTS:
    // Runs after each test function and each data row. The members are empty unless startTenant()
    // ran, hence the check on the scope. The exists() check keeps the cleanup from creating a
    // database merely to close it, and the close is awaited while the scope that owns the database
    // is still alive.
    void cleanup()
    {
        if (_scope && _scope->exists(appDatabaseProvider))
            QCoro::waitFor(_scope->read(appDatabaseProvider)->close());
        _scope.reset();
        _tenant.reset();
        _env.reset();
    }

    void cellsStartFromTheStoredProduct()
    {
        Product p = storedProduct(3.333, 5);
        p.purchasePrice = 12.5;
        p.code = QStringLiteral("T-1");
        const QuickEditRow row = QuickEditRow::from(p);
        // Amounts are padded to two decimals, so 12.5 becomes 12.50 and 0 becomes 0.00, while a
        // whole quantity gets a single decimal: 5 becomes 5.0.
        QCOMPARE(row.purchasePrice, QStringLiteral("12.50"));
        QCOMPARE(row.quantity, QStringLiteral("5.0"));
        QCOMPARE(row.tax, QStringLiteral("0.00"));
        QCOMPARE(row.code, QStringLiteral("T-1"));
        // A price with more than two decimals is shown with all of them: the row is not changed
        // by loading it, and a save sends the stored price, not one rounded to 3.33.
        QCOMPARE(row.sellingPrice, QStringLiteral("3.333"));
        QVERIFY(!row.isDirty());
        QCOMPARE(row.sellingPriceValue(), 3.333);
        // A third decimal of 5 is the case where rounding to two places would change the price and
        // make a row look edited as soon as it is loaded.
        QCOMPARE(QuickEditRow::from(storedProduct(3.335, 5)).sellingPrice, QStringLiteral("3.335"));
        QVERIFY(!QuickEditRow::from(storedProduct(3.335, 5)).isDirty());
        QCOMPARE(QuickEditRow::from(storedProduct(2, 2.5)).quantity, QStringLiteral("2.5"));
        QCOMPARE(QuickEditRow::from(storedProduct(2, -3)).quantity, QStringLiteral("-3.0"));
    }

    // All rows start from a price of 10, a quantity of 5 and no code. What counts is the value a
    // cell reads as, not its text: 5.00 equals the stored 5 and leaves the row unchanged, 5.5 does
    // not.
    void aRowIsChangedWhenACellDiffers_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("dirty");
        QTest::newRow("quantity 6.0") << "quantity" << "6.0" << true;
        QTest::newRow("quantity 6") << "quantity" << "6" << true;
        QTest::newRow("quantity 5") << "quantity" << "5" << false;
        QTest::newRow("quantity 5.00") << "quantity" << "5.00" << false;
        QTest::newRow("quantity 5.5") << "quantity" << "5.5" << true;
        // An emptied or unreadable figure falls back to the stored one, so it is no change. The
        // same holds below for letters and for an amount that is too large.
        QTest::newRow("quantity emptied") << "quantity" << "" << false;
        QTest::newRow("price with letters") << "sellingPrice" << "abc" << false;
        QTest::newRow("price 10 in arabic-indic") << "sellingPrice" << "١٠" << false;
        // The separator here is the Arabic decimal sign, so the cell reads as 10.5 and differs
        // from 10. The row above uses other digits for the same 10 and is no change.
        QTest::newRow("price 10.5 in persian") << "sellingPrice" << "۱۰٫۵" << true;
        QTest::newRow("price beyond any amount") << "sellingPrice" << "99999999999999" << false;
        QTest::newRow("price 10") << "sellingPrice" << "10" << false;
        // The blanks around the figure are ignored; the cent makes the difference.
        QTest::newRow("price 10.01") << "sellingPrice" << " 10.01 " << true;
        // A code of blanks trims to nothing, which equals a product stored without a code.
        QTest::newRow("blank code") << "code" << "   " << false;
        QTest::newRow("a code") << "code" << "X" << true;
    }
    void aRowIsChangedWhenACellDiffers()
    {
        QFETCH(QString, key);
        QFETCH(QString, text);
        QFETCH(bool, dirty);
        QuickEditRow row = QuickEditRow::from(storedProduct(10, 5));
        QVERIFY(!row.isDirty());
        if (key == QLatin1String("quantity"))
            row.quantity = text;
        else if (key == QLatin1String("sellingPrice"))
            row.sellingPrice = text;
        else
            row.code = text;
        QCOMPARE(row.isDirty(), dirty);
    }

    // A cell that does not read as a number its column takes keeps the stored value for the save
    // and carries its reason, which the grid shows on the cell; an empty one has none.
    void aFaultyCellKeepsTheStoredValueAndSaysWhy_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("discountType");
        QTest::addColumn<QString>("reason"); // empty: the cell reads
        QTest::newRow("tax above 100") << "tax" << "150" << "flat" << "Must be between 0 and 100";
        QTest::newRow("tax in arabic-indic") << "tax" << "١٥" << "flat" << "";
        // The limit of 100 applies to a discount only when its type is percent. The next row has
        // the same 120 as a flat amount and is accepted.
        QTest::newRow("a percent discount above 100") << "discount" << "120" << "percent" << "Must be between 0 and 100";
        QTest::newRow("a flat discount of 120") << "discount" << "120" << "flat" << "";
        QTest::newRow("a price of letters") << "sellingPrice" << "abc" << "flat" << "Must be a valid number (>= 0)";
        // Unlike a price, a quantity may be negative, as a stored one may be.
        QTest::newRow("a quantity below zero") << "quantity" << "-2" << "flat" << "";
        QTest::newRow("an emptied price") << "purchasePrice" << "" << "flat" << "";
    }
    void aFaultyCellKeepsTheStoredValueAndSaysWhy()
    {
        QFETCH(QString, key);
        QFETCH(QString, text);
        QFETCH(QString, discountType);
        QFETCH(QString, reason);
        Product p = storedProduct(10, 5);
        p.tax = 15;
        p.discount = 5;
        p.discountType = discountType;
        QuickEditRow row = QuickEditRow::from(p);
        // The map points into row, so writing through it changes the row under test. Both must
        // stay in the same scope, and at() throws for a key that is not listed, so a new data row
        // with another column needs an entry here.
        const std::map<QString, QString *> cells{{"tax", &row.tax},
                                                 {"discount", &row.discount},
                                                 {"sellingPrice", &row.sellingPrice},
                                                 {"purchasePrice", &row.purchasePrice},
                                                 {"quantity", &row.quantity}};
        *cells.at(key) = text;
        // The kind of a cell depends on its column and, for the discount, on the discount type, so
        // the type has to be passed in with the key.
        const auto kind = QuickProductCells::kindOf(key, false, discountType);
        QVERIFY(kind);
        QCOMPARE(QuickProductCells::fault(text, *kind, true).value_or(QString()), reason);
        // One cell was overwritten, yet all three figures are checked: the faulty one must read as
        // stored and the other two must be unaffected. For a tax of 150 the value stays 15, not
        // 100 and not 0.
        if (!reason.isEmpty()) {
            QVERIFY(!row.isDirty());
            QCOMPARE(row.taxValue(), 15.0);
            QCOMPARE(row.discountValue(), 5.0);
            QCOMPARE(row.sellingPriceValue(), 10.0);
        }
    }

    // Clearing a stored date is a change just as setting a category is.
    void referencesAndExpiryCountAsChanges()
    {
        Product p = storedProduct(10, 5);
        p.expiryDate = QDateTime(QDate(2026, 3, 5), QTime(0, 0));
        QuickEditRow row = QuickEditRow::from(p);
        row.expiryDate.reset();
        QVERIFY(row.isDirty());
        row = QuickEditRow::from(p);
        row.categoryId = QStringLiteral("c1");
        QVERIFY(row.isDirty());
        // Putting the category back to none makes the row unchanged again, so the state comes from
        // comparing with the stored product and not from a flag set by editing.
        row.categoryId.reset();
        QVERIFY(!row.isDirty());
    }

    // The badge is the cell's value minus the stored one with its sign: 15 - 12 gives +3. A
    // difference of zero has no badge, and an emptied cell reads as the stored 12, so it has none
    // either.
    void theQuantityBadgeShowsTheChange_data()
    {
        QTest::addColumn<double>("stored");
        QTest::addColumn<QString>("cell");
        QTest::addColumn<QString>("badge");
        QTest::newRow("up three") << 12.0 << "15" << "+3";
        QTest::newRow("down three") << 12.0 << "9" << "-3";
        QTest::newRow("no change") << 12.0 << "12" << "";
        QTest::newRow("emptied") << 12.0 << "" << "";
        // A difference that is not whole is written with two decimals: 4 - 2.5 gives +1.50.
        QTest::newRow("from a fraction") << 2.5 << "4" << "+1.50";
    }
    void theQuantityBadgeShowsTheChange()
    {
        QFETCH(double, stored);
        QFETCH(QString, cell);
        QFETCH(QString, badge);
        QuickEditRow row = QuickEditRow::from(storedProduct(10, stored));
        row.quantity = cell;
        QCOMPARE(QuickProductEditModel::deltaText(row.quantityDelta()), badge);
    }

    // The quantities sit around the limits: 5 is still low stock and 5.5 is in stock, while out of
    // stock means exactly 0. The -1 belongs to no level and shows up only when nothing is filtered
    // out.
    void theStockFilterKeepsItsLevel_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QList<double>>("kept");
        const QList<double> all{0, 5.5, -1, 5, 3, 10};
        QTest::newRow("all") << "all" << all;
        QTest::newRow("in stock") << "in_stock" << QList<double>{5.5, 10};
        QTest::newRow("low stock") << "low_stock" << QList<double>{5, 3};
        QTest::newRow("out of stock") << "out_of_stock" << QList<double>{0};
        // A filter name that is not known hides nothing, the same as "all".
        QTest::newRow("unknown") << "some" << all;
    }
    void theStockFilterKeepsItsLevel()
    {
        QFETCH(QString, filter);
        QFETCH(QList<double>, kept);
        std::vector<Product> page;
        for (double q : {0.0, 5.5, -1.0, 5.0, 3.0, 10.0})
            page.push_back(storedProduct(1, q));
        QList<double> got;
        for (const Product &p : QuickProductEditModel::_applyStockFilter(page, filter))
            got << p.quantity;
        QCOMPARE(got, kept);
    }

    void pagesOfTwentyFollowTheScroll()
    {
        Fixture fx;
        fx.products(25);
        // Creating the model reads nothing; the rows come with the first _loadProducts().
        QVERIFY(fx.model.rows().empty());
        finish(fx.model._loadProducts());
        QCOMPARE(fx.model.rowCount(), 20);
        QVERIFY(fx.model.hasMore());
        QCOMPARE(fx.model.offset(), 20);
        // The second page brings the 5 remaining rows. Fewer than 20 means the end is reached, so
        // hasMore() turns false.
        finish(fx.model._loadMoreProducts());
        QCOMPARE(fx.model.rowCount(), 25);
        QVERIFY(!fx.model.hasMore());
        QCOMPARE(fx.model.offset(), 25);
        // Nothing more to read.
        finish(fx.model._loadMoreProducts());
        QCOMPARE(fx.model.rowCount(), 25);
    }

    // The filter works on a page after it has been read, so a page may show nothing while products
    // remain. All 20 products have a quantity of 5 and are hidden, yet the offset moves on by 20
    // and hasMore() stays true. An offset that counted the rows shown would stay at 0 and read the
    // same page again.
    void aFilteredPageCountsEveryProductRead()
    {
        Fixture fx;
        fx.products(20, QStringLiteral("5"));
        fx.model.setStockFilter(QStringLiteral("out_of_stock"));
        finish(fx.model._loadProducts());
        QCOMPARE(fx.model.rowCount(), 0);
        QVERIFY(fx.model.hasMore());
        QCOMPARE(fx.model.offset(), 20);
    }

    void noLoadRunsDuringASave()
    {
        Fixture fx;
        fx.products(3);
        finish(fx.model._loadProducts());
        fx.edit(0, QStringLiteral("sellingPrice"), QStringLiteral("11"));
        // The task is kept and not awaited, so the checks below run while the save is under way.
        // The saving flag must be set before the save first waits for the database.
        auto saving = fx.model._saveChanges();
        QVERIFY(fx.model.isSaving());
        auto loading = fx.model._loadProducts();
        // The refused load is finished at once and leaves the three rows alone. Replacing them now
        // would drop the edit that the save is working on.
        QVERIFY(loading.isReady());
        QCOMPARE(fx.model.rowCount(), 3);
        QVERIFY(!fx.model.isLoading());
        // Nor is a cell edited while the save reads the rows.
        QVERIFY(!(fx.model.flags(fx.model.index(1, fx.model.columnOf(QStringLiteral("code")))) & Qt::ItemIsEditable));
        const auto o = result(std::move(saving));
        QCOMPARE(o.updated, 1);
        QCOMPARE(o.failed, 0);
    }

    // Renaming the table makes the reads fail. A loading flag that stayed set would leave the grid
    // waiting, so both kinds of load must clear theirs and report through loadFailed, once per
    // failed read.
    void aFailedReadClearsTheLoadingFlags()
    {
        Fixture fx;
        fx.products(25);
        finish(fx.model._loadProducts());
        QSignalSpy failed(&fx.model, &QuickProductEditModel::loadFailed);
        fx.exec(QStringLiteral("ALTER TABLE products RENAME TO products_away"));
        finish(fx.model._loadMoreProducts());
        QCOMPARE(failed.size(), 1);
        QVERIFY(!fx.model.isLoadingMore());
        finish(fx.model._loadProducts());
        QCOMPARE(failed.size(), 2);
        QVERIFY2(failed.last().at(0).toString().contains(QStringLiteral("products")), qPrintable(failed.last().at(0).toString()));
        QVERIFY(!fx.model.isLoading());
        // The next press tries again.
        fx.exec(QStringLiteral("ALTER TABLE products_away RENAME TO products"));
        finish(fx.model._loadProducts());
        QCOMPARE(fx.model.rowCount(), 20);
    }

    // A save with no changed row reports that there was nothing to do, queues nothing for the
    // server and does not leave the model in its saving state.
    void noChangedRowSavesNothing()
    {
        Fixture fx;
        fx.products(2);
        finish(fx.model._loadProducts());
        const auto o = result(fx.model._saveChanges());
        QVERIFY(o.nothingToSave);
        QVERIFY(!fx.model.isSaving());
        QCOMPARE(fx.queue().size(), size_t(0));
    }

    void aSaveSendsTheRowsValues()
    {
        Fixture fx;
        fx.products(1);
        fx.exec(QStringLiteral("UPDATE products SET expiry_date = 1767225600, category_id = 'c1'"));
        finish(fx.model._loadProducts());
        // setData accepts the faulty text, since edit() verifies its result. The save then sends
        // the stored 10 for this cell, while the other edits of the row still go through.
        fx.edit(0, QStringLiteral("sellingPrice"), QStringLiteral("abc"));
        fx.edit(0, QStringLiteral("quantity"), QStringLiteral("7.5"));
        fx.edit(0, QStringLiteral("code"), QStringLiteral("  N-1 "));
        // An invalid date is how a cell's date is cleared; the column then holds NULL.
        fx.edit(0, QStringLiteral("expiryDate"), QDateTime());
        const auto o = result(fx.model._saveChanges());
        QCOMPARE(o.updated, 1);
        // One text holds all five values. Joining with NULL would make the whole text NULL in
        // SQLite, so the cleared date goes through ifnull. The category was not edited and must
        // still be c1.
        QCOMPARE(fx.value(QStringLiteral("SELECT selling_price || ' ' || quantity || ' ' || code || ' ' || "
                                         "ifnull(expiry_date, 'none') || ' ' || category_id FROM products")),
                 QStringLiteral("10.0 7.5 N-1 none c1"));
        // After a save without failures the grid shows the first page again, nothing changed.
        QCOMPARE(fx.model.rowCount(), 1);
        QCOMPARE(fx.model.modifiedCount(), 0);
    }

    void aSecondSaveSendsOnlyTheRowsThatFailed()
    {
        startTenant();
        auto db = _scope->read(appDatabaseProvider);
        // The products are inserted as already synced and with server ids, outside the repository,
        // so the requests counted later come from the saves alone.
        for (int i = 0; i < 3; ++i)
            finish(db->customStatement(QStringLiteral("INSERT INTO products (id, name, selling_price, quantity, server_id, synced) "
                                                      "VALUES (?, ?, 10, 5, ?, 1)"),
                                       {QStringLiteral("p%1").arg(i), QStringLiteral("Product %1").arg(i), QString::number(100 + i)}));
        QuickProductEditModel model([db] { return db; }, _scope->read(productRepositoryProvider));
        finish(model._loadProducts());
        QCOMPARE(model.rowCount(), 3);
        for (int row = 0; row < 3; ++row)
            QVERIFY(model.setData(model.index(row, model.columnOf(QStringLiteral("sellingPrice"))), QStringLiteral("12")));
        // Only p1 is refused. A temporary trigger belongs to its database connection, so it is
        // created through the same database object the model writes to.
        finish(db->customStatement(QStringLiteral("CREATE TEMP TRIGGER refuse_p1 BEFORE UPDATE ON products WHEN NEW.id = 'p1' "
                                                  "BEGIN SELECT RAISE(ABORT, 'refused by the test'); END")));
        const auto first = result(model._saveChanges());
        QCOMPARE(first.updated, 2);
        QCOMPARE(first.failed, 1);
        // Every row stays; only the one that failed is still changed.
        QCOMPARE(model.rowCount(), 3);
        QCOMPARE(model.modifiedCount(), 1);
        // Row 1 is p1: the three rows come in the order of their numbers.
        QVERIFY(model.rows()[1].isDirty());
        push();
        // The refused row has sent nothing: the requests are those of p0 and p2.
        QCOMPARE(_tenant->requestsTo(QStringLiteral("/api/v1/product/update")).size(), 2);

        finish(db->customStatement(QStringLiteral("DROP TRIGGER refuse_p1")));
        const auto second = result(model._saveChanges());
        QCOMPARE(second.updated, 1);
        QCOMPARE(second.failed, 0);
        push();
        const auto updates = _tenant->requestsTo(QStringLiteral("/api/v1/product/update"));
        // Two requests from the first save and one from the second. Sending every row again would
        // have made five.
        QCOMPARE(updates.size(), 3);
        // The request carries the product's own id, p1, and not its server id 101.
        QCOMPARE(jsonString(updates.last().json().value_or(Json())["id"]), QStringLiteral("p1"));
        QCOMPARE(model.modifiedCount(), 0);
    }
};

VELMORA_TEST_GUILESS_MAIN(QuickProductEditModelTest)
#include "tst_quick_product_edit_model.moc"
