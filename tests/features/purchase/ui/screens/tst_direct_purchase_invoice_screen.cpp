// The direct purchase invoice screen in a signed-in session against the fake tenant on 127.0.0.1:
// the totals it shows are the ones stored, what is handed to the service per line, the warehouse
// and currency card and its rate check, the screen's own refusals, and an edited line keeping what
// only this screen sets.
#include "core/router/app_router.h"
#include "features/currency/data/currency_repository.h"
#include "features/purchase/data/direct_purchase_invoice_form.h"
#include "features/purchase/providers/purchase_order_providers.h"
#include "features/purchase/ui/screens/direct_purchase_invoice_screen.h"
#include "features/purchase/ui/widgets/po_item_sheet.h"
#include "features/vouchers/ui/widgets/contact_picker_sheet.h"
#include "features/warehouses/providers/warehouse_providers.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_dropdown_field.h"
#include "../purchase_invoice_session.h"
#include "support/test_main.h"

#include <QLineEdit>

using namespace velmora;
using namespace velmora::test;

namespace {

// Tax and discount are amounts for the whole line: 2 at 50 with 15 and 5 comes to 100 + 15 - 5 =
// 110. Unit, batch and warehouse keep their defaults.
PurchaseOrderItemInput item(const QString &product, double quantity, double price, double tax, double discount)
{
    PurchaseOrderItemInput line;
    line.productId = product;
    line.quantity = quantity;
    line.unitPrice = price;
    line.tax = tax;
    line.discount = discount;
    return line;
}

} // namespace

// Each test of the screen builds its own session. Those that need warehouses or currencies write
// them before calling open, so that the screen finds them when it loads.
class DirectPurchaseInvoiceScreenTest : public QObject {
    Q_OBJECT

    static DirectPurchaseInvoiceScreen *open(PurchaseInvoiceSession &s)
    {
        // The list is opened first and the form pushed on top, so there is a list to return to
        // after the invoice has been created.
        s.go(QStringLiteral("/purchase-invoices"));
        s.router().push(QStringLiteral("/purchase-invoices/new"));
        settle(3);
        // Null if another screen is showing, which is why the tests verify the pointer first.
        return qobject_cast<DirectPurchaseInvoiceScreen *>(s.currentScreen());
    }
    static void warehouses(PurchaseInvoiceSession &s, int count)
    {
        // Only the second warehouse is marked as default, so a count of 1 gives none. The server
        // ids run from 61.
        for (int i = 1; i <= count; ++i)
            s.write(QStringLiteral("warehouses"),
                    QStringLiteral("INSERT INTO warehouses (id, server_id, name, code, is_default, sort_order) VALUES (?, ?, ?, ?, ?, ?)"),
                    {QString(QStringLiteral("w-") + QString::number(i)), QString::number(60 + i),
                     QString(QStringLiteral("Store ") + QString::number(i)), QString(QStringLiteral("W") + QString::number(i)), i == 2, i});
    }
    static void currencies(PurchaseInvoiceSession &s, int count)
    {
        // The first currency is the base one at rate 1; each later one is a dollar at 1310.5, so a
        // count above 2 would repeat the code USD.
        for (int i = 1; i <= count; ++i)
            s.exec(QStringLiteral("INSERT INTO currencies (id, server_id, currency_code, currency_symbol, name, exchange_rate, is_base, active) "
                                  "VALUES (?, ?, ?, ?, ?, ?, ?, 1)"),
                   {QString(QStringLiteral("c-") + QString::number(i)), QString::number(80 + i), i == 1 ? QStringLiteral("IQD") : QStringLiteral("USD"),
                    i == 1 ? QStringLiteral("د.ع") : QStringLiteral("$"), i == 1 ? QStringLiteral("Dinar") : QStringLiteral("Dollar"),
                    i == 1 ? 1.0 : 1310.5, i == 1});
        // The rows went in by a plain statement, so the repository is made to load them before a
        // screen asks for the list.
        QCoro::waitFor(s.scope().notifier(currencyRepositoryProvider)->_loadFromDb());
    }

private Q_SLOTS:
    // The supplier is picked among the suppliers alone, searched by name; the one chosen is the invoice's.
    void supplierPickerSetsTheChosenSupplier()
    {
        PurchaseInvoiceSession s({});
        // A customer whose name also starts with "Acme" would turn up in both the list and the
        // search if the picker did not keep to suppliers.
        s.exec(QStringLiteral("INSERT INTO contacts (id, name, is_supplier, is_customer) VALUES ('cus-1', 'Acme Buyer', 0, 1)"));
        DirectPurchaseInvoiceScreen *screen = open(s);
        QVERIFY(screen);
        // The returned task ends only when the sheet has closed, so it is held while the test
        // works the sheet and finished after the choice. Waiting for it here would hang.
        auto picking = screen->_pickSupplier();
        settle(2);
        const QList<ContactPickerSheet *> sheets = s.openModals<ContactPickerSheet>();
        QCOMPARE(sheets.size(), 1);
        QTRY_VERIFY(!sheets[0]->isLoading());
        QStringList names = sheets[0]->listedNames();
        // Sorted because the order of the names is not what is being tested.
        names.sort();
        QCOMPARE(names, (QStringList{"Acme Supplies", "بيت التوريد"}));
        // Typed in small letters to show that the search ignores case.
        QTest::keyClicks(sheets[0]->searchBox(), QStringLiteral("acme"));
        QTRY_COMPARE(sheets[0]->listedNames(), QStringList{"Acme Supplies"});
        s.screenshotShown(sheets[0], QStringLiteral("purchase-invoice-direct-supplier-picker-en"));
        // The index counts within the filtered list, where one supplier is left.
        sheets[0]->choose(0);
        finish(std::move(picking));
        QCOMPARE(screen->supplierId(), std::optional<QString>(QStringLiteral("sup-1")));
    }

    void theTotalsShownAreTheOnesStored()
    {
        PurchaseInvoiceSession s({});
        DirectPurchaseInvoiceScreen *screen = open(s);
        QVERIFY(screen);
        // The screen has to be open by now: the shared line editor drops its lines when nothing
        // watches it.
        s.scope().notifier(poItemsProvider)->addItem(item(QStringLiteral("p-1"), 2, 50, 15, 5));
        settle(2);
        // No warehouse and no currency to choose between: no card, no line warehouse lists.
        QVERIFY(!screen->showsWarehouseCurrencyCard());
        QVERIFY(screen->lineWarehouseFields().isEmpty());
        // Subtotal, tax, discount and total, in that order: 2 x 50 = 100, and 100 + 15 - 5 = 110.
        QCOMPARE(screen->totalTexts(), (QStringList{"100.00", "15.00", "5.00", "110.00"}));
        // Paying 200 on 110 leaves 0.00, not -90.
        PurchaseInvoiceSession::type(screen->paidField(), QStringLiteral("200"));
        QCOMPARE(screen->remainingText(), QStringLiteral("Remaining Amount: 0.00"));
        // Text that is no number counts as nothing paid, so the whole 110 remains.
        PurchaseInvoiceSession::type(screen->paidField(), QStringLiteral("ten"));
        QCOMPARE(screen->remainingText(), QStringLiteral("Remaining Amount: 110.00"));
        PurchaseInvoiceSession::type(screen->paidField(), QStringLiteral("10"));
        screen->_setSupplier(QStringLiteral("sup-1"), QStringLiteral("Acme Supplies"));
        settle(1);
        s.screenshot(QStringLiteral("purchase-invoice-direct-en"));
        screen->createButton()->click();
        // When the message does not come, the failure prints the toasts that did, which usually
        // name the reason.
        QTRY_VERIFY2(s.toasts().contains(QStringLiteral("Purchase invoice created successfully")), qPrintable(s.toasts().join(QStringLiteral(" | "))));
        QTRY_COMPARE(s.router().currentPath(), QStringLiteral("/purchase-invoices"));
        const auto invoice = s.rows(QStringLiteral("SELECT subtotal, tax_amount, discount, total, paid_amount, warehouse_id, currency_id, exchange_rate "
                                                   "FROM purchase_invoices"));
        QCOMPARE(invoice.size(), size_t(1));
        QCOMPARE(invoice.front().read<double>(u"subtotal"), 100.0);
        QCOMPARE(invoice.front().read<double>(u"tax_amount"), 15.0);
        QCOMPARE(invoice.front().read<double>(u"discount"), 5.0);
        QCOMPARE(invoice.front().read<double>(u"total"), 110.0);
        QCOMPARE(invoice.front().read<double>(u"paid_amount"), 10.0);
        // One warehouse and one currency: none chosen, the rate 1.
        QVERIFY(invoice.front().at(5).isNull());
        QVERIFY(invoice.front().at(6).isNull());
        // The rate may be stored as null or as 1; both mean no conversion.
        QCOMPARE(invoice.front().readNullable<double>(u"exchange_rate").value_or(1.0), 1.0);
        const auto lines = s.rows(QStringLiteral("SELECT tax_rate, total FROM purchase_invoice_items"));
        QCOMPARE(lines.size(), size_t(1));
        // The line keeps the tax as a percentage, 15 on 100, while its total already holds both
        // tax and discount.
        QCOMPARE(lines.front().read<double>(u"tax_rate"), 15.0);
        QCOMPARE(lines.front().read<double>(u"total"), 110.0);
    }

    void theLinesHandedOver_data()
    {
        // Tax is entered as an amount; rate and total are what the service should receive.
        QTest::addColumn<double>("quantity");
        QTest::addColumn<double>("price");
        QTest::addColumn<double>("tax");
        QTest::addColumn<double>("discount");
        QTest::addColumn<double>("rate");
        QTest::addColumn<double>("total");
        QTest::addColumn<double>("factor"); // 0: the base unit
        // The rate comes from the amount: 15 on 2 x 50 = 100 is 15 %.
        QTest::newRow("taxed and discounted") << 2.0 << 50.0 << 15.0 << 5.0 << 15.0 << 110.0 << 0.0;
        // 3 x 0 leaves no base to divide the tax by, so the rate is 0, yet the tax of 4 still
        // counts in the total.
        QTest::newRow("a free line has no rate") << 3.0 << 0.0 << 4.0 << 0.0 << 0.0 << 4.0 << 0.0;
        // The unit the sheet offered goes with the line: the service takes it in by the piece.
        QTest::newRow("two boxes of twelve") << 2.0 << 12.96 << 0.0 << 0.0 << 0.0 << 25.92 << 12.0;
    }
    void theLinesHandedOver()
    {
        QFETCH(double, quantity);
        QFETCH(double, price);
        QFETCH(double, tax);
        QFETCH(double, discount);
        QFETCH(double, rate);
        QFETCH(double, total);
        QFETCH(double, factor);
        PurchaseOrderItemInput entered = item(QStringLiteral("p-1"), quantity, price, tax, discount);
        // The price is per box, so two boxes give 2 x 12.96 = 25.92. The factor of 12 travels
        // beside the line and does not multiply its total.
        if (factor > 0) {
            entered.unitId = QStringLiteral("u-box");
            entered.unitName = QStringLiteral("Box");
            entered.conversionFactor = factor;
        }
        // The conversion is called directly, so these rows need neither a session nor a screen.
        const auto lines = directInvoiceLines({entered});
        QCOMPARE(lines.size(), size_t(1));
        QCOMPARE(lines.front().taxRate, rate);
        QCOMPARE(lines.front().taxAmount, tax);
        QCOMPARE(lines.front().lineTotal, total);
        // A line without a unit is handed over with factor 1, the value that leaves its quantity
        // as it is.
        QCOMPARE(lines.front().conversionFactor, factor > 0 ? factor : 1.0);
        QCOMPARE(lines.front().unitId, factor > 0 ? std::optional<QString>(QStringLiteral("u-box")) : std::nullopt);
        // These lines were entered by hand, so no order line stands behind them.
        QVERIFY(!lines.front().purchaseOrderItemId);
    }

    void aRateThatIsNotPositiveBlocksCreate_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("rate");
        QTest::addColumn<QString>("message");
        // The three rows expect the same refusal: a rate that cannot be read as a number is
        // treated like one that is zero or below.
        QTest::newRow("zero") << "en" << "0" << "Rate must be greater than zero";
        QTest::newRow("negative") << "en" << "-1" << "Rate must be greater than zero";
        QTest::newRow("letters, Arabic") << "ar" << "x" << "يجب أن يكون سعر الصرف أكبر من صفر";
    }
    void aRateThatIsNotPositiveBlocksCreate()
    {
        QFETCH(QString, language);
        QFETCH(QString, rate);
        QFETCH(QString, message);
        PurchaseInvoiceSession s({.language = language});
        warehouses(s, 2);
        currencies(s, 2);
        DirectPurchaseInvoiceScreen *screen = open(s);
        QVERIFY(screen);
        // Warehouses and currencies arrive after the screen has opened, so the rate field is not
        // touched until both waits are over.
        QTRY_VERIFY(screen->showsWarehouseCurrencyCard());
        QTRY_VERIFY(screen->activeCurrencies().has_value());
        // The base currency first, its rate without decimals.
        QCOMPARE(screen->currencyId(), std::optional<QString>(QStringLiteral("c-1")));
        QCOMPARE(screen->rateField()->text(), QStringLiteral("1"));
        // With a line and a supplier in place, the rate is the one thing left to refuse.
        s.scope().notifier(poItemsProvider)->addItem(item(QStringLiteral("p-1"), 1, 10, 0, 0));
        screen->_setSupplier(QStringLiteral("sup-1"), QStringLiteral("Acme Supplies"));
        settle(2);
        // One row is enough for the picture, and this is the Arabic one that its name promises.
        if (rate == u"x")
            s.screenshot(QStringLiteral("purchase-invoice-direct-ar"));
        PurchaseInvoiceSession::type(screen->rateField(), rate);
        screen->createButton()->click();
        settle(2);
        // The message stands on the field itself. Nothing has been stored, and the screen is no
        // longer saving, so the user can correct the rate and press again.
        QCOMPARE(screen->rateField()->errorText(), std::optional<QString>(message));
        QCOMPARE(s.rows(QStringLiteral("SELECT id FROM purchase_invoices")).size(), size_t(0));
        QVERIFY(!screen->isSaving());
    }

    void theChosenCurrencyAndWarehouseAreHandedOver()
    {
        PurchaseInvoiceSession s({});
        warehouses(s, 3);
        currencies(s, 2);
        // The device is set to w-3 while the rows mark w-2 as default, so the check below shows
        // that the device's own choice wins. It is set before the screen opens, which is when the
        // first choice is made.
        finish(s.scope().notifier(defaultDeviceWarehouseProvider)->set(QStringLiteral("w-3")));
        DirectPurchaseInvoiceScreen *screen = open(s);
        QVERIFY(screen);
        QTRY_VERIFY(screen->activeWarehouses().has_value());
        QTRY_VERIFY(screen->activeCurrencies().has_value());
        // The device's own warehouse first.
        QCOMPARE(screen->warehouseId(), std::optional<QString>(QStringLiteral("w-3")));
        // Entry 1 is the dollar, after the base currency. Choosing it fills in its stored rate,
        // written without trailing zeros.
        screen->currencyField()->choose(1);
        QCOMPARE(screen->rateField()->text(), QStringLiteral("1310.5"));
        s.scope().notifier(poItemsProvider)->addItem(item(QStringLiteral("p-1"), 1, 10, 0, 0));
        screen->_setSupplier(QStringLiteral("sup-1"), QStringLiteral("Acme Supplies"));
        settle(2);
        // One line in the editor gives one warehouse list.
        QCOMPARE(screen->lineWarehouseFields().size(), 1);
        s.screenshot(QStringLiteral("purchase-invoice-direct-warehouses-en"));
        screen->createButton()->click();
        // Saving goes on after the click, so the test waits for the row before reading it.
        QTRY_COMPARE(s.rows(QStringLiteral("SELECT id FROM purchase_invoices")).size(), size_t(1));
        const auto invoice = s.rows(QStringLiteral("SELECT warehouse_id, currency_id, exchange_rate FROM purchase_invoices"));
        QCOMPARE(invoice.front().read<QString>(u"warehouse_id"), QStringLiteral("w-3"));
        QCOMPARE(invoice.front().read<QString>(u"currency_id"), QStringLiteral("c-2"));
        QCOMPARE(invoice.front().read<double>(u"exchange_rate"), 1310.5);
    }

    void theScreensOwnRefusals_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("supplier");
        QTest::addColumn<QString>("message");
        // Both the supplier and the lines are missing here, and the supplier is the one reported.
        QTest::newRow("no supplier, no lines") << "en" << false << "Select Supplier";
        QTest::newRow("no supplier, Arabic") << "ar" << false << "اختر مورد";
        QTest::newRow("no lines") << "en" << true << "Add Item";
    }
    void theScreensOwnRefusals()
    {
        QFETCH(QString, language);
        QFETCH(bool, supplier);
        QFETCH(QString, message);
        PurchaseInvoiceSession s({.language = language});
        DirectPurchaseInvoiceScreen *screen = open(s);
        QVERIFY(screen);
        // The lines stay empty in every row, so with a supplier set the missing item becomes the
        // reason.
        if (supplier)
            screen->_setSupplier(QStringLiteral("sup-1"), QStringLiteral("Acme Supplies"));
        screen->createButton()->click();
        QTRY_VERIFY(s.toasts().contains(message));
        // The toast comes before anything is written, so no invoice may exist.
        QCOMPARE(s.rows(QStringLiteral("SELECT id FROM purchase_invoices")).size(), size_t(0));
    }

    void bankReadsBankInArabic()
    {
        PurchaseInvoiceSession s({.language = QStringLiteral("ar")});
        DirectPurchaseInvoiceScreen *screen = open(s);
        QVERIFY(screen);
        // The middle label stays in English in an Arabic session, and the test holds it to that.
        QCOMPARE(screen->paymentMethodField()->labels(), (QStringList{"نقدي", "Bank", "دائن"}));
        // The value behind the label is a fixed word that does not change with the language.
        QCOMPARE(screen->paymentMethodField()->value().value_or(QVariant()).toString(), QStringLiteral("cash"));
    }

    void anEditedLineKeepsItsBatchAndDates()
    {
        PurchaseInvoiceSession s({});
        // With two warehouses the screen gives each line a warehouse list, which the test uses
        // below.
        warehouses(s, 2);
        DirectPurchaseInvoiceScreen *screen = open(s);
        QVERIFY(screen);
        QTRY_VERIFY(screen->activeWarehouses().has_value());
        PurchaseOrderItemInput line = item(QStringLiteral("p-1"), 2, 50, 0, 0);
        line.unitName = QStringLiteral("Piece");
        s.scope().notifier(poItemsProvider)->addItem(line);
        settle(2);
        QCOMPARE(screen->lineBatchFields().size(), 1);
        // The space at the end is typed on purpose: the line must store "B-77" without it.
        PurchaseInvoiceSession::type(screen->lineBatchFields().front(), QStringLiteral("B-77 "));
        // Entry 0 turns out to be w-2, as the last checks show: the warehouse marked as default,
        // although its sort_order is 2.
        screen->lineWarehouseFields().front()->choose(0);
        settle(1);
        const QDateTime expiry(QDate(2030, 1, 31), QTime(0, 0));
        auto items = s.scope().notifier(poItemsProvider);
        // The copy starts from the line as it stands now, with the batch and warehouse just
        // entered, and the two nullopt arguments leave those alone. A copy of the local `line`
        // would lose them.
        items->updateItem(0, items->state().front().copyWith(std::nullopt, std::nullopt, expiry));
        settle(2);
        QCOMPARE(items->state().front().batchNumber, std::optional<QString>(QStringLiteral("B-77")));

        screen->_editLine(0);
        auto *sheet = s.waitModal<PoItemSheet>();
        QVERIFY(sheet);
        // The sheet first has to load what it edits; a click before the button can be pressed
        // would do nothing.
        QTRY_VERIFY(sheet->isComposing());
        QTRY_VERIFY(sheet->confirmButton()->canPress());
        // Confirmed without a change. Batch, expiry and warehouse were set outside the sheet, so
        // they have to be carried over into the line that replaces the old one.
        sheet->confirmButton()->click();
        settle(3);
        const PurchaseOrderItemInput kept = items->state().front();
        QCOMPARE(kept.batchNumber, std::optional<QString>(QStringLiteral("B-77")));
        QCOMPARE(kept.expiryDate, std::optional<QDateTime>(expiry));
        QCOMPARE(kept.warehouseId, std::optional<QString>(QStringLiteral("w-2")));
        // The field on the screen must show the kept batch too, not just the line in the editor.
        QCOMPARE(screen->lineBatchFields().front()->text(), QStringLiteral("B-77"));
    }
};

VELMORA_TEST_MAIN(DirectPurchaseInvoiceScreenTest)
#include "tst_direct_purchase_invoice_screen.moc"
