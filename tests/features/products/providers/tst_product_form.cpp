// What the product form and the quick sheets check, the selling price estimated from a price in a
// foreign currency, the rounding preferences, and the values a save hands the product store.
#include "core/platform/preference_store.h"
#include "features/products/providers/product_form.h"
#include "features/products/providers/variant_form.h"
#include "support/test_environment.h"
#include "support/test_main.h"

#include <QCoroTask>
#include <QTest>

using namespace velmora;

namespace {

// Exercises the step between what is typed in a form, which is all text, and the typed requests
// handed to the store. ProductForm checks the texts, estimates a selling price as price times
// exchange rate with optional rounding, and builds the create and update requests; VariantForm
// turns a variant into starting texts and back into values. PriceRounding carries the step and
// mode, which can also be loaded from the preferences. The currency list and the stored product
// below are shared starting data for the tests.
CurrencyItem currency(const QString &id, double rate, bool base = false)
{
    CurrencyItem c;
    c.id = id;
    c.code = id.toUpper();
    c.symbol = id;
    c.exchangeRate = rate;
    c.isBase = base;
    return c;
}

// Each entry serves a case: usd for ordinary prices, tenth for a rate that binary cannot hold
// exactly, dead for a rate that cannot price anything. Tests that need an unknown currency use an
// id absent from this list.
const std::vector<CurrencyItem> kCurrencies{currency(QStringLiteral("sar"), 1.0, true), currency(QStringLiteral("usd"), 3.75),
                                            currency(QStringLiteral("tenth"), 0.1), currency(QStringLiteral("dead"), 0.0),
                                            // A base currency whose rate was never set still prices at 1.
                                            currency(QStringLiteral("base2"), 4.0, true)};

// Has neither a pricing currency nor an expiry date; a test adds them where it needs something to
// clear.
Product stored()
{
    Product p;
    p.id = QStringLiteral("p-1");
    p.name = QStringLiteral("Tea");
    p.sellingPrice = 12;
    return p;
}

} // namespace

class ProductFormTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Rounding works in whole steps. At 3.75, a price of 10 gives 37.5, which is 7.5 steps of 5:
    // up makes 8 steps (40), down makes 7 (35). For the rate of 0.1, 3 × 0.1 comes out a hair
    // above 3 steps, and a bare ceiling would turn that into 4 steps, 0.4 instead of 0.3.
    void previewSellingPrice_data()
    {
        QTest::addColumn<QString>("currencyId");
        QTest::addColumn<QString>("price");
        QTest::addColumn<double>("step"); // 0: none
        QTest::addColumn<QString>("mode");
        QTest::addColumn<double>("estimate"); // -1: none
        QTest::newRow("10 at 3.75") << "usd" << "10" << 0.0 << "" << 37.5;
        QTest::newRow("step 5 up") << "usd" << "10" << 5.0 << "up" << 40.0;
        QTest::newRow("step 5 down") << "usd" << "10" << 5.0 << "down" << 35.0;
        QTest::newRow("step 5, no mode: halves away from zero") << "usd" << "10" << 5.0 << "" << 40.0;
        // An unfamiliar mode rounds to the nearest step, as no mode does: 9 × 3.75 is 33.75, or
        // 6.75 steps, which becomes 7 steps.
        QTest::newRow("step 5, another mode") << "usd" << "9" << 5.0 << "nearest" << 35.0;
        QTest::newRow("step 0 is no rounding") << "usd" << "10" << 0.0 << "up" << 37.5;
        // The entry's own rate of 4 is ignored; using it would give 40.
        QTest::newRow("a base currency prices at 1") << "base2" << "10" << 0.0 << "" << 10.0;
        // 3 × 0.1 is 0.30000000000000004 in binary: "up" must not add a whole step for that.
        QTest::newRow("binary noise is not a fraction") << "tenth" << "3" << 0.1 << "up" << 0.3;
        // A rate of 0 gives no estimate at all, rather than a price of 0.
        QTest::newRow("a rate of 0") << "dead" << "10" << 0.0 << "" << -1.0;
        QTest::newRow("an unknown currency") << "eur" << "10" << 0.0 << "" << -1.0;
        QTest::newRow("not a number") << "usd" << "ten" << 0.0 << "" << -1.0;
        QTest::newRow("nothing typed") << "usd" << "" << 0.0 << "" << -1.0;
    }
    void previewSellingPrice()
    {
        QFETCH(QString, currencyId);
        QFETCH(QString, price);
        QFETCH(double, step);
        QFETCH(QString, mode);
        QFETCH(double, estimate);
        PriceRounding rounding;
        if (step > 0)
            rounding.step = step;
        if (!mode.isEmpty())
            rounding.mode = mode;
        const std::optional<double> got = ProductForm::previewSellingPrice(kCurrencies, currencyId, price, rounding);
        // Returns early, because there is no estimate to dereference below.
        if (estimate < 0) {
            QVERIFY(!got);
            return;
        }
        QVERIFY(got);
        // The comparison is relative, since a result such as 0.3 need not match to the last bit.
        // On failure the value is printed with 17 digits, enough to show the difference.
        QVERIFY2(qFuzzyCompare(*got, estimate), qPrintable(QString::number(*got, 'g', 17)));
    }

    // With no currency chosen there is no rate to apply, even though the price itself is readable.
    void noPricingCurrencyNoEstimate()
    {
        QVERIFY(!ProductForm::previewSellingPrice(kCurrencies, std::nullopt, QStringLiteral("10"), {}));
    }

    // The three checks differ at the edges. The form's selling price may be left empty, the quick
    // sheets' price may not, and a price in a pricing currency must also be above 0.
    void checks_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("formPrice");  // the form's selling price
        QTest::addColumn<bool>("quickPrice"); // the quick sheets' price
        QTest::addColumn<bool>("inCurrency"); // the price in a chosen pricing currency
        QTest::newRow("empty") << "" << true << false << false;
        QTest::newRow("blanks") << "  " << true << false << false;
        QTest::newRow("zero") << "0" << true << true << false;
        QTest::newRow("a price") << " 12.5 " << true << true << true;
        QTest::newRow("negative") << "-1" << false << false << false;
        QTest::newRow("letters") << "abc" << false << false << false;
        // A grouping comma is refused rather than skipped, so "1,000" is never taken for 1 or
        // 1000.
        QTest::newRow("grouped") << "1,000" << false << false << false;
        QTest::newRow("infinity") << "inf" << false << false << false;
    }
    void checks()
    {
        QFETCH(QString, text);
        QFETCH(bool, formPrice);
        QFETCH(bool, quickPrice);
        QFETCH(bool, inCurrency);
        // The checks return an error text or nothing, so the negation means the text was accepted.
        QCOMPARE(!ProductForm::sellingPriceError(text, true), formPrice);
        QCOMPARE(!ProductForm::quickPriceError(text, true), quickPrice);
        QCOMPARE(!ProductForm::priceInCurrencyError(text, true, true), inCurrency);
        // With false as the middle argument this price does not apply, and even letters or a
        // negative number raise no error.
        QVERIFY(!ProductForm::priceInCurrencyError(text, false, true));
        // With false as the last argument the message is Arabic. It is the same "field is
        // required" text whether the price is empty, negative or unreadable.
        if (!quickPrice)
            QCOMPARE(ProductForm::quickPriceError(text, false), std::optional<QString>(QStringLiteral("هذا الحقل مطلوب")));
    }

    void roundingPreferences_data()
    {
        QTest::addColumn<QString>("step"); // "<none>": not stored
        QTest::addColumn<double>("read");  // -1: none
        QTest::newRow("a number") << "0.5" << 0.5;
        QTest::newRow("a whole number") << "5" << 5.0;
        QTest::newRow("absent") << "<none>" << -1.0;
        QTest::newRow("unreadable") << "half" << -1.0;
    }
    void roundingPreferences()
    {
        QFETCH(QString, step);
        QFETCH(double, read);
        test::TestEnvironment env;
        // For the absent row the key is never written, which is a different case from storing a
        // text that cannot be read.
        if (step != QLatin1String("<none>"))
            QVERIFY(QCoro::waitFor(env.preferences().setString(PriceRounding::stepKey, step)));
        // The mode is stored for every row, to show that a missing or unreadable step does not
        // take the mode down with it.
        QVERIFY(QCoro::waitFor(env.preferences().setString(PriceRounding::modeKey, QStringLiteral("up"))));
        const PriceRounding rounding = QCoro::waitFor(PriceRounding::load());
        QCOMPARE(rounding.step, read < 0 ? std::nullopt : std::optional<double>(read));
        QCOMPARE(rounding.mode, std::optional<QString>(QStringLiteral("up")));
    }

    // The texts are cleaned on the way: the name is trimmed, and an Arabic name of blanks or an
    // empty code becomes no value.
    void aNewProductPricedInACurrencyStoresTheEstimate()
    {
        ProductFormInput in;
        in.name = QStringLiteral("  Tea ");
        in.nameAr = QStringLiteral("  ");
        in.code = QString();
        in.sellingPrice = QStringLiteral("99");
        in.pricingCurrencyId = QStringLiteral("usd");
        in.priceInCurrency = QStringLiteral("10");
        in.reorderLevel = QStringLiteral("3.5");
        in.expiryAlertDays = QStringLiteral("x");
        // 10 × 3.75 is 37.5, rounded down to a step of 5 gives 35. The typed selling price of 99
        // is ignored while a currency prices the product.
        const ProductCreateRequest r = ProductForm::createRequest(in, kCurrencies, {.step = 5.0, .mode = QStringLiteral("down")});
        QCOMPARE(r.name, QStringLiteral("Tea"));
        QVERIFY(!r.nameAr && !r.code);
        QCOMPARE(r.sellingPrice, 35.0);
        QCOMPARE(r.options.pricingCurrencyId, std::optional<QString>(QStringLiteral("usd")));
        QCOMPARE(r.options.priceInPricingCurrency, std::optional<double>(10.0));
        // "3.5" is not a whole number, so the level becomes 0; it is not cut to 3.
        QCOMPARE(r.options.reorderLevel, qint64(0));
        // An unreadable number of alert days becomes no value, where an unreadable reorder level
        // becomes 0.
        QVERIFY(!r.options.expiryAlertDays);
        // A stale currency still prices, but finds no estimate: the selling price is 0.
        in.pricingCurrencyId = QStringLiteral("gone");
        QCOMPARE(ProductForm::createRequest(in, kCurrencies, {}).sellingPrice, 0.0);
        // A price of 0 is no pricing: the typed selling price is stored.
        in.priceInCurrency = QStringLiteral("0");
        // The currency id is still set in the input; the price of 0 alone keeps it out of the
        // request.
        const ProductCreateRequest manual = ProductForm::createRequest(in, kCurrencies, {});
        QCOMPARE(manual.sellingPrice, 99.0);
        QVERIFY(!manual.options.pricingCurrencyId);
    }

    // A clear flag needs both halves: the product had the value, and the form no longer does. An
    // empty field by itself cannot say so, since a product that never had the value looks the same
    // in the form.
    void anUpdateClearsOnlyWhatTheProductHad_data()
    {
        QTest::addColumn<bool>("storedCurrency");
        QTest::addColumn<bool>("storedExpiry");
        QTest::addColumn<bool>("priced");
        QTest::addColumn<bool>("dated");
        QTest::addColumn<bool>("clearCurrency");
        QTest::addColumn<bool>("clearExpiry");
        // The expiry date changes from 2030 to 2031 in this row; replacing a value is not clearing
        // it.
        QTest::newRow("priced in a currency, kept") << true << true << true << true << false << false;
        QTest::newRow("back to manual, date removed") << true << true << false << false << true << true;
        QTest::newRow("never had either") << false << false << false << false << false << false;
    }
    void anUpdateClearsOnlyWhatTheProductHad()
    {
        QFETCH(bool, storedCurrency);
        QFETCH(bool, storedExpiry);
        QFETCH(bool, priced);
        QFETCH(bool, dated);
        QFETCH(bool, clearCurrency);
        QFETCH(bool, clearExpiry);
        Product p = stored();
        if (storedCurrency)
            p.pricingCurrencyId = QStringLiteral("usd");
        if (storedExpiry)
            p.expiryDate = QDateTime(QDate(2030, 1, 1), QTime(0, 0));
        ProductFormInput in;
        in.name = QStringLiteral("Tea");
        in.sellingPrice = QStringLiteral("15");
        if (priced) {
            in.pricingCurrencyId = QStringLiteral("usd");
            in.priceInCurrency = QStringLiteral("4");
        }
        if (dated)
            in.expiryDate = QDateTime(QDate(2031, 1, 1), QTime(0, 0));
        // No currency list or rounding is passed here, so an update has nothing to estimate a
        // price from.
        const ProductUpdateRequest r = ProductForm::updateRequest(p, in);
        QCOMPARE(r.id, p.id);
        // Priced in a currency, the stored price stays until the server fixes one.
        QCOMPARE(r.sellingPrice, priced ? std::nullopt : std::optional<double>(15.0));
        QCOMPARE(r.options.clearPricingCurrency, clearCurrency);
        QCOMPARE(r.options.clearExpiryDate, clearExpiry);
        // An emptied Arabic name or code is not sent: the store keeps the stored one.
        QVERIFY(!r.options.nameAr && !r.options.code);
    }

    // A variant's quantity of 2.5 shown and saved untouched stays 2.5; what is typed is read as a
    // decimal number.
    void variantQuantityKeepsItsFraction_data()
    {
        QTest::addColumn<QString>("typed"); // "<untouched>": as the sheet started
        QTest::addColumn<double>("saved");
        QTest::newRow("untouched") << "<untouched>" << 2.5;
        QTest::newRow("typed 3.25") << "3.25" << 3.25;
        QTest::newRow("typed letters") << "many" << 0.0;
    }
    void variantQuantityKeepsItsFraction()
    {
        QFETCH(QString, typed);
        QFETCH(double, saved);
        ProductVariant v;
        v.id = QStringLiteral("v-1");
        v.name = QStringLiteral("Large");
        // Three decimals, so that any formatting to two places would show up as a changed price.
        v.sellingPrice = 12.345;
        v.quantity = 2.5;
        v.reorderLevel = 2;
        // The texts the sheet opens with; reading them straight back must return the variant's own
        // figures.
        VariantFormInput in = VariantForm::startTexts(v);
        // Shown with every decimal it holds, so a save untouched does not round it to 12.35.
        QCOMPARE(in.sellingPrice, QStringLiteral("12.345"));
        QCOMPARE(VariantForm::values(in, v).sellingPrice, 12.345);
        QCOMPARE(in.quantity, QStringLiteral("2.5"));
        if (typed != QLatin1String("<untouched>"))
            in.quantity = typed;
        // Letters save as 0; the variant's earlier 2.5 is not brought back.
        QCOMPARE(VariantForm::values(in, v).quantity, saved);
    }

    void aNewVariantStartsAtZero()
    {
        // No variant means a new one: the name and both prices start empty, while the quantity,
        // tax, discount and reorder level start at "0".
        const VariantFormInput in = VariantForm::startTexts(std::nullopt);
        QVERIFY(in.name.isEmpty() && in.sellingPrice.isEmpty() && in.purchasePrice.isEmpty());
        QCOMPARE((QStringList{in.quantity, in.tax, in.discount, in.reorderLevel}), (QStringList{"0", "0", "0", "0"}));
        VariantFormInput typed = in;
        typed.name = QStringLiteral(" Small ");
        typed.sellingPrice = QStringLiteral("4");
        typed.purchasePrice = QStringLiteral("abc");
        const VariantValues v = VariantForm::values(typed, std::nullopt);
        QCOMPARE(v.name, QStringLiteral("Small"));
        // An unreadable purchase price is stored as 0 without an error.
        QCOMPARE(v.purchasePrice, 0.0);
        QVERIFY(!v.nameAr && !v.code && !v.barcode);
        QVERIFY(VariantForm::sellingPriceError(QStringLiteral("abc"), true));
        // This check refuses letters but lets a negative number through, whereas the product
        // form's price check turns "-1" down.
        QVERIFY(!VariantForm::sellingPriceError(QStringLiteral("-2"), true));
    }
};

VELMORA_TEST_GUILESS_MAIN(ProductFormTest)
#include "tst_product_form.moc"
