// Every pull against the fake tenant on 127.0.0.1 keeps its hands off a local row that still owes
// the server a change: the device changed the record offline, the server changed it too, and the
// pull leaves the device's value and its queue entry alone, with the cursor below the record. Once
// the change is accepted the two sides agree; once it is given up, the server's copy comes down at
// the next pull, which asks for the record again from where the cursor stayed.
#include "core/db/database_test_support.h"
#include "support/pull_fixture.h"
#include "support/test_main.h"

#include <QTest>

using namespace velmora;
using namespace velmora::test;

namespace {

// The id of the local row under test in each case: it is bound into the case's insert, names the
// row's queue entry and is what local() and entry() look up. The cases can share it because the
// fixture is started again for each data row.
const QString kLocal = QStringLiteral("l0000000-0000-4000-8000-000000000001");

// One pull under test: the list the server answers with, the record it holds, and the local row
// linked to it that carries the device's own value.
struct HeldCase {
    // Both the tag of the data row and the key for caseNamed(), which returns the first match, so
    // names must be unique. Some tests below write a name out, such as "sales orders" or
    // "products", and a renamed case has to be renamed there too.
    const char *name;
    EntityPull pull;
    // The fixture's store that holds the record. prepare() joins it with path and listKey into the
    // single endpoint it starts the tenant with.
    const char *store;
    // A path can contain a server id, which must then match the setup: warehouse stock is read
    // from /warehouses/900/stock, and its setup inserts the warehouse with server_id '900'.
    const char *path;
    const char *listKey;
    const char *field; // the record's field that the checked column is pulled from
    // prepare() adds the checked field to a copy of these and would overwrite an entry of the same
    // name. Ids in here refer to the setup rows by server id: product_id "501" is the product
    // stored locally as 'p-1'.
    Json record;       // the record's other fields
    // Parents and references, run first, one statement each.
    std::vector<const char *> setup;
    // The local row: its ? are the local id, the server id and the device's value, in that order.
    const char *insert;
    // The checked column of the local row (its one ? the local id).
    const char *read;
    // Must agree with the column type: it selects the JSON value on the server, the SQL type bound
    // into the insert and the text expected back. Warehouse stock, whose quantity is checked, is
    // the one case that sets it.
    bool numeric = false; // the value is a number (7 here, 3 on the server)
};

// The list is a function-local static, built at the first call and kept until the program ends.
// The test object can therefore hold a plain pointer to one of its elements.
const std::vector<HeldCase> &cases()
{
    // The values follow the member order of HeldCase, so a new member in the middle would shift
    // them. Each insert starts with id, server_id and the checked column, to match the order of
    // binding, and sets synced to 0. Each read keeps the shape "SELECT column FROM table WHERE id
    // = ?", because the purge test takes the table name from its fourth word.
    static const std::vector<HeldCase> all = {
        // ---- master data, through the frame of descriptions ----
        {"brands", EntityPull::Brands, "brands", "/brand/list", "brands", "name", Json::object(), {},
         "INSERT INTO brands (id, server_id, name, synced) VALUES (?, ?, ?, 0)", "SELECT name FROM brands WHERE id = ?"},
        {"units", EntityPull::Units, "units", "/unit/list", "units", "name", Json::object(), {},
         "INSERT INTO units (id, server_id, name, synced) VALUES (?, ?, ?, 0)", "SELECT name FROM units WHERE id = ?"},
        {"categories", EntityPull::Categories, "categories", "/category/list", "categories", "name", Json::object(), {},
         "INSERT INTO categories (id, server_id, name, synced) VALUES (?, ?, ?, 0)", "SELECT name FROM categories WHERE id = ?"},
        {"contacts", EntityPull::Contacts, "contacts", "/contacts", "contacts", "name", Json{{"is_customer", true}}, {},
         "INSERT INTO contacts (id, server_id, name, synced) VALUES (?, ?, ?, 0)", "SELECT name FROM contacts WHERE id = ?"},
        {"cost centres", EntityPull::CostCenters, "cost_centers", "/cost-centers/list", "data", "name", Json{{"code", "C1"}}, {},
         "INSERT INTO cost_centers (id, server_id, name, code, synced) VALUES (?, ?, ?, 'C1', 0)",
         "SELECT name FROM cost_centers WHERE id = ?"},
        {"currencies", EntityPull::Currencies, "currencies", "/currency/list", "currencies", "name",
         Json{{"currency_code", "EUR"}, {"exchange_rate", 2.0}}, {},
         "INSERT INTO currencies (id, server_id, name, currency_code, currency_symbol, synced) VALUES (?, ?, ?, 'EUR', '€', 0)",
         "SELECT name FROM currencies WHERE id = ?"},
        {"fixed assets", EntityPull::FixedAssets, "fixed_assets", "/asset/list", "assets", "name", Json{{"purchase_price", 100}}, {},
         "INSERT INTO fixed_assets (id, server_id, name, purchase_date, purchase_price, current_value, synced) "
         "VALUES (?, ?, ?, 0, 100, 100, 0)",
         "SELECT name FROM fixed_assets WHERE id = ?"},
        {"partners", EntityPull::Partners, "partners", "/partner/list", "partners", "name", Json::object(), {},
         "INSERT INTO partners (id, server_id, name, synced) VALUES (?, ?, ?, 0)", "SELECT name FROM partners WHERE id = ?"},
        {"roles", EntityPull::Roles, "roles", "/role/list", "role", "name", Json{{"modules", Json::array()}}, {},
         "INSERT INTO admin_roles (id, server_id, name, synced) VALUES (?, ?, ?, 0)", "SELECT name FROM admin_roles WHERE id = ?"},
        {"taxes", EntityPull::TaxConfigurations, "tax_configurations", "/tax-configurations", "data", "name", Json{{"rate", 5}}, {},
         "INSERT INTO tax_configurations (id, server_id, name, synced) VALUES (?, ?, ?, 0)",
         "SELECT name FROM tax_configurations WHERE id = ?"},
        {"warehouses", EntityPull::Warehouses, "warehouses", "/warehouses/list", "warehouses", "name", Json{{"code", "W1"}}, {},
         "INSERT INTO warehouses (id, server_id, name, code, synced) VALUES (?, ?, ?, 'W1', 0)",
         "SELECT name FROM warehouses WHERE id = ?"},
        {"salaries", EntityPull::Salaries, "salaries", "/hr/salary/list", "salaries", "payment_frequency", Json{{"contact_id", "71"}},
         {"INSERT INTO contacts (id, server_id, name, is_employee) VALUES ('k-emp', '71', 'Sara', 1)"},
         "INSERT INTO employee_salaries (id, server_id, payment_frequency, contact_id, base_salary, synced) VALUES (?, ?, ?, 'k-emp', 0, 0)",
         "SELECT payment_frequency FROM employee_salaries WHERE id = ?"},
        {"attendance", EntityPull::Attendance, "attendance", "/hr/attendance/list", "attendance", "notes", Json{{"contact_id", "71"}},
         {"INSERT INTO contacts (id, server_id, name, is_employee) VALUES ('k-emp', '71', 'Sara', 1)"},
         "INSERT INTO attendances (id, server_id, notes, contact_id, date, status, synced) VALUES (?, ?, ?, 'k-emp', 0, 'present', 0)",
         "SELECT notes FROM attendances WHERE id = ?"},
        {"subscription types", EntityPull::SubscriptionTypes, "subscription_types", "/subscriptions/types", "data", "description",
         Json{{"name", "Gym"}}, {},
         "INSERT INTO subscription_types (id, server_id, description, name, synced) VALUES (?, ?, ?, 'Gym', 0)",
         "SELECT description FROM subscription_types WHERE id = ?"},
        {"customer subscriptions", EntityPull::CustomerSubscriptions, "subscriptions", "/subscriptions", "data", "status",
         Json{{"subscription_number", "S-1"}}, {},
         "INSERT INTO customer_subscriptions (id, server_id, status, subscription_number, subscription_type_id, contact_id, amount, "
         "start_date, next_billing_date, synced) VALUES (?, ?, ?, 'S-1', '', '', 0, 0, 0, 0)",
         "SELECT status FROM customer_subscriptions WHERE id = ?"},
        {"subscription invoices", EntityPull::SubscriptionInvoices, "subscription_invoices", "/subscriptions/invoices", "data",
         "status", Json{{"invoice_number", "SI-1"}}, {},
         "INSERT INTO subscription_invoices (id, server_id, status, invoice_number, subscription_id, billing_date, due_date, amount, synced) "
         "VALUES (?, ?, ?, 'SI-1', '', 0, 0, 0, 0)",
         "SELECT status FROM subscription_invoices WHERE id = ?"},
        {"product batches", EntityPull::ProductBatches, "product_batches", "/product-batches", "product_batches", "batch_number",
         Json{{"product_id", "501"}},
         {"INSERT INTO products (id, server_id, name, selling_price) VALUES ('p-1', '501', 'Tea', 10)"},
         "INSERT INTO product_batches (id, server_id, batch_number, product_id, synced) VALUES (?, ?, ?, 'p-1', 0)",
         "SELECT batch_number FROM product_batches WHERE id = ?"},
        // ---- master data, pulls of their own ----
        {"accounts", EntityPull::Accounts, "accounts", "/accounts/tree", "accounts", "name", Json{{"code", "1190"}, {"type", "asset"}},
         {}, "INSERT INTO accounts (id, server_id, name, code, type, nature, synced) VALUES (?, ?, ?, '1190', 'asset', 'debit', 0)",
         "SELECT name FROM accounts WHERE id = ?"},
        {"products", EntityPull::Products, "products", "/product/list", "products", "name", Json{{"selling_price", 10}}, {},
         "INSERT INTO products (id, server_id, name, selling_price, synced) VALUES (?, ?, ?, 10, 0)",
         "SELECT name FROM products WHERE id = ?"},
        {"product variants", EntityPull::ProductVariants, "product_variants", "/product-variant/list", "variants", "name",
         Json{{"product_id", "501"}, {"status", 1}},
         {"INSERT INTO products (id, server_id, name, selling_price) VALUES ('p-1', '501', 'Tea', 10)"},
         "INSERT INTO product_variants (id, server_id, name, product_id, synced) VALUES (?, ?, ?, 'p-1', 0)",
         "SELECT name FROM product_variants WHERE id = ?"},
        {"warehouse stock", EntityPull::WarehouseStocks, "warehouse_stocks", "/warehouses/900/stock", "stocks", "quantity",
         Json{{"product_id", "501"}},
         {"INSERT INTO products (id, server_id, name, selling_price) VALUES ('p-1', '501', 'Tea', 10)",
          "INSERT INTO warehouses (id, server_id, name, code) VALUES ('w-1', '900', 'Main', 'W1')"},
         "INSERT INTO warehouse_stocks (id, server_id, quantity, warehouse_id, product_id, synced) VALUES (?, ?, ?, 'w-1', 'p-1', 0)",
         "SELECT quantity FROM warehouse_stocks WHERE id = ?", true},
        {"opening inventories", EntityPull::OpeningInventories, "opening_inventories", "/opening-inventory/list", "data",
         "description", Json{{"inventory_number", "OI-1"}}, {},
         "INSERT INTO opening_inventories (id, server_id, description, inventory_number, inventory_date, synced) "
         "VALUES (?, ?, ?, 'OI-1', 0, 0)",
         "SELECT description FROM opening_inventories WHERE id = ?"},
        // ---- documents ----
        {"sales orders", EntityPull::Orders, "orders", "/order/list", "orders", "order_status", Json{{"order_amount", 20}}, {},
         "INSERT INTO orders (id, server_id, order_status, order_amount, synced) VALUES (?, ?, ?, 20, 0)",
         "SELECT order_status FROM orders WHERE id = ?"},
        {"vouchers", EntityPull::Vouchers, "vouchers", "/vouchers", "vouchers", "description", Json{{"voucher_no", "V-1"}}, {},
         "INSERT INTO vouchers (id, server_id, description, voucher_number, type, voucher_date, synced) VALUES (?, ?, ?, 'V-1', 'JV', 0, 0)",
         "SELECT description FROM vouchers WHERE id = ?"},
        {"purchase orders", EntityPull::PurchaseOrders, "purchase_orders", "/purchase/order/list", "purchase_orders", "notes",
         Json{{"po_number", "PO-1"}}, {},
         "INSERT INTO purchase_orders (id, server_id, notes, po_number, supplier_id, date, synced) VALUES (?, ?, ?, 'PO-1', '', 0, 0)",
         "SELECT notes FROM purchase_orders WHERE id = ?"},
        {"goods receipts", EntityPull::GoodsReceivedNotes, "goods_received_notes", "/purchase/grn/list", "grns", "notes",
         Json{{"grn_number", "GRN-1"}}, {},
         "INSERT INTO goods_received_notes (id, server_id, notes, grn_number, purchase_order_id, supplier_id, received_date, synced) "
         "VALUES (?, ?, ?, 'GRN-1', '', '', 0, 0)",
         "SELECT notes FROM goods_received_notes WHERE id = ?"},
        {"purchase invoices", EntityPull::PurchaseInvoices, "purchase_invoices", "/purchase/invoice/list", "invoices", "notes",
         Json{{"invoice_number", "PI-1"}}, {},
         "INSERT INTO purchase_invoices (id, server_id, notes, invoice_number, invoice_date, synced) VALUES (?, ?, ?, 'PI-1', 0, 0)",
         "SELECT notes FROM purchase_invoices WHERE id = ?"},
        {"sales returns", EntityPull::SalesReturns, "sales_returns", "/sales-return/list", "sales_returns", "notes",
         Json{{"return_number", "SR-1"}}, {},
         "INSERT INTO sales_returns (id, server_id, notes, return_number, return_date, synced) VALUES (?, ?, ?, 'SR-1', 0, 0)",
         "SELECT notes FROM sales_returns WHERE id = ?"},
        {"purchase returns", EntityPull::PurchaseReturns, "purchase_returns", "/purchase-return/list", "purchase_returns", "notes",
         Json{{"return_number", "PR-1"}}, {},
         "INSERT INTO purchase_returns (id, server_id, notes, return_number, return_date, synced) VALUES (?, ?, ?, 'PR-1', 0, 0)",
         "SELECT notes FROM purchase_returns WHERE id = ?"},
        {"stock takes", EntityPull::StockTakes, "stock_takes", "/stock-take/list", "stock_takes", "notes", Json{{"reference", "ST-1"}},
         {}, "INSERT INTO stock_takes (id, server_id, notes, reference, date, synced) VALUES (?, ?, ?, 'ST-1', 0, 0)",
         "SELECT notes FROM stock_takes WHERE id = ?"},
        {"stock transfers", EntityPull::StockTransfers, "stock_transfers", "/stock-transfers/list", "stock_transfers", "notes",
         Json{{"transfer_number", "TR-1"}, {"from_warehouse_id", "900"}, {"to_warehouse_id", "901"}},
         {"INSERT INTO warehouses (id, server_id, name, code) VALUES ('w-1', '900', 'Main', 'W1'), ('w-2', '901', 'Back', 'W2')"},
         "INSERT INTO stock_transfers (id, server_id, notes, transfer_number, from_warehouse_id, to_warehouse_id, transfer_date, synced) "
         "VALUES (?, ?, ?, 'TR-1', 'w-1', 'w-2', 0, 0)",
         "SELECT notes FROM stock_transfers WHERE id = ?"},
        {"supplier payments", EntityPull::SupplierPayments, "supplier_payments", "/purchase/payment/list", "payments", "notes",
         Json{{"payment_number", "SP-1"}, {"supplier_id", "72"}, {"account_id", "81"}, {"amount", 30}},
         {"INSERT INTO contacts (id, server_id, name, is_supplier) VALUES ('k-sup', '72', 'Acme', 1)",
          "INSERT INTO accounts (id, server_id, name, code, type, nature) VALUES ('a-cash', '81', 'Cash', '1110', 'asset', 'debit')"},
         "INSERT INTO supplier_payments (id, server_id, notes, payment_number, supplier_id, payment_account_id, amount, payment_method, "
         "payment_date, synced) VALUES (?, ?, ?, 'SP-1', 'k-sup', 'a-cash', 30, 'cash', 0, 0)",
         "SELECT notes FROM supplier_payments WHERE id = ?"},
        {"payroll", EntityPull::Payroll, "payrolls", "/hr/payroll/list", "payrolls", "status", Json{{"month", 1}, {"year", 2026}}, {},
         "INSERT INTO payrolls (id, server_id, status, reference, month, year, synced) VALUES (?, ?, ?, 'PR-2026-1', 1, 2026, 0)",
         "SELECT status FROM payrolls WHERE id = ?"},
    };
    return all;
}

// The reference points into the static list, so it stays valid after the return.
const HeldCase &caseNamed(const QString &name)
{
    for (const HeldCase &c : cases()) {
        if (name == QLatin1String(c.name))
            return c;
    }
    // A name that matches no case is a mistake in a data table. qFatal ends the whole test program
    // instead of failing one row, and since it does not return, no value is needed after it.
    qFatal("no such case");
}

// The checked value as the server's JSON holds it: with device true it is the local side's, 7.0 or
// "Device", otherwise the server's, 3.0 or "Server". The two must differ, because the tests tell
// from the value alone which side the local row carries.
Json valueOf(const HeldCase &c, bool device)
{
    if (c.numeric)
        return device ? Json(7.0) : Json(3.0);
    return device ? Json("Device") : Json("Server");
}

// The same choice as valueOf(), but as the text that a query gives back: the stored 7.0 is
// expected as "7", without decimals. A value changed in one function has to be changed in the
// other, and for the device's side in prepare() as well.
QString shown(const HeldCase &c, bool device)
{
    if (c.numeric)
        return device ? QStringLiteral("7") : QStringLiteral("3");
    return device ? QStringLiteral("Device") : QStringLiteral("Server");
}

} // namespace

Q_DECLARE_METATYPE(EntityPull)

class UnsentLocalWorkTest : public QObject {
    Q_OBJECT

    PullFixture _f;
    // Set by prepare(). store(), pull() and local() dereference it, so they can be used only after
    // that. The unit conversion test does not call prepare() and therefore goes to the fixture
    // directly.
    const HeldCase *_case = nullptr;
    // The id the server's store gave the record, kept as a number for update() and find(). The
    // local row holds the same id as text in server_id.
    qint64 _record = 0;

    EntityStore &store() { return _f.store(QString::fromLatin1(_case->store)); }
    void pull() { _f.pull(_f.service()->runPull(_case->pull)); }
    // value(0) gives an empty string when the query finds no row, so a local row that the pull
    // deleted shows up as a failed comparison, not as an access out of range.
    QString local() { return _f.column(QString::fromLatin1(_case->read), {kLocal}).value(0); }
    // Returns the status of each entry queued for the row. Comparing with a list of one "pending"
    // thus also checks that the pull neither removed the entry nor added a second one.
    QStringList entry() { return _f.column(QStringLiteral("SELECT status FROM sync_queue WHERE entity_id = ?"), {kLocal}); }

    // The record on the server with its value, and the local row linked to it carrying the
    // device's, its change queued.
    void prepare(const QString &name)
    {
        // The order of the steps below matters: the tenant must be running before a record can be
        // created on it, the record's id is known only after that, and the local row needs this id
        // for its link. No pull runs in here, so a test's first pull() is also the first since the
        // start.
        _case = &caseNamed(name);
        QVERIFY(_f.start({{.store = QString::fromLatin1(_case->store), .path = QString::fromLatin1(_case->path),
                           .listKey = QString::fromLatin1(_case->listKey)}}));
        // These rows go in before the local row, whose insert names some of them by their local
        // ids, such as 'k-emp' for the contact with server id 71.
        for (const char *sql : _case->setup)
            _f.exec(QString::fromLatin1(sql));
        // A copy, since the case is const and is used again by other tests.
        Json fields = _case->record;
        // false selects the server's side, so the record differs from the local row from the
        // start: "Server" here against "Device" there, or 3 against 7.
        fields[_case->field] = valueOf(*_case, false);
        _record = store().create(fields)["id"].get<qint64>();
        // A numeric column gets a real number and the others get text. This is the device's value
        // once more, and must equal what shown(c, true) expects to read back.
        const SqlValue deviceValue = _case->numeric ? SqlValue(7.0) : SqlValue(QStringLiteral("Device"));
        // Bound in the order HeldCase sets: local id, server id, value. If the store gave the
        // record id 12, the row would hold kLocal, '12' and 'Device'.
        _f.exec(QString::fromLatin1(_case->insert), {kLocal, QString::number(_record), deviceValue});
        // This entry marks the row as still owing a change. Its entity_type is 'x' whatever the
        // table, so the pull has to recognise the row by entity_id alone.
        _f.exec(QStringLiteral("INSERT INTO sync_queue (entity_type, entity_id, operation, payload, endpoint, method, status) "
                               "VALUES ('x', ?, 'update', '{}', '/x', 'POST', 'pending')"),
                {kLocal});
    }

private Q_SLOTS:
    // There is no init() to match: the endpoints depend on the case, so each test starts the
    // fixture itself, through prepare() or directly. QTest calls cleanup() after each data row,
    // also when the row has failed.
    void cleanup() { _f.stop(); }

    // Shared by two tests through their own _data functions. The cell carries only the name, and
    // the test finds the case by it. QTest does not run this slot as a test, because its name ends
    // in _data.
    void cases_data()
    {
        QTest::addColumn<QString>("name");
        for (const HeldCase &c : cases())
            QTest::newRow(c.name) << QString::fromLatin1(c.name);
    }

    // Accepted: the server holds the device's value, and the pull that follows agrees with it.
    void heldUntilTheChangeIsAccepted_data() { cases_data(); }
    // The first pull meets "Server" on the tenant and "Device" in the local row, and must leave
    // both the row and its entry as they are.
    void heldUntilTheChangeIsAccepted()
    {
        QFETCH(QString, name);
        prepare(name);
        pull();
        QCOMPARE(local(), shown(*_case, true));
        QCOMPARE(entry(), QStringList{"pending"});

        // The entry stays in the queue with another status, so the pull must look at the status
        // and not just at whether an entry exists. A completed one no longer holds the row.
        _f.exec(QStringLiteral("UPDATE sync_queue SET status = 'completed' WHERE entity_id = ?"), {kLocal});
        // Gives the server the device's value, as an accepted change would. The added note makes
        // the record differ from before in a second field, and QVERIFY ensures that the store
        // really found the record to update.
        QVERIFY(store().update(_record, Json{{_case->field, valueOf(*_case, true)}, {"note", "accepted"}}));
        pull();
        // By now both sides hold the device's value, so this shows that the second pull does not
        // bring back the old "Server". That a pull writes to the row again after the hold is shown
        // by appliedOnceTheChangeIsGivenUp().
        QCOMPARE(local(), shown(*_case, true));
        // Looks at the server's side too: the two pulls have left the accepted value in place.
        QVERIFY((*store().find(_record))[_case->field] == valueOf(*_case, true));
    }

    // Given up (its entries archived): the server's copy comes down at the next pull, though the
    // server did not change the record again.
    void appliedOnceTheChangeIsGivenUp_data() { cases_data(); }
    // Differs from the test above in what ends the hold: the entry is deleted, and the server's
    // record is not touched between the two pulls.
    void appliedOnceTheChangeIsGivenUp()
    {
        QFETCH(QString, name);
        prepare(name);
        pull();
        QCOMPARE(local(), shown(*_case, true));

        // With the entry gone nothing holds the row. Had the first pull moved the cursor past the
        // held record, the next one would not be given it again, and local() would still read
        // "Device".
        _f.exec(QStringLiteral("DELETE FROM sync_queue WHERE entity_id = ?"), {kLocal});
        pull();
        QCOMPARE(local(), shown(*_case, false));
    }

    // A document whose own entries are all sent still waits while one that changed it here does
    // (a sale refunded or returned, a purchase order invoiced or received, an invoice returned):
    // the server learns of the change only through that one.
    void aDocumentWaitsForTheDocumentsThatChangedIt_data()
    {
        QTest::addColumn<QString>("name");     // the case of the document changed
        QTest::addColumn<QString>("document"); // the SQL of the document naming it; ? its id
        // A refund is an order itself and has no order_id in this insert. It names its sale
        // through customer_id, as 'refund:' followed by the sale's local id, which || joins in
        // SQL. The pull has to look for that text, while the other four documents name theirs in a
        // column of its own.
        QTest::newRow("a sale, by its refund") << "sales orders"
                                               << "INSERT INTO orders (id, order_amount, order_status, customer_id) "
                                                  "VALUES ('r0000000-0000-4000-8000-000000000002', -5, 'refunded', 'refund:' || ?)";
        QTest::newRow("a sale, by its return") << "sales orders"
                                               << "INSERT INTO sales_returns (id, return_number, return_date, status, order_id) "
                                                  "VALUES ('r0000000-0000-4000-8000-000000000002', 'SR-1', 0, 'approved', ?)";
        QTest::newRow("a purchase order, by its invoice")
            << "purchase orders"
            << "INSERT INTO purchase_invoices (id, invoice_number, invoice_date, purchase_order_id) "
               "VALUES ('r0000000-0000-4000-8000-000000000002', 'PI-9', 0, ?)";
        QTest::newRow("a purchase order, by its goods receipt")
            << "purchase orders"
            << "INSERT INTO goods_received_notes (id, grn_number, purchase_order_id, supplier_id, received_date) "
               "VALUES ('r0000000-0000-4000-8000-000000000002', 'GRN-9', ?, '', 0)";
        QTest::newRow("a purchase invoice, by its return")
            << "purchase invoices"
            << "INSERT INTO purchase_returns (id, return_number, return_date, status, purchase_invoice_id) "
               "VALUES ('r0000000-0000-4000-8000-000000000002', 'PR-9', 0, 'approved', ?)";
    }
    // prepare() supplies the changed document, and the case's SQL adds a second one that names it.
    // The two have different ids, so a check of the first document's own queue entries would find
    // nothing.
    void aDocumentWaitsForTheDocumentsThatChangedIt()
    {
        QFETCH(QString, name);
        QFETCH(QString, document);
        prepare(name);
        // Removes the entry prepare() queued for the document itself. Otherwise that entry would
        // hold the row, and the test would pass without the second document playing a part.
        _f.exec(QStringLiteral("DELETE FROM sync_queue"));
        // The one ? takes the local id of the document changed, since documents refer to each
        // other here by local id and not by server id.
        _f.exec(document, {kLocal});
        // Queued under the second document's id, the same in each case's SQL. The status is
        // 'failed': a change that was tried and not accepted is still owed, so it must hold the
        // row just as a pending one does.
        _f.exec(QStringLiteral("INSERT INTO sync_queue (entity_type, entity_id, operation, payload, endpoint, method, status) "
                               "VALUES ('x', 'r0000000-0000-4000-8000-000000000002', 'create', '{}', '/x', 'POST', 'failed')"));
        pull();
        QCOMPARE(local(), QStringLiteral("Device"));

        // Needs no WHERE, as the steps above leave only the second document's entry in the queue.
        // After this no entry is open for either document.
        _f.exec(QStringLiteral("UPDATE sync_queue SET status = 'completed'"));
        pull();
        // The server's record has not changed in the meantime, so this value can come only from a
        // record that the first pull left to be asked for again.
        QCOMPARE(local(), QStringLiteral("Server"));
    }

    // A unit conversion is queued under its row id, or under its unit pair before it has one: either
    // keeps the pull off the row until the change is sent.
    void aUnitConversionWaitsForItsChange_data()
    {
        QTest::addColumn<QString>("entityId"); // "row": the row's id
        QTest::newRow("queued under its row") << "row";
        // The pair is the two local unit ids joined by a hyphen, the unit converted from first:
        // 'u-box' and 'u-piece' give "u-box-u-piece". It must match the ids inserted in the test,
        // in that order.
        QTest::newRow("queued under its unit pair") << "u-box-u-piece";
    }
    void aUnitConversionWaitsForItsChange()
    {
        QFETCH(QString, entityId);
        // Needs two endpoints, units and conversions, where prepare() sets up just one, so the
        // test builds its own data.
        QVERIFY(_f.start({{.store = "units", .path = "/unit/list", .listKey = "units"},
                          {.store = "conversions", .path = "/unit/conversions", .listKey = "conversions"}}));
        const qint64 box = _f.store(QStringLiteral("units")).create({{"name", "Box"}})["id"].get<qint64>();
        const qint64 piece = _f.store(QStringLiteral("units")).create({{"name", "Piece"}})["id"].get<qint64>();
        // The local units are linked to the server's by server_id and marked as synced. This way
        // the conversion's from_unit_id and to_unit_id on the server can be matched to 'u-box' and
        // 'u-piece' here.
        _f.exec(QStringLiteral("INSERT INTO units (id, server_id, name, synced) VALUES ('u-box', ?, 'Box', 1), ('u-piece', ?, 'Piece', 1)"),
                {QString::number(box), QString::number(piece)});
        // Brings the units up to date before any conversion is pulled. Both must keep their local
        // ids through it, because the conversion row inserted below refers to them by these.
        _f.pull(_f.service()->runPull(EntityPull::Units));
        // The server's factor is 10 and the local row's is 12, so the factor read at the end tells
        // which side won.
        const qint64 server = _f.store(QStringLiteral("conversions"))
                                  .create({{"from_unit_id", box}, {"to_unit_id", piece}, {"conversion_factor", 10.0}})["id"]
                                  .get<qint64>();
        _f.exec(QStringLiteral("INSERT INTO unit_conversions (server_id, from_unit_id, to_unit_id, conversion_factor, synced) "
                               "VALUES (?, 'u-box', 'u-piece', 12, 0)"),
                {QString::number(server)});
        // The insert above gives no id, so the table supplies one, and it has to be read back
        // before an entry can be queued under it.
        const QString row = _f.column(QStringLiteral("SELECT id FROM unit_conversions")).value(0);
        // Here the entity_type is the real 'unit_conversion', unlike the 'x' of the other tests.
        // The entity_id is either the id just read or the unit pair, depending on the data row.
        _f.exec(QStringLiteral("INSERT INTO sync_queue (entity_type, entity_id, operation, payload, endpoint, method, status) "
                               "VALUES ('unit_conversion', ?, 'update', '{}', '/x', 'POST', 'pending')"),
                {entityId == u"row" ? row : entityId});
        _f.pull(_f.service()->runPull(EntityPull::UnitConversions));
        // No WHERE, so a list of one also shows that the pull did not store the server's
        // conversion as a second row beside the held one.
        QCOMPARE(_f.column(QStringLiteral("SELECT conversion_factor FROM unit_conversions")), QStringList{"12"});

        // Ends the hold by deletion. The conversion on the server is unchanged, so the next pull
        // can bring its 10 only if the held record was not passed over for good.
        _f.exec(QStringLiteral("DELETE FROM sync_queue"));
        _f.pull(_f.service()->runPull(EntityPull::UnitConversions));
        QCOMPARE(_f.column(QStringLiteral("SELECT conversion_factor FROM unit_conversions")), QStringList{"10"});
    }

    // A pull from scratch drops the rows the server no longer lists, but never one whose change
    // is still on its way there.
    void thePurgeSparesUnsentWork_data()
    {
        // One case from each group in cases(): brands from the master data described to a frame,
        // products from those with a pull of their own, and sales orders from the documents. The
        // purge is thus checked once for each kind of pull.
        QTest::addColumn<QString>("name");
        QTest::newRow("brands") << QStringLiteral("brands");
        QTest::newRow("sales orders") << QStringLiteral("sales orders");
        QTest::newRow("products") << QStringLiteral("products");
    }
    // After prepare() the table holds the usual row, linked to a record the server does list. The
    // two rows added here are the ones a purge would consider.
    void thePurgeSparesUnsentWork()
    {
        QFETCH(QString, name);
        prepare(name);
        // Both name records the server does not list; only the first has a change to send.
        const QString insert = QString::fromLatin1(_case->insert);
        const SqlValue value = _case->numeric ? SqlValue(7.0) : SqlValue(QStringLiteral("Kept"));
        // The case's own insert is used again with other ids. These two rows differ only in local
        // id and server id, so the queue entry below is the only reason to treat them differently.
        _f.exec(insert, {QStringLiteral("l0000000-0000-4000-8000-0000000000a1"), QStringLiteral("9001"), value});
        _f.exec(insert, {QStringLiteral("l0000000-0000-4000-8000-0000000000a2"), QStringLiteral("9002"), value});
        // Belongs to the row ending in a1, the one with server id 9001. Its status is
        // 'in_progress': a change that is being sent must hold its row too, like the 'pending' and
        // 'failed' ones in the tests above.
        _f.exec(QStringLiteral("INSERT INTO sync_queue (entity_type, entity_id, operation, payload, endpoint, method, status) "
                               "VALUES ('x', 'l0000000-0000-4000-8000-0000000000a1', 'update', '{}', '/x', 'POST', 'in_progress')"));
        pull();
        // Splits the read statement at its spaces and takes index 3: "SELECT name FROM brands
        // WHERE id = ?" gives SELECT, name, FROM, brands. A read with an expression containing
        // spaces, or with a second column after a space, would yield the wrong word.
        const QString table = QString::fromLatin1(_case->read).section(QLatin1Char(' '), 3, 3);
        // The pattern '900%' picks out 9001 and 9002 and leaves aside the row prepare() made. With
        // 9002 purged and 9001 spared, one id remains. An empty result would mean that the purge
        // took unsent work, and two ids that it did not run.
        QCOMPARE(_f.column(QStringLiteral("SELECT server_id FROM ") + table + QStringLiteral(" WHERE server_id LIKE '900%' ORDER BY 1")),
                 QStringList{"9001"});
    }
};

VELMORA_TEST_GUILESS_MAIN(UnsentLocalWorkTest)

#include "tst_unsent_local_work.moc"
