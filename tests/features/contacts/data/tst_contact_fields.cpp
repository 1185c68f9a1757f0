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

    // Device A edits one field of a contact while offline, device B another and sends it first:
    // A's update, made on the version before B's, is merged with B's, so both edits stand on the
    // tenant and on both devices. Where both edited the same field, A's value, sent last, stands
    // and A's user is told which it replaced.
    void editedOnBothDevices_data()
    {
        QTest::addColumn<QString>("onA");
        QTest::addColumn<QString>("valueA");
        QTest::addColumn<QString>("onB");
        QTest::addColumn<QString>("valueB");
        QTest::addColumn<bool>("employee");
        QTest::newRow("A the phone, B the e-mail") << "phone" << "+965 5555 0999" << "email" << "sara@new.example" << false;
        QTest::newRow("A the address, B the tax number") << "address" << "شارع السالم، الكويت" << "tax_number" << "KW-300-99" << false;
        QTest::newRow("both the phone") << "phone" << "+965 5555 0999" << "phone" << "+965 5555 0888" << false;
        // An employee is a contact of the same form.
        QTest::newRow("an employee: A the address, B the phone") << "address" << "شارع السالم، الكويت" << "phone" << "+965 5555 0777" << true;
        QTest::newRow("an employee: both the e-mail") << "email" << "sara@a.example" << "email" << "sara@b.example" << true;
    }
    void editedOnBothDevices()
    {
        QFETCH(QString, onA);
        QFETCH(QString, valueA);
        QFETCH(QString, onB);
        QFETCH(QString, valueB);
        QFETCH(bool, employee);
        FieldRoundTrip::Typed typed{{"name", "سارة الدوسري"},          {"phone", "+965 5555 0300"}, {"email", "sara@example.com"},
                                    {"address", "شارع الخليج، الكويت"}, {"tax_number", "KW-300-77"},  {"is_customer", employee ? "false" : "true"},
                                    {"is_supplier", "false"},           {"is_employee", employee ? "true" : "false"}};
        SyncFixture &a = _f.a();
        const ContactFields made{.name = QStringLiteral("سارة الدوسري"),
                                 .phone = QStringLiteral("+965 5555 0300"),
                                 .email = QStringLiteral("sara@example.com"),
                                 .address = QStringLiteral("شارع الخليج، الكويت"),
                                 .taxNumber = QStringLiteral("KW-300-77"),
                                 .isCustomer = !employee,
                                 .isEmployee = employee};
        const QString id = result(a.scope().read(contactRepositoryProvider)->create(made));
        a.syncOnce();
        SyncFixture &b = _f.b();
        const QString onDeviceB =
            b.localIdOf(QStringLiteral("contacts"), a.serverIdOf(QStringLiteral("contacts"), id));
        QVERIFY(!onDeviceB.isEmpty());

        QVERIFY2(_f.editOnBoth([&] { finish(a.scope().read(contactRepositoryProvider)->update(id, edited(made, onA, valueA))); },
                               [&] {
                                   // B's form holds the contact as B pulled it.
                                   const std::optional<Contact> pulled =
                                       result(b.scope().read(contactRepositoryProvider)->getById(onDeviceB));
                                   QVERIFY(pulled);
                                   ContactFields heldOnB{.name = made.name, .phone = pulled->phone, .email = pulled->email,
                                                         .address = pulled->address, .taxNumber = pulled->taxNumber,
                                                         .isCustomer = pulled->isCustomer, .isSupplier = pulled->isSupplier,
                                                         .isEmployee = pulled->isEmployee, .balance = pulled->balance};
                                   finish(b.scope().read(contactRepositoryProvider)->update(onDeviceB, edited(heldOnB, onB, valueB)));
                               }),
                 "A's edit was not sent");
        _f.expectBothEdits(QStringLiteral("contact"), id, typed, onA, valueA, onB, valueB);
    }

private:
    // The form's fields with one of them, named by its column, typed anew.
    static ContactFields edited(ContactFields fields, const QString &column, const QString &value)
    {
        if (column == QLatin1String("phone"))
            fields.phone = value;
        else if (column == QLatin1String("email"))
            fields.email = value;
        else if (column == QLatin1String("address"))
            fields.address = value;
        else if (column == QLatin1String("tax_number"))
            fields.taxNumber = value;
        return fields;
    }
};

VELMORA_TEST_GUILESS_MAIN(ContactFieldsTest)

#include "tst_contact_fields.moc"
