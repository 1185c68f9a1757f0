// The pick lists other features build from the contacts table themselves (the till's customer
// picker, the purchase filters' supplier list, the order filter's customers) leave out a contact
// whose delete waits for the server, as the contact list does.
#include "core/db/app_database.h"
#include "features/orders/ui/widgets/orders_filter_sheet.h"
#include "features/pos/ui/widgets/customer_picker.h"
#include "features/purchase/ui/widgets/supplier_filter_widgets.h"
#include "shared/filters/ui/filter_pick_editors.h"
#include "shared/filters/ui/filter_sheet_frame.h"
#include "shared/widgets/v_icon_button.h"
#include "support/ui/session_fixture.h"
#include "support/ui/settle.h"
#include "support/test_main.h"

#include <QTest>

using namespace velmora;
using test::SessionFixture;

namespace {

// Puts one question to three different pickers: given two contacts that differ in
// pending_deletion, which names are offered? The test inserts both rows, then offered() opens the
// picker chosen by the enum value, waits for its asynchronous read of the table, collects the
// labels and closes it. If the order filter cannot be opened that far, a bracketed note is
// returned in place of names, so the failed comparison prints the reason.
enum class OfferingPicker { tillCustomers, purchaseSuppliers, orderFilterCustomers };

QStringList labelsOf(const FilterMultiPickListBase *list)
{
    QStringList out;
    for (const FilterPickItem &item : list->shownItems())
        out << item.label;
    return out;
}

} // namespace

// Lets the enum travel in a QVariant, which the data column and QFETCH depend on.
Q_DECLARE_METATYPE(OfferingPicker)

class ContactPickersTest : public QObject {
    Q_OBJECT

    // The names the picker offers once it has read the table, or a note of what did not show.
    static QStringList offered(SessionFixture &f, OfferingPicker picker)
    {
        QStringList names;
        switch (picker) {
        case OfferingPicker::tillCustomers: {
            auto *customers = new CustomerPicker(f.window());
            customers->show();
            customers->toggle();
            // The wait's result is ignored: after a timeout the names are empty, and the caller's
            // comparison fails on that.
            QTest::qWaitFor([&] { return !customers->listedNames().isEmpty(); });
            names = customers->listedNames();
            delete customers;
            return names;
        }
        case OfferingPicker::purchaseSuppliers: {
            auto *suppliers = new SupplierPickBody(f.scope().read(appDatabaseProvider), {}, TextFilter{}, {}, {}, f.window());
            suppliers->show();
            QTest::qWaitFor([&] { return !suppliers->pickList()->shownItems().empty(); });
            names = labelsOf(suppliers->pickList());
            delete suppliers;
            return names;
        }
        case OfferingPicker::orderFilterCustomers: {
            // The task completes when the page closes, so it is kept here and awaited only after
            // the close button is clicked. Awaiting it at once would wait on a page that nothing
            // closes.
            QCoro::Task<std::optional<OrdersFilterState>> task = showOrdersFilterPage(f.window(), OrdersFilterState::empty());
            _FilterSheet *sheet = nullptr;
            // The assignment inside the lambda keeps the sheet found by the successful poll for
            // use below.
            if (!QTest::qWaitFor([&] { return (sheet = f.window()->findChild<_FilterSheet *>()) != nullptr; }))
                return {QStringLiteral("<no sheet>")};
            // The pick list is searched for under the customer row after that section is unfolded
            // and the layout has settled.
            sheet->_toggle(_FilterSheet::_Section::customer);
            test::settle();
            auto *list = sheet->row(_FilterSheet::_Section::customer)->findChild<FilterMultiPickListBase *>();
            if (!list)
                return {QStringLiteral("<no pick list>")};
            QTest::qWaitFor([&] { return !list->shownItems().empty(); });
            names = labelsOf(list);
            sheet->header()->closeButton()->click();
            QCoro::waitFor(std::move(task));
            return names;
        }
        }
        // Reached only for a value outside the enum, as the three cases return by themselves.
        return names;
    }

private Q_SLOTS:
    void aContactWhoseDeleteWaitsIsNotOffered_data()
    {
        QTest::addColumn<OfferingPicker>("picker");
        QTest::newRow("till's customer picker") << OfferingPicker::tillCustomers;
        QTest::newRow("purchase filters' suppliers") << OfferingPicker::purchaseSuppliers;
        QTest::newRow("order filter's customers") << OfferingPicker::orderFilterCustomers;
    }
    void aContactWhoseDeleteWaitsIsNotOffered()
    {
        QFETCH(OfferingPicker, picker);
        SessionFixture f({});
        auto db = f.scope().read(appDatabaseProvider);
        // Both contacts are customer and supplier, so either would qualify for each picker and
        // pending_deletion alone separates them. The rows go in before a picker is built.
        QCoro::waitFor(db->customStatement(QStringLiteral("INSERT INTO contacts (id, name, is_customer, is_supplier, pending_deletion) "
                                                          "VALUES ('k-hidden', 'Amal', 1, 1, 1), ('k-shown', 'Basma', 1, 1, 0)")));
        // The exact list is compared, so a picker that has read nothing fails just as one that
        // offers Amal does.
        QCOMPARE(offered(f, picker), QStringList{QStringLiteral("Basma")});
    }
};

VELMORA_TEST_MAIN(ContactPickersTest)
#include "tst_contact_pickers.moc"
