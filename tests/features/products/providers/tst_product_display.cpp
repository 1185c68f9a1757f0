// How the product screens read a product's figures: the stock states of the list, the detail and
// a variant, the expiry window, the margin, the quantity and variance texts, the walk down the
// category tree and which picture addresses may be fetched.
#include "features/products/providers/product_display.h"
#include "support/test_main.h"

#include <QTest>

using namespace velmora;

// Checks the pure functions that turn product figures into what a screen shows; no database or
// environment is involved. Most tests are table driven: a _data slot fills typed columns, and the
// slot of the same name fetches a row by column name and compares one or more functions with the
// expected values. Declaring ProductStockState as a metatype lets it serve as such a column. The
// category tests build small trees in memory instead.
Q_DECLARE_METATYPE(ProductStockState)

namespace {

// The id doubles as the name; a parent of nullopt makes a root category.
Category category(const QString &id, std::optional<QString> parent)
{
    Category c;
    c.id = id;
    c.name = id;
    c.parentId = std::move(parent);
    return c;
}

} // namespace

class ProductDisplayTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The rows sit on the edges of each rule. A quantity equal to the limit is already low, and a
    // reorder level above 0 replaces the threshold: 3.5 with level 3 and threshold 10 is in stock,
    // although 3.5 is below 10.
    void listStockState_data()
    {
        QTest::addColumn<double>("quantity");
        // The values in the rows are wrapped in qint64() because Qt Test wants the type streamed
        // in to match the column's type exactly.
        QTest::addColumn<qint64>("reorder");
        QTest::addColumn<qint64>("threshold");
        QTest::addColumn<ProductStockState>("state");
        QTest::newRow("at the reorder level") << 3.0 << qint64(3) << qint64(10) << ProductStockState::low;
        QTest::newRow("just above it") << 3.5 << qint64(3) << qint64(10) << ProductStockState::inStock;
        // Being out is decided before being low: 0 is also under the reorder level of 3.
        QTest::newRow("zero") << 0.0 << qint64(3) << qint64(10) << ProductStockState::out;
        QTest::newRow("negative") << -1.0 << qint64(3) << qint64(10) << ProductStockState::out;
        QTest::newRow("no reorder level: at the threshold") << 10.0 << qint64(0) << qint64(10) << ProductStockState::low;
        QTest::newRow("no reorder level: above it") << 10.5 << qint64(0) << qint64(10) << ProductStockState::inStock;
        QTest::newRow("threshold 0 marks nothing low") << 0.5 << qint64(0) << qint64(0) << ProductStockState::inStock;
    }
    void listStockState()
    {
        QFETCH(double, quantity);
        QFETCH(qint64, reorder);
        QFETCH(qint64, threshold);
        QFETCH(ProductStockState, state);
        QCOMPARE(ProductDisplay::listStockState(quantity, reorder, threshold), state);
    }

    // Without a reorder level the detail falls back to a limit of 5, while a variant has no
    // fallback. So 2.5 is low in the detail but in stock as a variant; with a level of 10 the two
    // agree.
    void detailAndVariantStates_data()
    {
        QTest::addColumn<double>("quantity");
        QTest::addColumn<qint64>("reorder");
        QTest::addColumn<ProductStockState>("detail");
        QTest::addColumn<ProductStockState>("variant");
        QTest::newRow("2.5, no level: 5 applies") << 2.5 << qint64(0) << ProductStockState::low << ProductStockState::inStock;
        // The fallback limit counts as low itself; 6 in the next row is past it.
        QTest::newRow("5, no level") << 5.0 << qint64(0) << ProductStockState::low << ProductStockState::inStock;
        QTest::newRow("6, no level") << 6.0 << qint64(0) << ProductStockState::inStock << ProductStockState::inStock;
        QTest::newRow("10 at level 10") << 10.0 << qint64(10) << ProductStockState::low << ProductStockState::low;
        QTest::newRow("0") << 0.0 << qint64(10) << ProductStockState::out << ProductStockState::out;
        // A negative quantity is out in both, whether or not there is a level.
        QTest::newRow("-2") << -2.0 << qint64(0) << ProductStockState::out << ProductStockState::out;
    }
    void detailAndVariantStates()
    {
        QFETCH(double, quantity);
        QFETCH(qint64, reorder);
        QFETCH(ProductStockState, detail);
        QFETCH(ProductStockState, variant);
        QCOMPARE(ProductDisplay::detailStockState(quantity, reorder), detail);
        QCOMPARE(ProductDisplay::variantStockState(quantity, reorder), variant);
    }

    void expiryBadge_data()
    {
        QTest::addColumn<int>("daysAhead");
        QTest::addColumn<int>("hour");
        // Negative day counts are real results (-1 for yesterday), so the marker for no badge lies
        // far from the values used here.
        QTest::addColumn<int>("shown"); // -100: no badge
        // Calendar days are counted, not elapsed time: 23:30 today is still 0 days away.
        QTest::newRow("today, late in the day") << 0 << 23 << 0;
        QTest::newRow("yesterday") << -1 << 12 << -1;
        // The window includes its last day: from 10 March, 30 days ahead is 9 April and gets a
        // badge, 10 April does not.
        QTest::newRow("30 days ahead") << 30 << 0 << 30;
        QTest::newRow("31 days ahead") << 31 << 0 << -100;
    }
    void expiryBadge()
    {
        QFETCH(int, daysAhead);
        QFETCH(int, hour);
        QFETCH(int, shown);
        // Today is passed in, so the result does not depend on the clock of the machine running
        // the test.
        const QDate today(2026, 3, 10);
        const QDateTime expiry(today.addDays(daysAhead), QTime(hour, 30));
        const std::optional<qint64> days = ProductDisplay::expiryBadgeDays(expiry, today);
        if (shown == -100)
            QVERIFY(!days);
        else
            QCOMPARE(days, std::optional<qint64>(shown));
    }

    // The margin is a share of the sale price, not of the cost: (80 - 100) / 80 gives -25%, and
    // (30 - 20) / 30 gives 33.3%.
    void margin_data()
    {
        QTest::addColumn<double>("sale");
        QTest::addColumn<double>("cost");
        QTest::addColumn<QString>("text");
        // A sale price of 0 would divide by zero, so it reads as 0.0%.
        QTest::newRow("no sale price") << 0.0 << 50.0 << "0.0%";
        QTest::newRow("sold below cost") << 80.0 << 100.0 << "-25.0%";
        QTest::newRow("a third") << 30.0 << 20.0 << "33.3%";
    }
    void margin()
    {
        QFETCH(double, sale);
        QFETCH(double, cost);
        QFETCH(QString, text);
        QCOMPARE(ProductDisplay::marginText(ProductDisplay::profitMargin(sale, cost)), text);
    }

    // The plain text keeps at least one decimal, while the other two quantity texts drop the
    // decimals of a whole number and otherwise show a fixed count of places. The variance text has
    // no decimals at all.
    void quantityTexts_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("plain");
        QTest::addColumn<QString>("oneDecimal");
        QTest::addColumn<QString>("twoDecimals");
        QTest::addColumn<QString>("variance");
        QTest::newRow("whole") << 5.0 << "5.0" << "5" << "5" << "+5";
        // The variance is cut toward zero, not rounded: 2.5 gives +2, and so does 2.7 below.
        QTest::newRow("a half") << 2.5 << "2.5" << "2.5" << "2.50" << "+2";
        QTest::newRow("zero") << 0.0 << "0.0" << "0" << "0" << "+0";
        // The sign follows the value before it is cut: -0.5 gets no plus and is cut to a bare 0,
        // whereas a true zero shows as +0.
        QTest::newRow("minus a half") << -0.5 << "-0.5" << "-0.5" << "-0.50" << "0";
        QTest::newRow("2.7") << 2.7 << "2.7" << "2.7" << "2.70" << "+2";
        QTest::newRow("-3") << -3.0 << "-3.0" << "-3" << "-3" << "-3";
        // A stock moved by fractional quantities: the places it has, not the binary residue.
        QTest::newRow("a stock left by a subtraction") << 62.17 - 0.003 << "62.167" << "62.2" << "62.17" << "+62";
    }
    void quantityTexts()
    {
        QFETCH(double, value);
        QFETCH(QString, plain);
        QFETCH(QString, oneDecimal);
        QFETCH(QString, twoDecimals);
        QFETCH(QString, variance);
        QCOMPARE(ProductDisplay::plainDecimal(value), plain);
        QCOMPARE(ProductDisplay::quantityOneDecimal(value), oneDecimal);
        QCOMPARE(ProductDisplay::quantityTwoDecimals(value), twoDecimals);
        QCOMPARE(ProductDisplay::varianceText(value), variance);
    }

    void descendantsGoEveryLevelDown()
    {
        const std::vector<Category> all{category("food", std::nullopt), category("tea", QStringLiteral("food")),
                                        category("green", QStringLiteral("tea")), category("bread", QStringLiteral("food")),
                                        category("tools", std::nullopt), category("matcha", QStringLiteral("green"))};
        // Depth first: tea's whole branch, down to matcha, comes before its sibling bread, even
        // though matcha is last in the input. The starting category is not part of its own result.
        QCOMPARE(ProductDisplay::collectDescendants(QStringLiteral("food"), all),
                 (QStringList{"tea", "green", "matcha", "bread"}));
        // A category without children gives an empty list.
        QCOMPARE(ProductDisplay::collectDescendants(QStringLiteral("tools"), all), QStringList());
    }

    // Parent links that close into a loop must not walk forever.
    void aLoopOfParentsEnds()
    {
        const std::vector<Category> all{category("a", QStringLiteral("b")), category("b", QStringLiteral("a")),
                                        category("c", QStringLiteral("c"))};
        // From a the walk reaches b, whose child is a again; the start counts as visited, so it is
        // neither listed nor entered a second time.
        QCOMPARE(ProductDisplay::collectDescendants(QStringLiteral("a"), all), (QStringList{"b"}));
        // A category that is its own parent is its own only child, and so has no descendants.
        QCOMPARE(ProductDisplay::collectDescendants(QStringLiteral("c"), all), QStringList());
    }

    void onlyWebPicturesAreFetched_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("fetched");
        QTest::newRow("https") << "https://cdn.example.com/p/1.png" << true;
        // Blanks around the stored text are trimmed before it is read.
        QTest::newRow("http, with blanks") << "  http://shop.example/a.jpg " << true;
        QTest::newRow("upper-case scheme") << "HTTPS://cdn.example.com/x.png" << true;
        QTest::newRow("a local file address") << "file:///etc/passwd" << false;
        QTest::newRow("an absolute path") << "/home/user/secret.png" << false;
        // Read as an address, "C:" looks like a scheme, so having a scheme is not enough; it must
        // be http or https.
        QTest::newRow("a Windows path") << "C:/Users/me/p.png" << false;
        QTest::newRow("a bare name") << "def.png" << false;
        QTest::newRow("another scheme") << "ftp://files.example/p.png" << false;
        // The right scheme alone does not pass either: a host is required.
        QTest::newRow("no host") << "http:///p.png" << false;
        QTest::newRow("empty") << "" << false;
    }
    void onlyWebPicturesAreFetched()
    {
        QFETCH(QString, stored);
        QFETCH(bool, fetched);
        QCOMPARE(ProductDisplay::pictureAddress(stored).has_value(), fetched);
        // A product with no stored picture gives no address, just as an empty text does.
        QVERIFY(!ProductDisplay::pictureAddress(std::nullopt));
    }
};

VELMORA_TEST_GUILESS_MAIN(ProductDisplayTest)
#include "tst_product_display.moc"
