// The quick entry grid's model over a migrated database: the rows it starts with, which rows are
// filled, Save All with and without failures, row removal, and the quick creation of a reference.
#include "features/brands/data/brand_repository.h"
#include "features/categories/data/category_repository.h"
#include "features/products/data/product_repository.h"
#include "features/products/providers/quick_product_entry_model.h"
#include "features/units/data/unit_repository.h"
#include "support/catalogue_fixture.h"
#include "support/test_main.h"

#include <QTest>

using namespace velmora;
using namespace velmora::test;

namespace {

struct Fixture : CatalogueFixture {
    // The services come from the scope of the base class, which is built before the model and
    // outlives it. They share one database with the SQL helpers, so a test can check what the
    // model wrote.
    QuickProductEntryModel model{{.database = [db = db] { return db; },
                                  .products = scope.read(productRepositoryProvider),
                                  .categories = scope.read(categoryRepositoryProvider),
                                  .brands = scope.read(brandRepositoryProvider),
                                  .units = scope.read(unitRepositoryProvider)}};

    // The model itself starts without rows. The first one is added here, and row() relies on it,
    // since it looks at the last row.
    Fixture() { model._addRow(); }

    // Writes through setData, as the grid does, so what a test types passes the same path as real
    // input. A failure here marks the test as failed but returns only from this helper.
    void set(int row, const QString &key, const QVariant &value)
    {
        QVERIFY(model.setData(model.index(row, model.columnOf(key)), value));
    }
    // A new row with a name and a selling price.
    void row(const QString &name, const QString &price)
    {
        // The last row is reused while both its name and its price are empty, so the first call
        // fills the row made by the constructor and later calls add their own. A row given a name
        // but no price counts as used.
        if (!model.rows().back().name.isEmpty() || !model.rows().back().sellingPrice.isEmpty())
            model._addRow();
        const int at = model.rowCount() - 1;
        set(at, QStringLiteral("name"), name);
        set(at, QStringLiteral("sellingPrice"), price);
    }
    // The inner query sorts the names before they are joined, so the result does not depend on the
    // order in which the products were made.
    QString names() { return value(QStringLiteral("SELECT group_concat(name, ',') FROM (SELECT name FROM products ORDER BY name)")); }
};

} // namespace

class QuickProductEntryModelTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void theGridOpensWithOneEmptyRow()
    {
        Fixture fx;
        QCOMPARE(fx.model.rowCount(), 1);
        const QuickEntryRow &row = fx.model.rows().front();
        // A new row's figures are texts with defaults, one piece and no tax or discount, while the
        // name and the price start empty. That is why an untouched row is not taken as filled.
        QCOMPARE(row.quantity, QStringLiteral("1"));
        QCOMPARE(row.tax, QStringLiteral("0"));
        QCOMPARE(row.discount, QStringLiteral("0"));
        QVERIFY(row.name.isEmpty() && row.sellingPrice.isEmpty() && !row.categoryId && !row.expiryDate);
        QCOMPARE(fx.model.visibleColumns(), QuickProductColumns::defaultVisible());
        // The first column shows the row's number, counted from 1.
        QCOMPARE(fx.model.data(fx.model.index(0, 0)).toInt(), 1);
        QCOMPARE(fx.model.invoiceType(), QStringLiteral("opening_inventory"));
    }

    // A row is filled when its name is more than blanks and its price reads as a number of zero or
    // more. A price of 0 counts, but an empty one does not.
    void aRowIsFilledByANameAndAPrice_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("price");
        QTest::addColumn<bool>("filled");
        QTest::newRow("12.5 with blanks") << "Tea" << " 12.5 " << true;
        QTest::newRow("zero") << "Tea" << "0" << true;
        QTest::newRow("arabic-indic digits") << "Tea" << "١٢٫٥" << true;
        // A price too large to accept reads as no price, so the row is not filled, rather than
        // filled with a capped amount.
        QTest::newRow("beyond any amount") << "Tea" << "99999999999999" << false;
        QTest::newRow("letters") << "Tea" << "abc" << false;
        QTest::newRow("negative") << "Tea" << "-1" << false;
        QTest::newRow("empty price") << "Tea" << "" << false;
        QTest::newRow("blank name") << "   " << "10" << false;
    }
    void aRowIsFilledByANameAndAPrice()
    {
        QFETCH(QString, name);
        QFETCH(QString, price);
        QFETCH(bool, filled);
        // The row is tested on its own, since whether it is filled depends on its texts and needs
        // neither a model nor a database.
        QuickEntryRow row;
        row.name = name;
        row.sellingPrice = price;
        QCOMPARE(row.isFilled(), filled);
    }

    // The expected text lists selling price, purchase price, quantity, tax, discount, discount
    // type, code and Arabic name. An emptied quantity is stored as 0 and not as the 1 the row
    // started with.
    void aNameAndAPriceMakeAProductWithTheDefaults_data()
    {
        QTest::addColumn<QString>("quantity");
        QTest::addColumn<QString>("stored");
        QTest::newRow("quantity as it starts") << "1" << "10.0 0.0 1.0 0.0 0.0 flat <none> <none>";
        QTest::newRow("quantity emptied") << "" << "10.0 0.0 0.0 0.0 0.0 flat <none> <none>";
    }
    void aNameAndAPriceMakeAProductWithTheDefaults()
    {
        QFETCH(QString, quantity);
        QFETCH(QString, stored);
        Fixture fx;
        // The blanks around the name must be gone when it is stored, or the query below, which
        // looks for exactly Tea, finds nothing.
        fx.row(QStringLiteral("  Tea "), QStringLiteral("10"));
        fx.set(0, QStringLiteral("quantity"), quantity);
        const auto o = result(fx.model._submit());
        QCOMPARE(o.created, 1);
        QCOMPARE(o.failed, 0);
        // In SQLite a NULL in a joined text makes the whole text NULL, so the code and the Arabic
        // name, which may be missing, are given a visible mark.
        QCOMPARE(fx.value(QStringLiteral("SELECT selling_price || ' ' || purchase_price || ' ' || quantity || ' ' || tax || ' ' "
                                         "|| discount || ' ' || discount_type || ' ' || ifnull(code, '<none>') || ' ' "
                                         "|| ifnull(name_ar, '<none>') FROM products WHERE name = 'Tea'")),
                 stored);
        // The new product leaves one entry in the queue for the server.
        QCOMPARE(fx.queue().size(), size_t(1));
    }

    // The cells are read as typed, in any digits; a figure that does not read is never sent as 0:
    // its row is not made, counts as a failure and stays, marked, with the reason on the cell.
    void figuresAreReadAsTypedOrHoldTheirRow_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored"); // the product's figures; empty: not made
        QTest::addColumn<QString>("reason");
        QTest::newRow("a quantity of 2.5") << "quantity" << "2.5" << "10.0 0.0 2.5 0.0 0.0" << "";
        QTest::newRow("a quantity in arabic-indic") << "quantity" << "٢٫٥" << "10.0 0.0 2.5 0.0 0.0" << "";
        QTest::newRow("a tax in persian") << "tax" << "۱۵" << "10.0 0.0 1.0 15.0 0.0" << "";
        // The grouping sign is skipped and not taken for a decimal one, so this reads as 1200.
        QTest::newRow("a purchase price grouped") << "purchasePrice" << "١٬٢٠٠" << "10.0 1200.0 1.0 0.0 0.0" << "";
        QTest::newRow("a tax above 100") << "tax" << "150" << "" << "Must be between 0 and 100";
        QTest::newRow("a purchase price of junk") << "purchasePrice" << "1.2.3" << "" << "Must be a valid number (>= 0)";
        QTest::newRow("a discount beyond any amount") << "discount" << "99999999999999" << "" << "Must be at most 4,999,999.99";
    }
    void figuresAreReadAsTypedOrHoldTheirRow()
    {
        QFETCH(QString, key);
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        QFETCH(QString, reason);
        Fixture fx;
        fx.row(QStringLiteral("Tea"), QStringLiteral("10"));
        // The second row is always valid. It shows that a faulty figure holds back its own row and
        // not the rest of the save.
        fx.row(QStringLiteral("Cake"), QStringLiteral("2"));
        fx.set(0, key, typed);
        const QModelIndex cell = fx.model.index(0, fx.model.columnOf(key));
        // The reason is already on the cell before anything is saved. It is read now because a
        // successful save takes the row away, and the index with it.
        QCOMPARE(fx.model.data(cell, Qt::ToolTipRole).toString(), reason);
        const auto o = result(fx.model._submit());
        // Cake is made and leaves the grid, Tea counts as the one failure and stays. A name and a
        // price that read make Tea a filled row, so its bad figure is a failure and not a reason
        // to skip it silently.
        if (stored.isEmpty()) {
            QCOMPARE(o.created, 1);
            QCOMPARE(o.failed, 1);
            QCOMPARE(fx.names(), QStringLiteral("Cake"));
            QCOMPARE(fx.model.rowCount(), 1);
            QCOMPARE(fx.model.rows().front().name, QStringLiteral("Tea"));
            return;
        }
        QCOMPARE(o.created, 2);
        QCOMPARE(o.failed, 0);
        QCOMPARE(fx.value(QStringLiteral("SELECT selling_price || ' ' || purchase_price || ' ' || quantity || ' ' || tax || ' ' "
                                         "|| discount FROM products WHERE name = 'Tea'")),
                 stored);
    }

    void aFullSaveClearsEveryRow()
    {
        Fixture fx;
        fx.row(QStringLiteral("A"), QStringLiteral("1"));
        fx.row(QStringLiteral("B"), QStringLiteral("2"));
        fx.row(QStringLiteral("C"), QStringLiteral("3"));
        // A price that does not read leaves this row unfilled, so the save does not try it. As
        // nothing failed, the grid is cleared and this row goes too. When a row does fail, the
        // unfilled ones are kept, as the next test shows.
        fx.row(QStringLiteral("Not saved"), QStringLiteral("abc"));
        QCOMPARE(fx.model.rowCount(), 4);
        const auto o = result(fx.model._submit());
        QCOMPARE(o.created, 3);
        // The one row left is a new empty one, so the grid is never without a row to type in.
        QCOMPARE(fx.model.rowCount(), 1);
        QVERIFY(fx.model.rows().front().name.isEmpty());
        QCOMPARE(fx.names(), QStringLiteral("A,B,C"));
    }

    void aSecondSaveMakesOnlyWhatFailed()
    {
        Fixture fx;
        // The database refuses this one name, so the failure comes from the insert itself and not
        // from a check on the cells.
        fx.exec(QStringLiteral("CREATE TEMP TRIGGER refuse_bad BEFORE INSERT ON products WHEN NEW.name = 'Bad' "
                               "BEGIN SELECT RAISE(ABORT, 'refused by the test'); END"));
        fx.row(QStringLiteral("A"), QStringLiteral("1"));
        fx.row(QStringLiteral("Bad"), QStringLiteral("2"));
        fx.row(QStringLiteral("C"), QStringLiteral("3"));
        fx.row(QStringLiteral("Not filled"), QString());
        const auto first = result(fx.model._submit());
        QCOMPARE(first.created, 2);
        QCOMPARE(first.failed, 1);
        // The rows made leave; the failed and the unfilled ones stay.
        QCOMPARE(fx.model.rowCount(), 2);
        QCOMPARE(fx.model.rows()[0].name, QStringLiteral("Bad"));
        QCOMPARE(fx.model.rows()[1].name, QStringLiteral("Not filled"));
        // The row numbers follow the rows that remain: the unfilled row was fourth and is now
        // second.
        QCOMPARE(fx.model.data(fx.model.index(1, 0)).toInt(), 2);

        fx.exec(QStringLiteral("DROP TRIGGER refuse_bad"));
        const auto second = result(fx.model._submit());
        QCOMPARE(second.created, 1);
        QCOMPARE(second.failed, 0);
        QCOMPARE(fx.names(), QStringLiteral("A,Bad,C"));
        // One entry per product made: two from the first save and one from the second. The refused
        // insert has left none behind.
        QCOMPARE(fx.queue().size(), size_t(3));
    }

    // Neither a row with a name alone nor an empty one is filled. The save then reports that there
    // was nothing to do, leaves its submitting state and keeps both rows, including the typed
    // name.
    void nothingFilledSavesNothing()
    {
        Fixture fx;
        fx.row(QStringLiteral("No price"), QString());
        fx.model._addRow();
        const auto o = result(fx.model._submit());
        QVERIFY(o.nothingToSave);
        QVERIFY(!fx.model.isSubmitting());
        QCOMPARE(fx.model.rowCount(), 2);
    }

    void theLastRowIsNeverRemoved()
    {
        Fixture fx;
        // The delete button sits in the last column, whichever columns are visible.
        const int deleteColumn = fx.model.columnCount() - 1;
        QVERIFY(!fx.model.data(fx.model.index(0, deleteColumn), QuickProductEntryModel::DeletableRole).toBool());
        // The model refuses the removal itself and returns false, so the rule does not rest on the
        // button alone.
        QVERIFY(!fx.model._removeRow(0));
        fx.model._addRow();
        fx.set(1, QStringLiteral("name"), QStringLiteral("Second"));
        // Whether a row can be deleted depends on how many there are, so adding a second one makes
        // the first deletable too.
        QVERIFY(fx.model.data(fx.model.index(0, deleteColumn), QuickProductEntryModel::DeletableRole).toBool());
        QVERIFY(fx.model.data(fx.model.index(1, deleteColumn), QuickProductEntryModel::DeletableRole).toBool());
        QVERIFY(fx.model._removeRow(0));
        QCOMPARE(fx.model.rowCount(), 1);
        // The row below moves up with its contents, so the name is now found at index 0.
        QCOMPARE(fx.model.rows().front().name, QStringLiteral("Second"));
    }

    // In Arabic a category or brand is captioned by its Arabic name, and by its name when it has
    // none, an empty one included.
    void aReferenceIsCaptionedByItsShownName_data()
    {
        QTest::addColumn<QString>("arabicSql");
        QTest::addColumn<QString>("shown");
        QTest::newRow("an Arabic name") << "'مشروبات'" << "مشروبات";
        QTest::newRow("none") << "NULL" << "Drinks";
        QTest::newRow("an empty one") << "''" << "Drinks";
    }
    void aReferenceIsCaptionedByItsShownName()
    {
        QFETCH(QString, arabicSql);
        QFETCH(QString, shown);
        Fixture fx;
        // The value is placed in the statement as SQL, with its quotes, because a missing name and
        // an empty one must reach the table as different things: NULL and ''.
        fx.exec(QStringLiteral("INSERT INTO categories (id, name, name_ar) VALUES ('c-1', 'Drinks', %1)").arg(arabicSql));
        fx.exec(QStringLiteral("INSERT INTO brands (id, name, name_ar) VALUES ('b-1', 'Drinks', %1)").arg(arabicSql));
        finish(fx.model._loadRefData());
        QCOMPARE(fx.model.references().caption(QuickReferenceKind::category, QStringLiteral("c-1"), true), shown);
        QCOMPARE(fx.model.references().caption(QuickReferenceKind::brand, QStringLiteral("b-1"), true), shown);
        // The list offered for choosing must use the same caption as a cell that already holds the
        // reference, fallback included.
        const auto offered = fx.model.references().choices(QuickReferenceKind::category, true);
        QCOMPARE(offered.size(), size_t(1));
        QCOMPARE(offered.front().caption, shown);
    }

    void aQuickCreateAddsTheRecordToTheLists()
    {
        Fixture fx;
        finish(fx.model._loadRefData());
        // A name of blanks is refused, and the result is empty instead of an id.
        QVERIFY(!result(fx.model._quickCreate(QuickReferenceKind::category, QStringLiteral("   "), QString())));
        // The name is stored without its blanks, which is why the later attempt with plain Drinks
        // counts as the same name.
        const auto id = result(fx.model._quickCreate(QuickReferenceKind::category, QStringLiteral(" Drinks "), QStringLiteral("مشروبات")));
        QVERIFY(id);
        // The new record is in the model's list at once, without another _loadRefData(), and its
        // id can be captioned straight away.
        QCOMPARE(fx.model.references().categories.size(), size_t(1));
        QCOMPARE(fx.model.references().caption(QuickReferenceKind::category, *id, true), QStringLiteral("مشروبات"));
        // A root category of the same name is refused: nothing comes back.
        QVERIFY(!result(fx.model._quickCreate(QuickReferenceKind::category, QStringLiteral("Drinks"), QString())));
        QCOMPARE(fx.value(QStringLiteral("SELECT COUNT(*) FROM categories")), QStringLiteral("1"));
        const auto unit = result(fx.model._quickCreate(QuickReferenceKind::unit, QStringLiteral("kg"), QString()));
        QVERIFY(unit);
        // No Arabic name was given for the unit, yet kg has an Arabic caption: units do not simply
        // fall back to their name as categories and brands do.
        QCOMPARE(fx.model.references().caption(QuickReferenceKind::unit, *unit, true), QStringLiteral("كجم"));
        QVERIFY(result(fx.model._quickCreate(QuickReferenceKind::brand, QStringLiteral("Acme"), QString())));
        QCOMPARE(fx.model.references().brands.size(), size_t(1));
    }

    // A screen closed while its lists are read: a read that then fails must not touch the model.
    void aFailedReadAfterTheGridIsGoneTouchesNothing()
    {
        // The plain fixture is used because the model has to be destroyed on its own, while the
        // database and the services it was reading from stay alive.
        CatalogueFixture fx;
        // With its table renamed, the read of the units is bound to fail.
        fx.exec(QStringLiteral("ALTER TABLE units RENAME TO units_elsewhere"));
        auto model = std::make_unique<QuickProductEntryModel>(QuickProductEntryModel::Services{
            .database = [db = fx.db] { return db; },
            .products = fx.scope.read(productRepositoryProvider),
            .categories = fx.scope.read(categoryRepositoryProvider),
            .brands = fx.scope.read(brandRepositoryProvider),
            .units = fx.scope.read(unitRepositoryProvider)});
        auto loading = model->_loadRefData();
        // The task is still held here, so the read outlives the model. Whatever it does on
        // failure, such as clearing a flag or reporting the error, must first find out that the
        // model is gone.
        model.reset();
        // Runs the read to its end with the model gone. There is no value to compare: the test
        // passes when this ends without a crash or an error.
        finish(std::move(loading));
    }
};

VELMORA_TEST_GUILESS_MAIN(QuickProductEntryModelTest)
#include "tst_quick_product_entry_model.moc"
