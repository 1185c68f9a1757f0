// The quick product edit grid in the signed-in shell: nothing read before Load Products, the rows
// and footer in both languages, the quantity cell under the keyboard, a save with a refused row
// and the second save that sends only that row, paging on scroll, filters that wait for the next
// load, and a cleared expiry date.
#include "features/products/providers/quick_product_edit_model.h"
#include "features/products/ui/screens/quick_product_edit_screen.h"
#include "features/products/ui/widgets/quick_product_chips.h"
#include "features/products/ui/widgets/quick_product_dialogs.h"
#include "features/products/ui/widgets/quick_product_grid.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_empty_state.h"
#include "shared/widgets/v_search_bar.h"
#include "shared/widgets/v_text.h"
#include "support/test_main.h"
#include "support/ui/calendar_support.h"
#include "support/ui/catalogue_screen_fixture.h"

#include <QCalendarWidget>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>

using namespace velmora;
using test::CatalogueScreenFixture;

namespace {

using A = QuickProductGrid::CellAction;

// Inserts one product straight into the table. An empty Arabic name is stored as NULL, not as an
// empty text, and the product gets a server id made from its own id, so p-tea becomes s-p-tea.
void addProduct(CatalogueScreenFixture &f, const QString &id, const QString &name, double price, double quantity,
                const QString &nameAr = QString())
{
    f.exec(QStringLiteral("INSERT INTO products (id, name, name_ar, selling_price, quantity, server_id) VALUES (?, ?, ?, ?, ?, ?)"),
           {id, name, nameAr.isEmpty() ? SqlValue() : SqlValue(nameAr), price, quantity, QString(QStringLiteral("s-") + id)});
}

// Opens the grid, presses Load Products and waits until loading has ended with `rows` rows. That
// number is what the first page holds and not the size of the table: for 45 products it is 20.
// Gives null if the screen does not open.
QuickProductEditScreen *openAndLoad(CatalogueScreenFixture &f, int rows)
{
    auto *screen = f.open<QuickProductEditScreen>(QStringLiteral("/products/quick-edit"));
    if (!screen)
        return nullptr;
    screen->loadButton()->click();
    // The outcome is not passed on; after a timeout the screen is still returned, and the caller's
    // own comparisons have to catch it.
    [[maybe_unused]] const bool loaded = QTest::qWaitFor([&] { return !screen->model()->isLoading() && screen->model()->rowCount() == rows; });
    test::settle(2);
    return screen;
}

// Looks the column up by its key, so the tests keep working when the visible columns or their
// order change. Another role, such as the tooltip, can be asked for in the same way.
QString cell(const QuickProductEditModel *model, int row, const QString &key, int role = Qt::DisplayRole)
{
    return model->data(model->index(row, model->columnOf(key)), role).toString();
}

// Being modified belongs to the whole row, so asking at column 0 is enough.
bool dirty(const QuickProductEditModel *model, int row)
{
    return model->data(model->index(row, 0), QuickProductEditModel::DirtyRole).toBool();
}

} // namespace

// The tests work on two levels. Some set values through the model and check what the screen shows
// of them, while others click and type in the grid and check what reaches the model. In both, a
// row counts as modified while it differs from its stored values, and the save badge, pill and
// footer follow that count.
class QuickProductEditScreenTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void nothingIsReadBeforeLoadProducts_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("count");
        QTest::addColumn<QString>("modified");
        QTest::addColumn<QString>("tooltip");
        QTest::newRow("English") << "en" << QStringList{"Rice", "Sugar", "Tea"} << "3 products" << "1 modified" << "Edit: Tea";
        // The tooltip names the product by its name, not its Arabic name.
        QTest::newRow("Arabic") << "ar" << QStringList{"Rice", "Sugar", "شاي"} << "3 منتج" << "1 معدل" << "تعديل: Tea";
    }
    // Goes from the empty screen through the first load to edits in two rows, then undoes one of
    // them. It stops before a save, so the stored values stay the reference throughout.
    void nothingIsReadBeforeLoadProducts()
    {
        QFETCH(QString, language);
        QFETCH(QStringList, names);
        QFETCH(QString, count);
        QFETCH(QString, modified);
        QFETCH(QString, tooltip);
        CatalogueScreenFixture f(language, 1180, 760);
        // The products are added out of order, so Rice, Sugar and Tea in the grid show that the
        // load sorts them.
        addProduct(f, QStringLiteral("p-tea"), QStringLiteral("Tea"), 3.333, 5, QStringLiteral("شاي"));
        addProduct(f, QStringLiteral("p-rice"), QStringLiteral("Rice"), 10, 0);
        addProduct(f, QStringLiteral("p-sugar"), QStringLiteral("Sugar"), 8, 12);
        auto *screen = f.open<QuickProductEditScreen>(QStringLiteral("/products/quick-edit"));
        QVERIFY(screen);
        QCOMPARE(screen->face(), QuickProductEditScreen::Face::empty);
        // The products are already in the table, so no rows here means that opening the screen did
        // not load them.
        QCOMPARE(screen->model()->rowCount(), 0);
        QVERIFY(!screen->footer()->isVisible());
        QVERIFY(!screen->saveButton()->isEnabled());
        f.screenshot(QStringLiteral("quick-edit-empty-") + language);

        // The button of the empty state starts the load here; the other tests use the one found by
        // loadButton().
        screen->emptyState()->actionButton()->click();
        QTRY_COMPARE(screen->face(), QuickProductEditScreen::Face::grid);
        QuickProductEditModel *model = screen->model();
        QCOMPARE(model->rowCount(), 3);
        QStringList shown;
        for (int r = 0; r < 3; ++r)
            shown << cell(model, r, QStringLiteral("name"));
        QCOMPARE(shown, names);
        QCOMPARE(screen->countText()->text(), count);
        // Three rows are fewer than a full page, so the end is known after the first read and the
        // closing line appears at once.
        QVERIFY(screen->endLine()->isVisible());
        QCOMPARE(screen->endLine()->text(), count);

        // 3.333 is shown with every decimal it has and still equals the stored price: loading
        // changes no row (it once showed 3.33, marked the row and rounded the price at the save).
        QCOMPARE(cell(model, 2, QStringLiteral("sellingPrice")), QStringLiteral("3.333"));
        QVERIFY(!dirty(model, 2));
        QCOMPARE(screen->saveBadge()->count(), 0);
        model->setData(model->index(2, model->columnOf(QStringLiteral("sellingPrice"))), QStringLiteral("3.5"));
        QVERIFY(dirty(model, 2));
        // An edit marks its own row and leaves the others alone.
        QVERIFY(!dirty(model, 0) && !dirty(model, 1));
        QCOMPARE(cell(model, 2, QStringLiteral("marker"), Qt::ToolTipRole), tooltip);
        // The badge counts modified rows. It goes to 2 further down, when a second row is edited.
        QCOMPARE(screen->saveBadge()->count(), 1);
        QVERIFY(screen->modifiedPill()->isVisible());
        QCOMPARE(screen->modifiedPill()->text(), modified);
        QVERIFY(screen->footerSaveButton()->isVisible());

        // The quantity badge follows the cell: 12 to 15 is +3.
        model->setData(model->index(1, model->columnOf(QStringLiteral("quantity"))), QStringLiteral("15"));
        // The role gives the difference between the cell and the stored quantity as a number, and
        // deltaText() turns it into the signed text of the badge.
        QCOMPARE(QuickProductEditModel::deltaText(model->index(1, model->columnOf(QStringLiteral("quantity"))).data(QuickProductEditModel::DeltaRole).toDouble()),
                 QStringLiteral("+3"));
        QCOMPARE(screen->saveBadge()->count(), 2);
        test::settle(3);
        f.screenshot(QStringLiteral("quick-edit-") + language);

        // Putting the quantity back clears the marking.
        model->setData(model->index(1, model->columnOf(QStringLiteral("quantity"))), QStringLiteral("12"));
        // The marking comes from comparing with the stored value and not from the fact that
        // someone typed, so 12 typed over 15 takes the row out of the count. The price edit in the
        // third row remains.
        QCOMPARE(screen->saveBadge()->count(), 1);
    }

    // The cell starts as the decimal it edits, so a keystroke at its end keeps the digits in place.
    void theQuantityCellUnderTheKeyboard_data()
    {
        // True selects the whole text first, so the typing replaces it; false puts the cursor at
        // the end and adds to it.
        QTest::addColumn<bool>("replace");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("changed");
        QTest::addColumn<QString>("badge");
        // "5.0" with a 5 behind it reads 5.05, which is 0.05 above the stored 5.
        QTest::newRow("one keystroke at the end") << false << "5" << "5.05" << true << "+0.05";
        // The text differs from "5.0" but the number does not, so the row stays unmarked and the
        // badge is empty.
        QTest::newRow("5 for 5.0") << true << "5" << "5" << false << "";
        QTest::newRow("15") << true << "15" << "15" << true << "+10";
        // From 5 down to -2 is a change of -7; quantities below zero are accepted.
        QTest::newRow("a minus stays in front") << true << "-2" << "-2" << true << "-7";
        // The editor keeps only the 7, so the change is 7 - 5 = 2.
        QTest::newRow("letters are dropped") << true << "7kg" << "7" << true << "+2";
    }
    // Uses real clicks and keys, since it is the editor in the cell that is tested here and not
    // only the model behind it.
    void theQuantityCellUnderTheKeyboard()
    {
        QFETCH(bool, replace);
        QFETCH(QString, typed);
        QFETCH(QString, text);
        QFETCH(bool, changed);
        QFETCH(QString, badge);
        CatalogueScreenFixture f;
        addProduct(f, QStringLiteral("p-tea"), QStringLiteral("Tea"), 10, 5);
        auto *screen = openAndLoad(f, 1);
        QVERIFY(screen);
        QuickProductEditModel *model = screen->model();
        QCOMPARE(cell(model, 0, QStringLiteral("quantity")), QStringLiteral("5.0"));
        QVERIFY(!dirty(model, 0));

        QuickProductGrid *grid = screen->grid();
        const QModelIndex quantity = grid->cell(0, QStringLiteral("quantity"));
        const QRect box = grid->visualRect(quantity);
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, QPoint(box.left() + 20, box.center().y()));
        test::settle(2);
        // The editor is the widget the grid has placed on that cell; if the click opened none, the
        // cast gives null and the next check stops the test.
        auto *editor = qobject_cast<QLineEdit *>(grid->indexWidget(quantity));
        QVERIFY(editor);
        QCOMPARE(editor->text(), QStringLiteral("5.0"));
        if (replace)
            editor->selectAll();
        else
            QTest::keyClick(editor, Qt::Key_End);
        QTest::keyClicks(editor, typed);
        QCOMPARE(editor->text(), text);
        // The model already holds the new text although neither Enter nor a change of focus has
        // happened: each keystroke is passed on.
        QCOMPARE(cell(model, 0, QStringLiteral("quantity")), text);
        QCOMPARE(dirty(model, 0), changed);
        QCOMPARE(QuickProductEditModel::deltaText(quantity.data(QuickProductEditModel::DeltaRole).toDouble()), badge);
        QCOMPARE(screen->saveBadge()->count(), changed ? 1 : 0);
    }

    // The saved rows take what was stored as their reference, so the second save sends only the
    // refused one.
    void aSaveWithARefusedRow()
    {
        // Three rows get the same new price and the database refuses one of them. The first save
        // must store the other two, and the second must send the one left over.
        CatalogueScreenFixture f;
        // The names are in alphabetical order, so the rows are Beans 0, Rice 1 and Tea 2.
        for (const QString name : {"Beans", "Rice", "Tea"})
            addProduct(f, QStringLiteral("p-") + name.toLower(), name, 10, 5);
        auto *screen = openAndLoad(f, 3);
        QVERIFY(screen);
        QuickProductEditModel *model = screen->model();
        for (int r = 0; r < 3; ++r)
            model->setData(model->index(r, model->columnOf(QStringLiteral("sellingPrice"))), QStringLiteral("11"));
        QCOMPARE(screen->saveBadge()->count(), 3);
        // The trigger makes every update of Rice fail, while the other two products can still be
        // written. It stays in force until it is dropped below.
        f.exec(QStringLiteral("CREATE TEMP TRIGGER refuse_rice BEFORE UPDATE ON products WHEN NEW.id = 'p-rice' "
                              "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
        // The queue is compared with this starting size, so entries already in it do not matter.
        const size_t queuedBefore = f.queue().size();

        screen->saveButton()->click();
        QTRY_COMPARE(f.lastToast(), QStringLiteral("2 products updated • 1 Error"));
        QTRY_VERIFY(!model->isSaving());
        QCOMPARE(model->rowCount(), 3);
        QCOMPARE(model->modifiedCount(), 1);
        // Only Rice keeps its marking; the two stored rows have taken 11 as their new reference.
        QVERIFY(dirty(model, 1) && !dirty(model, 0) && !dirty(model, 2));
        // One entry for the server per stored row, and none for the refused one.
        QCOMPARE(f.queue().size(), queuedBefore + 2);

        f.exec(QStringLiteral("DROP TRIGGER refuse_rice"));
        screen->footerSaveButton()->click();
        QTRY_COMPARE(f.lastToast(), QStringLiteral("1 products updated"));
        QTRY_VERIFY(!model->isSaving() && !model->isLoading());
        // One more entry for Rice makes three. Sending all the rows again would have made five.
        QCOMPARE(f.queue().size(), queuedBefore + 3);
        QCOMPARE(f.value(QStringLiteral("SELECT group_concat(selling_price, ',') FROM products")), QStringLiteral("11.0,11.0,11.0"));
        QTRY_COMPARE(model->modifiedCount(), 0);

        // With no row modified, the press ends in a message.
        screen->saveButton()->click();
        QTRY_COMPARE(f.lastToast(), QStringLiteral("No rows to save"));
    }

    // Loads 45 products in pages of 20, 20 and 5 by moving the scroll bar to its end, and watches
    // the count text and the closing line change once the last page is in.
    void pagesFollowTheScroll()
    {
        CatalogueScreenFixture f;
        for (int i = 0; i < 45; ++i)
            addProduct(f, QStringLiteral("p%1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("Product %1").arg(i, 2, 10, QLatin1Char('0')),
                       10, 5);
        auto *screen = openAndLoad(f, 20);
        QVERIFY(screen);
        // The plus sign says that more rows may follow, because the page was full.
        QCOMPARE(screen->countText()->text(), QStringLiteral("20+ products"));
        QVERIFY(!screen->endLine()->isVisible());

        QScrollBar *bar = screen->grid()->verticalScrollBar();
        bar->setValue(bar->maximum());
        QTRY_COMPARE(screen->model()->rowCount(), 40);
        // The range of the scroll bar grows with the new rows, so the layout must catch up before
        // maximum() is read again.
        test::settle(2);
        bar->setValue(bar->maximum());
        QTRY_COMPARE(screen->model()->rowCount(), 45);
        QTRY_COMPARE(screen->countText()->text(), QStringLiteral("45 products"));
        QVERIFY(screen->endLine()->isVisible());
        QCOMPARE(screen->endLine()->text(), QStringLiteral("45 products"));
        // The last page was short: no further read.
        bar->setValue(bar->maximum() - 1);
        // Setting a scroll bar to the value it already has sends no signal, so it is moved one
        // step away and back to reach the end anew.
        bar->setValue(bar->maximum());
        test::settle(3);
        QCOMPARE(screen->model()->rowCount(), 45);
    }

    // Sets a search text and a stock chip, and checks that the chips change at once while the rows
    // wait for the load button.
    void filtersWaitForTheNextLoad()
    {
        CatalogueScreenFixture f;
        addProduct(f, QStringLiteral("p1"), QStringLiteral("Black Tea"), 10, 0);
        addProduct(f, QStringLiteral("p2"), QStringLiteral("Green Tea"), 10, 3);
        addProduct(f, QStringLiteral("p3"), QStringLiteral("Rice"), 10, 0);
        auto *screen = openAndLoad(f, 3);
        QVERIFY(screen);
        QTest::keyClicks(screen->searchBar()->editor(), QStringLiteral("Tea"));
        screen->stockChip(QStringLiteral("out_of_stock"))->click();
        test::settle(3);
        QVERIFY(screen->stockChip(QStringLiteral("out_of_stock"))->isSelected());
        QVERIFY(!screen->stockChip(QStringLiteral("all"))->isSelected());
        // All three rows are still there, although only one of them fits the filters.
        QCOMPARE(screen->model()->rowCount(), 3);

        screen->loadButton()->click();
        // Both filters apply together: Green Tea has stock and Rice does not match the text, which
        // leaves Black Tea.
        QTRY_COMPARE(screen->model()->rowCount(), 1);
        QCOMPARE(cell(screen->model(), 0, QStringLiteral("name")), QStringLiteral("Black Tea"));
    }

    void aClearedExpiryDateMarksTheRow()
    {
        CatalogueScreenFixture f;
        addProduct(f, QStringLiteral("p1"), QStringLiteral("Milk"), 10, 5);
        // The table holds a single product, so the update needs no condition.
        f.exec(QStringLiteral("UPDATE products SET expiry_date = ?"), {QDateTime(QDate(2027, 3, 9), QTime(0, 0))});
        auto *screen = f.open<QuickProductEditScreen>(QStringLiteral("/products/quick-edit"));
        // The expiry column has to be among the visible ones, because the test reads its text and
        // clicks on the actions drawn in its cell.
        screen->model()->setVisibleColumns({QStringLiteral("name"), QStringLiteral("sellingPrice"), QStringLiteral("expiryDate")});
        screen->loadButton()->click();
        QTRY_COMPARE(screen->model()->rowCount(), 1);
        test::settle(2);
        QuickProductGrid *grid = screen->grid();
        const QModelIndex expiry = grid->cell(0, QStringLiteral("expiryDate"));
        QCOMPARE(expiry.data().toString(), QStringLiteral("2027-03-09"));
        QVERIFY(!dirty(screen->model(), 0));

        // The picker opens on the stored day and reaches back to 2020.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->actionRect(expiry, A::pickDate).topLeft() + QPoint(12, 12));
        auto *picker = f.waitFor<QuickDatePicker>();
        QVERIFY(picker);
        QCOMPARE(picker->calendar()->selectedDate(), QDate(2027, 3, 9));
        QCOMPARE(picker->calendar()->minimumDate(), QDate(2020, 1, 1));
        picker->cancelButton()->click();
        test::settle(3);
        // Opening the picker and cancelling it is not an edit.
        QVERIFY(!dirty(screen->model(), 0));

        // The pick and clear actions share one cell, so each is clicked through the rectangle the
        // grid reports for it.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->actionRect(expiry, A::clearDate).center());
        test::settle(2);
        // The index taken before the clicks can still be used, since no row or column has moved in
        // between.
        QVERIFY(expiry.data().toString().isEmpty());
        QVERIFY(dirty(screen->model(), 0));
        QCOMPARE(screen->modifiedPill()->text(), QStringLiteral("1 modified"));
    }

    // The expiry picker highlights the day it holds in either language (whose weeks start on
    // different days), when it opens and after another day is chosen.
    void theExpiryPickerHighlightsItsDay_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("en") << "en";
        QTest::newRow("ar") << "ar";
    }
    // Opens the picker on 9 March 2027 and asks which day the calendar has highlighted, then
    // chooses the 8th from code and asks again. A highlight placed for the wrong first day of the
    // week would land on another number.
    void theExpiryPickerHighlightsItsDay()
    {
        QFETCH(QString, language);
        CatalogueScreenFixture f(language);
        addProduct(f, QStringLiteral("p1"), QStringLiteral("Milk"), 10, 5);
        f.exec(QStringLiteral("UPDATE products SET expiry_date = ?"), {QDateTime(QDate(2027, 3, 9), QTime(0, 0))});
        auto *screen = f.open<QuickProductEditScreen>(QStringLiteral("/products/quick-edit"));
        screen->model()->setVisibleColumns({QStringLiteral("name"), QStringLiteral("sellingPrice"), QStringLiteral("expiryDate")});
        screen->loadButton()->click();
        QTRY_COMPARE(screen->model()->rowCount(), 1);
        test::settle(2);
        QuickProductGrid *grid = screen->grid();
        const QModelIndex expiry = grid->cell(0, QStringLiteral("expiryDate"));
        const QRect pick = grid->actionRect(expiry, A::pickDate);
        // The picker opens on the click, but the calendar needs a moment to be laid out; the
        // settle() below gives it that before the highlighted day is read.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, pick.center());
        auto *picker = f.waitFor<QuickDatePicker>();
        QVERIFY(picker);
        test::settle(2);
        QCOMPARE(test::highlightedDay(picker->calendar()), 9);
        picker->calendar()->setSelectedDate(QDate(2027, 3, 8));
        // Read straight after the change, so the highlight has to move together with the selected
        // date.
        QCOMPARE(test::highlightedDay(picker->calendar()), 8);
        // Closes the dialog before the fixture is torn down at the end of the test.
        picker->cancelButton()->click();
        test::settle(2);
    }
};

VELMORA_TEST_MAIN(QuickProductEditScreenTest)
#include "tst_quick_product_edit_screen.moc"
