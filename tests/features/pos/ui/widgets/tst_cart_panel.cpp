// The line edit dialog, where a typed quantity and a typed line total follow each other, and the
// checkout sheet's reading of typed amounts.
#include "core/l10n/locale_provider.h"
#include "features/pos/ui/widgets/cart_panel.h"
#include "features/pos/ui/widgets/checkout_sheet.h"

#include "support/test_environment.h"

#include <QCoroTask>
#include <QLineEdit>
#include <QTest>

using namespace velmora;

namespace {

// A window of its own scope, in English.
struct Window {
    test::TestEnvironment env;
    ProviderScope scope;
    QWidget window;

    Window()
    {
        QCoro::waitFor(scope.notifier(localeProvider)->setLocale(Locale(QStringLiteral("en"))));
        scope.bind(&window);
    }
    ~Window() { scope.disposeAll(); }
};

} // namespace

class CartPanelTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void editDialog_data()
    {
        QTest::addColumn<double>("price");
        QTest::addColumn<QStringList>("typing"); // "q:text" into the quantity field, "t:text" into the total
        QTest::addColumn<double>("quantity");
        QTest::addColumn<QString>("quantityField");
        QTest::addColumn<QString>("totalField");

        QTest::newRow("a total sets the quantity") << 4.0 << QStringList{"t:10"} << 2.5 << "2.50" << "10";
        QTest::newRow("a tiny total keeps the least quantity") << 4.0 << QStringList{"t:0.01"} << 0.01 << "0.01" << "0.01";
        QTest::newRow("a quantity rewrites the total") << 4.0 << QStringList{"t:10", "q:3"} << 3.0 << "3" << "12.00";
        QTest::newRow("after a quantity a total changes only itself")
            << 4.0 << QStringList{"q:3", "t:100"} << 3.0 << "3" << "100";
        QTest::newRow("an empty quantity is 1") << 4.0 << QStringList{"q:"} << 1.0 << "" << "4.00";
        QTest::newRow("a price of 0 leaves the quantity") << 0.0 << QStringList{"t:10"} << 2.0 << "2" << "10";
        QTest::newRow("a negative total is 0") << 4.0 << QStringList{"t:-8"} << 0.01 << "0.01" << "-8";
    }

    void editDialog()
    {
        QFETCH(double, price);
        QFETCH(QStringList, typing);
        QFETCH(double, quantity);
        QFETCH(QString, quantityField);
        QFETCH(QString, totalField);
        Window w;
        EditCartItemDialog &dialog = *new EditCartItemDialog(price, 2.0, &w.window);
        for (const QString &step : typing) {
            const QString text = step.mid(2);
            QLineEdit *field = step.startsWith(QLatin1Char('q')) ? dialog.quantityField() : dialog.totalField();
            field->setText(text);
            Q_EMIT field->textEdited(text);
        }
        QCOMPARE(dialog.quantity(), quantity);
        QCOMPARE(dialog.quantityField()->text(), quantityField);
        QCOMPARE(dialog.totalField()->text(), totalField);
    }

    void quantityText_data()
    {
        QTest::addColumn<double>("quantity");
        QTest::addColumn<QString>("text");
        QTest::newRow("whole") << 3.0 << "3";
        QTest::newRow("fraction") << 1.5 << "1.50";
    }

    void quantityText()
    {
        QFETCH(double, quantity);
        QFETCH(QString, text);
        QCOMPARE(CartItemTile::quantityText(quantity), text);
    }

    void readAmount_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("value");
        QTest::newRow("grouping comma") << "1,000" << 1000.0;
        QTest::newRow("blanks") << " 12.5 " << 12.5;
        QTest::newRow("not a number") << "abc" << 0.0;
        QTest::newRow("empty") << "" << 0.0;
    }

    void readAmount()
    {
        QFETCH(QString, text);
        QFETCH(double, value);
        QCOMPARE(CheckoutSheet::readAmount(text), value);
    }
};

QTEST_MAIN(CartPanelTest)
#include "tst_cart_panel.moc"
