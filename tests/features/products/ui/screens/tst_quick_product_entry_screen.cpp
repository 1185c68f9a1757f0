// The quick product entry grid in the signed-in shell: the first visit in both languages, typing
// through the cells and their filters, Save All with a refused row, row removal, a category made
// from a cell, a scanned code, the expiry picker, and the remembered column choice of both grids.
#include "features/products/providers/quick_product_edit_model.h"
#include "features/products/providers/quick_product_entry_model.h"
#include "features/products/ui/screens/quick_product_edit_screen.h"
#include "features/products/ui/screens/quick_product_entry_screen.h"
#include "features/products/ui/widgets/quick_product_dialogs.h"
#include "features/products/ui/widgets/quick_product_grid.h"
#include "core/router/app_router.h"
#include "core/router/ui/page_app_bar.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_chip.h"
#include "shared/widgets/v_text.h"
#include "shared/widgets/v_text_field.h"
#include "support/test_main.h"
#include "support/ui/catalogue_screen_fixture.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QTest>

using namespace velmora;
using test::CatalogueScreenFixture;

namespace {

using A = QuickProductGrid::CellAction;

// Gives the keys of the columns that are not hidden, in model column order. Comparing this list
// with an expected one checks both which columns show and how they are ordered. Hidden columns
// stay in the model, so a column index here is not a position on the screen.
QStringList shownKeys(const QuickProductGrid *grid)
{
    QStringList keys;
    for (int c = 0; c < grid->model()->columnCount(); ++c) {
        if (!grid->isColumnHidden(c))
            keys << grid->keyOf(c);
    }
    return keys;
}

// The click goes to the viewport because an item view gets its cell clicks there, and the points
// passed in use viewport coordinates. It settles before returning, so callers can look at the
// effect of the click straight away.
void pressAt(QuickProductGrid *grid, const QPoint &point)
{
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, point);
    test::settle(2);
}

// Clicks a cell's button; false when the cell has none of that kind.
bool press(QuickProductGrid *grid, int row, const QString &key, A action)
{
    const QModelIndex index = grid->cell(row, key);
    // Scrolling comes before the rectangle is read, as the rectangle moves with the scroll
    // position and a cell outside the viewport could not be hit.
    grid->scrollTo(index);
    const QRect box = grid->actionRect(index, action);
    if (box.isEmpty())
        return false;
    pressAt(grid, box.center());
    return true;
}

// Clicks into a text cell and gives its editor.
QLineEdit *openText(QuickProductGrid *grid, int row, const QString &key)
{
    // The result is null when the click opened no editor, or opened one that is not a line edit,
    // such as the combo box of a category cell. Callers have to check it before typing.
    const QModelIndex index = grid->cell(row, key);
    grid->scrollTo(index);
    const QRect cell = grid->visualRect(index);
    pressAt(grid, QPoint(cell.left() + 20, cell.center().y()));
    return qobject_cast<QLineEdit *>(grid->indexWidget(index));
}

// Reads the display text of a cell, which can differ from what the row holds: a category row keeps
// an id such as c-tea while this gives its caption.
QString cellText(const QuickProductEntryModel *model, int row, const QString &key)
{
    return model->data(model->index(row, model->columnOf(key))).toString();
}

// Sets a name and a price straight through the model, adding rows until the asked one exists. No
// cell editor is opened, so the filtering of typed text is not exercised by rows made this way.
void fill(QuickProductEntryModel *model, int row, const QString &name, const QString &price)
{
    // With one row present, asking for row 1 adds one row and asking for row 2 adds two. The loop
    // ends only because _addRow raises the row count.
    while (model->rowCount() <= row)
        model->_addRow();
    model->setData(model->index(row, model->columnOf(QStringLiteral("name"))), name);
    model->setData(model->index(row, model->columnOf(QStringLiteral("sellingPrice"))), price);
}

} // namespace

// Each test builds its own fixture as a local and reaches the screen by its path. Where a slot has
// a partner ending in _data, Qt Test runs it once per data row, so the fixture is rebuilt for each
// row too.
class QuickProductEntryScreenTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void firstVisitInBothLanguages_data()
    {
        // The column names and types declared here must match the QFETCH lines of the test, which
        // look them up by name.
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("count");
        QTest::addColumn<QString>("invoice");
        QTest::addColumn<QString>("teaCaption");
        QTest::newRow("English") << "en" << "Quick Product Entry" << "1 items" << "Purchase Invoice" << "Tea";
        QTest::newRow("Arabic") << "ar" << "إدخال المنتجات السريع" << "1 منتجات" << "فاتورة مشتريات" << "شاي";
    }
    void firstVisitInBothLanguages()
    {
        QFETCH(QString, language);
        QFETCH(QString, title);
        QFETCH(QString, count);
        QFETCH(QString, invoice);
        QFETCH(QString, teaCaption);
        CatalogueScreenFixture f(language, 1180, 760);
        // The categories go in before the screen opens. One has an Arabic name and the other has
        // NULL, which gives the caption check both a translated case and a fallback case.
        f.exec(QStringLiteral("INSERT INTO categories (id, name, name_ar, active) VALUES ('c-tea', 'Tea', 'شاي', 1), "
                              "('c-rice', 'Rice', NULL, 1)"));
        auto *screen = f.open<QuickProductEntryScreen>(QStringLiteral("/products/quick-entry"));
        QVERIFY(screen);
        QCOMPARE(screen->appBar()->title(), title);
        QuickProductGrid *grid = screen->grid();
        // No column choice has been stored at this point, so these are the default columns.
        QCOMPARE(shownKeys(grid), (QStringList{"#", "name", "code", "sellingPrice", "purchasePrice", "quantity", "category", "delete"}));
        QCOMPARE(screen->model()->rowCount(), 1);
        QCOMPARE(cellText(screen->model(), 0, QStringLiteral("quantity")), QStringLiteral("1"));
        QCOMPARE(screen->countText()->text(), count);
        // The categories reach the model some time after the screen opens. The test waits for
        // both, since a list opened earlier could lack them.
        QTRY_COMPARE(int(screen->model()->references().categories.size()), 2);

        // The category list captions follow the language; a record without an Arabic name keeps its name.
        const QModelIndex category = grid->cell(0, QStringLiteral("category"));
        pressAt(grid, grid->visualRect(category).center());
        auto *combo = qobject_cast<QComboBox *>(grid->indexWidget(category));
        QVERIFY(combo);
        // The popup is closed again because the choice below is made on the combo itself, not by
        // clicking in its list.
        combo->hidePopup();
        QStringList captions;
        for (int i = 0; i < combo->count(); ++i)
            captions << combo->itemText(i);
        // The dash has to come first: it is the entry that stands for no category.
        QVERIFY2(captions.contains(teaCaption) && captions.contains(QStringLiteral("Rice")) && captions.first() == QStringLiteral("—"),
                 qPrintable(captions.join(u',')));
        // The entry is found by its id, so the same line works in both languages.
        combo->setCurrentIndex(combo->findData(QStringLiteral("c-tea")));
        // Setting the index from code does not emit activated, which Qt keeps for a choice made by
        // the user. It is emitted by hand so the grid takes the choice as if it had been clicked.
        Q_EMIT combo->activated(combo->currentIndex());
        test::settle(2);
        // The row stores the id and the cell shows the caption, so the two are checked separately.
        QCOMPARE(screen->model()->rows()[0].categoryId, std::optional<QString>(QStringLiteral("c-tea")));
        QCOMPARE(cellText(screen->model(), 0, QStringLiteral("category")), teaCaption);

        // Choosing one invoice type must reach the model, select its own option, deselect the
        // other and change the invoice text.
        screen->invoiceOption(QStringLiteral("purchase_invoice"))->click();
        test::settle(2);
        QCOMPARE(screen->model()->invoiceType(), QStringLiteral("purchase_invoice"));
        QVERIFY(screen->invoiceOption(QStringLiteral("purchase_invoice"))->isSelected());
        QVERIFY(!screen->invoiceOption(QStringLiteral("opening_inventory"))->isSelected());
        QCOMPARE(screen->invoiceText()->text(), invoice);

        // Row 1 does not exist yet and is added by the second fill. With the empty row after it,
        // the screenshot has three rows.
        fill(screen->model(), 0, QStringLiteral("Green Tea"), QStringLiteral("12.5"));
        fill(screen->model(), 1, QStringLiteral("Basmati"), QStringLiteral("30"));
        screen->model()->_addRow();
        grid->setFocus();
        grid->setCurrentIndex(grid->cell(1, QStringLiteral("code")));
        test::settle(3);
        f.screenshot(QStringLiteral("quick-entry-") + language);
    }

    void typedTextIsFilteredAndEnterMovesOn_data()
    {
        // The typed column is what the keys send and kept is what must remain. For the price,
        // "1a2.5$" loses the letter and the dollar sign and leaves 12.5. The name row shows that
        // the filter depends on the column.
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept");
        QTest::newRow("price keeps digits and the point") << "sellingPrice" << "1a2.5$" << "12.5";
        // The quantity keeps its point, as the save reads a decimal: 2.5 was once saved as 25.
        QTest::newRow("quantity keeps digits and the point") << "quantity" << "3.5-x" << "3.5";
        QTest::newRow("name keeps everything") << "name" << "Tea 1.5 kg" << "Tea 1.5 kg";
    }
    void typedTextIsFilteredAndEnterMovesOn()
    {
        QFETCH(QString, key);
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        CatalogueScreenFixture f;
        auto *screen = f.open<QuickProductEntryScreen>(QStringLiteral("/products/quick-entry"));
        QuickProductGrid *grid = screen->grid();
        QLineEdit *editor = openText(grid, 0, key);
        QVERIFY(editor);
        // A new row's quantity already holds 1, so typing without clearing would mix the old digit
        // into the expected 3.5.
        editor->clear();
        // The characters are sent one at a time, as from a keyboard, so the filter meets each of
        // them separately.
        QTest::keyClicks(editor, typed);
        QCOMPARE(editor->text(), kept);
        // Each keystroke is in the row already, before the editor closes.
        QCOMPARE(cellText(screen->model(), 0, key), kept);

        // The column is noted first because Return moves the current cell.
        const int before = grid->currentIndex().column();
        QTest::keyClick(editor, Qt::Key_Return);
        test::settle(2);
        const QStringList shown = shownKeys(grid);
        // The expected target is the next visible column, not the next index, so hidden columns in
        // between are passed over. From sellingPrice it is purchasePrice, and from quantity it is
        // category. A key tested here must not be the last visible one, or the lookup would run
        // past the list.
        QCOMPARE(grid->keyOf(grid->currentIndex().column()), shown.at(shown.indexOf(grid->keyOf(before)) + 1));
        // Closing the editor must neither lose nor change what the keystrokes had written.
        QCOMPARE(cellText(screen->model(), 0, key), kept);
    }

    // A refused row stays in the grid while the rows that were made leave it, so the second
    // Save All creates only that one.
    void saveAllWithARefusedRow()
    {
        CatalogueScreenFixture f;
        auto *screen = f.open<QuickProductEntryScreen>(QStringLiteral("/products/quick-entry"));
        QuickProductEntryModel *model = screen->model();
        fill(model, 0, QStringLiteral("Tea"), QStringLiteral("10"));
        // The row to be refused sits between two good ones, which shows that a failure does not
        // stop the rows after it.
        fill(model, 1, QStringLiteral("Bad"), QStringLiteral("5"));
        fill(model, 2, QStringLiteral("Rice"), QStringLiteral("7.5"));
        model->_addRow(); // an empty row is not a product
        // The trigger makes the database itself refuse this one name. A temporary trigger exists
        // only on the connection that created it, so the save has to run on the same connection as
        // this statement. ABORT undoes the failing insert alone and leaves earlier ones in place.
        f.exec(QStringLiteral("CREATE TEMP TRIGGER refuse_bad BEFORE INSERT ON products WHEN NEW.name = 'Bad' "
                              "BEGIN SELECT RAISE(ABORT, 'refused'); END"));

        screen->saveAllButton()->click();
        QTRY_COMPARE(f.lastToast(), QStringLiteral("2 products created • 1 Error"));
        // The toast alone does not show that the submission has ended, so the test waits for that
        // too before it reads the rows and clicks again.
        QTRY_VERIFY(!model->isSubmitting());
        // The inner query sorts the names because group_concat promises no order of its own.
        QCOMPARE(f.value(QStringLiteral("SELECT group_concat(name, ',') FROM (SELECT name FROM products ORDER BY name)")),
                 QStringLiteral("Rice,Tea"));
        // Four rows went in and two were created, which leaves the refused row and the empty one,
        // with the refused row now first.
        QCOMPARE(model->rowCount(), 2);
        QCOMPARE(cellText(model, 0, QStringLiteral("name")), QStringLiteral("Bad"));
        QCOMPARE(screen->countText()->text(), QStringLiteral("2 items"));

        f.exec(QStringLiteral("DROP TRIGGER refuse_bad"));
        screen->saveAllButton()->click();
        QTRY_COMPARE(f.lastToast(), QStringLiteral("1 products created"));
        QTRY_VERIFY(!model->isSubmitting());
        // Three products in all means that Tea and Rice were not inserted a second time.
        QCOMPARE(f.value(QStringLiteral("SELECT COUNT(*) FROM products")), QStringLiteral("3"));
        // After the last named row has been saved, the grid still keeps one empty row to type in.
        QCOMPARE(model->rowCount(), 1);
        QVERIFY(model->rows()[0].name.isEmpty());

        // Only the empty row is left, so this save has nothing to create and says so.
        screen->saveAllButton()->click();
        QTRY_COMPARE(f.lastToast(), QStringLiteral("No rows to save"));
    }

    void theLastRowCannotBeRemoved()
    {
        CatalogueScreenFixture f;
        auto *screen = f.open<QuickProductEntryScreen>(QStringLiteral("/products/quick-entry"));
        QuickProductGrid *grid = screen->grid();
        // The button is there and takes the click, hence the true result, but the single row must
        // survive it.
        QVERIFY(press(grid, 0, QStringLiteral("delete"), A::remove));
        QCOMPARE(screen->model()->rowCount(), 1);

        screen->addRowButton()->click();
        test::settle(2);
        // The new row gets a name so that the test can tell which of the two was removed. When row
        // 0 goes, "Second" moves up to index 0.
        fill(screen->model(), 1, QStringLiteral("Second"), QString());
        QCOMPARE(screen->model()->rowCount(), 2);
        QCOMPARE(screen->countText()->text(), QStringLiteral("2 items"));
        QVERIFY(press(grid, 0, QStringLiteral("delete"), A::remove));
        QCOMPARE(screen->model()->rowCount(), 1);
        QCOMPARE(cellText(screen->model(), 0, QStringLiteral("name")), QStringLiteral("Second"));
        QCOMPARE(screen->countText()->text(), QStringLiteral("1 items"));
    }

    // A blank name keeps the dialog open; the new category is offered to every row and chosen in
    // the row whose button was used.
    void aCategoryMadeFromACell()
    {
        CatalogueScreenFixture f;
        auto *screen = f.open<QuickProductEntryScreen>(QStringLiteral("/products/quick-entry"));
        // A second row is needed to show that the choice lands in the row whose button was pressed
        // and not in the first.
        screen->model()->_addRow();
        test::settle(2);
        QVERIFY(press(screen->grid(), 1, QStringLiteral("category"), A::add));
        auto *dialog = f.waitFor<QuickCreateDialog>();
        QVERIFY(dialog);
        QCOMPARE(dialog->title(), QStringLiteral("Add Category"));
        // Blanks alone count as no name: the dialog stays open and nothing is written to the
        // table.
        dialog->nameField()->setText(QStringLiteral("   "));
        dialog->saveButton()->click();
        // There is no change to wait for when a save is refused, so the test gives it a fixed time
        // before checking.
        test::settle(3);
        QVERIFY(!VModalLayer::of(dialog)->isFinished());
        QCOMPARE(f.value(QStringLiteral("SELECT COUNT(*) FROM categories")), QStringLiteral("0"));

        dialog->nameField()->setText(QStringLiteral("  Spices "));
        dialog->arabicNameField()->setText(QStringLiteral("بهارات"));
        // The dialog may be deleted once it closes. The guarded pointer then turns null, whereas
        // the plain one would dangle while the wait below keeps checking it.
        QPointer<QuickCreateDialog> alive(dialog);
        dialog->saveButton()->click();
        QTRY_VERIFY(!alive || VModalLayer::of(alive)->isFinished());
        // The name was typed with blanks around it and is looked up without them, so this finds
        // the record only if the dialog trimmed it.
        const QString id = f.value(QStringLiteral("SELECT id FROM categories WHERE name = 'Spices'"));
        QVERIFY(id != QStringLiteral("<none>"));
        // The choice is made after the record is saved, so it is waited for. Row 0 must still have
        // no category, although the new one is now among the choices.
        QTRY_COMPARE(screen->model()->rows()[1].categoryId, std::optional<QString>(id));
        QCOMPARE(screen->model()->rows()[0].categoryId, std::optional<QString>());
        const auto choices = screen->model()->references().choices(QuickReferenceKind::category, false);
        QVERIFY(std::any_of(choices.begin(), choices.end(), [&](const QuickReferenceChoice &c) { return c.id == id; }));
    }

    void aScannedCodeGoesToItsRow()
    {
        CatalogueScreenFixture f;
        auto *screen = f.open<QuickProductEntryScreen>(QStringLiteral("/products/quick-entry"));
        screen->model()->_addRow();
        test::settle(2);
        QVERIFY(press(screen->grid(), 1, QStringLiteral("code"), A::scan));
        QTRY_COMPARE(f.router().currentPath(), QStringLiteral("/scanner"));
        QVERIFY(f.router().currentLocation().contains(QStringLiteral("mode=stockTake")));
        // Popping the route with a value stands in for a successful scan. The code has leading
        // zeros, so it would not survive being treated as a number.
        QVERIFY(f.router().pop(QVariant(QStringLiteral("00123"))));
        QTRY_COMPARE(screen->model()->rows()[1].code, QStringLiteral("00123"));
        QVERIFY(screen->model()->rows()[0].code.isEmpty());

        // A scanner closed without a code leaves the row as it was.
        QVERIFY(press(screen->grid(), 1, QStringLiteral("code"), A::scan));
        // Row 1 already holds a code, so a result without a value that overwrote it would be
        // noticed.
        QTRY_COMPARE(f.router().currentPath(), QStringLiteral("/scanner"));
        QVERIFY(f.router().pop());
        test::settle(3);
        QCOMPARE(screen->model()->rows()[1].code, QStringLiteral("00123"));
    }

    void theExpiryPickerAndItsClearButton()
    {
        CatalogueScreenFixture f;
        auto *screen = f.open<QuickProductEntryScreen>(QStringLiteral("/products/quick-entry"));
        // The default columns leave out expiryDate, so it has to be shown before its cell can be
        // clicked.
        screen->model()->setVisibleColumns({QStringLiteral("name"), QStringLiteral("sellingPrice"), QStringLiteral("expiryDate")});
        test::settle(2);
        QuickProductGrid *grid = screen->grid();
        QVERIFY(press(grid, 0, QStringLiteral("expiryDate"), A::pickDate));
        auto *picker = f.waitFor<QuickDatePicker>();
        QVERIFY(picker);
        const QDate today = QDate::currentDate();
        // With no date in the row the picker starts 30 days ahead. It accepts dates from today up
        // to 3650 days ahead.
        QCOMPARE(picker->calendar()->selectedDate(), today.addDays(30));
        QCOMPARE(picker->calendar()->minimumDate(), today);
        QCOMPARE(picker->calendar()->maximumDate(), today.addDays(3650));
        // A date other than the preselected one is picked, so a result of 90 days shows that the
        // selection was used and not the starting value.
        picker->calendar()->setSelectedDate(today.addDays(90));
        picker->okButton()->click();
        // The date arrives after the picker closes. Waiting for it also guards the next line,
        // which must not read an empty optional.
        QTRY_VERIFY(screen->model()->rows()[0].expiryDate.has_value());
        QCOMPARE(screen->model()->rows()[0].expiryDate->date(), today.addDays(90));
        QCOMPARE(cellText(screen->model(), 0, QStringLiteral("expiryDate")), today.addDays(90).toString(u"yyyy-MM-dd"));

        QVERIFY(press(grid, 0, QStringLiteral("expiryDate"), A::clearDate));
        QVERIFY(!screen->model()->rows()[0].expiryDate);
        // Without a date the cell offers the picker again, and no cross.
        QVERIFY(grid->actionRect(grid->cell(0, QStringLiteral("expiryDate")), A::clearDate).isEmpty());
    }

    void storedColumnChoiceOfBothGrids_data()
    {
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QStringList>("shown");
        const QStringList entryDefault{"#", "name", "code", "sellingPrice", "purchasePrice", "quantity", "category", "delete"};
        const QStringList editDefault{"name", "code", "sellingPrice", "purchasePrice", "quantity", "category", "marker"};
        // An empty array is a real choice: it leaves just the columns that cannot be switched off.
        // It is not the same as an unreadable value, which brings the defaults back.
        QTest::newRow("entry: empty array") << "/products/quick-entry" << "[]" << QStringList{"#", "name", "sellingPrice", "delete"};
        QTest::newRow("entry: column order, not stored order")
            << "/products/quick-entry" << R"(["expiryDate","code"])" << QStringList{"#", "name", "code", "sellingPrice", "expiryDate", "delete"};
        // A bare word is not JSON, and the object in the next row is valid JSON but not an array.
        // Both must fall back to the default columns.
        QTest::newRow("entry: a bare word") << "/products/quick-entry" << "tea" << entryDefault;
        QTest::newRow("entry: an object") << "/products/quick-entry" << R"({"code":true})" << entryDefault;
        // The edit grid has its own fixed columns: it ends in marker and has neither the number
        // column nor the delete column.
        QTest::newRow("edit: empty array") << "/products/quick-edit" << "[]" << QStringList{"name", "sellingPrice", "marker"};
        QTest::newRow("edit: not a list") << "/products/quick-edit" << R"("code")" << editDefault;
    }
    void storedColumnChoiceOfBothGrids()
    {
        QFETCH(QString, location);
        QFETCH(QString, stored);
        QFETCH(QStringList, shown);
        CatalogueScreenFixture f;
        const bool entry = location.endsWith(u"entry");
        // The choice is stored, and the write waited for, before the screen opens, so that the
        // screen finds it when it loads its columns. The two grids use separate keys.
        QVERIFY(QCoro::waitFor(f.environment().preferences().setString(
            QString::fromLatin1(entry ? QuickProductColumns::entryPreferenceKey : QuickProductColumns::editPreferenceKey), stored)));
        QuickProductGrid *grid = nullptr;
        if (entry) {
            auto *screen = f.open<QuickProductEntryScreen>(location);
            QVERIFY(screen);
            grid = screen->grid();
        } else {
            auto *screen = f.open<QuickProductEditScreen>(location);
            QVERIFY(screen);
            grid = screen->grid();
        }
        // The stored choice may take effect after the screen is already open, so the comparison is
        // retried.
        QTRY_COMPARE(shownKeys(grid), shown);
    }

    // Every box unticked stores an empty array; a later choice is written in the order ticked.
    void theColumnChooser()
    {
        CatalogueScreenFixture f;
        auto *screen = f.open<QuickProductEntryScreen>(QStringLiteral("/products/quick-entry"));
        screen->columnsButton()->click();
        auto *chooser = f.waitFor<QuickColumnChooser>();
        QVERIFY(chooser);
        // Name and selling price have no box at all, since these columns cannot be hidden. A
        // caller that asks for such a box gets null.
        QVERIFY(!chooser->box(QStringLiteral("name")) && !chooser->box(QStringLiteral("sellingPrice")));
        QVERIFY(chooser->box(QStringLiteral("code"))->isChecked() && !chooser->box(QStringLiteral("brand"))->isChecked());
        f.waitUntilShown(chooser);
        f.screenshot(QStringLiteral("quick-entry-columns-en"));
        // These four are the default columns that have a box, so unticking them leaves only the
        // fixed ones.
        for (const QString key : {"code", "purchasePrice", "quantity", "category"})
            chooser->box(key)->setChecked(false);
        chooser->saveButton()->click();
        QTRY_COMPARE(shownKeys(screen->grid()), (QStringList{"#", "name", "sellingPrice", "delete"}));
        // The key is spelled out here, so changing the name it is stored under would fail this
        // check. Users would otherwise lose their saved choice without notice.
        QTRY_COMPARE(QCoro::waitFor(f.environment().preferences().getString(QStringLiteral("qpe_visible_cols"))),
                     std::optional<QString>(QStringLiteral("[]")));

        screen->columnsButton()->click();
        chooser = f.waitFor<QuickColumnChooser>();
        QTRY_VERIFY(chooser && !chooser->box(QStringLiteral("code"))->isChecked());
        // Unit is ticked before code, so the stored array is unit, code. The grid still shows code
        // ahead of the selling price and unit after it, because display order comes from the
        // model.
        chooser->box(QStringLiteral("unit"))->setChecked(true);
        chooser->box(QStringLiteral("code"))->setChecked(true);
        chooser->saveButton()->click();
        QTRY_COMPARE(shownKeys(screen->grid()), (QStringList{"#", "name", "code", "sellingPrice", "unit", "delete"}));
        QTRY_COMPARE(QCoro::waitFor(f.environment().preferences().getString(QStringLiteral("qpe_visible_cols"))),
                     std::optional<QString>(QStringLiteral(R"(["unit","code"])")));

        // Cancel changes nothing.
        screen->columnsButton()->click();
        chooser = f.waitFor<QuickColumnChooser>();
        // The box is changed before cancelling, so there is a pending choice to throw away. Unit
        // must still be shown afterwards.
        chooser->box(QStringLiteral("unit"))->setChecked(false);
        chooser->cancelButton()->click();
        test::settle(3);
        QCOMPARE(shownKeys(screen->grid()), (QStringList{"#", "name", "code", "sellingPrice", "unit", "delete"}));
    }
};

// The test class is declared in a source file, so its moc output has to be included below for Qt
// to find the slots.
VELMORA_TEST_MAIN(QuickProductEntryScreenTest)
#include "tst_quick_product_entry_screen.moc"
