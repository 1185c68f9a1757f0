// The two quick sheets opened from the product list: what the price rule refuses, what quick add
// stores for the optional fields, the four numbers quick edit shows and writes back, the keyboard's
// done key saving like the button, one write for a double press, and a refused write that keeps the
// sheet open with what was typed.
#include "features/products/ui/screens/product_list_screen.h"
#include "features/products/ui/widgets/product_list_tile.h"
#include "features/products/ui/widgets/quick_add_product_sheet.h"
#include "features/products/ui/widgets/quick_edit_product_sheet.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_icon_button.h"
#include "shared/widgets/v_text.h"
#include "shared/widgets/v_text_field.h"
#include "support/test_main.h"
#include "support/ui/catalogue_screen_fixture.h"

#include <QAction>
#include <QMenu>
#include <QTest>

using namespace velmora;
using test::CatalogueScreenFixture;

namespace {

// Goes through the product list's own menu, so a test fails here if quick add is no longer
// reachable from it. The result can be null when the screen does not open, so callers QVERIFY it
// before touching a field.
QuickAddProductSheet *openQuickAdd(CatalogueScreenFixture &f)
{
    auto *screen = f.open<ProductListScreen>(QStringLiteral("/products"));
    if (!screen)
        return nullptr;
    // The action is picked by its data, not its label, so the same loop works when the screen is
    // in Arabic.
    for (QAction *a : screen->moreMenu()->actions())
        if (a->data().toString() == QLatin1String("quickAdd"))
            a->trigger();
    auto *sheet = f.waitFor<QuickAddProductSheet>();
    f.waitUntilShown(sheet);
    return sheet;
}

// The product must be in the database before this is called, since its tile on the list carries
// the button that opens the sheet. Null when the screen or the tile does not turn up.
QuickEditProductSheet *openQuickEdit(CatalogueScreenFixture &f, const QString &id)
{
    auto *screen = f.open<ProductListScreen>(QStringLiteral("/products"));
    if (!screen)
        return nullptr;
    ProductListTile *tile = nullptr;
    // The tile may appear later than the screen, so it is polled for. The assignment inside the
    // condition keeps the pointer of the successful try for the click below.
    if (!QTest::qWaitFor([&] { return (tile = screen->findChild<ProductListTile *>(QStringLiteral("productTile:") + id)); }))
        return nullptr;
    tile->quickEditButton()->click();
    auto *sheet = f.waitFor<QuickEditProductSheet>();
    f.waitUntilShown(sheet);
    return sheet;
}

// Discount 2 and reorder level 4 have no field in the sheet. They are set to values other than
// zero so that a save which overwrites them shows up.
void addTea(CatalogueScreenFixture &f)
{
    f.change(QStringLiteral("products"),
             QStringLiteral("INSERT INTO products (id, name, name_ar, selling_price, purchase_price, quantity, tax, discount, "
                            "reorder_level) VALUES ('p-tea', 'Tea', 'شاي', 12, 7.25, 5, 15, 2, 4)"));
}

// The price field shows this same text for a negative price or letters, not just for an empty
// field.
const QString required = QStringLiteral("This field is required");

} // namespace

// Each test builds its own fixture, and the row counts of "0" and "1" rely on the products table
// starting out empty.
class QuickProductSheetsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void quickAddPriceRule_data()
    {
        QTest::addColumn<QString>("price");
        QTest::addColumn<bool>("accepted");
        // Zero is the lowest price accepted, so a free product can be added while -1 is refused.
        QTest::newRow("zero") << "0" << true;
        QTest::newRow("spaces around") << " 4.5 " << true;
        QTest::newRow("below zero") << "-1" << false;
        QTest::newRow("letters") << "abc" << false;
        QTest::newRow("empty") << "  " << false;
    }
    void quickAddPriceRule()
    {
        QFETCH(QString, price);
        QFETCH(bool, accepted);
        CatalogueScreenFixture f;
        QuickAddProductSheet *sheet = openQuickAdd(f);
        QVERIFY(sheet);
        sheet->nameField()->setText(QStringLiteral("Tea"));
        sheet->priceField()->setText(price);
        sheet->saveButton()->click();
        // A refused save gives no toast or row to wait for, so both cases settle for the same
        // time. The count below is compared once without polling, which means an accepted row must
        // be written by then.
        test::settle(3);
        QCOMPARE(f.value(QStringLiteral("SELECT count(*) FROM products")), accepted ? QStringLiteral("1") : QStringLiteral("0"));
        if (accepted) {
            QTRY_COMPARE(f.lastToast(), QStringLiteral("Product created successfully"));
            // The sheet is looked up again instead of being reached through the pointer, which may
            // dangle once the sheet has closed.
            QTRY_VERIFY(!f.window()->findChild<QuickAddProductSheet *>());
        } else {
            QCOMPARE(sheet->priceField()->errorText(), std::optional<QString>(required));
            QVERIFY(f.window()->findChild<QuickAddProductSheet *>());
        }
    }

    void quickAddStoresNoEmptyOptionalFields_data()
    {
        QTest::addColumn<QString>("nameAr");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("storedNameAr");
        QTest::addColumn<QString>("storedCode");
        // A code of three spaces has to end up as NULL just like the empty Arabic name, not as an
        // empty or blank string.
        QTest::newRow("both empty") << "" << "   " << "<null>" << "<null>";
        QTest::newRow("both given, trimmed") << " شاي " << " 628-1 " << "شاي" << "628-1";
    }
    void quickAddStoresNoEmptyOptionalFields()
    {
        QFETCH(QString, nameAr);
        QFETCH(QString, code);
        QFETCH(QString, storedNameAr);
        QFETCH(QString, storedCode);
        CatalogueScreenFixture f;
        QuickAddProductSheet *sheet = openQuickAdd(f);
        QVERIFY(sheet);
        sheet->nameField()->setText(QStringLiteral("  Tea "));
        sheet->arabicNameField()->setText(nameAr);
        sheet->priceField()->setText(QStringLiteral("3.5"));
        sheet->codeField()->setText(code);
        sheet->saveButton()->click();
        QTRY_COMPARE(f.value(QStringLiteral("SELECT count(*) FROM products")), QStringLiteral("1"));
        // SQLite turns the whole joined text into NULL if one part is NULL, so this also proves
        // that the quantity and discount type, which the test does not fill in, got the defaults
        // 0.0 and flat.
        QCOMPARE(f.value(QStringLiteral("SELECT name || '|' || selling_price || '|' || quantity || '|' || discount_type "
                                        "FROM products")),
                 QStringLiteral("Tea|3.5|0.0|flat"));
        // The optional columns are read one at a time, because a NULL among them would blank out a
        // joined text.
        QCOMPARE(f.value(QStringLiteral("SELECT name_ar FROM products")), storedNameAr);
        QCOMPARE(f.value(QStringLiteral("SELECT code FROM products")), storedCode);
    }

    void quickAddNameIsRequired()
    {
        CatalogueScreenFixture f;
        QuickAddProductSheet *sheet = openQuickAdd(f);
        QVERIFY(sheet);
        // Spaces alone count as no name. The price is valid, so the name is the sole reason for
        // the refusal.
        sheet->nameField()->setText(QStringLiteral("   "));
        sheet->priceField()->setText(QStringLiteral("1"));
        sheet->saveButton()->click();
        test::settle(3);
        QCOMPARE(sheet->nameField()->errorText(), std::optional<QString>(required));
        QCOMPARE(f.value(QStringLiteral("SELECT count(*) FROM products")), QStringLiteral("0"));
    }

    // The done key of the last field saves as the button does.
    void theCodeFieldsDoneKeySaves()
    {
        CatalogueScreenFixture f;
        QuickAddProductSheet *sheet = openQuickAdd(f);
        QVERIFY(sheet);
        sheet->nameField()->setText(QStringLiteral("Tea"));
        sheet->priceField()->setText(QStringLiteral("2"));
        sheet->codeField()->editor()->setFocus();
        // The key goes to the inner editor, the widget that takes the typing, and not to the field
        // around it.
        QTest::keyClick(sheet->codeField()->editor(), Qt::Key_Return);
        QTRY_COMPARE(f.value(QStringLiteral("SELECT name FROM products")), QStringLiteral("Tea"));
        QTRY_COMPARE(f.lastToast(), QStringLiteral("Product created successfully"));
    }

    void aSecondPressWhileSavingWritesOnce()
    {
        CatalogueScreenFixture f;
        QuickAddProductSheet *sheet = openQuickAdd(f);
        QVERIFY(sheet);
        sheet->nameField()->setText(QStringLiteral("Tea"));
        sheet->priceField()->setText(QStringLiteral("2"));
        // save() is called directly, so it is the sheet's own guard that must stop the second
        // call, not the state of the button. No events run before the two checks below, so the
        // saving flag and the loading button must be set before save() returns.
        sheet->save();
        QVERIFY(sheet->isSaving());
        QVERIFY(sheet->saveButton()->isLoading());
        sheet->save();
        QTRY_VERIFY(!f.window()->findChild<QuickAddProductSheet *>());
        // The extra time after the sheet has closed lets a late second write land before the rows
        // are counted.
        test::settle(3);
        QCOMPARE(f.value(QStringLiteral("SELECT count(*) FROM products")), QStringLiteral("1"));
    }

    void aRefusedWriteKeepsTheSheetOpen_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("prefix");
        // Only the prefix is translated. The database's own word, "refused", must come through in
        // both languages.
        QTest::newRow("English") << "en" << "Error: ";
        QTest::newRow("Arabic") << "ar" << "خطأ: ";
    }
    void aRefusedWriteKeepsTheSheetOpen()
    {
        QFETCH(QString, language);
        QFETCH(QString, prefix);
        CatalogueScreenFixture f(language);
        // The trigger makes the database itself fail each insert into products with the text
        // 'refused', so the error takes the real path up to the toast. Reads still work and the
        // list can open.
        f.exec(QStringLiteral("CREATE TRIGGER refuse_products BEFORE INSERT ON products BEGIN SELECT RAISE(ABORT, 'refused'); END"));
        QuickAddProductSheet *sheet = openQuickAdd(f);
        QVERIFY(sheet);
        sheet->nameField()->setText(QStringLiteral("Tea"));
        sheet->priceField()->setText(QStringLiteral("2"));
        sheet->saveButton()->click();
        QTRY_VERIFY(f.lastToast().startsWith(prefix));
        QVERIFY(f.lastToast().contains(QStringLiteral("refused")));
        // These checks do not poll, so the saving state must already be over when the toast shows.
        // Otherwise the retry below could be ignored as a second press.
        QVERIFY(!sheet->isSaving());
        QVERIFY(!sheet->saveButton()->isLoading());
        // It has to be the same sheet object, not a new one opened with copied text.
        QCOMPARE(f.window()->findChild<QuickAddProductSheet *>(), sheet);
        QCOMPARE(sheet->nameField()->text(), QStringLiteral("Tea"));
        // No queue entry may be left behind for a product that was not stored, or a push would
        // send it to the server.
        QVERIFY(f.queue().empty());

        f.exec(QStringLiteral("DROP TRIGGER refuse_products"));
        sheet->saveButton()->click(); // the retry goes through
        QTRY_COMPARE(f.value(QStringLiteral("SELECT count(*) FROM products")), QStringLiteral("1"));
    }

    void quickEditShowsTheStoredNumbers_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("subtitle");
        // The subtitle follows the language: name in English, name_ar in Arabic.
        QTest::newRow("English") << "en" << "Tea";
        QTest::newRow("Arabic") << "ar" << "شاي";
    }
    void quickEditShowsTheStoredNumbers()
    {
        QFETCH(QString, language);
        QFETCH(QString, subtitle);
        CatalogueScreenFixture f(language);
        addTea(f);
        QuickEditProductSheet *sheet = openQuickEdit(f, QStringLiteral("p-tea"));
        QVERIFY(sheet);
        QCOMPARE(sheet->subtitleText()->text(), subtitle);
        // Whole numbers are shown with one decimal, so 12 reads "12.0", while 7.25 keeps both of
        // its own.
        QCOMPARE(sheet->sellingPriceField()->text(), QStringLiteral("12.0"));
        QCOMPARE(sheet->purchasePriceField()->text(), QStringLiteral("7.25"));
        QCOMPARE(sheet->quantityField()->text(), QStringLiteral("5.0"));
        QCOMPARE(sheet->taxField()->text(), QStringLiteral("15.0"));
        f.screenshot(QStringLiteral("quick-edit-product-") + language);
    }

    // A figure that is not a number is refused under its field, never saved as 0; an empty one is
    // 0; the fields the sheet does not show stay as stored.
    void quickEditWritesTheFourNumbers()
    {
        CatalogueScreenFixture f;
        addTea(f);
        QuickEditProductSheet *sheet = openQuickEdit(f, QStringLiteral("p-tea"));
        QVERIFY(sheet);
        // First round: a negative selling price alone blocks the save, and the stored 12 stays.
        sheet->sellingPriceField()->setText(QStringLiteral("-2"));
        sheet->saveButton()->click();
        test::settle(3);
        QCOMPARE(sheet->sellingPriceField()->errorText(), std::optional<QString>(required));
        QCOMPARE(f.value(QStringLiteral("SELECT selling_price FROM products")), QStringLiteral("12"));

        sheet->sellingPriceField()->setText(QStringLiteral("13.5"));
        sheet->purchasePriceField()->setText(QStringLiteral("n/a"));
        // Arabic-Indic digits with the Arabic decimal sign, typed while the app runs in its
        // default language. They must be read as 2.5, so this field shows no error.
        sheet->quantityField()->setText(QStringLiteral("٢٫٥"));
        sheet->taxField()->setText(QStringLiteral("150"));
        sheet->saveButton()->click();
        test::settle(3);
        QCOMPARE(sheet->purchasePriceField()->errorText(), std::optional<QString>(QStringLiteral("Must be a valid number (>= 0)")));
        // Both wrong fields are marked by one press, each with its own message: "n/a" is no
        // number, and 150 is above the limit of 100.
        QCOMPARE(sheet->taxField()->errorText(), std::optional<QString>(QStringLiteral("Must be between 0 and 100")));
        QCOMPARE(sheet->quantityField()->errorText(), std::nullopt);
        // The valid figures beside them do not let a partial save through for these two columns.
        QCOMPARE(f.value(QStringLiteral("SELECT purchase_price || '|' || tax FROM products")), QStringLiteral("7.25|15.0"));

        sheet->purchasePriceField()->setText(QString());
        sheet->taxField()->setText(QString());
        // The tax field's done key saves, as the code field's does in quick add.
        sheet->taxField()->editor()->setFocus();
        QTest::keyClick(sheet->taxField()->editor(), Qt::Key_Return);
        QTRY_COMPARE(f.lastToast(), QStringLiteral("Product saved successfully"));
        // In order: 13.5 as typed, 0.0 from the emptied purchase price, 2.5 from the Arabic
        // digits, 0.0 from the emptied tax, then discount, reorder level and name as addTea stored
        // them.
        QCOMPARE(f.value(QStringLiteral("SELECT selling_price || '|' || purchase_price || '|' || quantity || '|' || tax || '|' "
                                        "|| discount || '|' || reorder_level || '|' || name FROM products")),
                 QStringLiteral("13.5|0.0|2.5|0.0|2.0|4|Tea"));
        // Changing the quantity here must not create a stock row for a warehouse.
        QCOMPARE(f.value(QStringLiteral("SELECT count(*) FROM warehouse_stocks")), QStringLiteral("0"));
        QTRY_VERIFY(!f.window()->findChild<QuickEditProductSheet *>());
        // Three presses, one entry: the two refused attempts queued nothing.
        QCOMPARE(f.queue().size(), size_t(1));
    }

    void quickAddPictures_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("English") << "en";
        QTest::newRow("Arabic") << "ar";
    }
    // Takes a picture of the refused state and checks no text. It fails by itself only if the
    // sheet does not open.
    void quickAddPictures()
    {
        QFETCH(QString, language);
        CatalogueScreenFixture f(language);
        QuickAddProductSheet *sheet = openQuickAdd(f);
        QVERIFY(sheet);
        sheet->priceField()->setText(QStringLiteral("-1"));
        sheet->saveButton()->click();
        test::settle(3);
        f.screenshot(QStringLiteral("quick-add-product-refused-") + language);
    }
};

// The test class has Q_OBJECT inside a source file, so its moc output must be included below it
// for the test to link.
VELMORA_TEST_MAIN(QuickProductSheetsTest)
#include "tst_quick_product_sheets.moc"
