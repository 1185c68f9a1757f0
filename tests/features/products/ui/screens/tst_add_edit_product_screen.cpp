// The full product form over the signed-in shell: a product priced in a foreign currency with the
// estimate and the stored rounding rule, the edit that leaves the stored price to the server, the
// way back to a manual price, the fields an existing product fills, the checks, an unknown id, and
// an expiry date taken away.
#include "features/products/providers/product_form.h"
#include "features/products/ui/screens/add_edit_product_screen.h"
#include "features/products/ui/widgets/expiry_date_field.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_dropdown_field.h"
#include "shared/widgets/v_icon_button.h"
#include "shared/widgets/v_text.h"
#include "shared/widgets/v_text_field.h"
#include "support/test_main.h"
#include "support/ui/catalogue_screen_fixture.h"

#include <QCheckBox>
#include <QCoroTask>
#include <QKeyEvent>
#include <QTest>

#include <map>

using namespace velmora;
using test::CatalogueScreenFixture;

namespace {

// Adds SAR as the base currency at rate 1 and USD at 3.75, so 10 USD comes to 37.5 in the expected
// prices below. It has to run before the form opens in tests that look at the currency choice
// straight away.
void addCurrencies(CatalogueScreenFixture &f)
{
    f.change(QStringLiteral("currencies"),
             QStringLiteral("INSERT INTO currencies (id, currency_code, currency_symbol, exchange_rate, is_base) VALUES "
                            "('cur-sar', 'SAR', 'SR', 1, 1), ('cur-usd', 'USD', '$', 3.75, 0)"));
}

// Chooses the entry of the dropdown whose value is `value` (an invalid one: the first entry).
bool choose(VDropdownField *field, const QVariant &value)
{
    // Looks entries up by value rather than by label, so the tests do not depend on the language.
    // It gives false when no entry matches, and callers wrap it in QVERIFY so that a missing entry
    // fails there and not at some later check.
    const auto items = field->items();
    for (int i = 0; i < items.size(); ++i) {
        if (items[i].value == value) {
            field->choose(i);
            return true;
        }
    }
    return false;
}

// Replaces the field's text as a user would, key by key. QTest::keyClicks knows Latin-1 keys only;
// a key event that carries its character types Arabic-Indic digits too.
void type(VTextField *field, const QString &text)
{
    // Clears the old text first, because the keys are added to whatever the field holds. An edit
    // that types 20 over a loaded 10.0 would otherwise end up with both figures in the field.
    field->setText(QString());
    field->editor()->setFocus();
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(field->editor(), &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(field->editor(), &release);
    }
}

// Opens the form and waits for the two things it reads after opening: the product, when the
// location names one, and the rounding rule. Typing or checking a preview before that would race
// with the load. The results of both waits are dropped, so a timeout shows up only in the caller's
// own checks, such as QVERIFY(screen && screen->existingProduct()).
AddEditProductScreen *openForm(CatalogueScreenFixture &f, const QString &location)
{
    auto *screen = f.open<AddEditProductScreen>(location);
    if (screen && screen->productId())
        [[maybe_unused]] const bool loaded = QTest::qWaitFor([&] { return screen->existingProduct().has_value(); }, 2000);
    if (screen)
        [[maybe_unused]] const bool read = QTest::qWaitFor([&] { return screen->roundingLoaded(); }, 2000);
    return screen;
}

// The message expected under a required field. Test rows that leave their error column empty mean
// this one, and the price typed in two scripts expects it too.
const QString required = QStringLiteral("This field is required");

} // namespace

// Each test builds its own fixture, so no product, queued write or preference passes from one row
// to the next. Checks such as a count of 1 in products or a queue of size 1 rely on that fresh
// start. A save runs on after the click, so a test waits for its effect with QTRY_ macros, while a
// refused save is given a few turns to settle before checking that nothing happened.
class AddEditProductScreenTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // 10 at 3.75 is 37.5; the stored step and mode round it, a text step included.
    void aPriceInACurrencyGivesTheSellingPrice_data()
    {
        QTest::addColumn<QString>("step"); // empty: not stored
        QTest::addColumn<QString>("mode");
        QTest::addColumn<double>("expected");
        // 37.5 is 7.5 steps of 5. Up takes 8 steps and gives 40, down takes 7 and gives 35, and
        // with no mode stored the half goes away from zero to 8 steps, 40 again. A step that is
        // not a number leaves 37.5 as it is, even with a mode stored.
        QTest::newRow("no rounding") << "" << "" << 37.5;
        QTest::newRow("step 5 up") << "5" << "up" << 40.0;
        QTest::newRow("step 5 down") << "5" << "down" << 35.0;
        QTest::newRow("step 5 nearest, half away from zero") << "5" << "" << 40.0;
        QTest::newRow("unreadable step") << "five" << "up" << 37.5;
    }
    void aPriceInACurrencyGivesTheSellingPrice()
    {
        QFETCH(QString, step);
        QFETCH(QString, mode);
        QFETCH(double, expected);
        CatalogueScreenFixture f;
        // The rule is stored before the form opens, since the form reads it while opening. An
        // empty column leaves the key unset, which is a different case from storing an empty text.
        if (!step.isEmpty())
            QVERIFY(QCoro::waitFor(f.environment().preferences().setString(PriceRounding::stepKey, step)));
        if (!mode.isEmpty())
            QVERIFY(QCoro::waitFor(f.environment().preferences().setString(PriceRounding::modeKey, mode)));
        addCurrencies(f);
        AddEditProductScreen *screen = openForm(f, QStringLiteral("/products/add"));
        QVERIFY(screen);
        // The section is offered because a currency besides the base one exists. The base currency
        // has no entry of its own: the manual choice, listed first, stands for it.
        QVERIFY(!screen->pricingSection()->isHidden());
        QVERIFY(screen->pricingNote()->isHidden());
        QCOMPARE(screen->currencyChoice()->labels(), (QStringList{"يدوي — العملة الأساسية", "USD ($)"}));

        screen->nameField()->setText(QStringLiteral("Imported tea"));
        QVERIFY(choose(screen->currencyChoice(), QStringLiteral("cur-usd")));
        // Once a currency is chosen the selling price is worked out from the price in that
        // currency, so it can no longer be typed.
        QVERIFY(!screen->sellingPriceField()->isEnabled());
        QVERIFY(!screen->pricingNote()->isHidden());
        type(screen->priceInCurrencyField(), QStringLiteral("10"));
        QCOMPARE(screen->previewSellingPrice(), std::optional<double>(expected));
        QVERIFY(!screen->previewText()->isHidden());
        // Only the label in front is compared, so the way the amount is formatted can change
        // without breaking this test.
        QVERIFY(screen->previewText()->text().startsWith(QStringLiteral("تقديري: ")));

        screen->saveButton()->click();
        // The save has not finished when click() returns, so the row is waited for. The checks
        // that follow read the same row and need it to be there.
        QTRY_COMPARE(f.value(QStringLiteral("SELECT count(*) FROM products")), QStringLiteral("1"));
        QCOMPARE(f.value(QStringLiteral("SELECT selling_price FROM products")), QString::number(expected));
        // Joining with || makes SQLite write the numbers as text, and a real keeps its decimal
        // point there: 10 comes back as 10.0. The selling price above is read without joining, so
        // 40 is compared as plain 40.
        QCOMPARE(f.value(QStringLiteral("SELECT pricing_currency_id || '|' || price_in_pricing_currency FROM products")),
                 QStringLiteral("cur-usd|10.0"));
        const auto queued = f.queue();
        QCOMPARE(queued.size(), size_t(1));
        // The queued write must carry the same rounded price as the local row. With step 5 up both
        // hold 40, not the unrounded 37.5.
        QCOMPARE(queued.front().payload["selling_price"].get<double>(), expected);
        QCOMPARE(queued.front().payload["pricing_currency_id"].get<std::string>(), std::string("cur-usd"));
        // The toast follows the save's queued write, which a loaded sanitizer build takes seconds over.
        QTRY_COMPARE_WITH_TIMEOUT(f.lastToast(), QStringLiteral("Product saved successfully"), 20000);
    }

    void aChosenCurrencyNeedsAPriceAboveZero_data()
    {
        QTest::addColumn<QString>("price");
        QTest::addColumn<QString>("error"); // empty: the required message
        // In each of these rows the error column is empty, so zero and letters get the same
        // message as a field left blank. A row that expects another text can name it in that
        // column.
        QTest::newRow("empty") << "" << "";
        QTest::newRow("zero") << "0" << "";
        QTest::newRow("letters") << "ten" << "";
    }
    void aChosenCurrencyNeedsAPriceAboveZero()
    {
        QFETCH(QString, price);
        QFETCH(QString, error);
        CatalogueScreenFixture f;
        addCurrencies(f);
        AddEditProductScreen *screen = openForm(f, QStringLiteral("/products/add"));
        QVERIFY(screen);
        screen->nameField()->setText(QStringLiteral("Tea"));
        QVERIFY(choose(screen->currencyChoice(), QStringLiteral("cur-usd")));
        type(screen->priceInCurrencyField(), price);
        screen->saveButton()->click();
        // The count is 0 before the click as well, so a waiting check would pass at once and prove
        // nothing. Settling first gives a wrongly accepted save the time to write its row.
        test::settle(3);
        QCOMPARE(screen->priceInCurrencyField()->errorText(), std::optional<QString>(error.isEmpty() ? required : error));
        QCOMPARE(f.value(QStringLiteral("SELECT count(*) FROM products")), QStringLiteral("0"));
    }

    // While the server fixes the price, an edit keeps the stored selling price and sends it as held:
    // a null would leave the product with no price on the server and, after a pull, on every till.
    void anEditPricedInACurrencyKeepsTheStoredPrice()
    {
        CatalogueScreenFixture f;
        addCurrencies(f);
        // The stored price matches the rate, 10 times 3.75, so the first preview of 37.5 agrees
        // with the stored price. Only the later change to 20 makes the two differ.
        f.change(QStringLiteral("products"),
                 QStringLiteral("INSERT INTO products (id, name, selling_price, pricing_currency_id, price_in_pricing_currency) "
                                "VALUES ('p-1', 'Tea', 37.5, 'cur-usd', 10)"));
        AddEditProductScreen *screen = openForm(f, QStringLiteral("/products/edit/p-1"));
        QVERIFY(screen && screen->existingProduct());
        QCOMPARE(screen->currencyChoice()->value(), std::optional<QVariant>(QStringLiteral("cur-usd")));
        QCOMPARE(screen->priceInCurrencyField()->text(), QStringLiteral("10.0"));
        QCOMPARE(screen->previewSellingPrice(), std::optional<double>(37.5));
        // The preview follows the typed figure, 20 times 3.75 being 75, while the save below must
        // still write 37.5. If the form stored its preview, both the row and the payload checks
        // would fail.
        type(screen->priceInCurrencyField(), QStringLiteral("20"));
        QCOMPARE(screen->previewSellingPrice(), std::optional<double>(75.0));
        // Saves with the other save button, so that both buttons are covered by these tests.
        screen->barSaveButton()->click();
        // The product row exists before the save, so counting rows would not show that the save is
        // done. The queued write does.
        QTRY_COMPARE(f.queue().size(), size_t(1));
        QCOMPARE(f.value(QStringLiteral("SELECT selling_price || '|' || price_in_pricing_currency FROM products")),
                 QStringLiteral("37.5|20.0"));
        const auto queued = f.queue();
        QCOMPARE(queued.front().endpoint, QStringLiteral("/product/update"));
        QCOMPARE(queued.front().payload["selling_price"].get<double>(), 37.5);
        QCOMPARE(queued.front().payload["price_in_pricing_currency"].get<double>(), 20.0);
    }

    void backToAManualPriceClearsTheCurrency()
    {
        CatalogueScreenFixture f;
        addCurrencies(f);
        f.change(QStringLiteral("products"),
                 QStringLiteral("INSERT INTO products (id, name, selling_price, pricing_currency_id, price_in_pricing_currency) "
                                "VALUES ('p-1', 'Tea', 37.5, 'cur-usd', 10)"));
        AddEditProductScreen *screen = openForm(f, QStringLiteral("/products/edit/p-1"));
        QVERIFY(screen && screen->existingProduct());
        // The manual entry has an invalid QVariant as its value, so this picks it wherever it
        // stands in the list.
        QVERIFY(choose(screen->currencyChoice(), QVariant()));
        QVERIFY(screen->sellingPriceField()->isEnabled());
        QVERIFY(screen->pricingNote()->isHidden());
        screen->priceInCurrencyField()->setText(QString()); // no longer checked
        screen->sellingPriceField()->setText(QStringLiteral("12"));
        screen->saveButton()->click();
        QTRY_COMPARE(f.queue().size(), size_t(1));
        // In SQLite, joining anything with a null gives null, so each column that should be
        // cleared is turned into a dash first. Without that, one null would hide the price of 12
        // as well.
        QCOMPARE(f.value(QStringLiteral("SELECT selling_price || '|' || ifnull(pricing_currency_id, '-') || '|' || "
                                        "ifnull(price_in_pricing_currency, '-') FROM products")),
                 QStringLiteral("12.0|-|-"));
    }

    void anEditFillsTheForm()
    {
        CatalogueScreenFixture f;
        // Gives each figure its own shape to show how it is read back: 6.5 and 2.5 keep their
        // fraction, 10 and 15 are reals shown with .0, and the reorder level is a whole number
        // shown as 4. Columns left out are null and must give empty fields, not 0.
        f.change(QStringLiteral("products"),
                 QStringLiteral("INSERT INTO products (id, name, selling_price, purchase_price, quantity, tax, discount, "
                                "discount_type, reorder_level, multi_unit_enabled) "
                                "VALUES ('p-1', 'Tea', 10, 6.5, 2.5, 15, 10, 'percent', 4, 1)"));
        AddEditProductScreen *screen = openForm(f, QStringLiteral("/products/edit/p-1"));
        QVERIFY(screen && screen->existingProduct());
        QCOMPARE(screen->nameField()->text(), QStringLiteral("Tea"));
        QCOMPARE(screen->arabicNameField()->text(), QString());
        QCOMPARE(screen->codeField()->text(), QString());
        QCOMPARE(screen->sellingPriceField()->text(), QStringLiteral("10.0"));
        QCOMPARE(screen->purchasePriceField()->text(), QStringLiteral("6.5"));
        QCOMPARE(screen->quantityField()->text(), QStringLiteral("2.5"));
        QCOMPARE(screen->taxField()->text(), QStringLiteral("15.0"));
        QCOMPARE(screen->discountField()->text(), QStringLiteral("10.0"));
        QCOMPARE(screen->reorderLevelField()->text(), QStringLiteral("4"));
        QCOMPARE(screen->expiryAlertDaysField()->text(), QString());
        QCOMPARE(screen->priceInCurrencyField()->text(), QString());
        QCOMPARE(screen->discountType(), QStringLiteral("percent"));
        QVERIFY(screen->multiUnitSwitch()->isChecked());
        QVERIFY(!screen->expiryField()->date());
        // With no currency but the base one the section is not offered.
        QVERIFY(screen->pricingSection()->isHidden());

        // A save untouched writes back what was read.
        screen->saveButton()->click();
        QTRY_COMPARE(f.queue().size(), size_t(1));
        // A single joined text compares the whole row at once. Any field that lost its fraction,
        // its type or its switch on the way through the form changes that text and fails the test.
        QCOMPARE(f.value(QStringLiteral("SELECT selling_price || '|' || purchase_price || '|' || quantity || '|' || tax || '|' "
                                        "|| discount || '|' || discount_type || '|' || reorder_level || '|' || "
                                        "multi_unit_enabled FROM products")),
                 QStringLiteral("10.0|6.5|2.5|15.0|10.0|percent|4|1"));
    }

    void theChecks_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("price");
        QTest::addColumn<bool>("nameRefused");
        QTest::addColumn<bool>("priceRefused");
        // A name of spaces only counts as no name. A comma is not taken as a decimal point, so 1,5
        // is refused rather than read as 1.5 or 15. An empty price is accepted and stored as 0,
        // unlike an empty price in a chosen currency.
        QTest::newRow("no name") << "  " << "5" << true << false;
        QTest::newRow("price below zero") << "Tea" << "-0.5" << false << true;
        QTest::newRow("price not a number") << "Tea" << "1,5" << false << true;
        QTest::newRow("no price is 0") << "Tea" << "" << false << false;
    }
    void theChecks()
    {
        QFETCH(QString, name);
        QFETCH(QString, price);
        QFETCH(bool, nameRefused);
        QFETCH(bool, priceRefused);
        CatalogueScreenFixture f;
        AddEditProductScreen *screen = openForm(f, QStringLiteral("/products/add"));
        QVERIFY(screen);
        screen->nameField()->setText(name);
        screen->sellingPriceField()->setText(price);
        screen->saveButton()->click();
        // A refused row expects a count of 0, which is already true before the save runs. Settling
        // first makes that check mean something, while an accepted row is still waited for by the
        // QTRY_ below.
        test::settle(3);
        QCOMPARE(screen->nameField()->errorText().has_value(), nameRefused);
        QCOMPARE(screen->sellingPriceField()->errorText().has_value(), priceRefused);
        const bool stored = !nameRefused && !priceRefused;
        QTRY_COMPARE(f.value(QStringLiteral("SELECT count(*) FROM products")), stored ? QStringLiteral("1") : QStringLiteral("0"));
        if (stored)
            QCOMPARE(f.value(QStringLiteral("SELECT selling_price FROM products")), QStringLiteral("0"));
    }

    // Each figure is read as a shop types it, in Arabic-Indic or Persian digits too; a text that
    // is not a number, or one the field cannot take, is refused under the field and nothing is
    // stored (it was once stored as 0 with a success message).
    void figuresAreReadAsTypedOrRefused_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("discountType");
        QTest::addColumn<QString>("refusal"); // empty: stored
        QTest::addColumn<QString>("stored");  // the column's value once saved
        const QString invalid = QStringLiteral("Must be a valid number (>= 0)");
        QTest::newRow("price in arabic-indic digits") << "sellingPrice" << "١٢٫٥٠" << "flat" << "" << "selling_price=12.5";
        QTest::newRow("price in persian digits, grouped") << "sellingPrice" << "۱٬۲۰۰" << "flat" << "" << "selling_price=1200";
        // A 1 followed by 300 zeros still fits in a double, so it is the upper limit that refuses
        // it and not a failure to read the number.
        QTest::newRow("price beyond any amount") << "sellingPrice" << QString(QStringLiteral("1") + QString(300, u'0')) << "flat"
                                                 << QStringLiteral("Must be at most 4,999,999.99") << "";
        // A price the till could not sell two of: its line would pass the largest amount.
        QTest::newRow("price past the largest unit price") << "sellingPrice" << "9999999999999.99" << "flat"
                                                           << QStringLiteral("Must be at most 4,999,999.99") << "";
        // The column is formatted in SQL to keep its cents. QString::number with its default six
        // significant digits would turn 4999999.99 into 5e+06.
        QTest::newRow("price at the largest unit price") << "sellingPrice" << "4999999.99" << "flat" << ""
                                                         << "printf('%.2f', selling_price)=4999999.99";
        QTest::newRow("a cost with two points") << "purchasePrice" << "4.321.235" << "flat" << invalid << "";
        QTest::newRow("a quantity past the largest") << "quantity" << "1000000.5" << "flat"
                                                     << QStringLiteral("Must be at most 1,000,000") << "";
        // Seven decimals, one more than the field takes. The figure is refused instead of being
        // rounded to 2 without a word.
        QTest::newRow("a quantity beyond the millionth") << "quantity" << "2.0000001" << "flat"
                                                         << QStringLiteral("At most 6 decimal places") << "";
        // Digits of one script make a number, but a mix does not: an Arabic-Indic 1 beside a Latin
        // 2 is refused, not read as 12.
        QTest::newRow("a price of two scripts") << "sellingPrice" << "١2" << "flat" << required << "";
        QTest::newRow("a quantity with a sign in the middle") << "quantity" << "1-2" << "flat" << QStringLiteral("Must be a valid number") << "";
        QTest::newRow("a reorder level with a fraction") << "reorderLevel" << "3.5" << "flat" << QStringLiteral("Must be a whole number") << "";
        QTest::newRow("purchase price in arabic-indic") << "purchasePrice" << "٤٫٢٥" << "flat" << "" << "purchase_price=4.25";
        QTest::newRow("purchase price of letters") << "purchasePrice" << "abc" << "flat" << invalid << "";
        // An empty cost is stored as 0, while letters in the same field are refused. Only a text
        // that was typed and cannot be read is an error here.
        QTest::newRow("purchase price left empty") << "purchasePrice" << "" << "flat" << "" << "purchase_price=0";
        QTest::newRow("quantity in persian") << "quantity" << "۷٫۵" << "flat" << "" << "quantity=7.5";
        // A quantity may go below zero, so its message for junk leaves out the (>= 0) that the
        // cost, discount and reorder level show.
        QTest::newRow("quantity below zero") << "quantity" << "-3" << "flat" << "" << "quantity=-3";
        QTest::newRow("quantity of letters") << "quantity" << "five" << "flat" << QStringLiteral("Must be a valid number") << "";
        QTest::newRow("tax in arabic-indic") << "tax" << "١٥" << "flat" << "" << "tax=15";
        QTest::newRow("tax above 100") << "tax" << "150" << "flat" << QStringLiteral("Must be between 0 and 100") << "";
        QTest::newRow("tax below 0") << "tax" << "-5" << "flat" << QStringLiteral("Must be between 0 and 100") << "";
        // The limit of 100 holds for a percent discount only. The same 150 is stored when the type
        // is flat and refused when it is percent, so the check has to look at the chosen type.
        QTest::newRow("a flat discount above 100") << "discount" << "150" << "flat" << "" << "discount=150";
        QTest::newRow("a percent discount above 100") << "discount" << "150" << "percent" << QStringLiteral("Must be between 0 and 100") << "";
        QTest::newRow("a discount of junk") << "discount" << "1.2.3" << "flat" << invalid << "";
        QTest::newRow("reorder level in arabic-indic") << "reorderLevel" << "١٢" << "flat" << "" << "reorder_level=12";
        QTest::newRow("alert days in persian") << "expiryAlertDays" << "۳۰" << "flat" << "" << "expiry_alert_days=30";
        // The Arabic thousands separator has a single digit after it, so this is not a grouped
        // number. Dropping the separator would store 15 where 1.5 may have been meant.
        QTest::newRow("a separator slip") << "reorderLevel" << "١٬٥" << "flat" << invalid << "";
    }
    void figuresAreReadAsTypedOrRefused()
    {
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(QString, discountType);
        QFETCH(QString, refusal);
        QFETCH(QString, stored);
        CatalogueScreenFixture f;
        AddEditProductScreen *screen = openForm(f, QStringLiteral("/products/add"));
        QVERIFY(screen);
        // Lets a row name its field as text. at() throws for a name that is not in the map, so a
        // misspelt row stops the test instead of typing into nothing.
        const std::map<QString, VTextField *> fields{
            {"sellingPrice", screen->sellingPriceField()}, {"purchasePrice", screen->purchasePriceField()},
            {"quantity", screen->quantityField()},         {"tax", screen->taxField()},
            {"discount", screen->discountField()},         {"reorderLevel", screen->reorderLevelField()},
            {"expiryAlertDays", screen->expiryAlertDaysField()}};
        VTextField *typedInto = fields.at(field);
        screen->nameField()->setText(QStringLiteral("Tea"));
        // Set for every row, though it matters only to the discount ones. It comes before the
        // typing so that the discount is checked against the right limit.
        QVERIFY(choose(screen->discountTypeChoice(), discountType));
        type(typedInto, typed);
        // The field must keep each key as typed, digits of other scripts and separators included.
        // If it dropped or rewrote keys, the save would be judging another text than the row
        // names.
        QCOMPARE(typedInto->text(), typed);
        screen->saveButton()->click();
        if (!refusal.isEmpty()) {
            test::settle(3);
            // The message has to stand under the field that was typed into. The empty table and
            // empty queue then show that the refusal stopped both the local write and the one
            // meant for the server.
            QCOMPARE(typedInto->errorText(), std::optional<QString>(refusal));
            QCOMPARE(f.value(QStringLiteral("SELECT count(*) FROM products")), QStringLiteral("0"));
            QVERIFY(f.queue().empty());
            return;
        }
        // Saved, the form has closed.
        QTRY_COMPARE(f.queue().size(), size_t(1));
        // Splits the expectation at its last equals sign: selling_price=12.5 gives the column
        // selling_price and the value 12.5. Everything before that sign goes into the SELECT as it
        // is, so a row may hold an expression such as the printf one.
        const QString column = stored.section(u'=', 0, -2);
        QCOMPARE(f.value(QStringLiteral("SELECT ") + column + QStringLiteral(" FROM products")), stored.section(u'=', -1));
    }

    // A whole figure takes every key and says why it refuses a fraction: dropping the point made
    // a typed 3.5 a reorder level of 35.
    void wholeNumberFieldsRefuseAFraction()
    {
        CatalogueScreenFixture f;
        AddEditProductScreen *screen = openForm(f, QStringLiteral("/products/add"));
        QVERIFY(screen);
        screen->reorderLevelField()->editor()->setFocus();
        QTest::keyClicks(screen->reorderLevelField()->editor(), QStringLiteral("3.5"));
        QCOMPARE(screen->reorderLevelField()->text(), QStringLiteral("3.5"));
        // The message is there while typing, with no save and no call to validate().
        QCOMPARE(screen->reorderLevelField()->errorText(), std::optional<QString>(QStringLiteral("Must be a whole number")));
        // An exponent is not accepted: 1e2 is refused although a plain conversion to double would
        // read it as 100. Here validate() is called directly, so the check does not depend on a
        // save.
        QTest::keyClicks(screen->expiryAlertDaysField()->editor(), QStringLiteral("1e2"));
        QVERIFY(!screen->expiryAlertDaysField()->validate());
        QCOMPARE(screen->expiryAlertDaysField()->errorText(), std::optional<QString>(QStringLiteral("Must be a valid number (>= 0)")));
    }

    void anUnknownIdGivesAnEmptyFormThatCreates()
    {
        CatalogueScreenFixture f;
        // Opened without openForm(), which would wait its full two seconds for a product that
        // never arrives.
        auto *screen = f.open<AddEditProductScreen>(QStringLiteral("/products/edit/nowhere"));
        QVERIFY(screen);
        // Waits until the form has asked for the product, then settles so the answer can come in.
        // Checking earlier would find an empty form simply because nothing had been loaded yet.
        QTRY_VERIFY(screen->isLoadRequested());
        test::settle(3);
        QVERIFY(!screen->existingProduct());
        QCOMPARE(screen->nameField()->text(), QString());
        screen->nameField()->setText(QStringLiteral("Fresh"));
        screen->saveButton()->click();
        QTRY_COMPARE(f.queue().size(), size_t(1));
        // With no product found, the save goes out as a new product and not as an update of an id
        // that does not exist.
        QCOMPARE(f.queue().front().endpoint, QStringLiteral("/product/store"));
        // Leaving out the id from the location shows that the new product got an id of its own.
        // Had it been saved as nowhere, this query would find no row.
        QCOMPARE(f.value(QStringLiteral("SELECT name FROM products WHERE id <> 'nowhere'")), QStringLiteral("Fresh"));
    }

    // The scanner opens for a code to bring back; what it closes with replaces the typed code,
    // and closing it with nothing (or a blank code) leaves the code as typed.
    void aScannedCodeFillsTheCode_data()
    {
        QTest::addColumn<bool>("withCode");
        QTest::addColumn<QString>("closedWith");
        QTest::addColumn<QString>("code");
        // withCode separates closing with no result at all from closing with a result that is
        // empty. Both must keep TYPED, but they reach the form in different ways.
        QTest::newRow("a code") << true << QStringLiteral("629000") << QStringLiteral("629000");
        QTest::newRow("nothing") << false << QString() << QStringLiteral("TYPED");
        QTest::newRow("a blank code") << true << QString() << QStringLiteral("TYPED");
    }
    void aScannedCodeFillsTheCode()
    {
        QFETCH(bool, withCode);
        QFETCH(QString, closedWith);
        QFETCH(QString, code);
        CatalogueScreenFixture f;
        // A QPointer turns null if the screen is destroyed while the scanner is open, so the later
        // QVERIFY(screen) fails cleanly where a plain pointer would dangle.
        QPointer<AddEditProductScreen> screen = openForm(f, QStringLiteral("/products/add"));
        QVERIFY(screen);
        screen->codeField()->setText(QStringLiteral("TYPED"));
        // The task is kept, not waited for, because it ends only when the scanner closes. pop()
        // below supplies that result, and only then can finish() run the task to its end; waiting
        // here would hang the test.
        auto scanning = screen->scanBarcode();
        QTRY_COMPARE(f.router().currentPath(), QStringLiteral("/scanner"));
        QVERIFY(f.router().currentLocation().contains(QStringLiteral("mode=stockTake")));
        QVERIFY(f.router().pop(withCode ? std::optional<QVariant>(closedWith) : std::nullopt));
        test::finish(std::move(scanning));
        QVERIFY(screen);
        QCOMPARE(screen->codeField()->text(), code);
    }

    void anExpiryDateTakenAwayIsCleared()
    {
        CatalogueScreenFixture f;
        // Counted from the day the test runs, so the date stays in the future however late that
        // is. The column holds seconds since the epoch, and noon keeps the time well clear of
        // midnight on either side.
        const qint64 expiry = QDateTime(QDate::currentDate().addDays(40), QTime(12, 0)).toSecsSinceEpoch();
        f.change(QStringLiteral("products"),
                 QStringLiteral("INSERT INTO products (id, name, selling_price, expiry_date, expiry_alert_days) "
                                "VALUES ('p-1', 'Milk', 3, ?, 7)"),
                 {expiry});
        AddEditProductScreen *screen = openForm(f, QStringLiteral("/products/edit/p-1"));
        QVERIFY(screen && screen->existingProduct());
        QVERIFY(screen->expiryField()->date());
        QCOMPARE(screen->expiryAlertDaysField()->text(), QStringLiteral("7"));
        // The button is checked before the click because the pointer may be null; with a date set
        // it must be there.
        QVERIFY(screen->expiryField()->clearButton());
        screen->expiryField()->clearButton()->click();
        QVERIFY(!screen->expiryField()->date());
        screen->saveButton()->click();
        QTRY_COMPARE(f.queue().size(), size_t(1));
        // The row must still exist with its date emptied. Both the stored row and the queued write
        // are checked, so the date is gone on the till and in what is sent.
        QCOMPARE(f.value(QStringLiteral("SELECT expiry_date FROM products")), QStringLiteral("<null>"));
        QVERIFY(f.queue().front().payload["expiry_date"].is_null());
    }

    // In Arabic a category or brand is offered by its Arabic name, and by its name when it has
    // none, an empty one included.
    void referencesOfferTheirShownName_data()
    {
        // This column holds a piece of SQL with its own quotes, not a plain text. That lets one
        // row insert NULL and another an empty string through the same statement.
        QTest::addColumn<QString>("arabicSql");
        QTest::addColumn<QString>("shown");
        QTest::newRow("an Arabic name") << "'مشروبات'" << "مشروبات";
        QTest::newRow("none") << "NULL" << "Drinks";
        QTest::newRow("an empty one") << "''" << "Drinks";
    }
    void referencesOfferTheirShownName()
    {
        QFETCH(QString, arabicSql);
        QFETCH(QString, shown);
        CatalogueScreenFixture f(QStringLiteral("ar"));
        // The category and the brand share the name Drinks and the same Arabic name, so one
        // expected text serves both lists.
        f.change(QStringLiteral("categories"),
                 QStringLiteral("INSERT INTO categories (id, name, name_ar) VALUES ('c-1', 'Drinks', %1)").arg(arabicSql));
        f.change(QStringLiteral("brands"),
                 QStringLiteral("INSERT INTO brands (id, name, name_ar) VALUES ('b-1', 'Drinks', %1)").arg(arabicSql));
        AddEditProductScreen *screen = openForm(f, QStringLiteral("/products/add"));
        QVERIFY(screen);
        // The lists fill after the form opens, so their size is waited for before an entry is
        // read. The row added here is at index 1, after an entry that was not inserted by the
        // test; reading at(1) too early would be out of range.
        QTRY_COMPARE(screen->categoryChoice()->labels().size(), qsizetype(2));
        QCOMPARE(screen->categoryChoice()->labels().at(1), shown);
        QTRY_COMPARE(screen->brandChoice()->labels().size(), qsizetype(2));
        QCOMPARE(screen->brandChoice()->labels().at(1), shown);
    }

    void pictures_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("English") << "en";
        QTest::newRow("Arabic") << "ar";
    }
    // Takes pictures of the empty form and of the form priced in USD. It compares no pixels, so it
    // fails only when the form does not open or the currency is not offered.
    void pictures()
    {
        QFETCH(QString, language);
        CatalogueScreenFixture f(language);
        addCurrencies(f);
        AddEditProductScreen *screen = openForm(f, QStringLiteral("/products/add"));
        QVERIFY(screen);
        // The language is part of the name, so the English and Arabic rows do not overwrite each
        // other's pictures.
        f.screenshot(QStringLiteral("product-form-new-") + language);
        screen->nameField()->setText(QStringLiteral("Imported tea"));
        QVERIFY(choose(screen->currencyChoice(), QStringLiteral("cur-usd")));
        type(screen->priceInCurrencyField(), QStringLiteral("10"));
        // Lets the estimate and the note take their place in the layout before the second picture
        // is taken.
        test::settle(2);
        f.screenshot(QStringLiteral("product-form-priced-in-usd-") + language);
    }
};

// The test class is declared with Q_OBJECT in a .cpp, so the moc output is included after this
// line, where the class is already complete. Without it the class's meta-object would be missing
// at link time.
VELMORA_TEST_MAIN(AddEditProductScreenTest)
#include "tst_add_edit_product_screen.moc"
