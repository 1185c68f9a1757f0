// A contact whose delete waits for the server is hidden at once: the other features' reads that
// offer contacts to choose from (the purchase filters' supplier list, the return forms' pickers, the
// till's cash customer) leave it out as the contact list does, while a document that already names
// it (an order's customer, a chip naming a chosen supplier) still finds its name.
#include "../contact_fixture.h"
#include "features/orders/data/order_customer_queries.h"
#include "features/pos/providers/checkout_provider.h"
#include "features/purchase/data/purchase_filter_lookups.h"
#include "features/returns/data/return_form_reader.h"
#include "support/test_main.h"

#include <QTest>

using namespace velmora;
using namespace velmora::test;

namespace {

enum class ContactRead {
    purchaseSupplierList,
    returnSupplierPicker,
    returnCustomerPicker,
    tillCashCustomer,
    orderCustomer,
    chosenSupplierName,
};

const QString kHidden = QStringLiteral("k-hidden");
const QString kShown = QStringLiteral("k-shown");

} // namespace

Q_DECLARE_METATYPE(ContactRead)

class ShownContactsTest : public QObject {
    Q_OBJECT

    ContactFixture _f;

    static QStringList namesOf(const std::vector<Contact> &rows)
    {
        QStringList out;
        for (const Contact &c : rows)
            out << c.name;
        return out;
    }
    static QStringList nameOf(const std::optional<Contact> &contact) { return contact ? QStringList{contact->name} : QStringList{}; }

    QStringList read(ContactRead reader)
    {
        const ReturnFormReader returns([db = _f.db] { return db; });
        switch (reader) {
        case ContactRead::purchaseSupplierList: {
            std::optional<QStringList> got;
            WatchSubscription live = PurchaseFilterLookups::watchSuppliers(_f.db, [&](PurchaseFilterLookupRows rows) {
                got = QStringList{};
                for (const PurchaseFilterLookupRow &row : rows)
                    *got << row.name;
            });
            if (!QTest::qWaitFor([&] { return got.has_value(); }))
                return {QStringLiteral("<no delivery>")};
            got->sort();
            return *got;
        }
        case ContactRead::returnSupplierPicker:
            return namesOf(result(returns.suppliers()));
        case ContactRead::returnCustomerPicker:
            return namesOf(result(returns.customers()));
        case ContactRead::tillCashCustomer:
            return nameOf(result(findDefaultCashCustomer(_f.db)));
        case ContactRead::orderCustomer:
            return nameOf(result(readCustomerContact(_f.db, kHidden)));
        case ContactRead::chosenSupplierName: {
            const std::optional<QString> name = result(PurchaseFilterLookups::contactName(_f.db, kHidden));
            return name ? QStringList{*name} : QStringList{};
        }
        }
        return {};
    }

private Q_SLOTS:
    void init() { QVERIFY(_f.open()); }
    void cleanup() { _f.close(); }

    void aContactWhoseDeleteWaitsLeavesThePickersButNotTheDocuments_data()
    {
        QTest::addColumn<ContactRead>("reader");
        QTest::addColumn<QStringList>("expected");
        const QStringList shown{"Cash Customer 2"};
        const QStringList hidden{"Cash Customer 1"};
        QTest::newRow("purchase filters' supplier list") << ContactRead::purchaseSupplierList << shown;
        QTest::newRow("purchase return's supplier picker") << ContactRead::returnSupplierPicker << shown;
        QTest::newRow("sales return's customer picker") << ContactRead::returnCustomerPicker << shown;
        QTest::newRow("till's cash customer") << ContactRead::tillCashCustomer << shown;
        QTest::newRow("an order names its customer") << ContactRead::orderCustomer << hidden;
        QTest::newRow("a chip names its chosen supplier") << ContactRead::chosenSupplierName << hidden;
    }
    void aContactWhoseDeleteWaitsLeavesThePickersButNotTheDocuments()
    {
        QFETCH(ContactRead, reader);
        QFETCH(QStringList, expected);
        // Both are customers and suppliers; the hidden one comes first by name, so a read that
        // keeps it offers it first.
        _f.addContact(kHidden, QStringLiteral("Cash Customer 1"), std::nullopt, true, true);
        _f.addContact(kShown, QStringLiteral("Cash Customer 2"), std::nullopt, true, true);
        _f.exec(QStringLiteral("UPDATE contacts SET pending_deletion = 1, deletion_enqueued_at = 1 WHERE id = ?"), {kHidden});
        QCOMPARE(read(reader), expected);
    }
};

VELMORA_TEST_GUILESS_MAIN(ShownContactsTest)
#include "tst_shown_contacts.moc"
