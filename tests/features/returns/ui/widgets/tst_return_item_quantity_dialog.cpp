// The quantity dialog of a new return line: what it takes as a quantity and a price, and that Add
// refuses the rest without closing.
#include "features/returns/ui/widgets/return_item_quantity_dialog.h"
#include "shared/widgets/v_text_field.h"
#include "support/test_main.h"
#include "../return_session.h"

#include <QTest>

using namespace velmora;
using velmora::test::ReturnSession;

// One session and its window serve every data row, so each run has to leave the window without an
// open dialog: an accepted line ends the dialog itself, and a refused one is cancelled by the
// test.
class ReturnItemQuantityDialogTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ReturnSession> _session;

private Q_SLOTS:
    // Qt Test calls this once before the first test function and cleanupTestCase once after the
    // last, so the session is set up a single time and not for each row.
    void initTestCase() { _session = std::make_unique<ReturnSession>(); }
    void cleanupTestCase() { _session.reset(); }

    // A refusal says why (empty for a line that is taken).
    void addTakesOnlyAmountsAboveZero_data()
    {
        QTest::addColumn<QString>("quantity");
        QTest::addColumn<QString>("price");
        QTest::addColumn<bool>("taken");
        QTest::addColumn<QString>("why");
        const QString quantityWhy = QStringLiteral("Enter a quantity above 0");

        QTest::newRow("a fraction") << "2.5" << "12.50" << true << QString();
        // Spaces around a number are accepted. The result is compared with the trimmed text, so "
        // 3 " must come back as 3.
        QTest::newRow("spaces around") << " 3 " << "0.8" << true << QString();
        QTest::newRow("zero") << "0" << "12.50" << false << quantityWhy;
        QTest::newRow("negative") << "-5" << "12.50" << false << quantityWhy;
        QTest::newRow("text") << "two" << "12.50" << false << quantityWhy;
        QTest::newRow("empty") << "" << "12.50" << false << quantityWhy;
        // QString reads "inf" as a number, and infinity is above zero, so a bare comparison with
        // zero would let it through.
        QTest::newRow("not finite") << "inf" << "12.50" << false << quantityWhy;
        QTest::newRow("price zero") << "1" << "0" << false << QStringLiteral("Enter a price above 0");
        QTest::newRow("fourteen nines") << "99999999999999" << "12.50" << false << QStringLiteral("The quantity is too large");
        QTest::newRow("a price past any amount") << "1" << "99999999999999" << false << QStringLiteral("The price is too large");
        // Each figure passes by itself, but 9999999999 x 99999 is 999989999900001, so it is the
        // product that goes over the limit.
        QTest::newRow("a total past any amount") << "9999999999" << "99999" << false << QStringLiteral("The line's total is too large");
        QTest::newRow("an exponent") << "1e300" << "1e300" << false << quantityWhy;
    }
    void addTakesOnlyAmountsAboveZero()
    {
        QFETCH(QString, quantity);
        QFETCH(QString, price);
        QFETCH(bool, taken);
        QFETCH(QString, why);
        Product product;
        product.id = ReturnSession::kWidget;
        product.name = QStringLiteral("Widget");
        product.purchasePrice = 12.5;
        // Two levels tell three states apart: the outer one empty while the dialog is still open,
        // the outer set with the inner empty after a cancel, and both set when a line was taken.
        std::optional<std::optional<ReturnItemInput>> outcome;
        // The coroutine gets what it needs as parameters, not captures. The lambda is a temporary
        // that is gone while the dialog is still open, whereas parameters are copied into the
        // coroutine's own frame. The outcome is passed by address, so it must outlive the dialog.
        auto showing = [](QWidget *w, Product p, std::optional<std::optional<ReturnItemInput>> *out) -> QCoro::Task<void> {
            auto asking = ReturnItemQuantityDialog::show(w, std::move(p));
            *out = co_await asking;
        }(_session->window(), product, &outcome);
        test::settle(2);
        auto *dialog = _session->openModal<ReturnItemQuantityDialog>();
        QVERIFY(dialog);
        dialog->quantityField()->setText(quantity);
        dialog->priceField()->setText(price);
        dialog->add();
        test::settle(2);
        // Add has had time to finish, so an outcome still unset means that the dialog refused and
        // stayed open.
        QCOMPARE(outcome.has_value(), taken);
        // A text that reads as no number in the field's range is refused at its field, with the
        // field's reason; past that the dialog's own line says why the figure cannot be taken.
        const std::optional<QString> atField = dialog->quantityField()->errorText() ? dialog->quantityField()->errorText()
                                                                                    : dialog->priceField()->errorText();
        // When a field shows an error, the test asks that the row expects a refusal and that the
        // dialog's own line stays empty, so that one reason shows at a time. The wording in "why"
        // is compared when neither field has an error, as with the limits on size.
        if (atField) {
            QVERIFY2(!why.isEmpty(), qPrintable(*atField));
            QVERIFY(!atField->isEmpty());
            QCOMPARE(dialog->limitMessage(), QString());
        } else {
            QCOMPARE(dialog->limitMessage(), why);
        }
        if (quantity == QLatin1String("99999999999999"))
            _session->screenshotShown(dialog, QStringLiteral("returns/item-dialog-quantity-too-large"));
        // A refused line leaves the dialog open. Cancelling lets the coroutine write its result
        // while the local outcome still exists, and clears the window for the next row.
        if (!taken) {
            dialog->cancel();
            QTRY_VERIFY(outcome.has_value());
            QVERIFY(!outcome->has_value());
            return;
        }
        QVERIFY(outcome->has_value());
        const ReturnItemInput &line = **outcome;
        QCOMPARE(line.productId, ReturnSession::kWidget);
        QCOMPARE(line.quantity, quantity.trimmed().toDouble());
        QCOMPARE(line.unitPrice, price.toDouble());
        // No kind is passed to the dialog here, and the line comes back without tax or discount.
        QCOMPARE(line.tax, 0.0);
        QCOMPARE(line.discount, 0.0);
    }

    // A sales line starts at the selling price and carries the tax the product's rate gives it.
    void salesLineCarriesTheProductsTax_data()
    {
        QTest::addColumn<double>("rate");
        QTest::addColumn<QString>("quantity");
        QTest::addColumn<QString>("price"); // empty: as offered
        QTest::addColumn<double>("tax");
        // 2 x 12.50 is 25, and 15 % of that is 3.75.
        QTest::newRow("15 % of 2 x 12.50") << 15.0 << "2" << "" << 3.75;
        // 3 x 12.35 is 37.05, and 5 % of that is 1.8525. The line keeps all four decimals, and the
        // tax follows the typed price: the offered 12.50 would have given 1.875.
        QTest::newRow("5 % of 3 x 12.35") << 5.0 << "3" << "12.35" << 1.8525;
        QTest::newRow("untaxed") << 0.0 << "4" << "" << 0.0;
    }
    void salesLineCarriesTheProductsTax()
    {
        QFETCH(double, rate);
        QFETCH(QString, quantity);
        QFETCH(QString, price);
        QFETCH(double, tax);
        Product product;
        product.id = ReturnSession::kWidget;
        product.name = QStringLiteral("Widget");
        // The two prices differ on purpose: the field must start at 12.50, while 7 has to travel
        // along as the line's purchase price. Mixing them up would show in either check.
        product.sellingPrice = 12.5;
        product.purchasePrice = 7;
        product.tax = rate;
        std::optional<std::optional<ReturnItemInput>> outcome;
        auto showing = [](QWidget *w, Product p, std::optional<std::optional<ReturnItemInput>> *out) -> QCoro::Task<void> {
            auto asking = ReturnItemQuantityDialog::show(w, std::move(p), ReturnItemQuantityDialog::Kind::sales);
            *out = co_await asking;
        }(_session->window(), product, &outcome);
        test::settle(2);
        auto *dialog = _session->openModal<ReturnItemQuantityDialog>();
        QVERIFY(dialog);
        QCOMPARE(dialog->priceField()->text(), QStringLiteral("12.50"));
        dialog->quantityField()->setText(quantity);
        // An empty price column leaves the field alone, so the offered price itself is what gets
        // added.
        if (!price.isEmpty())
            dialog->priceField()->setText(price);
        dialog->add();
        QTRY_VERIFY(outcome.has_value());
        QVERIFY(outcome->has_value());
        const ReturnItemInput &line = **outcome;
        QCOMPARE(line.unitPrice, price.isEmpty() ? 12.5 : price.toDouble());
        QCOMPARE(line.purchasePrice, 7.0);
        // The tax is a product of binary fractions, so it is compared within a small margin.
        // Seventeen digits in the message are enough to tell any two doubles apart.
        QVERIFY2(qAbs(line.tax - tax) < 1e-9, qPrintable(QString::number(line.tax, 'g', 17)));
        QCOMPARE(line.discount, 0.0);
    }
};

VELMORA_TEST_MAIN(ReturnItemQuantityDialogTest)
#include "tst_return_item_quantity_dialog.moc"
