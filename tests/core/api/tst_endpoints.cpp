/*
 * Checks how Endpoints turns domains into base addresses and ids into request paths. Two of the
 * tests run from tables, where a _data function fills rows that the test of the same name fetches
 * one at a time. The first table gives many builders the same plain id, and the second gives one
 * builder many awkward ids, so that placing and encoding are tested apart.
 */
#include "core/api/endpoints.h"
#include "support/test_main.h"

#include <QTest>

using namespace velmora;

// QTest keeps table cells as QVariant, so a builder needs a metatype to stand in a column.
Q_DECLARE_METATYPE(velmora::EndpointBuilder)

class EndpointsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void baseAddressesDeriveFromTheBaseDomain()
    {
        const QString base = Endpoints::baseDomain();
        QVERIFY(!base.isEmpty());
        QVERIFY(!base.contains(QLatin1String("://")));
        QCOMPARE(Endpoints::tenantBase(QStringLiteral("shop.example.org")), QStringLiteral("https://shop.example.org/api/v1"));
        QCOMPARE(Endpoints::centralBase(), QStringLiteral("https://") + base + QStringLiteral("/api/central"));
    }

    void buildersPlaceTheIdInItsPath_data()
    {
        QTest::addColumn<EndpointBuilder>("builder");
        QTest::addColumn<QString>("expected");
        QTest::newRow("contactStatement") << &Endpoints::contactStatement << QStringLiteral("/contacts/42/statement");
        QTest::newRow("accountStatement") << &Endpoints::accountStatement << QStringLiteral("/accounts/42/statement");
        // The one path in this table that ends with the id instead of carrying it in the middle.
        QTest::newRow("orderStatus") << &Endpoints::orderStatus << QStringLiteral("/order/status/42");
        QTest::newRow("stockTransferConfirm") << &Endpoints::stockTransferConfirm << QStringLiteral("/stock-transfers/42/confirm");
        QTest::newRow("stockTransferReceive") << &Endpoints::stockTransferReceive << QStringLiteral("/stock-transfers/42/receive");
        QTest::newRow("stockTransferCancel") << &Endpoints::stockTransferCancel << QStringLiteral("/stock-transfers/42/cancel");
        QTest::newRow("salesReturnApprove") << &Endpoints::salesReturnApprove << QStringLiteral("/sales-returns/42/approve");
        QTest::newRow("salesReturnReverse") << &Endpoints::salesReturnReverse << QStringLiteral("/sales-returns/42/reverse");
        QTest::newRow("purchaseReturnApprove") << &Endpoints::purchaseReturnApprove << QStringLiteral("/purchase-returns/42/approve");
        QTest::newRow("purchaseReturnReverse") << &Endpoints::purchaseReturnReverse << QStringLiteral("/purchase-returns/42/reverse");
        QTest::newRow("warehouseSetDefault") << &Endpoints::warehouseSetDefault << QStringLiteral("/warehouses/42/set-default");
    }

    void buildersPlaceTheIdInItsPath()
    {
        QFETCH(EndpointBuilder, builder);
        QFETCH(QString, expected);
        QCOMPARE(builder(QStringLiteral("42")), expected);
    }

    void idsAreOneEncodedSegment_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("path");
        QTest::newRow("uuid") << QStringLiteral("0f8e3c1a-5b2d-4c6e-9a7f-123456789abc")
                              << QStringLiteral("/contacts/0f8e3c1a-5b2d-4c6e-9a7f-123456789abc/statement");
        // Each slash becomes %2F, so the id cannot add path segments; the dots stay, as they need
        // no encoding.
        QTest::newRow("slash") << QStringLiteral("1/../../admin") << QStringLiteral("/contacts/1%2F..%2F..%2Fadmin/statement");
        QTest::newRow("query and fragment") << QStringLiteral("7?x=1#y") << QStringLiteral("/contacts/7%3Fx%3D1%23y/statement");
        QTest::newRow("space and percent") << QStringLiteral("a b%") << QStringLiteral("/contacts/a%20b%25/statement");
        // One letter gives two escapes, because its UTF-8 form is the two bytes D8 A8.
        QTest::newRow("arabic") << QStringLiteral("ب") << QStringLiteral("/contacts/%D8%A8/statement");
        // The push replaces a local-id placeholder by the server id, so it must stay readable.
        QTest::newRow("placeholder kept") << QStringLiteral("%LOCAL_0f8e3c1a-5b2d-4c6e-9a7f-123456789abc%")
                                          << QStringLiteral("/contacts/%LOCAL_0f8e3c1a-5b2d-4c6e-9a7f-123456789abc%/statement");
        // The slash keeps this from counting as a placeholder, so its percent signs are encoded
        // too, as %25.
        QTest::newRow("placeholder look-alike with a slash")
            << QStringLiteral("%LOCAL_a/b%") << QStringLiteral("/contacts/%25LOCAL_a%2Fb%25/statement");
    }

    void idsAreOneEncodedSegment()
    {
        QFETCH(QString, id);
        QFETCH(QString, path);
        QCOMPARE(Endpoints::contactStatement(id), path);
    }
};

VELMORA_TEST_GUILESS_MAIN(EndpointsTest)
#include "tst_endpoints.moc"
