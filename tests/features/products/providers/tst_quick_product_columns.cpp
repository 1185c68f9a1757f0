// The column choice of the quick grids: what a stored preference shows, what a choice stores, and
// the preference read back.
#include "features/products/providers/quick_product_columns.h"
#include "support/test_environment.h"
#include "support/test_main.h"

#include <QTest>

using namespace velmora;
using namespace velmora::test;

namespace {

// Reduces column definitions to their keys, in the order given, so that a failed comparison is
// between two plain lists of texts.
QStringList keys(const std::vector<ColDef> &columns)
{
    QStringList out;
    for (const ColDef &c : columns)
        out << c.key;
    return out;
}

} // namespace

class QuickProductColumnsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each row gives a stored text, whether it reads at all, and the keys then shown. The name and
    // the selling price appear in each readable row although no stored text lists them.
    void aStoredChoiceShowsItsColumns_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("readable");
        QTest::addColumn<QStringList>("shown"); // in column order
        QTest::newRow("empty array") << "[]" << true << QStringList{"name", "sellingPrice"};
        // The stored order does not decide the grid's order: expiryDate is stored first, yet code
        // comes out between name and sellingPrice, and expiryDate last.
        QTest::newRow("two keys in any order") << R"(["expiryDate","code"])" << true
                                               << QStringList{"name", "code", "sellingPrice", "expiryDate"};
        QTest::newRow("an unknown key") << R"(["ghost","tax"])" << true << QStringList{"name", "sellingPrice", "tax"};
        // A text that is not an array of texts gives no value, unlike the empty array, which is a
        // valid choice of no hideable column.
        QTest::newRow("a bare word") << "code" << false << QStringList();
        QTest::newRow("an object") << R"({"code":true})" << false << QStringList();
        QTest::newRow("not all texts") << R"(["code",1])" << false << QStringList();
    }
    void aStoredChoiceShowsItsColumns()
    {
        QFETCH(QString, stored);
        QFETCH(bool, readable);
        QFETCH(QStringList, shown);
        const auto visible = QuickProductColumns::visibleFromStored(stored, QuickProductColumns::editColumns());
        QCOMPARE(visible.has_value(), readable);
        if (visible)
            QCOMPARE(keys(QuickProductColumns::shownColumns(*visible, QuickProductColumns::editColumns())), shown);
    }

    void aChoiceStoresTheHideableKeysInTheirOrder()
    {
        const auto &cols = QuickProductColumns::entryColumns();
        // The stored text leaves out name and sellingPrice, so the default choice writes four
        // keys.
        QCOMPARE(QuickProductColumns::storedFromVisible(QuickProductColumns::defaultVisible(), cols),
                 QStringLiteral(R"(["code","purchasePrice","quantity","category"])"));
        // A key that names no column is not written back; nor are the always-shown ones.
        const QStringList read = *QuickProductColumns::visibleFromStored(QStringLiteral(R"(["ghost","unit","nameAr"])"), cols);
        QCOMPARE(QuickProductColumns::storedFromVisible(read, cols), QStringLiteral(R"(["unit","nameAr"])"));
        // Every box unticked: the name and the selling price stay, and an empty array is stored.
        const QStringList none = QuickProductColumns::visibleAfterChooser({}, cols);
        QCOMPARE(none, (QStringList{"name", "sellingPrice"}));
        QCOMPARE(QuickProductColumns::storedFromVisible(none, cols), QStringLiteral("[]"));
    }

    void thePreferenceReadsBackItsChoice()
    {
        TestEnvironment env;
        const QString key = QString::fromLatin1(QuickProductColumns::editPreferenceKey);
        // Nothing has been saved under the key in this new environment, so the load gives no value
        // rather than a default list.
        QVERIFY(!QCoro::waitFor(QuickProductColumns::load(key, QuickProductColumns::editColumns())));
        const QStringList chosen = QuickProductColumns::visibleAfterChooser({"unit", "code"}, QuickProductColumns::editColumns());
        QVERIFY(QCoro::waitFor(QuickProductColumns::save(key, chosen, QuickProductColumns::editColumns())));
        QCOMPARE(*env.preferences().string(key), QStringLiteral(R"(["unit","code"])"));
        // The visible list holds the always-shown keys first and the chosen ones after them as
        // picked. Column order is applied later, by shownColumns.
        QCOMPARE(*QCoro::waitFor(QuickProductColumns::load(key, QuickProductColumns::editColumns())),
                 (QStringList{"name", "sellingPrice", "unit", "code"}));
    }
};

// The class has Q_OBJECT inside a .cpp file, so its moc output is included after it, where the
// class is already complete.
VELMORA_TEST_GUILESS_MAIN(QuickProductColumnsTest)
#include "tst_quick_product_columns.moc"
