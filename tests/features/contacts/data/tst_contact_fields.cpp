// What a user types into the contact form is what the tenant and every device hold, field by
// field: a customer and a supplier, each with an opening balance, saved on device A, pushed,
// pulled on a fresh device B and compared there and on the tenant with the typed values.
#include "core/db/database_test_support.h"
#include "features/contacts/data/contact_repository.h"
#include "features/contacts/data/contact_view_values.h"
#include "support/field_round_trip.h"
#include "support/test_main.h"

#include <QTest>

using namespace velmora;
using namespace velmora::test;

class ContactFieldsTest : public QObject {
    Q_OBJECT

    FieldRoundTrip _f;

private Q_SLOTS:
    void init() { QVERIFY(_f.start()); }
    void cleanup() { _f.stop(); }

    void contact_data()
    {
        QTest::addColumn<bool>("customer");
        QTest::addColumn<QString>("balance");
        QTest::addColumn<bool>("online");
        QTest::newRow("a customer who owes, online") << true << "1250.125" << true;
        QTest::newRow("a customer who owes, offline") << true << "1250.125" << false;
        QTest::newRow("a supplier the shop owes") << false << "310.5" << true;
        QTest::newRow("a customer the shop owes") << true << "-75.25" << true;
    }
    void contact()
    {
        QFETCH(bool, customer);
        QFETCH(QString, balance);
        QFETCH(bool, online);
        SyncFixture &a = _f.a();
        a.setOnline(online);
        const FieldRoundTrip::Typed typed{{"name", "سارة الدوسري"},
                                          {"phone", "+965 5555 0300"},
                                          {"email", "sara@example.com"},
                                          {"address", "شارع الخليج، الكويت"},
                                          {"tax_number", "KW-300-77"},
                                          {"is_customer", customer ? "true" : "false"},
                                          {"is_supplier", customer ? "false" : "true"},
                                          {"is_employee", "false"},
                                          {"balance", balance}};
        const ContactFields fields = ContactFormValues::collect({.name = QStringLiteral("سارة الدوسري"),
                                                                 .phone = QStringLiteral("+965 5555 0300"),
                                                                 .email = QStringLiteral("sara@example.com"),
                                                                 .address = QStringLiteral("شارع الخليج، الكويت"),
                                                                 .taxNumber = QStringLiteral("KW-300-77"),
                                                                 .balance = balance,
                                                                 .isCustomer = customer,
                                                                 .isSupplier = !customer});
        const QString id = result(a.scope().read(contactRepositoryProvider)->create(fields));
        a.setOnline(true);
        a.syncOnce();
        QCOMPARE(FieldRoundTrip::untyped(QStringLiteral("contact"), typed), QStringList());
        const QStringList wrong = _f.differences(QStringLiteral("contact"), id, typed);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QLatin1Char('\n'))));
    }
};

VELMORA_TEST_GUILESS_MAIN(ContactFieldsTest)

#include "tst_contact_fields.moc"
