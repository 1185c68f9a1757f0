// The sales return form's own state: a sale's preload (what approved and draft returns left of
// it), the customer picker, the refund method, and a sale already returned in full.
#include "core/theme/return_colors.h"
#include "core/utils/formatters.h"
#include "features/returns/ui/widgets/return_contact_picker_sheet.h"
#include "features/returns/ui/widgets/return_item_quantity_dialog.h"
#include "features/returns/ui/widgets/return_order_picker_sheet.h"
#include "features/returns/providers/return_providers.h"
#include "features/returns/ui/widgets/return_product_picker_sheet.h"
#include "features/returns/ui/widgets/return_sale_line_picker_sheet.h"
#include "shared/widgets/v_text_field.h"
#include "features/returns/ui/widgets/return_form_parts.h"
#include "features/returns/ui/widgets/return_pick_list.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_chip.h"
#include "shared/widgets/v_icon_button.h"
#include "shared/widgets/v_text.h"
#include "support/test_main.h"
#include "../return_session.h"

#include <QTest>

using namespace velmora;
using velmora::test::ReturnSession;

namespace {

// The three ids differ in their last digit alone. A label made of the first eight characters reads
// 0D000000 for any of them, so the tests tell sales apart by status, server number or full id.
const QString kOrder = QStringLiteral("0d000000-0000-4000-8000-000000000001");
const QString kPartly = QStringLiteral("0d000000-0000-4000-8000-000000000002");
const QString kFull = QStringLiteral("0d000000-0000-4000-8000-000000000003");

// Reads the rows from top to bottom, so a comparison covers their order too.
QStringList titles(ReturnPickList *list)
{
    QStringList out;
    for (int i = 0; i < list->rowCount(); ++i)
        out << list->rowAt(i).title;
    return out;
}

} // namespace

// The tests write sales and earlier returns straight into the tables, then check what the form
// makes of them. Sessions are not shared between tests, so the counts start from what a test
// stored itself.
class CreateSalesReturnScreenTest : public QObject {
    Q_OBJECT

    // A return of the sale, written as the store leaves it.
    static void addReturn(ReturnSession &s, const QString &status, double quantity, const QString &order = kOrder)
    {
        // Shared by the return and its item below. The item is for Widget at 15, whatever the
        // sale, and the sale's own return_status is left as it was.
        const QString id = newUuidV4();
        // The number is "SR-" and the first four characters of the id. One test relies on this
        // shape to leave the seeded returns out of its query.
        s.exec(QStringLiteral("INSERT INTO sales_returns (id, return_number, order_id, return_date, status) VALUES (?, ?, ?, ?, ?)"),
               {id, QString(QStringLiteral("SR-") + id.left(4)), order, QDateTime::currentDateTime(), status});
        // A quantity of 2 is stored with a total of 30.
        s.exec(QStringLiteral("INSERT INTO sales_return_items (id, sales_return_id, product_id, product_name, quantity, unit_price, total) "
                              "VALUES (?, ?, ?, 'Widget', ?, 15, ?)"),
               {newUuidV4(), id, ReturnSession::kWidget, quantity, quantity * 15});
    }

private Q_SLOTS:
    void saleLeftAfterItsReturnsIsPreloaded_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("English") << QStringLiteral("en");
        QTest::newRow("Arabic") << QStringLiteral("ar");
    }
    // Follows a partly returned sale from preload to the stored return, including the link, the
    // customer and the refund method.
    void saleLeftAfterItsReturnsIsPreloaded()
    {
        QFETCH(QString, language);
        ReturnSession s(language);
        // 5 sold, 2 returned by an approved return and 1 held by a draft: 5 − 2 − 1 = 2 remain for
        // this form.
        s.addOrder(kOrder, {{ReturnSession::kWidget, 5, 15}});
        addReturn(s, QStringLiteral("approved"), 2);
        addReturn(s, QStringLiteral("draft"), 1);
        s.open(QStringLiteral("/returns/sales/create"), QStringLiteral("order_id"), kOrder);
        CreateSalesReturnScreen *screen = s.salesScreen();
        QVERIFY(screen);
        // The sale is loaded after open() returns, so its line is waited for before lines()[0] is
        // read.
        QTRY_COMPARE(screen->lineList()->lineCount(), 1);
        const ReturnItemInput line = screen->lines()[0];
        QCOMPARE(line.productId, ReturnSession::kWidget);
        // A draft counts as taken; if it did not, this would be 3.
        QCOMPARE(line.quantity, 2.0);
        QCOMPARE(line.unitPrice, 15.0);
        // The purchase price recorded with the sale, 1, and not the product's present 12.5.
        QCOMPARE(line.purchasePrice, 1.0);
        QCOMPARE(line.tax, 0.0);
        QVERIFY(screen->linkedOrder().has_value());
        QCOMPARE(screen->partyId(), std::optional<QString>(ReturnSession::kCustomer));
        QCOMPARE(screen->partyField()->shownText(), QStringLiteral("Sara Khalil"));
        // A sale without a server number is named by the first eight characters of its id in
        // capitals, here 0D000000. The title is Arabic in both languages.
        QCOMPARE(screen->sourceBanner()->title()->text(), QStringLiteral("مرتجع للفاتورة #") + kOrder.left(8).toUpper());
        s.screenshot(QStringLiteral("sales-return-from-sale-") + language);

        // The refund method goes with the return.
        screen->findChild<VChip *>(QStringLiteral("refundMethod:bank"))->click();
        test::settle(2);
        QCOMPARE(screen->refundMethod(), QStringLiteral("bank"));
        screen->saveButton()->click();
        // Two seeded returns and the new one.
        QTRY_COMPARE(s.count(QStringLiteral("sales_returns")), qint64(3));
        // In LIKE an underscore stands for exactly one character, so the pattern covers the
        // numbers made by addReturn(), "SR-" and four characters. What remains is the return the
        // form stored.
        const QueryRow row = s.single(QStringLiteral("SELECT * FROM sales_returns WHERE return_number NOT LIKE 'SR-____'"));
        QCOMPARE(row.read<QString>(u"refund_method"), QStringLiteral("bank"));
        QCOMPARE(row.read<QString>(u"order_id"), kOrder);
        QCOMPARE(row.read<QString>(u"contact_id"), ReturnSession::kCustomer);
    }

    // A return of a sale adds only lines of that sale, no more of each than the sale and the form
    // have left; past that the dialog says what is left and stays open.
    void linkedSaleOffersOnlyItsLines_data()
    {
        // `limit` is the whole message, beginning with the name from the sale's line and not with
        // the product's name, Widget.
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("limit");
        // 5 sold, 2 returned and 1 on the form leave 2.
        QTest::newRow("English") << QStringLiteral("en") << QStringLiteral("Sold item: only 2 left to give back");
        QTest::newRow("Arabic") << QStringLiteral("ar") << QStringLiteral("Sold item: تبقّى 2 فقط للإرجاع");
    }
    // Puts one of the remaining items on the form, tries to add too many, then adds exactly the
    // rest. The limit has to count the form's own lines as well as the stored returns.
    void linkedSaleOffersOnlyItsLines()
    {
        QFETCH(QString, language);
        QFETCH(QString, limit);
        ReturnSession s(language);
        s.addOrder(kOrder, {{ReturnSession::kWidget, 5, 15}});
        addReturn(s, QStringLiteral("approved"), 2);
        s.open(QStringLiteral("/returns/sales/create"), QStringLiteral("order_id"), kOrder);
        CreateSalesReturnScreen *screen = s.salesScreen();
        QVERIFY(screen);
        QTRY_COMPARE(screen->lineList()->lineCount(), 1);
        // One of the three left stays on the form; two are left to add.
        auto notifier = s.scope().notifier(returnItemsProvider);
        // The lines live in a provider, which the test changes directly instead of going through
        // the dialogs.
        QVERIFY(notifier);
        // A copy of the preloaded line, so that everything but the quantity stays as the sale gave
        // it.
        ReturnItemInput one = screen->lines()[0];
        one.quantity = 1;
        notifier->replaceAll({one});
        test::settle(2);

        screen->addItemButton()->click();
        ReturnSaleLinePickerSheet *lines = nullptr;
        QTRY_VERIFY((lines = s.openModal<ReturnSaleLinePickerSheet>()));
        QCOMPARE(titles(lines->list()), QStringList{"Sold item"});
        // With a sale linked, Add Item opens the sale's lines in place of the product picker.
        QVERIFY(!s.openModal<ReturnProductPickerSheet>());
        s.screenshotShown(lines, QStringLiteral("sales-return-sale-lines-") + language);
        lines->list()->pick(0);
        ReturnItemQuantityDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = s.openModal<ReturnItemQuantityDialog>()));
        // The price is fixed to what the customer paid, so the field is locked.
        QVERIFY(!dialog->priceField()->isEnabled());
        // One more than the 2 that are left. The dialog must refuse it and stay open for the
        // correction below.
        dialog->quantityField()->setText(QStringLiteral("3"));
        dialog->addButton()->click();
        test::settle(2);
        QCOMPARE(dialog->limitMessage(), limit);
        s.screenshotShown(dialog, QStringLiteral("sales-return-line-limit-") + language);
        dialog->quantityField()->setText(QStringLiteral("2"));
        dialog->addButton()->click();
        // The addition becomes a second line, although the first is for the same product.
        QTRY_COMPARE(screen->lineList()->lineCount(), 2);
        QCOMPARE(screen->lines()[1].quantity, 2.0);
        // The sale's price came along, though it could not be typed.
        QCOMPARE(screen->lines()[1].unitPrice, 15.0);

        // Nothing is left to add now.
        s.clearToasts();
        screen->addItemButton()->click();
        test::settle(3);
        // 1 + 2 uses up the 3 that were left after the approved return, so there is no line to
        // offer and no sheet opens.
        QVERIFY(!s.openModal<ReturnSaleLinePickerSheet>());
    }

    // A line from the product picker: at the selling price, with the tax the product's rate gives
    // it; then one save however often Save is pressed, Approve held back while it runs.
    void addedLineIsSavedOnce_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("English") << QStringLiteral("en");
        QTest::newRow("Arabic") << QStringLiteral("ar");
    }
    // Works without a linked sale, so price, purchase price and tax come from the product. The
    // second half presses Save twice and expects one return.
    void addedLineIsSavedOnce()
    {
        QFETCH(QString, language);
        const bool arabic = language == QLatin1String("ar");
        ReturnSession s(language);
        // A rate of 15 per cent, which the line's tax below is worked out from.
        s.exec(QStringLiteral("UPDATE products SET tax = 15 WHERE name = 'Widget'"));
        // Sets up a product that is out of stock, to see how the picker marks it.
        s.exec(QStringLiteral("UPDATE products SET quantity = 0 WHERE name = 'Bolt'"));
        s.open(QStringLiteral("/returns/sales/create"));
        CreateSalesReturnScreen *screen = s.salesScreen();
        QVERIFY(screen);
        // Both buttons are checked separately, as an empty form must offer neither.
        QVERIFY(!screen->saveButton()->hasAction());
        QVERIFY(!screen->approveButton()->hasAction());
        QCOMPARE(screen->lineList()->findChild<VText *>(QStringLiteral("returnLinesEmpty"))->text(),
                 arabic ? QStringLiteral("إضافة عنصر") : QStringLiteral("Add Item"));
        QCOMPARE(screen->loadFromOrderButton()->label(), arabic ? QStringLiteral("تحميل من طلب") : QStringLiteral("Load from Order"));
        s.screenshot(QStringLiteral("sales-return-empty-") + language);

        screen->addItemButton()->click();
        ReturnProductPickerSheet *products = nullptr;
        QTRY_VERIFY((products = s.openModal<ReturnProductPickerSheet>()));
        // Bolt is offered in spite of its stock of 0: a customer can bring back what is sold out.
        QCOMPARE(titles(products->list()), (QStringList{"Bolt", "Widget"}));
        const ReturnPickRow bolt = products->list()->rowAt(0);
        // The sales form shows the selling price, 2, and not the purchase price of 0.75.
        QCOMPARE(bolt.subtitle, QStringLiteral("B-7 - ") + Formatters::amount(2));
        QCOMPARE(bolt.trailing, arabic ? QStringLiteral("0 متوفر") : QStringLiteral("0 In Stock"));
        // The danger mark belongs to the empty stock; Widget with 40 must not have it.
        QVERIFY(bolt.trailingDanger);
        QCOMPARE(products->list()->rowAt(1).trailing, arabic ? QStringLiteral("40 متوفر") : QStringLiteral("40 In Stock"));
        QVERIFY(!products->list()->rowAt(1).trailingDanger);
        s.screenshotShown(products, QStringLiteral("sales-return-product-picker-") + language);
        // Row 1 is Widget, as the list is sorted by name.
        products->list()->pick(1);
        ReturnItemQuantityDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = s.openModal<ReturnItemQuantityDialog>()));
        QCOMPARE(dialog->priceField()->text(), QStringLiteral("15.00"));
        dialog->quantityField()->setText(QStringLiteral("2"));
        dialog->addButton()->click();
        QTRY_COMPARE(screen->lineList()->lineCount(), 1);
        const ReturnItemInput line = screen->lines()[0];
        QCOMPARE(line.unitPrice, 15.0);
        QCOMPARE(line.purchasePrice, 12.5);
        // 2 × 15 = 30, and 15 per cent of that is 4.5.
        QCOMPARE(line.tax, 4.5);
        // The total includes the tax: 30 + 4.5.
        QCOMPARE(screen->lineList()->totalText(), Formatters::amount(34.5));
        // Waits for the sheet and the dialog to fade, so the screenshot shows the bare form.
        QTRY_VERIFY(s.window()->findChildren<VModalLayer *>().isEmpty());
        s.screenshot(QStringLiteral("sales-return-with-line-") + language);

        screen->saveButton()->click();
        // The flag has to be set within the click itself. If it were set later, the second press
        // below could start another save.
        QVERIFY(screen->isSaving());
        QVERIFY(!screen->approveButton()->canPress());
        // Pressed while the first save is running; it must be ignored.
        screen->saveButton()->click();
        QTRY_COMPARE(s.location(), QStringLiteral("/returns/sales"));
        // Gives a second save time to reach the table, so that the count of one means something.
        test::settle(3);
        QCOMPARE(s.count(QStringLiteral("sales_returns")), qint64(1));
        const QueryRow row = s.single(QStringLiteral("SELECT * FROM sales_returns"));
        // The stored amounts repeat what the form showed, with the tax in the total and also in a
        // column of its own.
        QCOMPARE(row.read<double>(u"total_amount"), 34.5);
        QCOMPARE(row.read<double>(u"tax_amount"), 4.5);
        // A sales return may be stored without a customer.
        QVERIFY(row.value(u"contact_id").isNull());
        QVERIFY(s.toasts().contains(arabic ? QStringLiteral("تم إنشاء المرتجع بنجاح") : QStringLiteral("Return created successfully")));
    }

    // The order picker offers the latest completed sales: one returned in full cannot be chosen,
    // one partly returned says so, and the search is case-sensitive on the ids.
    // The picker names a sale as its receipt does, and finds it by what the receipt prints.
    void anOrderIsFoundByItsReceiptNumber_data()
    {
        // An empty serverId means the sale has no server number, in which case its label comes
        // from the id.
        QTest::addColumn<std::optional<QString>>("serverId");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("label");
        QTest::addColumn<bool>("found");

        // A typed empty optional, since the value streamed into a row must have exactly the
        // column's type; std::nullopt would not.
        const std::optional<QString> none;
        QTest::newRow("the receipt's number") << none << "E1A079E4" << "E1A079E4" << true;
        // The id is stored in small letters and the label is in capitals; both spellings find the
        // sale.
        QTest::newRow("typed in small letters") << none << "e1a0" << "E1A079E4" << true;
        QTest::newRow("another number") << none << "B2C3" << "E1A079E4" << false;
        // The server number takes the place of the id in the label, and the beginning of it is
        // enough to find the sale.
        QTest::newRow("a synced sale by its server number")
            << std::optional<QString>(QStringLiteral("INV-77")) << "INV-7" << "INV-77" << true;
    }
    // Needs no session: labelOf() and matches() are static and work on an Order alone.
    void anOrderIsFoundByItsReceiptNumber()
    {
        QFETCH(std::optional<QString>, serverId);
        QFETCH(QString, query);
        QFETCH(QString, label);
        QFETCH(bool, found);

        Order order;
        // Just the id and the server number are filled in, the two fields this test varies or
        // compares with.
        order.id = QStringLiteral("e1a079e4-5f6a-4b7c-8d9e-0f1a1904b269");
        order.serverId = serverId;
        QCOMPARE(ReturnOrderPickerSheet::labelOf(order), label);
        QCOMPARE(ReturnOrderPickerSheet::matches(order, query), found);
    }

    // Begins without any sale, then seeds three of different standing and follows the partly
    // returned one from the picker onto the form.
    void saleIsLoadedFromTheOrderPicker()
    {
        ReturnSession s(QStringLiteral("ar"));
        s.open(QStringLiteral("/returns/sales/create"));
        CreateSalesReturnScreen *screen = s.salesScreen();
        QVERIFY(screen);
        screen->loadFromOrderButton()->click();
        // With no sale to offer, the button answers with a toast saying there is no data.
        QTRY_VERIFY(s.toasts().contains(QStringLiteral("لا توجد بيانات")));
        s.clearToasts();

        s.addOrder(kOrder, {{ReturnSession::kWidget, 1, 15}});
        // 5 × 15 + 4 × 2 = 83, the amount in the picker's subtitle below.
        s.addOrder(kPartly, {{ReturnSession::kWidget, 5, 15}, {ReturnSession::kBolt, 4, 2}}, QStringLiteral("partial"));
        s.addOrder(kFull, {{ReturnSession::kBolt, 1, 2}}, QStringLiteral("full"));
        // Makes the three sales completed and gives them one date, as addOrder() sets neither. The
        // two statements after it make the exceptions, so they have to come later or this one
        // would overwrite them.
        s.exec(QStringLiteral("UPDATE orders SET order_status = 'completed', created_at = ?"), {QDateTime(QDate(2024, 3, 1), QTime(9, 0))});
        // Three days later than the others, which puts this sale at the top of the list.
        s.exec(QStringLiteral("UPDATE orders SET server_id = 'INV-77', created_at = ? WHERE id = ?"),
               {QDateTime(QDate(2024, 3, 4), QTime(9, 0)), kPartly});
        // A pending sale must not be offered; the list below has two rows for three sales.
        s.exec(QStringLiteral("UPDATE orders SET order_status = 'pending' WHERE id = ?"), {kOrder});
        // Returns 2 of the 5 Widgets and none of the Bolts.
        addReturn(s, QStringLiteral("approved"), 2, kPartly);

        screen->loadFromOrderButton()->click();
        ReturnOrderPickerSheet *orders = nullptr;
        QTRY_VERIFY((orders = s.openModal<ReturnOrderPickerSheet>()));
        // Newest first: the sale of 4 March by its server number, then the one of 1 March by its
        // id.
        QCOMPARE(titles(orders->list()), (QStringList{QStringLiteral("الطلبات #INV-77"), QStringLiteral("الطلبات #") + kFull.left(8).toUpper()}));
        const ReturnPickRow partly = orders->list()->rowAt(0);
        QCOMPARE(partly.badge, QStringLiteral("ارتجاع جزئي"));
        // badgeColour is an optional, so the expected colour is wrapped to match its type.
        QCOMPARE(partly.badgeColour, std::optional<QColor>(ReturnColors::partlyReturned));
        QCOMPARE(partly.subtitle, Formatters::amount(83) + QStringLiteral(" - ") + Formatters::date(QDateTime(QDate(2024, 3, 4), QTime(9, 0))));
        const ReturnPickRow full = orders->list()->rowAt(1);
        // Shown with its badge, but not selectable.
        QVERIFY(full.disabled);
        QCOMPARE(full.badge, QStringLiteral("تم الارتجاع"));
        s.screenshotShown(orders, QStringLiteral("sales-return-order-picker-ar"));
        // Picks the disabled row. The settle below gives a sheet that was wrongly closing time to
        // go.
        orders->list()->pick(1);
        test::settle(2);
        QVERIFY(s.openModal<ReturnOrderPickerSheet>()); // still open: a sale returned in full is not taken
        // Small letters do not match the server number INV-77, while "INV" further down does.
        QTest::keyClicks(orders->searchField()->editor(), QStringLiteral("inv"));
        QCOMPARE(orders->list()->rowCount(), 0);
        QVERIFY(orders->emptyText()->isVisible());
        // Emptied first, or the next keys would be added to "inv".
        orders->searchField()->setText(QString());
        QTest::keyClicks(orders->searchField()->editor(), QStringLiteral("INV"));
        QCOMPARE(orders->list()->rowCount(), 1);
        // After filtering, row 0 is the partly returned sale.
        orders->list()->pick(0);

        QTRY_VERIFY(screen->linkedOrder().has_value());
        // Compared by the full id, which tells it from the other two.
        QCOMPARE(screen->linkedOrder()->id, kPartly);
        QTRY_COMPARE(screen->lineList()->lineCount(), 2);
        QCOMPARE(screen->lines()[0].quantity, 3.0); // 2 of the 5 came back already
        // No Bolt was returned, so the whole quantity is loaded.
        QCOMPARE(screen->lines()[1].quantity, 4.0);
        QCOMPARE(screen->sourceBanner()->title()->text(), QStringLiteral("مرتجع للفاتورة #INV-77"));
        QCOMPARE(screen->partyId(), std::optional<QString>(ReturnSession::kCustomer));
        s.screenshot(QStringLiteral("sales-return-loaded-ar"));
    }

    // The banner's close unlinks the sale, empties the lines and drops the customer; the date,
    // reason, notes and refund method stay.
    void unlinkingTheSaleKeepsTheRestOfTheForm()
    {
        // Changes each field that must survive before unlinking, so that a form reset to its
        // defaults would be noticed.
        ReturnSession s;
        s.addOrder(kOrder, {{ReturnSession::kWidget, 5, 15}});
        s.open(QStringLiteral("/returns/sales/create"), QStringLiteral("order_id"), kOrder);
        CreateSalesReturnScreen *screen = s.salesScreen();
        QVERIFY(screen);
        QTRY_COMPARE(screen->lineList()->lineCount(), 1);
        screen->reasonField()->setText(QStringLiteral("faulty"));
        screen->notesField()->setText(QStringLiteral("boxed"));
        screen->setRefundMethod(QStringLiteral("receivable"));
        // Taken from the form before unlinking, as the date was never set by the test.
        const QDateTime date = screen->returnDate();

        screen->sourceBanner()->unlinkButton()->click();
        test::settle(2);
        QVERIFY(!screen->linkedOrder().has_value());
        QVERIFY(!screen->sourceBanner()->isVisible());
        QCOMPARE(screen->lineList()->lineCount(), 0);
        QVERIFY(!screen->partyId().has_value());
        // The party field is back to its placeholder and no longer shows Sara Khalil.
        QCOMPARE(screen->partyField()->shownText(), QStringLiteral("Select Customer"));
        QCOMPARE(screen->reasonField()->text(), QStringLiteral("faulty"));
        QCOMPARE(screen->notesField()->text(), QStringLiteral("boxed"));
        QCOMPARE(screen->refundMethod(), QStringLiteral("receivable"));
        QCOMPARE(screen->returnDate(), date);
        // Without lines there is nothing to save, although reason and notes are filled in.
        QVERIFY(!screen->saveButton()->hasAction());
    }

    void fullyReturnedSaleIsRefused()
    {
        ReturnSession s;
        // The status stands on the sale alone, with no return stored, so the refusal has to come
        // from that column.
        s.addOrder(kOrder, {{ReturnSession::kWidget, 5, 15}}, QStringLiteral("full"));
        s.open(QStringLiteral("/returns/sales/create"), QStringLiteral("order_id"), kOrder);
        CreateSalesReturnScreen *screen = s.salesScreen();
        QVERIFY(screen);
        // Waited for before the checks below, because an empty form would also be seen while the
        // sale is still loading. The text is Arabic in this English session too.
        QTRY_VERIFY(s.toasts().contains(QStringLiteral("تم ارتجاع هذه الفاتورة بالكامل — لا يمكن إنشاء مرتجع جديد")));
        QCOMPARE(screen->lineList()->lineCount(), 0);
        QVERIFY(!screen->linkedOrder().has_value());
        QVERIFY(!screen->partyId().has_value());
        QVERIFY(!screen->saveButton()->hasAction());
    }

    void customerPickerOffersCustomers()
    {
        ReturnSession s(QStringLiteral("ar"));
        s.open(QStringLiteral("/returns/sales/create"));
        CreateSalesReturnScreen *screen = s.salesScreen();
        QVERIFY(screen);
        QCOMPARE(screen->partyField()->shownText(), QStringLiteral("اختر عميل"));
        // Starts the picker's coroutine directly and keeps its task, so the test can choose a row
        // while it waits and then see it through.
        auto picking = screen->_pickCustomer();
        test::settle(2);
        ReturnContactPickerSheet *sheet = nullptr;
        QTRY_VERIFY((sheet = s.openModal<ReturnContactPickerSheet>()));
        // One row: Nile Traders is a supplier and is left out.
        QCOMPARE(sheet->list()->rowCount(), 1);
        QCOMPARE(sheet->list()->rowAt(0).title, QStringLiteral("Sara Khalil"));
        s.screenshotShown(sheet, QStringLiteral("sales-return-customer-picker-ar"));
        sheet->list()->pick(0);
        // Runs the event loop until the coroutine has ended. The choice is then on the form, and
        // plain comparisons are enough. The task can be moved but not copied, hence std::move.
        QCoro::waitFor(std::move(picking));
        QCOMPARE(screen->partyId(), std::optional<QString>(ReturnSession::kCustomer));
        QCOMPARE(screen->partyField()->shownText(), QStringLiteral("Sara Khalil"));
    }
};

// As the test class with Q_OBJECT is declared in this source file, its .moc output is included
// after it.
VELMORA_TEST_MAIN(CreateSalesReturnScreenTest)
#include "tst_create_sales_return_screen.moc"
