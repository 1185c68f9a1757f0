// The sales return form's own state: a sale's preload (what approved and draft returns left of
// it), the customer picker, the refund method, and a sale already returned in full.
#include "features/returns/ui/widgets/return_contact_picker_sheet.h"
#include "features/returns/ui/widgets/return_form_parts.h"
#include "features/returns/ui/widgets/return_pick_list.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_chip.h"
#include "shared/widgets/v_text.h"
#include "support/test_main.h"
#include "../return_session.h"

#include <QTest>

using namespace velmora;
using velmora::test::ReturnSession;

namespace {

const QString kOrder = QStringLiteral("0d000000-0000-4000-8000-000000000001");

} // namespace

class CreateSalesReturnScreenTest : public QObject {
    Q_OBJECT

    // A return of the sale, written as the store leaves it.
    static void addReturn(ReturnSession &s, const QString &status, double quantity)
    {
        const QString id = newUuidV4();
        s.exec(QStringLiteral("INSERT INTO sales_returns (id, return_number, order_id, return_date, status) VALUES (?, ?, ?, ?, ?)"),
               {id, QString(QStringLiteral("SR-") + id.left(4)), kOrder, QDateTime::currentDateTime(), status});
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
    void saleLeftAfterItsReturnsIsPreloaded()
    {
        QFETCH(QString, language);
        ReturnSession s(language);
        s.addOrder(kOrder, {{ReturnSession::kWidget, 5, 15}});
        addReturn(s, QStringLiteral("approved"), 2);
        addReturn(s, QStringLiteral("draft"), 1);
        s.open(QStringLiteral("/returns/sales/create"), QStringLiteral("order_id"), kOrder);
        CreateSalesReturnScreen *screen = s.salesScreen();
        QVERIFY(screen);
        QTRY_COMPARE(screen->lineList()->lineCount(), 1);
        const ReturnItemInput line = screen->lines()[0];
        QCOMPARE(line.productId, ReturnSession::kWidget);
        QCOMPARE(line.quantity, 2.0);
        QCOMPARE(line.unitPrice, 15.0);
        QCOMPARE(line.purchasePrice, 1.0);
        QCOMPARE(line.tax, 0.0);
        QVERIFY(screen->linkedOrder().has_value());
        QCOMPARE(screen->partyId(), std::optional<QString>(ReturnSession::kCustomer));
        QCOMPARE(screen->partyField()->shownText(), QStringLiteral("Sara Khalil"));
        QCOMPARE(screen->sourceBanner()->title()->text(), QStringLiteral("مرتجع للفاتورة #") + kOrder.left(8));
        s.screenshot(QStringLiteral("sales-return-from-sale-") + language);

        // The refund method goes with the return.
        screen->findChild<VChip *>(QStringLiteral("refundMethod:bank"))->click();
        test::settle(2);
        QCOMPARE(screen->refundMethod(), QStringLiteral("bank"));
        screen->saveButton()->click();
        QTRY_COMPARE(s.count(QStringLiteral("sales_returns")), qint64(3));
        const QueryRow row = s.single(QStringLiteral("SELECT * FROM sales_returns WHERE return_number NOT LIKE 'SR-____'"));
        QCOMPARE(row.read<QString>(u"refund_method"), QStringLiteral("bank"));
        QCOMPARE(row.read<QString>(u"order_id"), kOrder);
        QCOMPARE(row.read<QString>(u"contact_id"), ReturnSession::kCustomer);
    }

    void fullyReturnedSaleIsRefused()
    {
        ReturnSession s;
        s.addOrder(kOrder, {{ReturnSession::kWidget, 5, 15}}, QStringLiteral("full"));
        s.open(QStringLiteral("/returns/sales/create"), QStringLiteral("order_id"), kOrder);
        CreateSalesReturnScreen *screen = s.salesScreen();
        QVERIFY(screen);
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
        auto picking = screen->_pickCustomer();
        test::settle(2);
        ReturnContactPickerSheet *sheet = nullptr;
        QTRY_VERIFY((sheet = s.openModal<ReturnContactPickerSheet>()));
        QCOMPARE(sheet->list()->rowCount(), 1);
        QCOMPARE(sheet->list()->rowAt(0).title, QStringLiteral("Sara Khalil"));
        s.screenshotShown(sheet, QStringLiteral("sales-return-customer-picker-ar"));
        sheet->list()->pick(0);
        QCoro::waitFor(std::move(picking));
        QCOMPARE(screen->partyId(), std::optional<QString>(ReturnSession::kCustomer));
        QCOMPARE(screen->partyField()->shownText(), QStringLiteral("Sara Khalil"));
    }
};

VELMORA_TEST_MAIN(CreateSalesReturnScreenTest)
#include "tst_create_sales_return_screen.moc"
