// Files of older versions reach the current one with every row, the merges and repairs their steps
// make, and an upgrade that stops half-way goes on at the next open.
#include "core/db/app_database.h"
#include "core/db/migration/schema_migration.h"
#include "expected_schema.h"
#include "legacy_schema.h"
#include "migration_test_support.h"
#include "support/test_environment.h"
#include "support/test_main.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace velmora;
using namespace velmora::test;

namespace {

using Values = std::vector<std::pair<QString, SqlValue>>;

// Answers false only for a typed table whose key counts up by itself. A table without a typed
// description is taken to have a text id.
bool hasId(const QString &table)
{
    const TableSchema *schema = typedSchema(table);
    return !schema || !schema->hasAutoIncrement();
}

// One plain row in every typed table the file has, so that no table goes through the upgrade empty.
void plainRowEverywhere(LegacyFile &f)
{
    // Tables that came after the file's version are skipped, since the file does not have them
    // yet. The rest get a row named after the table, such as plain-products, which later row
    // counts and expected texts include; self-numbering tables get a row without values.
    for (const TableOrigin &origin : kTableOrigins) {
        if (origin.since > f.version())
            continue;
        const QString table = QString::fromUtf8(origin.table);
        if (hasId(table))
            f.insert(table, {{QStringLiteral("id"), QString(QStringLiteral("plain-") + table)}});
        else
            f.insert(table, Values{});
    }
}

// Writes one queue entry and lets the table number it, so the order of the calls is the order of
// the ids. Repairs that keep the first of several entries are checked against that order. The
// method is POST for updates too.
void queueEntry(LegacyFile &f, const QString &type, const QString &id, const QString &operation, const QString &status,
                const QString &endpoint = QStringLiteral("/products"), const QString &payload = QStringLiteral("{}"))
{
    f.insert(QStringLiteral("sync_queue"), {{"entity_type", type},
                                            {"entity_id", id},
                                            {"operation", operation},
                                            {"payload", payload},
                                            {"endpoint", endpoint},
                                            {"method", "POST"},
                                            {"status", status}});
}

// The earliest file: the nine tables of the start, products and its lines before the rebuild.
void fillVersion1(LegacyFile &f)
{
    plainRowEverywhere(f);
    // The product is inactive and synced and has two different times, and an unsynced order with a
    // line and a queued create goes with it, so the longest upgrade path runs over linked records.
    f.insert("products", {{"id", "p1"}, {"server_id", "s1"}, {"name", "Tea"}, {"selling_price", 2.5}, {"quantity", 7.0},
                          {"active", 0}, {"synced", 1}, {"created_at", 1000}, {"updated_at", 2000}});
    f.insert("order_items", {{"id", "oi1"}, {"order_id", "o1"}, {"product_id", "p1"}, {"product_name", "Tea"},
                             {"quantity", 2.0}, {"price", 2.5}});
    f.insert("orders", {{"id", "o1"}, {"order_amount", 5.0}, {"synced", 0}});
    queueEntry(f, "order", "o1", "create", "pending");
}

// Just before the rebuild: the low-stock threshold came last, after created_at and updated_at.
void fillVersion6(LegacyFile &f)
{
    plainRowEverywhere(f);
    // The numbers 4, 1500, 1000 and 2000 are all different on purpose: if the rebuild copied by
    // position instead of by name, they would land in each other's columns and
    // theRebuildCopiesEveryValueByName would show it.
    f.insert("products", {{"id", "p1"}, {"name", "Tea"}, {"selling_price", 2.5}, {"active", 0}, {"synced", 1},
                          {"last_synced", 1500}, {"created_at", 1000}, {"updated_at", 2000}, {"reorder_level", 4}});
    // Counted 2 against 3 in the system gives the variance of -1. The count makes this a counted
    // line, so the upgrade has to give it a counting time.
    f.insert("stock_take_items", {{"id", "st1"}, {"stock_take_id", "t1"}, {"product_id", "p1"}, {"product_name", "Tea"},
                                  {"system_quantity", 3.0}, {"counted_quantity", 2.0}, {"variance", -1.0}});
}

// Before the merges, the queue repairs and the keys.
void fillVersion28(LegacyFile &f)
{
    // The plain rows go in first and so come before the named ones in each table. They count in
    // the totals checked later, for instance as one of the six products that remain.
    plainRowEverywhere(f);
    // Two products under one server id: the one changed last stays, its lines follow it.
    f.insert("products", {{"id", "p-old"}, {"server_id", "sp"}, {"name", "Tea"}, {"selling_price", 1.0}, {"updated_at", 100}});
    // Inserted second but changed later, 200 against 100. A merge that kept the first inserted
    // row, as the contacts below need it, would keep p-old, so the pair tells the two rules apart.
    f.insert("products", {{"id", "p-new"}, {"server_id", "sp"}, {"name", "Tea"}, {"selling_price", 1.0}, {"updated_at", 200}});
    // The same name and price but no server id: these two must not be taken for one product.
    f.insert("products", {{"id", "p-free1"}, {"name", "Same"}, {"selling_price", 1.0}});
    f.insert("products", {{"id", "p-free2"}, {"name", "Same"}, {"selling_price", 1.0}});
    // From here on, one line in each of seven tables names p-old, the product that goes. A table
    // forgotten by the merge would be left with a reference to a row that no longer exists.
    f.insert("order_items", {{"id", "oi-p"}, {"order_id", "o-a"}, {"product_id", "p-old"}, {"product_name", "Tea"},
                             {"quantity", 1.0}, {"price", 1.0}});
    f.insert("product_variants", {{"id", "v-p"}, {"product_id", "p-old"}});
    f.insert("stock_take_items", {{"id", "sti-p"}, {"stock_take_id", "t"}, {"product_id", "p-old"}, {"product_name", "Tea"},
                                  {"system_quantity", 0.0}});
    f.insert("purchase_order_items", {{"id", "poi-p"}, {"purchase_order_id", "po-a"}, {"product_id", "p-old"},
                                      {"quantity", 1.0}, {"unit_price", 1.0}, {"total", 1.0}});
    f.insert("sales_return_items", {{"id", "sri-p"}, {"sales_return_id", "sr-a"}, {"product_id", "p-old"}});
    f.insert("purchase_return_items", {{"id", "pri-p"}, {"purchase_return_id", "pr-a"}, {"product_id", "p-old"}});
    f.insert("goods_received_note_items", {{"id", "grni-p"}, {"goods_received_note_id", "g-a"}, {"product_id", "p-old"}});

    // Two contacts under one server id: the first inserted stays, every document names it.
    f.insert("contacts", {{"id", "c-first"}, {"server_id", "sc"}});
    f.insert("contacts", {{"id", "c-second"}, {"server_id", "sc"}});
    // Not synced, and its create is queued further down: this is the order that must get a key,
    // shared with its queue entry. It also names the contact that goes.
    f.insert("orders", {{"id", "o-a"}, {"order_amount", 1.0}, {"customer_id", "c-second"}, {"synced", 0}});
    // Already synced, so it must stay without a key.
    f.insert("orders", {{"id", "o-pushed"}, {"order_amount", 1.0}, {"synced", 1}});
    f.insert("orders", {{"id", "o-returned"}, {"order_amount", 1.0}, {"synced", 1}});
    f.insert("orders", {{"id", "o-draft-return"}, {"order_amount", 1.0}, {"synced", 1}});
    f.insert("purchase_orders", {{"id", "po-a"}, {"supplier_id", "c-second"}});
    // The approved return marks o-returned as returned in full, while the draft on the next line
    // must leave its order at "none".
    f.insert("sales_returns", {{"id", "sr-a"}, {"contact_id", "c-second"}, {"order_id", "o-returned"}, {"status", "approved"}});
    f.insert("sales_returns", {{"id", "sr-b"}, {"order_id", "o-draft-return"}, {"status", "draft"}});
    f.insert("purchase_returns", {{"id", "pr-a"}, {"contact_id", "c-second"}});
    f.insert("goods_received_notes", {{"id", "g-a"}, {"supplier_id", "c-second"}});

    // Two vouchers under one server id, whose lines then repeat: the repeats go, the reversal follows.
    f.insert("accounts", {{"id", "a-cash"}, {"server_id", "sa"}});
    f.insert("accounts", {{"id", "a-cash-dup"}, {"server_id", "sa"}});
    // Its parent is the account that goes, so the merge has to move a reference inside the
    // accounts table itself.
    f.insert("accounts", {{"id", "a-child"}, {"parent_id", "a-cash-dup"}});
    f.insert("vouchers", {{"id", "v-first"}, {"server_id", "sv"}, {"type", "RV"}, {"contact_id", "c-second"}});
    f.insert("vouchers", {{"id", "v-second"}, {"server_id", "sv"}, {"type", "RV"}});
    f.insert("vouchers", {{"id", "v-reversal"}, {"type", "RV"}, {"reverse_of_id", "v-second"}});
    // This line and l3 become equal only through the upgrade: the voucher and the account of l3
    // are both merged away, and its empty description has to count the same as the missing one
    // here.
    f.insert("voucher_items", {{"id", "l1"}, {"voucher_id", "v-first"}, {"account_id", "a-cash"}, {"debit", 10.0}});
    f.insert("voucher_items", {{"id", "l2"}, {"voucher_id", "v-first"}, {"account_id", "a-sales"}, {"credit", 10.0},
                               {"description", "sale"}});
    f.insert("voucher_items", {{"id", "l3"}, {"voucher_id", "v-second"}, {"account_id", "a-cash-dup"}, {"debit", 10.0},
                               {"description", ""}});
    f.insert("voucher_items", {{"id", "l4"}, {"voucher_id", "v-second"}, {"account_id", "a-sales"}, {"credit", 10.0},
                               {"description", "sale"}});
    // Same account and same amount as l6, only the description differs. Both stay, which shows
    // that the description takes part in the comparison of lines.
    f.insert("voucher_items", {{"id", "l5"}, {"voucher_id", "v-reversal"}, {"account_id", "a-sales"}, {"debit", 1.0},
                               {"description", "a"}});
    f.insert("voucher_items", {{"id", "l6"}, {"voucher_id", "v-reversal"}, {"account_id", "a-sales"}, {"debit", 1.0},
                               {"description", "b"}});

    // Categories: the child category and the product follow the kept one.
    f.insert("categories", {{"id", "cat-first"}, {"server_id", "scat"}});
    f.insert("categories", {{"id", "cat-second"}, {"server_id", "scat"}});
    // The parent is the category that goes, as with the accounts, and the product on the next line
    // names it from another table.
    f.insert("categories", {{"id", "cat-child"}, {"parent_id", "cat-second"}});
    f.insert("products", {{"id", "p-in-cat"}, {"name", "Cup"}, {"selling_price", 1.0}, {"category_id", "cat-second"}});

    // Salary rows that nothing refers to (their contact is the merged-away one).
    f.insert("employee_salaries", {{"id", "es-first"}, {"server_id", "ses"}, {"contact_id", "c-second"}});
    f.insert("employee_salaries", {{"id", "es-second"}, {"server_id", "ses"}});

    // References to the merged-away contact beyond the documents.
    f.insert("products", {{"id", "p-supplied"}, {"name", "Jam"}, {"selling_price", 1.0}, {"supplier_id", "c-second"}});
    f.insert("attendances", {{"id", "att-c"}, {"contact_id", "c-second"}});
    f.insert("customer_subscriptions", {{"id", "cs-c"}, {"contact_id", "c-second"}});
    // The contact that goes is named twice, as the entry's record and inside its endpoint. Both
    // must change, or the queued update would be sent for a row that is gone.
    queueEntry(f, "contact", "c-second", "update", "pending", "/contacts/%LOCAL_c-second%", R"({"name":"Sara"})");
    // The payload holds the id in two forms, as a plain JSON value and within a %LOCAL_...% mark
    // in the middle of a text. The repair has to reach both.
    queueEntry(f, "order", "o-a", "create", "pending", "/orders",
               R"({"customer_id":"c-second","note":"for %LOCAL_c-second%"})");

    // Two copies of one server document each: one set of lines stays, whatever named the
    // removed copy or its lines names the kept one.
    f.insert("orders", {{"id", "o-s1"}, {"server_id", "so"}, {"order_amount", 2.0}, {"synced", 1}});
    f.insert("orders", {{"id", "o-s2"}, {"server_id", "so"}, {"order_amount", 2.0}, {"synced", 1}});
    f.insert("order_items", {{"id", "oi-s1"}, {"order_id", "o-s1"}, {"product_id", "p-new"}, {"product_name", "Tea"},
                             {"quantity", 2.0}, {"price", 1.0}});
    // Equal to oi-s1 apart from its id and its order. Once o-s2 is merged into o-s1 the line would
    // stand there twice, so it has to go with its order.
    f.insert("order_items", {{"id", "oi-s2"}, {"order_id", "o-s2"}, {"product_id", "p-new"}, {"product_name", "Tea"},
                             {"quantity", 2.0}, {"price", 1.0}});
    // Names the copy that goes, so the return has to be moved to o-s1.
    f.insert("sales_returns", {{"id", "sr-s"}, {"order_id", "o-s2"}, {"status", "draft"}});
    // The kept copy has no lines yet: the removed copy's become its lines.
    f.insert("orders", {{"id", "o-e1"}, {"server_id", "se"}, {"order_amount", 3.0}, {"synced", 1}});
    f.insert("orders", {{"id", "o-e2"}, {"server_id", "se"}, {"order_amount", 3.0}, {"synced", 1}});
    // The only line of this order hangs on the copy that goes. Dropping that copy's lines, right
    // for the pair above, would leave the kept order empty, so here the line moves instead.
    f.insert("order_items", {{"id", "oi-e2"}, {"order_id", "o-e2"}, {"product_id", "p-new"}, {"product_name", "Tea"},
                             {"quantity", 3.0}, {"price", 1.0}});
    f.insert("purchase_orders", {{"id", "po-s1"}, {"server_id", "spo"}});
    f.insert("purchase_orders", {{"id", "po-s2"}, {"server_id", "spo"}});
    f.insert("purchase_order_items", {{"id", "poi-s1"}, {"purchase_order_id", "po-s1"}, {"product_id", "p-new"},
                                      {"quantity", 4.0}, {"unit_price", 1.0}, {"total", 4.0}});
    f.insert("purchase_order_items", {{"id", "poi-s2"}, {"purchase_order_id", "po-s2"}, {"product_id", "p-new"},
                                      {"quantity", 4.0}, {"unit_price", 1.0}, {"total", 4.0}});
    // A change still waiting for the copy that goes: entry and endpoint have to name po-s1
    // afterwards.
    queueEntry(f, "purchase_order", "po-s2", "update", "pending", "/purchase-orders/%LOCAL_po-s2%", R"({"status":"approved"})");
    f.insert("stock_takes", {{"id", "st-s1"}, {"server_id", "sst"}});
    f.insert("stock_takes", {{"id", "st-s2"}, {"server_id", "sst"}});
    f.insert("stock_take_items", {{"id", "sti-s1"}, {"stock_take_id", "st-s1"}, {"product_id", "p-new"},
                                  {"product_name", "Tea"}, {"system_quantity", 1.0}});
    f.insert("stock_take_items", {{"id", "sti-s2"}, {"stock_take_id", "st-s2"}, {"product_id", "p-new"},
                                  {"product_name", "Tea"}, {"system_quantity", 1.0}});
    f.insert("payrolls", {{"id", "pay-s1"}, {"server_id", "spay"}});
    f.insert("payrolls", {{"id", "pay-s2"}, {"server_id", "spay"}});
    // The two payroll lines name c-first and c-second, which are one contact after the merge, and
    // one line is left in the end.
    f.insert("payroll_items", {{"id", "pi-s1"}, {"payroll_id", "pay-s1"}, {"contact_id", "c-first"}});
    f.insert("payroll_items", {{"id", "pi-s2"}, {"payroll_id", "pay-s2"}, {"contact_id", "c-second"}});

    // Vouchers of the withdrawn purchase type.
    f.insert("vouchers", {{"id", "v-ppv"}, {"type", "PURCHASE_PV"}, {"synced", 0}});
    // Of the two entries for this voucher only the create is withdrawn; the update stays. The RV
    // create below shows that other voucher types are not touched.
    queueEntry(f, "voucher", "v-ppv", "create", "pending", "/vouchers", R"({"type":"PURCHASE_PV"})");
    queueEntry(f, "voucher", "v-ppv", "update", "pending", "/vouchers/v-ppv", R"({"type":"PURCHASE_PV"})");
    queueEntry(f, "voucher", "v-rv", "create", "pending", "/vouchers", R"({"type":"RV"})");

    // Counted and uncounted stock-take lines.
    f.insert("stock_take_items", {{"id", "sti-counted"}, {"stock_take_id", "t"}, {"product_id", "p-new"},
                                  {"product_name", "Tea"}, {"system_quantity", 3.0}, {"counted_quantity", 3.0}});
    // Has no counted quantity and no variance, so nothing says it was counted and it must stay
    // without a counting time. Its neighbour above was counted, with a result equal to the
    // system's 3.
    f.insert("stock_take_items", {{"id", "sti-zero"}, {"stock_take_id", "t"}, {"product_id", "p-new"},
                                  {"product_name", "Tea"}, {"system_quantity", 3.0}});

    // Queued creates repeated for one record.
    queueEntry(f, "product", "x", "create", "failed");
    queueEntry(f, "product", "x", "create", "pending");
    queueEntry(f, "product", "y", "create", "pending");
    queueEntry(f, "product", "y", "create", "pending");
    queueEntry(f, "product", "z", "create", "completed");
    queueEntry(f, "product", "z", "create", "pending");
}

// After the first merges: the later merges, the voucher lines, the queue.
void fillVersion40(LegacyFile &f)
{
    plainRowEverywhere(f);
    // Cost centres and roles still hold duplicates at this version, so their merges are tried on a
    // file that is past the first ones.
    f.insert("cost_centers", {{"id", "cc-first"}, {"server_id", "scc"}});
    f.insert("cost_centers", {{"id", "cc-second"}, {"server_id", "scc"}});
    f.insert("cost_centers", {{"id", "cc-child"}, {"parent_id", "cc-second"}});
    f.insert("admin_roles", {{"id", "r-first"}, {"server_id", "sr"}});
    f.insert("admin_roles", {{"id", "r-second"}, {"server_id", "sr"}});
    // Two equal debits that the credit needs: real lines, both stay.
    f.insert("vouchers", {{"id", "v1"}, {"type", "JV"}});
    // Debits of 5 + 5 match the credit of 10. Without one of the equal lines the voucher would be
    // off by 5, so likeness alone must not remove a line.
    f.insert("voucher_items", {{"id", "l1"}, {"voucher_id", "v1"}, {"account_id", "a"}, {"debit", 5.0}});
    f.insert("voucher_items", {{"id", "l2"}, {"voucher_id", "v1"}, {"account_id", "a"}, {"debit", 5.0}});
    f.insert("voucher_items", {{"id", "l3"}, {"voucher_id", "v1"}, {"account_id", "b"}, {"credit", 10.0}});
    // Every line twice: a doubling.
    f.insert("vouchers", {{"id", "v-twice"}, {"type", "JV"}});
    // The totals are 14 against 14 and so balance already; the doubling shows only in that each
    // line has a twin. t4 has an empty description where t2 has none, which must not hide the
    // pair. What remains is 7 against 7.
    f.insert("voucher_items", {{"id", "t1"}, {"voucher_id", "v-twice"}, {"account_id", "a"}, {"debit", 7.0}});
    f.insert("voucher_items", {{"id", "t2"}, {"voucher_id", "v-twice"}, {"account_id", "b"}, {"credit", 7.0}});
    f.insert("voucher_items", {{"id", "t3"}, {"voucher_id", "v-twice"}, {"account_id", "a"}, {"debit", 7.0}});
    f.insert("voucher_items", {{"id", "t4"}, {"voucher_id", "v-twice"}, {"account_id", "b"}, {"credit", 7.0},
                               {"description", ""}});
    // Unbalanced only by the repeat: it goes.
    f.insert("vouchers", {{"id", "v-repeat"}, {"type", "JV"}});
    // Debits are 20 against a credit of 10. Without u2 they are 10 against 10, so the repeat is
    // the whole error and can go.
    f.insert("voucher_items", {{"id", "u1"}, {"voucher_id", "v-repeat"}, {"account_id", "a"}, {"debit", 10.0}});
    f.insert("voucher_items", {{"id", "u2"}, {"voucher_id", "v-repeat"}, {"account_id", "a"}, {"debit", 10.0}});
    f.insert("voucher_items", {{"id", "u3"}, {"voucher_id", "v-repeat"}, {"account_id", "b"}, {"credit", 10.0}});
    // Unbalanced either way: dropping the repeat would not make it right, so nothing is touched.
    f.insert("vouchers", {{"id", "v-off"}, {"type", "JV"}});
    // Debits are 20 against a credit of 5, and without the repeat still 10 against 5.
    f.insert("voucher_items", {{"id", "w1"}, {"voucher_id", "v-off"}, {"account_id", "a"}, {"debit", 10.0}});
    f.insert("voucher_items", {{"id", "w2"}, {"voucher_id", "v-off"}, {"account_id", "a"}, {"debit", 10.0}});
    f.insert("voucher_items", {{"id", "w3"}, {"voucher_id", "v-off"}, {"account_id", "b"}, {"credit", 5.0}});
    // Two equal debits against two credits a thousandth from a unit (a three-place shop): not a
    // doubling, though to the cent the credits look alike.
    f.insert("vouchers", {{"id", "v-mils"}, {"type", "JV"}});
    // Both sides add up to 2.000. Rounded to two places, 1.001 and 0.999 are both 1.00, and then
    // the voucher would look as if each line stood twice and lose half of them.
    f.insert("voucher_items", {{"id", "m1"}, {"voucher_id", "v-mils"}, {"account_id", "a"}, {"debit", 1.0}});
    f.insert("voucher_items", {{"id", "m2"}, {"voucher_id", "v-mils"}, {"account_id", "a"}, {"debit", 1.0}});
    f.insert("voucher_items", {{"id", "m3"}, {"voucher_id", "v-mils"}, {"account_id", "b"}, {"credit", 1.001}});
    f.insert("voucher_items", {{"id", "m4"}, {"voucher_id", "v-mils"}, {"account_id", "b"}, {"credit", 0.999}});
    // Has a variance but no counted quantity: the variance alone must be enough to treat the line
    // as counted.
    f.insert("stock_take_items", {{"id", "sti-var"}, {"stock_take_id", "t"}, {"product_id", "p"}, {"product_name", "Tea"},
                                  {"system_quantity", 3.0}, {"variance", -1.0}});
    f.insert("supplier_payments", {{"id", "sp1"}, {"supplier_id", "c"}, {"payment_account_id", "a"}, {"amount", 9.0}});
    // The order these entries name has no row in orders. The in-progress entry is the older one,
    // yet the pending one must be what stays.
    queueEntry(f, "order", "o", "create", "in_progress");
    queueEntry(f, "order", "o", "create", "pending");
    std::vector<Values> orders;
    // Fifty orders, o0 to o49, every second one not synced. The unsynced ones matter: they are the
    // rows that would get a key if the step for keys ran again on a file of this version.
    for (int i = 0; i < 50; ++i)
        orders.push_back({{"id", QStringLiteral("o%1").arg(i)}, {"order_amount", double(i)}, {"synced", i % 2}});
    f.insertRows("orders", orders);
}

// One version short: the batches and their columns are all that is missing.
void fillVersion54(LegacyFile &f)
{
    plainRowEverywhere(f);
    // The warehouse is already set here, so the test can show that adding the batch columns leaves
    // a value next to them alone.
    f.insert("purchase_invoice_items", {{"id", "pii"}, {"purchase_invoice_id", "pi"}, {"product_id", "p"}, {"warehouse_id", "w"}});
    f.insert("opening_inventories", {{"id", "oi"}, {"inventory_date", 0}});
    f.insert("opening_inventory_items", {{"id", "oii"}, {"opening_inventory_id", "oi"}, {"product_id", "p"}});
    f.insert("warehouses", {{"id", "w"}, {"server_id", "sw"}});
}

using Fill = void (*)(LegacyFile &);

// Gives the rows for a starting version. Versions without a fixture of their own get the plain
// rows, so their upgrade still runs over filled tables.
Fill fillFor(int version)
{
    switch (version) {
    case 1:
        return &fillVersion1;
    case 6:
        return &fillVersion6;
    case 28:
        return &fillVersion28;
    case 40:
        return &fillVersion40;
    case 54:
        return &fillVersion54;
    default:
        return &plainRowEverywhere;
    }
}

QStringList allTables(Database &db)
{
    return objectNames(db, QStringLiteral("table"));
}

// Counts the rows of the tables the file has at this moment. Table names cannot be bound as
// values, so they are put into the statement text.
QHash<QString, qint64> rowCounts(Database &db)
{
    QHash<QString, qint64> out;
    for (const QString &table : allTables(db))
        out.insert(table, scalar(db, QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)).toLongLong());
    return out;
}

} // namespace

class SchemaUpgradeTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestEnvironment> _env;
    // Belongs to the test object and not to the environment of a single test, so the upgraded
    // copies outlive the cleanup() that runs after each data row.
    QTemporaryDir _upgraded; // one upgraded copy of each fixture, shared by the repair checks
    QHash<int, QString> _upgradedFiles;

    // Opens the file through the program's database object; the first statement runs the upgrade.
    Outcome<std::vector<QueryRow>> openWithTheProgram()
    {
        // Each call has its own scope and so its own database object. A failed upgrade comes back
        // as a value for the caller to judge, and the file is closed before returning so that the
        // tests can read it with a connection of their own.
        ProviderScope scope;
        auto db = scope.read(appDatabaseProvider);
        auto o = outcome(db->customSelect(QStringLiteral("SELECT 1")).get());
        finish(db->close());
        return o;
    }

    // Builds the file of a version, upgrades it and keeps a copy under that version's number;
    // later calls return the path of the copy. The copy is shared by many checks, so a test that
    // wants to change it first copies it to the program's path and works there.
    QString upgradedFixture(int version)
    {
        if (_upgradedFiles.contains(version))
            return _upgradedFiles.value(version);
        // Clears away a file an earlier step of the same test may have left, so the old version is
        // built from nothing.
        QFile::remove(appDatabaseFilePath());
        {
            LegacyFile f(appDatabaseFilePath(), version);
            fillFor(version)(f);
            f.close();
        }
        const auto o = openWithTheProgram();
        // QVERIFY only works in a function that returns nothing, so a failed upgrade is thrown
        // here. The version is not remembered in that case and the next check tries again.
        if (o.failed())
            throw std::runtime_error(o.message.toStdString());
        const QString copy = _upgraded.filePath(QStringLiteral("v%1.db").arg(version));
        QFile::copy(appDatabaseFilePath(), copy);
        _upgradedFiles.insert(version, copy);
        return copy;
    }

private Q_SLOTS:
    void initTestCase()
    {
        const QStringList missing = missingTypedTables();
        // A skip in initTestCase() skips the whole class: without the typed tables, none of the
        // fixtures could reach the expected layout.
        if (!missing.isEmpty())
            QSKIP(qPrintable(QStringLiteral("typed tables not in the program yet: ") + missing.join(u", ")));
    }

    void init() { _env = std::make_unique<TestEnvironment>(); }
    void cleanup() { _env.reset(); }

    void stepsRunInTheirOrder()
    {
        const std::vector<int> order = SchemaMigration::stepOrder();
        // Gives the place of a step in the run, not its number. It is used for step 44, which runs
        // after 45 and 46 but before 47.
        const auto at = [&](int step) { return std::find(order.begin(), order.end(), step) - order.begin(); };
        QCOMPARE(order.front(), 2);
        QCOMPARE(order.back(), 59);
        QVERIFY(at(43) < at(45) && at(45) < at(46) && at(46) < at(44) && at(44) < at(47));
        // 31, 37 and 56 are version numbers without a step of their own, so none of them may
        // appear in the list.
        QCOMPARE(std::count(order.begin(), order.end(), 31) + std::count(order.begin(), order.end(), 37)
                     + std::count(order.begin(), order.end(), 56),
                 0);
        // The numbers 2 to 59 are 58, less the three without a step makes 55. A step added or
        // removed has to change this number.
        QCOMPARE(order.size(), size_t(55));
    }

    void theVersionRecordedIsTheLastOneFullyDone_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<QList<int>>("completed");
        QTest::addColumn<int>("version");
        QTest::newRow("nothing done") << 40 << QList<int>{} << 40;
        QTest::newRow("up to 43") << 40 << QList<int>{41, 42, 43} << 43;
        // Although 45 and 46 are done, 43 is recorded, because 44 runs after them. If 46 were
        // recorded and the upgrade stopped there, the next open would take 44 for done and leave
        // it out.
        QTest::newRow("45 and 46 wait for 44") << 40 << QList<int>{41, 42, 43, 45, 46} << 43;
        // With 44 done the gap is closed, and the version jumps from 43 straight to 46.
        QTest::newRow("44 done after them") << 40 << QList<int>{41, 42, 43, 45, 46, 44} << 46;
        // There is no step 31, so finishing 30 brings the file to 31. Otherwise the version would
        // stop before a number that no step can complete.
        QTest::newRow("a gap in the numbers") << 28 << QList<int>{29, 30} << 31;
        // A file that starts at 44 has that step behind it, so 45 counts at once.
        QTest::newRow("from 44 no 44 to wait for") << 44 << QList<int>{45} << 45;
        QTest::newRow("the unused 56 comes with 55") << 54 << QList<int>{55} << 56;
        QTest::newRow("57 done") << 54 << QList<int>{55, 57} << 57;
        QTest::newRow("58 done") << 54 << QList<int>{55, 57, 58} << 58;
        QTest::newRow("all done") << 54 << QList<int>{55, 57, 58, 59} << 59;
        QTest::newRow("labelled 56 by an earlier build") << 56 << QList<int>{57} << 57;
    }

    void theVersionRecordedIsTheLastOneFullyDone()
    {
        QFETCH(int, from);
        QFETCH(QList<int>, completed);
        QFETCH(int, version);
        QCOMPARE(SchemaMigration::versionAfter(from, {completed.begin(), completed.end()}), version);
    }

    void everyOlderFileReachesTheCurrentLayout_data()
    {
        QTest::addColumn<int>("version");
        // Versions from the whole range, among them the neighbours of steps with special handling,
        // such as 43, 44 and 46 around the reordered ones. Those with a fixture of their own are
        // 1, 6, 28, 40 and 54.
        for (int v : {1, 2, 6, 7, 8, 16, 20, 25, 28, 30, 33, 38, 40, 43, 44, 46, 50, 54})
            QTest::newRow(qPrintable(QStringLiteral("from %1").arg(v))) << v;
    }

    void everyOlderFileReachesTheCurrentLayout()
    {
        QFETCH(int, version);
        QHash<QString, qint64> before;
        {
            LegacyFile f(appDatabaseFilePath(), version);
            fillFor(version)(f);
            // Counted before the file is closed and upgraded. It lists only the old version's
            // tables, so tables made by the upgrade are not compared.
            before = rowCounts(f.db());
            f.close();
        }
        const auto o = openWithTheProgram();
        QVERIFY2(!o.failed(), qPrintable(o.message));

        RawDatabase raw(appDatabaseFilePath());
        QCOMPARE(raw.userVersion(), SchemaMigration::kTargetVersion);
        QStringList tables = expectedTypedTables() + expectedRawTables();
        tables.sort();
        QCOMPARE(allTables(raw), tables);

        // No row is lost (the merges of the fixtures of 28 and 40 are counted by the repair checks).
        if (version != 28 && version != 40) {
            // Goes through the old file's tables: each must still exist under its name, since the
            // query fails otherwise, and must hold as many rows as before.
            for (auto it = before.cbegin(); it != before.cend(); ++it)
                QVERIFY2(scalar(raw, QStringLiteral("SELECT COUNT(*) FROM %1").arg(it.key())).toLongLong() == it.value(),
                         qPrintable(it.key()));
        }
        for (const TableSchema *schema : AppDatabase::allSchemaEntities()) {
            const QStringList columns = columnNames(raw, schema->name());
            // Asks only whether a column is there, not where. The exact layout is the business of
            // the tests for new files.
            for (const ColumnSchema &c : schema->columns)
                QVERIFY2(columns.contains(c.name()), qPrintable(schema->name() + QLatin1Char('.') + c.name()));
            // The entry is a whole definition such as "name TEXT NOT NULL"; the part before the
            // first blank is the column's name.
            for (const QString &extra : sqlTextColumnsOf(schema->name()))
                QVERIFY2(columns.contains(extra.section(u' ', 0, 0)), qPrintable(schema->name() + QLatin1Char(' ') + extra));
            // A typed read of every row works: every column is there and no NOT NULL column holds NULL.
            const auto typedRead = outcome(raw.customSelect(QStringLiteral("SELECT %1 FROM %2").arg(schema->selectList(), schema->name())).get());
            QVERIFY2(!typedRead.failed(), qPrintable(typedRead.message));
            // Counts NULLs column by column for what the typed tables call required, so the
            // program's own description is the measure, whatever the file's table declares.
            for (const ColumnSchema &c : schema->columns) {
                if (c.nullable)
                    continue;
                QVERIFY2(scalar(raw, QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 IS NULL").arg(schema->name(), c.name()))
                             == QStringLiteral("0"),
                         qPrintable(schema->name() + QLatin1Char('.') + c.name()));
            }
        }
        // For the raw tables names and order are compared, but not types or defaults: the name is
        // cut from the front of each expected layout entry.
        for (const auto &[table, layout] : expectedRawLayouts()) {
            QStringList names;
            for (const QString &c : layout)
                names << c.section(u' ', 0, 0);
            QCOMPARE(columnNames(raw, table), names);
        }
        // Every index a new file has, and those only upgrades make.
        const QStringList indexes = indexDescriptions(raw);
        for (const QString &expected : expectedNewFileIndexes())
            QVERIFY2(indexes.contains(expected), qPrintable(expected));
        // These indexes are searched by name only, with the blank after it so that a longer name
        // does not count. For the indexes of a new file the loop above demands the whole
        // description.
        const QString names = indexes.join(u'\n');
        for (const QString &name : upgradeOnlyIndexes())
            QVERIFY2(names.contains(name + QLatin1Char(' ')), qPrintable(name));
    }

    void theRebuildCopiesEveryValueByName()
    {
        {
            LegacyFile f(appDatabaseFilePath(), 6);
            fillVersion6(f);
            f.close();
        }
        const auto o = openWithTheProgram();
        QVERIFY2(!o.failed(), qPrintable(o.message));
        RawDatabase raw(appDatabaseFilePath());
        // Eight values in one text, each one recognisable: a column filled from its neighbour, or
        // from a default, changes the result.
        QCOMPARE(scalar(raw, QStringLiteral("SELECT name || '|' || selling_price || '|' || active || '|' || reorder_level || '|' "
                                            "|| synced || '|' || last_synced || '|' || created_at || '|' || updated_at FROM "
                                            "products WHERE id = 'p1'")),
                 QStringLiteral("Tea|2.5|0|4|1|1500|1000|2000"));
        // Position 18, counted from 0. In the old file this column came last, so its place shows
        // that the table was really rebuilt and not just extended.
        QCOMPARE(columnNames(raw, QStringLiteral("products")).indexOf(QStringLiteral("reorder_level")), 18);
        QCOMPARE(scalar(raw, QStringLiteral("SELECT counted_quantity || '|' || variance || '|' || (counted_at IS NOT NULL) FROM "
                                            "stock_take_items WHERE id = 'st1'")),
                 QStringLiteral("2.0|-1.0|1"));
        // The helper table of the rebuild must be gone; left behind, it would look like a rebuild
        // that was cut off.
        QVERIFY(!allTables(raw).contains(QStringLiteral("products_tmp")));
    }

    // Files from before the rebuild were not all alike: a table may lack a column that the rebuilt
    // layout requires. Its rows take the column's default and the file opens.
    void aLayoutWithoutARequiredColumnStillOpens_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("oldLayout");
        QTest::addColumn<QString>("row");
        QTest::addColumn<QString>("check");
        QTest::addColumn<QString>("expected");
        // The old table has three columns. The name and the 3 must come through, and what it lacks
        // takes the defaults: price 0.0, discount type flat, product type physical.
        QTest::newRow("products without a price or a type")
            << "products" << "id TEXT NOT NULL PRIMARY KEY, name TEXT NOT NULL, reorder_level INTEGER NOT NULL DEFAULT 0"
            << "'p-old', 'Tea', 3"
            << "SELECT name || '|' || selling_price || '|' || discount_type || '|' || product_type || '|' || reorder_level "
               "FROM products WHERE id = 'p-old'"
            << "Tea|0.0|flat|physical|3";
        // The missing name becomes the empty text, which is why two bars stand side by side in the
        // expected result.
        QTest::newRow("order lines without a name")
            << "order_items" << "id TEXT NOT NULL PRIMARY KEY, order_id TEXT NOT NULL, product_id TEXT NOT NULL, quantity REAL "
                                "NOT NULL, price REAL NOT NULL"
            << "'oi-old', 'o1', 'p1', 2, 2.5"
            << "SELECT order_id || '|' || product_name || '|' || quantity || '|' || tax FROM order_items WHERE id = 'oi-old'"
            << "o1||2.0|0.0";
    }

    void aLayoutWithoutARequiredColumnStillOpens()
    {
        QFETCH(QString, table);
        QFETCH(QString, oldLayout);
        QFETCH(QString, row);
        QFETCH(QString, check);
        QFETCH(QString, expected);
        {
            LegacyFile f(appDatabaseFilePath(), 6);
            // The version 6 table is replaced by the narrower one before the program sees the
            // file. The row is inserted without column names, so its values have to follow the
            // order of oldLayout.
            f.exec(QStringLiteral("DROP TABLE %1").arg(table));
            f.exec(QStringLiteral("CREATE TABLE %1 (%2)").arg(table, oldLayout));
            f.exec(QStringLiteral("INSERT INTO %1 VALUES (%2)").arg(table, row));
            f.close();
        }
        const auto o = openWithTheProgram();
        QVERIFY2(!o.failed(), qPrintable(o.message));
        RawDatabase raw(appDatabaseFilePath());
        QCOMPARE(raw.userVersion(), SchemaMigration::kTargetVersion);
        QCOMPARE(scalar(raw, check), expected);
    }

    void aRebuildLeftHalfDoneByAnOlderProgramIsTakenUp_data()
    {
        QTest::addColumn<QString>("crash");
        // Both tables are full at this point, so taking the helper table's rows in addition to the
        // old ones would double the products.
        QTest::newRow("after the copy") << "CREATE TABLE products_tmp AS SELECT * FROM products";
        // Only the helper table is left. A program that looked just for products would find
        // nothing to copy and lose the rows.
        QTest::newRow("after the drop") << "CREATE TABLE products_tmp AS SELECT * FROM products; DROP TABLE products";
        // Deleting the rows stands for the new table having been made but not filled yet: products
        // exists and is empty, and the rows are in the helper table.
        QTest::newRow("after the new table") << "CREATE TABLE products_tmp AS SELECT * FROM products; DELETE FROM products";
    }

    void aRebuildLeftHalfDoneByAnOlderProgramIsTakenUp()
    {
        QFETCH(QString, crash);
        {
            LegacyFile f(appDatabaseFilePath(), 6);
            fillVersion6(f);
            // Runs after the fixture is filled, so the helper table holds the two products that
            // must come back.
            f.exec(crash);
            f.close();
        }
        const auto o = openWithTheProgram();
        QVERIFY2(!o.failed(), qPrintable(o.message));
        RawDatabase raw(appDatabaseFilePath());
        // The same text is expected for all three states: both products, each once, with their
        // values. A lost row shortens it and a doubled one makes it longer.
        QCOMPARE(scalar(raw, QStringLiteral("SELECT group_concat(id || ':' || reorder_level || ':' || synced) FROM (SELECT * FROM "
                                            "products ORDER BY id)")),
                 QStringLiteral("p1:4:1,plain-products:0:0"));
        QVERIFY(!allTables(raw).contains(QStringLiteral("products_tmp")));
    }

    // Step 9 cannot make its table while an index has that name: the open fails, the steps before it
    // stay recorded, and once the obstacle is gone the next open finishes from there.
    void anUpgradeStoppedByAFailureGoesOnAtTheNextOpen()
    {
        {
            LegacyFile f(appDatabaseFilePath(), 6);
            fillVersion6(f);
            // SQLite keeps tables and indexes in one set of names, so this index stands in the way
            // of a table fixed_assets. Its own table, sync_queue, is not what step 9 is about.
            f.exec(QStringLiteral("CREATE INDEX fixed_assets ON sync_queue(entity_id)"));
            f.close();
        }
        const auto first = openWithTheProgram();
        QVERIFY(first.failed());
        // The message must name the obstacle, or a failure in some other step would pass for the
        // intended one.
        QVERIFY2(first.message.contains(QStringLiteral("fixed_assets")), qPrintable(first.message));
        {
            RawDatabase raw(appDatabaseFilePath());
            QCOMPARE(raw.userVersion(), 8);
            // Steps 7 and 8 are done and kept; step 9's work is not.
            QCOMPARE(columnNames(raw, QStringLiteral("products")).indexOf(QStringLiteral("reorder_level")), 18);
            QVERIFY(columnNames(raw, QStringLiteral("products")).contains(QStringLiteral("multi_unit_enabled")));
            QVERIFY(allTables(raw).contains(QStringLiteral("unit_conversions")));
            // The named product and the plain one: the rebuild in step 7 kept both, even though
            // the open as a whole failed.
            QCOMPARE(scalar(raw, QStringLiteral("SELECT COUNT(*) FROM products")), QStringLiteral("2"));
            finish(raw.customStatement(QStringLiteral("DROP INDEX fixed_assets")));
            // Closed before the program opens the file again, so the second upgrade does not meet
            // another open connection.
            finish(raw.close());
        }
        const auto second = openWithTheProgram();
        QVERIFY2(!second.failed(), qPrintable(second.message));
        RawDatabase raw(appDatabaseFilePath());
        QCOMPARE(raw.userVersion(), SchemaMigration::kTargetVersion);
        QVERIFY(allTables(raw).contains(QStringLiteral("fixed_assets")));
        QCOMPARE(scalar(raw, QStringLiteral("SELECT reorder_level || '|' || synced FROM products WHERE id = 'p1'")),
                 QStringLiteral("4|1"));
    }

    // A merge whose references cannot be moved keeps the duplicate rather than orphan the lines;
    // the file still opens, without that table's unique index.
    void aMergeThatCannotMoveAReferenceKeepsTheRow()
    {
        {
            LegacyFile f(appDatabaseFilePath(), 28);
            fillVersion28(f);
            // Refuses a change of product_id in this one table, while the other tables that name
            // products can be changed. The merge therefore fails after part of its work could
            // already have been done.
            f.exec(QStringLiteral("CREATE TRIGGER lines_locked BEFORE UPDATE OF product_id ON goods_received_note_items "
                                  "BEGIN SELECT RAISE(ABORT, 'locked'); END"));
            f.close();
        }
        const auto o = openWithTheProgram();
        QVERIFY2(!o.failed(), qPrintable(o.message));
        RawDatabase raw(appDatabaseFilePath());
        QCOMPARE(raw.userVersion(), SchemaMigration::kTargetVersion);
        // Both rows are still there. Sorted by id, p-new comes first, whichever of them was meant
        // to stay.
        QCOMPARE(scalar(raw, QStringLiteral("SELECT group_concat(id) FROM (SELECT id FROM products WHERE server_id = 'sp' ORDER BY id)")),
                 QStringLiteral("p-new,p-old"));
        // Nothing moved half-way: the lines before the locked table still name the kept-back row.
        QCOMPARE(scalar(raw, QStringLiteral("SELECT product_id FROM order_items WHERE id = 'oi-p'")), QStringLiteral("p-old"));
        // Two products still share the server id, so the unique index cannot exist.
        QCOMPARE(scalar(raw, QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE name = 'uq_products_server_id'")),
                 QStringLiteral("0"));
        // The other merges went on.
        QCOMPARE(scalar(raw, QStringLiteral("SELECT COUNT(*) FROM contacts WHERE server_id = 'sc'")), QStringLiteral("1"));
    }

    void repairsFollowTheirSteps_data()
    {
        QTest::addColumn<int>("version");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("expected");

        // Keeps the table of checks short: each row is a name, the fixture's version, a query
        // giving a single value, and that value as text. The number at the start of a name repeats
        // the version, so a failure shows which fixture it belongs to.
        const auto row = [](const char *name, int version, const char *query, const char *expected) {
            QTest::newRow(name) << version << QString::fromUtf8(query) << QString::fromUtf8(expected);
        };
        // products: the one changed last stays, and every line follows it
        row("28: the product changed last stays", 28, "SELECT group_concat(id) FROM products WHERE server_id = 'sp'", "p-new");
        // Seven references joined without a separator, so the expected text is p-new seven times.
        // One reference left at p-old changes the text, and a missing row makes it NULL.
        row("28: product lines follow the kept product", 28,
            "SELECT (SELECT product_id FROM order_items WHERE id = 'oi-p') || (SELECT product_id FROM product_variants WHERE id "
            "= 'v-p') || (SELECT product_id FROM stock_take_items WHERE id = 'sti-p') || (SELECT product_id FROM "
            "purchase_order_items WHERE id = 'poi-p') || (SELECT product_id FROM sales_return_items WHERE id = 'sri-p') || "
            "(SELECT product_id FROM purchase_return_items WHERE id = 'pri-p') || (SELECT product_id FROM "
            "goods_received_note_items WHERE id = 'grni-p')",
            "p-newp-newp-newp-newp-newp-newp-new");
        row("28: rows without server id are never merged", 28, "SELECT COUNT(*) FROM products WHERE name = 'Same'", "2");
        // contacts: the first inserted stays and the documents name it
        row("28: the first contact stays", 28, "SELECT group_concat(id) FROM contacts WHERE server_id = 'sc'", "c-first");
        row("28: documents follow the kept contact", 28,
            "SELECT (SELECT customer_id FROM orders WHERE id = 'o-a') || (SELECT contact_id FROM vouchers WHERE id = "
            "'v-first') || (SELECT supplier_id FROM purchase_orders WHERE id = 'po-a') || (SELECT contact_id FROM "
            "sales_returns WHERE id = 'sr-a') || (SELECT contact_id FROM purchase_returns WHERE id = 'pr-a') || (SELECT "
            "supplier_id FROM goods_received_notes WHERE id = 'g-a')",
            "c-firstc-firstc-firstc-firstc-firstc-first");
        // Five more places that name a contact, four of which held c-second before the upgrade.
        // The payroll line pi-s1 named c-first from the start and must not have been changed.
        row("28: every other mention of the contact follows it", 28,
            "SELECT (SELECT supplier_id FROM products WHERE id = 'p-supplied') || (SELECT contact_id FROM employee_salaries "
            "WHERE id = 'es-first') || (SELECT contact_id FROM attendances WHERE id = 'att-c') || (SELECT contact_id FROM "
            "customer_subscriptions WHERE id = 'cs-c') || (SELECT contact_id FROM payroll_items WHERE id = 'pi-s1')",
            "c-firstc-firstc-firstc-firstc-first");
        row("28: queued changes name the kept contact", 28,
            "SELECT entity_id || ' ' || endpoint FROM sync_queue WHERE entity_type = 'contact'", "c-first /contacts/%LOCAL_c-first%");
        row("28: local ids in queued payloads name the kept contact", 28,
            "SELECT payload FROM sync_queue WHERE entity_type = 'order' AND entity_id = 'o-a'",
            R"({"customer_id":"c-first","note":"for %LOCAL_c-first%"})");
        // Looks the other way round: instead of asking for the new ids, it searches the queue's
        // records, payloads and endpoints for the old ones and expects none.
        row("28: nothing names a merged-away row", 28,
            "SELECT COUNT(*) FROM sync_queue WHERE entity_id IN ('c-second', 'po-s2', 'o-s2') OR payload LIKE '%c-second%' OR "
            "endpoint LIKE '%s2%' OR entity_id LIKE '%-s2'",
            "0");
        row("28: merged orders keep one set of lines", 28,
            "SELECT (SELECT group_concat(id) FROM orders WHERE server_id = 'so') || ':' || (SELECT group_concat(id) FROM "
            "order_items WHERE order_id IN ('o-s1', 'o-s2'))",
            "o-s1:oi-s1");
        // The part after the @ is the order the line now belongs to: oi-e2 keeps its id but hangs
        // on o-e1.
        row("28: a kept order without lines takes the removed copy's", 28,
            "SELECT (SELECT group_concat(id) FROM orders WHERE server_id = 'se') || ':' || (SELECT group_concat(id || '@' || "
            "order_id) FROM order_items WHERE order_id IN ('o-e1', 'o-e2'))",
            "o-e1:oi-e2@o-e1");
        row("28: a return names the kept order", 28, "SELECT order_id FROM sales_returns WHERE id = 'sr-s'", "o-s1");
        row("28: merged purchase orders keep one set of lines", 28,
            "SELECT group_concat(id) FROM purchase_order_items WHERE purchase_order_id IN ('po-s1', 'po-s2')", "poi-s1");
        row("28: a queued change of the removed purchase order names the kept one", 28,
            "SELECT entity_id || ' ' || endpoint FROM sync_queue WHERE entity_type = 'purchase_order'",
            "po-s1 /purchase-orders/%LOCAL_po-s1%");
        row("28: merged stock takes keep one set of lines", 28,
            "SELECT group_concat(id) FROM stock_take_items WHERE stock_take_id IN ('st-s1', 'st-s2')", "sti-s1");
        row("28: merged payrolls keep one set of lines", 28,
            "SELECT group_concat(id) FROM payroll_items WHERE payroll_id IN ('pay-s1', 'pay-s2')", "pi-s1");
        row("28: salary rows merge with nothing to move", 28,
            "SELECT group_concat(id) FROM employee_salaries WHERE server_id = 'ses'", "es-first");
        // The child's parent, the product's category and, as the final 1, the number of categories
        // left under that server id.
        row("28: the kept category takes children and products", 28,
            "SELECT (SELECT parent_id FROM categories WHERE id = 'cat-child') || (SELECT category_id FROM products WHERE id "
            "= 'p-in-cat') || (SELECT COUNT(*) FROM categories WHERE server_id = 'scat')",
            "cat-firstcat-first1");
        row("28: accounts merge with their lines and children", 28,
            "SELECT (SELECT group_concat(id) FROM accounts WHERE server_id = 'sa') || (SELECT parent_id FROM accounts WHERE "
            "id = 'a-child')",
            "a-casha-cash");
        // vouchers: merged, then the repeated lines go (a NULL and an empty description are equal)
        row("28: the merged voucher keeps one copy of each line", 28,
            "SELECT group_concat(id) FROM (SELECT id FROM voucher_items WHERE voucher_id = 'v-first' ORDER BY id)", "l1,l2");
        row("28: lines that differ in description both stay", 28,
            "SELECT COUNT(*) FROM voucher_items WHERE voucher_id = 'v-reversal'", "2");
        row("28: a reversal follows the kept voucher", 28, "SELECT reverse_of_id FROM vouchers WHERE id = 'v-reversal'", "v-first");
        // the withdrawn purchase vouchers
        row("28: queued purchase-voucher creates are withdrawn", 28,
            "SELECT group_concat(entity_id || ':' || operation) FROM (SELECT * FROM sync_queue WHERE entity_type = 'voucher' "
            "ORDER BY id)",
            "v-ppv:update,v-rv:create");
        row("28: purchase vouchers count as synced", 28, "SELECT synced FROM vouchers WHERE id = 'v-ppv'", "1");
        // returns
        row("28: an order with an approved return is marked returned", 28,
            "SELECT group_concat(id || ':' || return_status) FROM (SELECT * FROM orders WHERE id IN ('o-returned', "
            "'o-draft-return') ORDER BY id)",
            "o-draft-return:none,o-returned:full");
        // keys
        row("28: unpushed rows get a key", 28,
            "SELECT length(idempotency_key) || ':' || (idempotency_key = lower(idempotency_key)) FROM orders WHERE id = 'o-a'",
            "32:1");
        row("28: pushed rows keep none", 28, "SELECT idempotency_key FROM orders WHERE id = 'o-pushed'", "NULL");
        // Key and entry are compared with each other, not just checked for being filled: "1:32"
        // means the same 32 characters in the order and in its queued create.
        row("28: a queued create carries its record's new key", 28,
            "SELECT (q.idempotency_key = o.idempotency_key) || ':' || length(q.idempotency_key) FROM sync_queue q JOIN "
            "orders o ON o.id = q.entity_id WHERE q.entity_type = 'order' AND q.operation = 'create'",
            "1:32");
        row("28: other queue entries from before the key hold the empty text", 28,
            "SELECT COUNT(*) FROM sync_queue WHERE idempotency_key != '' AND entity_id != 'o-a'", "0");
        // counting times
        row("28: a counted line gets a counting time", 28,
            "SELECT counted_at BETWEEN strftime('%s','now') - 600 AND strftime('%s','now') FROM stock_take_items WHERE id = "
            "'sti-counted'",
            "1");
        row("28: an untouched line stays without", 28, "SELECT counted_at FROM stock_take_items WHERE id = 'sti-zero'", "NULL");
        // the queue's repeated creates
        row("28: a failed create gives way to the pending one", 28,
            "SELECT group_concat(status) FROM sync_queue WHERE entity_id = 'x'", "pending");
        // Says only that one entry is left; which of the two it is,
        // ofTwoPendingCreatesTheFirstInsertedStays checks.
        row("28: of two pending creates one stays", 28, "SELECT COUNT(*) FROM sync_queue WHERE entity_id = 'y'", "1");
        row("28: a completed create is not touched", 28,
            "SELECT group_concat(status) FROM (SELECT status FROM sync_queue WHERE entity_id = 'z' ORDER BY id)",
            "completed,pending");
        row("28: old entries were never claimed", 28, "SELECT COUNT(*) FROM sync_queue WHERE claimed_at IS NOT NULL", "0");

        row("40: cost centres merge and children follow", 40,
            "SELECT (SELECT group_concat(id) FROM cost_centers WHERE server_id = 'scc') || ':' || (SELECT parent_id FROM "
            "cost_centers WHERE id = 'cc-child')",
            "cc-first:cc-first");
        row("40: roles merge", 40, "SELECT group_concat(id) FROM admin_roles WHERE server_id = 'sr'", "r-first");
        row("40: equal lines a balanced voucher needs stay", 40,
            "SELECT group_concat(id) FROM (SELECT id FROM voucher_items WHERE voucher_id = 'v1' ORDER BY id)", "l1,l2,l3");
        row("40: a voucher with every line twice keeps one of each", 40,
            "SELECT group_concat(id) FROM (SELECT id FROM voucher_items WHERE voucher_id = 'v-twice' ORDER BY id)", "t1,t2");
        row("40: lines a thousandth apart are no repeats", 40,
            "SELECT group_concat(id) FROM (SELECT id FROM voucher_items WHERE voucher_id = 'v-mils' ORDER BY id)", "m1,m2,m3,m4");
        row("40: a repeat that alone unbalances the voucher goes", 40,
            "SELECT group_concat(id) FROM (SELECT id FROM voucher_items WHERE voucher_id = 'v-repeat' ORDER BY id)", "u1,u3");
        row("40: a repeat whose removal does not balance the voucher stays", 40,
            "SELECT group_concat(id) FROM (SELECT id FROM voucher_items WHERE voucher_id = 'v-off' ORDER BY id)", "w1,w2,w3");
        // Sums up both sides of each voucher after the repairs, with a tolerance of 0.01 for sums
        // of real numbers. v-off is left out because it was unbalanced before and stays so.
        row("40: every voucher balanced before is balanced after", 40,
            "SELECT COUNT(*) FROM (SELECT voucher_id FROM voucher_items WHERE voucher_id != 'v-off' GROUP BY voucher_id "
            "HAVING abs(SUM(COALESCE(debit, 0)) - SUM(COALESCE(credit, 0))) > 0.01)",
            "0");
        row("40: a line with a variance is counted", 40,
            "SELECT counted_at IS NOT NULL FROM stock_take_items WHERE id = 'sti-var'", "1");
        row("40: an in-progress create gives way to the pending one", 40,
            "SELECT group_concat(status) FROM sync_queue WHERE entity_id = 'o'", "pending");
        // A file of version 40 is past the step that makes keys, so even its 25 unsynced orders
        // stay without one.
        row("40: no key is made after the keys' own step", 40,
            "SELECT COUNT(*) FROM orders WHERE idempotency_key IS NOT NULL", "0");
        // The plain row is called plain-orders and does not match the pattern, so exactly the
        // fifty from the loop are counted.
        row("40: every order is kept", 40, "SELECT COUNT(*) FROM orders WHERE id LIKE 'o%'", "50");
        row("40: supplier payments can be refused", 40,
            "SELECT COUNT(*) FROM pragma_table_info('supplier_payments') WHERE name IN ('rejected_at', 'rejection_reason')", "2");

        // Six products remain: the plain one, p-new, the two called Same, p-in-cat and p-supplied.
        // The third count joins by rowid and compares names, so an index with the right number of
        // entries but the wrong contents fails.
        row("28: the search index names every product that stays", 28,
            "SELECT (SELECT COUNT(*) FROM products) || ':' || (SELECT COUNT(*) FROM products_search) || ':' || (SELECT "
            "COUNT(*) FROM products p JOIN products_search s ON s.rowid = p.rowid WHERE s.name = p.name)",
            "6:6:6");
        // The first part makes sure there are variants at all, as two empty tables would agree
        // too. IS is used because it counts two NULLs as equal, which = does not.
        row("28: the variants' search index names every variant that stays", 28,
            "SELECT (SELECT COUNT(*) > 0 FROM product_variants) || ':' || ((SELECT COUNT(*) FROM product_variants) = "
            "(SELECT COUNT(*) FROM product_variants_search)) || ':' || ((SELECT COUNT(*) FROM product_variants) = (SELECT "
            "COUNT(*) FROM product_variants v JOIN product_variants_search s ON s.rowid = v.rowid WHERE s.name IS v.name "
            "AND s.barcode IS v.barcode))",
            "1:1:1");
        // The 0 shows that the table exists and is empty; without the table the query itself would
        // fail.
        row("54: the batches table is made", 54, "SELECT COUNT(*) FROM product_batches", "0");
        row("54: invoice lines keep their warehouse and gain batch columns", 54,
            "SELECT warehouse_id || ':' || COALESCE(batch_number, 'none') FROM purchase_invoice_items WHERE id = 'pii'",
            "w:none");
        row("54: opening lines gain batch columns", 54,
            "SELECT COUNT(*) FROM pragma_table_info('opening_inventory_items') WHERE name IN ('batch_number', 'expiry_date', "
            "'manufacture_date')",
            "3");
        row("54: warehouses are kept", 54, "SELECT server_id FROM warehouses WHERE id = 'w'", "sw");
    }

    // The variants' search index came after the step that made the products' one: a file already
    // past that step gains it at its next open, with every variant in it, and keeps its version.
    // A file an earlier build labelled 56 for that index is of version 55 and runs the steps after it.
    void aFileMadeBeforeTheVariantIndexGainsIt_data()
    {
        QTest::addColumn<int>("label");
        QTest::newRow("at 55") << 55;
        QTest::newRow("labelled 56") << 56;
    }

    void aFileMadeBeforeTheVariantIndexGainsIt()
    {
        QFETCH(int, label);
        // The version 28 fixture is used because it holds variants, so the rebuilt index has
        // something to contain. The test works on its own copy, since the next lines damage the
        // file.
        const QString fixture = upgradedFixture(28);
        QFile::remove(appDatabaseFilePath());
        QVERIFY(QFile::copy(fixture, appDatabaseFilePath()));
        {
            RawDatabase raw(appDatabaseFilePath());
            finish(raw.customStatement(QStringLiteral(
                "DROP TRIGGER trg_product_variants_search_insert; DROP TRIGGER trg_product_variants_search_update; "
                "DROP TRIGGER trg_product_variants_search_delete; DROP TABLE product_variants_search; PRAGMA user_version = ")
                + QString::number(label)));
            finish(raw.close());
        }
        const auto o = openWithTheProgram();
        QVERIFY2(!o.failed(), qPrintable(o.message));
        RawDatabase raw(appDatabaseFilePath());
        QCOMPARE(raw.userVersion(), SchemaMigration::kTargetVersion);
        // The first part requires at least one variant, so that an empty index next to an empty
        // table does not count as success.
        QCOMPARE(scalar(raw, QStringLiteral("SELECT (SELECT COUNT(*) > 0 FROM product_variants) || ':' || ((SELECT COUNT(*) "
                                            "FROM product_variants) = (SELECT COUNT(*) FROM product_variants_search))")),
                 QStringLiteral("1:1"));
        // One trigger each for insert, update and delete. Without them the index would be right at
        // this open and fall behind with the next change.
        QCOMPARE(scalar(raw, QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger' AND name LIKE "
                                            "'trg_product_variants_search_%'")),
                 QStringLiteral("3"));
    }

    // Runs one check on the shared upgraded file. The checks only read, so their order does not
    // matter, and each version is upgraded once for all its rows.
    void repairsFollowTheirSteps()
    {
        QFETCH(int, version);
        QFETCH(QString, query);
        QFETCH(QString, expected);
        const QString file = upgradedFixture(version);
        RawDatabase raw(file);
        QCOMPARE(scalar(raw, query), expected);
    }

    // A file of 57 gains the version a salary set-up's edit is sent with; the set-ups it holds keep
    // their pay and are each the server's first version.
    void aFileBeforeTheSalaryVersionGainsIt()
    {
        // Starts from a file that is already current and undoes a single change, so what the next
        // open does comes from the steps after 57.
        const QString fixture = upgradedFixture(54);
        QFile::remove(appDatabaseFilePath());
        QVERIFY(QFile::copy(fixture, appDatabaseFilePath()));
        {
            RawDatabase raw(appDatabaseFilePath());
            // The column goes before the insert, so the new row is written without a version, as a
            // file of 57 would hold it. The amounts have three decimal places to reveal rounding
            // on the way.
            finish(raw.customStatement(QStringLiteral(
                "ALTER TABLE employee_salaries DROP COLUMN version; "
                "INSERT INTO employee_salaries (id, server_id, contact_id, base_salary, deductions) VALUES ('es-kept', '77', 'c-kept', 1500.125, 99.999); "
                "PRAGMA user_version = 57")));
            QVERIFY(!columnNames(raw, QStringLiteral("employee_salaries")).contains(QStringLiteral("version")));
            finish(raw.close());
        }
        const auto o = openWithTheProgram();
        QVERIFY2(!o.failed(), qPrintable(o.message));
        RawDatabase raw(appDatabaseFilePath());
        QCOMPARE(raw.userVersion(), SchemaMigration::kTargetVersion);
        // True only if the number of rows equals the number with version 1 and there is at least
        // one row. It covers the plain row of the fixture as well as es-kept.
        QCOMPARE(scalar(raw, QStringLiteral("SELECT COUNT(*) = COUNT(*) FILTER (WHERE version = 1) AND COUNT(*) > 0 FROM employee_salaries")),
                 QStringLiteral("1"));
        QCOMPARE(scalar(raw, QStringLiteral("SELECT base_salary || ' ' || deductions || ' ' || version FROM employee_salaries WHERE id = 'es-kept'")),
                 QStringLiteral("1500.125 99.999 1"));
    }

    // A file of 58 gains the version the edit of a tax, an account, a currency, a partner and a
    // fixed asset is sent with; the records it holds keep what they held and are each the
    // server's first version.
    void aFileBeforeTheLedgerVersionsGainsThem_data()
    {
        // Each row gives a table, the insert of one record, the expression to read it back with,
        // and the expected text. The test appends the version to that expression, so each expected
        // text ends in a 1 that is not part of the record.
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("insert");
        QTest::addColumn<QString>("kept");
        QTest::addColumn<QString>("expected");
        // The two ones at the end are different things: the first is is_default, the second the
        // new version.
        QTest::newRow("a tax") << "tax_configurations"
                               << "INSERT INTO tax_configurations (id, server_id, name, rate, is_default) VALUES ('k', '9917', 'VAT', 15.5, 1)"
                               << "name || ' ' || rate || ' ' || is_default" << "VAT 15.5 1 1";
        QTest::newRow("an account") << "accounts"
                                    << "INSERT INTO accounts (id, server_id, code, name, type, nature, opening_balance) "
                                       "VALUES ('k', '9917', '1109', 'Petty cash', 'asset', 'debit', 250.125)"
                                    << "code || ' ' || name || ' ' || opening_balance" << "1109 Petty cash 250.125 1";
        QTest::newRow("a currency") << "currencies"
                                    << "INSERT INTO currencies (id, server_id, currency_code, currency_symbol, exchange_rate) "
                                       "VALUES ('k', '9917', 'OMR', 'ر.ع', 0.798)"
                                    << "currency_code || ' ' || exchange_rate" << "OMR 0.798 1";
        QTest::newRow("a partner") << "partners"
                                   << "INSERT INTO partners (id, server_id, name, ownership_percentage) VALUES ('k', '9917', 'Layla', 33.33)"
                                   << "name || ' ' || ownership_percentage" << "Layla 33.33 1";
        QTest::newRow("a fixed asset") << "fixed_assets"
                                       << "INSERT INTO fixed_assets (id, server_id, name, purchase_date, purchase_price, current_value, "
                                          "location) VALUES ('k', '9917', 'Desks', 1700000000, 4800.5, 3300, 'Back office')"
                                       << "name || ' ' || purchase_price || ' ' || location" << "Desks 4800.5 Back office 1";
    }
    void aFileBeforeTheLedgerVersionsGainsThem()
    {
        QFETCH(QString, table);
        QFETCH(QString, insert);
        QFETCH(QString, kept);
        QFETCH(QString, expected);
        const QString fixture = upgradedFixture(54);
        QFile::remove(appDatabaseFilePath());
        QVERIFY(QFile::copy(fixture, appDatabaseFilePath()));
        {
            RawDatabase raw(appDatabaseFilePath());
            // The column is taken from all five tables in each case, not just from the one under
            // test, because a file of 58 has it in none of them.
            for (const char *dropped : {"tax_configurations", "accounts", "currencies", "partners", "fixed_assets"})
                finish(raw.customStatement(QStringLiteral("ALTER TABLE %1 DROP COLUMN version").arg(QLatin1String(dropped))));
            // Inserted after the column is gone, so the record cannot bring a version along. The
            // version number is set in the same call, which leaves the file looking like one of
            // 58.
            finish(raw.customStatement(insert + QStringLiteral("; PRAGMA user_version = 58")));
            QVERIFY(!columnNames(raw, table).contains(QStringLiteral("version")));
            finish(raw.close());
        }
        const auto o = openWithTheProgram();
        QVERIFY2(!o.failed(), qPrintable(o.message));
        RawDatabase raw(appDatabaseFilePath());
        QCOMPARE(raw.userVersion(), SchemaMigration::kTargetVersion);
        // Covers all rows of the table, the fixture's plain one included, and demands at least
        // one, so an empty table cannot pass.
        QCOMPARE(scalar(raw, QStringLiteral("SELECT COUNT(*) = COUNT(*) FILTER (WHERE version = 1) AND COUNT(*) > 0 FROM %1").arg(table)),
                 QStringLiteral("1"));
        QCOMPARE(scalar(raw, QStringLiteral("SELECT %1 || ' ' || version FROM %2 WHERE id = 'k'").arg(kept, table)), expected);
    }

    // A file at 55, or labelled 56 by an earlier build, gains the column that hides a stock take at
    // its next open, and its stock takes stay shown.
    void aFileBeforeTheStockTakeMarkerGainsIt_data()
    {
        QTest::addColumn<int>("label");
        QTest::newRow("at 55") << 55;
        QTest::newRow("labelled 56") << 56;
    }

    void aFileBeforeTheStockTakeMarkerGainsIt()
    {
        QFETCH(int, label);
        // Copies the shared file first, because the column is dropped from it below and other
        // checks still need it whole.
        const QString fixture = upgradedFixture(54);
        QFile::remove(appDatabaseFilePath());
        QVERIFY(QFile::copy(fixture, appDatabaseFilePath()));
        {
            RawDatabase raw(appDatabaseFilePath());
            // Undoes one column of a current file and sets the label of the case. Both labels must
            // lead to the same result, so a file that says 56 may not skip the step that adds this
            // column.
            finish(raw.customStatement(QStringLiteral("ALTER TABLE stock_takes DROP COLUMN deleted_at; PRAGMA user_version = ")
                                       + QString::number(label)));
            QVERIFY(!columnNames(raw, QStringLiteral("stock_takes")).contains(QStringLiteral("deleted_at")));
            finish(raw.close());
        }
        const auto o = openWithTheProgram();
        QVERIFY2(!o.failed(), qPrintable(o.message));
        RawDatabase raw(appDatabaseFilePath());
        QCOMPARE(raw.userVersion(), SchemaMigration::kTargetVersion);
        QVERIFY(columnNames(raw, QStringLiteral("stock_takes")).contains(QStringLiteral("deleted_at")));
        // A NULL in deleted_at is what keeps a stock take shown, so all rows must have it, and
        // there must be at least one row for this to mean anything.
        QCOMPARE(scalar(raw, QStringLiteral("SELECT COUNT(*) > 0 AND COUNT(*) = COUNT(*) FILTER (WHERE deleted_at IS NULL) FROM stock_takes")),
                 QStringLiteral("1"));
    }

    // Tells the two pending creates of y apart by their ids, since their contents are equal. Only
    // one entry is left for x and one for y, so each query gives a single id.
    void ofTwoPendingCreatesTheFirstInsertedStays()
    {
        RawDatabase raw(upgradedFixture(28));
        // The entries were inserted in id order x-failed, x-pending, y1, y2: y's first is x-pending's id + 1.
        const qint64 xPending = scalar(raw, QStringLiteral("SELECT id FROM sync_queue WHERE entity_id = 'x'")).toLongLong();
        // If the second entry of y had been kept instead, the difference would be 2.
        QCOMPARE(scalar(raw, QStringLiteral("SELECT id FROM sync_queue WHERE entity_id = 'y'")).toLongLong(), xPending + 1);
    }
};

VELMORA_TEST_GUILESS_MAIN(SchemaUpgradeTest)
#include "tst_schema_upgrade.moc"
