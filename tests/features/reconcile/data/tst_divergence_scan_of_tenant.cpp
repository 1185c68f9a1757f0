// The divergence scan over a whole tenant, as a device signed in to it sees it: the fake tenant on
// 127.0.0.1 holding records of every entity the scan compares, the real engine, pull and queue on a
// migrated database. After a full pull the scan finds nothing to repair and reads every list
// whole; a sale the server refuses is read as refused through its entry's whole life.
#include "core/db/database_test_support.h"
#include "core/sync/push/push_refusal_text.h"
#include "core/sync/queue/sync_queue_dao.h"
#include "features/reconcile/data/divergence_scanner.h"
#include "features/reconcile/providers/divergence_providers.h"
#include "support/fake_tenant.h"
#include "support/fake_tenant_routes.h"
#include "support/pull_fixture.h"
#include "support/sync_fixture.h"
#include "support/test_main.h"

#include <QTest>

using namespace velmora;
using namespace velmora::test;

namespace {

// Names go in as one object with an "en" and an "ar" key. The product variant below is the
// exception: it carries its two names as flat "name" and "name_ar" fields.
Json names(const char *en, const char *ar)
{
    return Json{{"en", en}, {"ar", ar}};
}

// Reads the id as a 64-bit number, so the record must already have one: call it on what a create
// returned, not on a body about to be sent.
qint64 idOf(const Json &record)
{
    return record["id"].get<qint64>();
}

// Both pointers are taken by value, so the coroutine's own frame keeps the scanner and the report
// alive while the scan is suspended. The report travels through out because driving the task gives
// back only an optional failure text. If the scan throws, the assignment is never reached and the
// report stays as it was constructed.
QCoro::Task<void> scanInto(std::shared_ptr<DivergenceScanner> scanner, std::shared_ptr<DivergenceReport> out)
{
    auto scanning = scanner->scan();
    *out = co_await scanning;
}

// Puts one divergence on one line for a failure message: entity, id, category and cause, then each
// differing column as local/server. A quantity of 40 here and 38 on the server adds "
// quantity=40/38".
QString describe(const Divergence &d)
{
    QString diff;
    // Each column brings its own leading space, so a divergence without field differences ends
    // cleanly after its cause.
    for (const auto &[column, values] : d.fieldDiff)
        diff += QLatin1Char(' ') + column + QLatin1Char('=') + values.local + QLatin1Char('/') + values.server;
    return d.entity + QLatin1Char(' ') + d.id + QLatin1Char(' ') + divergenceName(d.category) + QLatin1Char(' ')
           + divergenceName(d.cause) + diff;
}

// A small shop with at least one record of each of the 25 entities the scan compares, kept as the
// server keeps them (names in both languages, the product lists' "title", totals and numbers the
// server worked out).
void seedShop(FakeTenant &t)
{
    // Records are made in the order they refer to each other: an id has to exist before a later
    // body can name it. This one prices the products and is the currency of every account.
    const qint64 sar = idOf(t.store(QStringLiteral("currencies"))
                                .create({{"currency_code", "SAR"}, {"currency_symbol", "ر.س"}, {"name", names("Saudi Riyal", "ريال سعودي")},
                                         {"exchange_rate", 1.0}, {"is_base", true}, {"decimal_places", 2}, {"is_active", true}}));
    t.store(QStringLiteral("currencies"))
        .create({{"currency_code", "USD"}, {"currency_symbol", "$"}, {"name", names("US Dollar", "دولار أمريكي")},
                 {"exchange_rate", 3.75}, {"is_base", false}, {"decimal_places", 2}, {"is_active", true}});
    const qint64 piece = idOf(t.store(QStringLiteral("units")).create({{"name", names("Piece", "قطعة")}, {"short_name", "pc"}, {"status", 1}}));
    t.store(QStringLiteral("units")).create({{"name", names("Box", "كرتونة")}, {"short_name", "box"}, {"status", 1}});
    // The root category has a null parent, and Tea hangs under it, so both a null and a filled
    // parent_id go through the pull and the comparison.
    const qint64 food = idOf(t.store(QStringLiteral("categories")).create({{"name", names("Food", "أغذية")}, {"parent_id", nullptr}, {"position", 1}}));
    t.store(QStringLiteral("categories")).create({{"name", names("Tea", "شاي")}, {"parent_id", food}, {"position", 2}});
    const qint64 brand = idOf(t.store(QStringLiteral("brands")).create({{"name", names("Acme", "أكمي")}, {"status", 1}}));
    t.store(QStringLiteral("tax_configurations"))
        .create({{"name", names("VAT 15%", "ضريبة 15%")}, {"type", "vat"}, {"rate", 15}, {"scope", "all"}, {"is_inclusive", false},
                 {"is_default", true}, {"is_active", true}});
    // Two warehouses are needed because the stock transfer further down names a different one at
    // each end. The sale, the goods receipt, the invoice, the returns and the stock take all use
    // this first one.
    const qint64 store = idOf(t.store(QStringLiteral("warehouses"))
                                  .create({{"name", names("Main shop", "المحل الرئيسي")}, {"code", "WH-1"}, {"is_default", true},
                                           {"is_active", true}, {"sort_order", 1}}));
    const qint64 back = idOf(t.store(QStringLiteral("warehouses"))
                                 .create({{"name", names("Back store", "المستودع")}, {"code", "WH-2"}, {"is_default", false},
                                          {"is_active", true}, {"sort_order", 2}}));
    // Customer, supplier and employee are all rows of the same contacts store, told apart by type.
    // Sales documents take the first id, purchases the second, salary and payroll the third.
    const qint64 customer = idOf(t.store(QStringLiteral("contacts"))
                                     .create({{"type", "customer"}, {"name", names("Ahmed", "أحمد")}, {"phone", "+966 55 100"},
                                              {"email", "ahmed@mail.example"}, {"balance", 0}}));
    const qint64 supplier = idOf(t.store(QStringLiteral("contacts"))
                                     .create({{"type", "supplier"}, {"name", names("Gulf Foods", "أغذية الخليج")}, {"phone", "+966 50 200"},
                                              {"balance", 0}}));
    const qint64 employee = idOf(t.store(QStringLiteral("contacts"))
                                     .create({{"type", "employee"}, {"name", names("Reem", "ريم")}, {"phone", "+966 50 300"}}));
    t.store(QStringLiteral("cost_centers")).create({{"name", names("Main shop", "المحل الرئيسي")}, {"code", "CC-01"}});

    auto &accounts = t.store(QStringLiteral("accounts"));
    // A parent of 0 stands for a top-level account: parent_id becomes null and is_parent true.
    // With any other value the account is a child of that id. An empty role becomes a null
    // default_for; role is dereferenced, so pass "" and not a null pointer.
    const auto account = [&](const char *code, const char *en, const char *ar, const char *type, const char *role, qint64 parent) {
        // The conversion to std::string makes this compare text and not pointers. Assets and
        // expenses get a debit nature, the rest credit, so "liability" and "revenue" both come out
        // as credit.
        const bool debit = std::string(type) == "asset" || std::string(type) == "expense";
        return idOf(accounts.create({{"code", code}, {"name", names(en, ar)}, {"type", type}, {"nature", debit ? "debit" : "credit"},
                                     {"parent_id", parent ? Json(parent) : Json()}, {"is_parent", parent == 0},
                                     {"default_for", *role ? Json(role) : Json()}, {"currency_id", sar}, {"current_balance", 0},
                                     {"opening_balance", 0}, {"status", 1}}));
    };
    // Each heading is created before its children, which take its id as parent. Cash and inventory
    // are kept as well, for the two voucher lines; the supplier payment is drawn on cash too.
    const qint64 assets = account("1", "Assets", "الأصول", "asset", "", 0);
    const qint64 cash = account("1101", "Main cash", "الصندوق", "asset", "main_cash", assets);
    const qint64 inventory = account("1106", "Inventory", "المخزون", "asset", "inventory", assets);
    const qint64 liabilities = account("2", "Liabilities", "الخصوم", "liability", "", 0);
    account("2101", "Accounts payable", "الذمم الدائنة", "liability", "accounts_payable", liabilities);
    const qint64 revenue = account("4", "Revenue", "الإيرادات", "revenue", "", 0);
    account("4101", "Sales", "المبيعات", "revenue", "sales_revenue", revenue);

    // The purchase price is 70% of the selling price: tea sells at 10.0 and costs 7.0, the unit
    // price that the purchase order, invoice and purchase return below repeat. Category and brand
    // are nested objects holding an id, while supplier and unit are plain ids.
    const auto product = [&](const char *en, const char *ar, const char *code, double price, double quantity) {
        return t.store(QStringLiteral("products"))
            .create({{"title", names(en, ar)}, {"product_code", code}, {"barcode", code}, {"selling_price", price},
                     {"purchase_price", price * 0.7}, {"quantity", quantity}, {"tax", 15}, {"discount", 0}, {"discount_type", "flat"},
                     {"category", Json{{"id", food}}}, {"brand", Json{{"id", brand}}}, {"supplier_id", supplier},
                     {"unit_type", "Piece"}, {"unit_id", piece}, {"item_type", "product"}, {"reorder_level", 5},
                     {"has_variants", false}, {"multi_unit_enabled", false}, {"pricing_currency_id", sar},
                     {"price_in_pricing_currency", price}});
    };
    const Json tea = product("Green tea", "شاي أخضر", "6281000000011", 10.0, 40);
    const Json dates = product("Dates", "تمر", "6281000000028", 30.0, 20);
    // The variant's numbers follow its product's: 35.0 × 0.7 gives the cost of 24.5, and its
    // quantity of 20 is the whole stock of dates.
    t.store(QStringLiteral("product_variants"))
        .create({{"product_id", idOf(dates)}, {"name", "Sukkari"}, {"name_ar", "سكري"}, {"product_code", "6281000000035"},
                 {"selling_price", 35.0}, {"purchase_price", 24.5}, {"quantity", 20}, {"status", 1}, {"sort_order", 1}});

    // These documents go through createRecord, which can refuse a body, instead of straight into a
    // store, and their bodies carry no document number of their own. The parameter store is the
    // store's name and hides the warehouse id of the same name inside the lambda.
    const auto made = [&t](const char *store, Json body) {
        std::variant<Json, QString> record = t.createRecord(QString::fromLatin1(store), std::move(body));
        // A refusal ends the run at once with the tenant's reason, so a seed that no longer fits
        // its rules cannot pass for an empty list later on. Past this check the variant is known
        // to hold the record.
        if (const QString *why = std::get_if<QString>(&record))
            qFatal("the tenant refused the seeded %s: %s", store, qPrintable(*why));
        return std::get<Json>(record);
    };
    // Two teas at 10.0 make 20.0, and the line's tax of 3.0 is 15% of that, so the 23.0 paid
    // settles the sale in full.
    const Json sale = made("orders", {{"cart", Json::array({Json{{"id", idOf(tea)}, {"quantity", 2}, {"price", 10.0}, {"tax", 3.0},
                                                                   {"discount", 0}, {"warehouse_id", store}}})},
                                      {"customer_id", customer}, {"warehouse_id", store}, {"payment_method", "cash"},
                                      {"paid_amount", 23.0}, {"order_type", "POS"}});
    // The two lines balance, 100.0 debited to inventory and 100.0 credited to cash; keep them
    // equal when changing the amounts.
    made("voucher", {{"type", "JV"}, {"voucher_date", "2026-01-04"}, {"description", "Cash to stock"}, {"auto_approve", true},
                     {"items", Json::array({Json{{"account_id", inventory}, {"debit", 100.0}, {"credit", 0}, {"description", "in"}},
                                            Json{{"account_id", cash}, {"debit", 0}, {"credit", 100.0}, {"description", "out"}}})}});
    // Ten teas at 7.0 make the total of 70.0. It goes straight into the store, so its number,
    // total and line totals are written out here. The goods receipt and the invoice both need its
    // id.
    const Json order = t.store(QStringLiteral("purchase_orders"))
                           .create({{"supplier_id", supplier}, {"status", "approved"}, {"invoice_status", "no"}, {"date", "2026-01-05"},
                                    {"po_number", "PO-1"}, {"total_amount", 70.0},
                                    {"items", Json::array({Json{{"id", 1}, {"product_id", idOf(tea)}, {"quantity", 10}, {"unit_price", 7.0},
                                                                {"tax", 0}, {"discount", 0}, {"total", 70.0}, {"received_quantity", 0},
                                                                {"qty_invoiced", 0}}})}});
    // The receipt covers the whole order, 10 of 10.
    made("goods_received_notes", {{"purchase_order_id", idOf(order)}, {"supplier_id", supplier}, {"warehouse_id", store},
                                  {"received_date", "2026-01-06"}, {"auto_confirm", true},
                                  {"items", Json::array({Json{{"product_id", idOf(tea)}, {"quantity_ordered", 10}, {"quantity_received", 10}}})}});
    const Json invoice = made("purchase_invoices", {{"supplier_id", supplier}, {"purchase_order_id", idOf(order)}, {"warehouse_id", store},
                                                    {"invoice_date", "2026-01-07"}, {"status", "approved"},
                                                    {"items", Json::array({Json{{"product_id", idOf(tea)}, {"quantity", 10}, {"unit_price", 7.0},
                                                                                {"tax_amount", 0}}})}});
    // Pays 50.0 of an invoice whose single line comes to 10 × 7.0 = 70.0, so the payment is a
    // partial one.
    t.store(QStringLiteral("supplier_payments"))
        .create({{"supplier_id", supplier}, {"purchase_invoice_id", idOf(invoice)}, {"account_id", cash}, {"amount", 50.0},
                 {"payment_method", "cash"}, {"payment_date", "2026-01-08"}, {"payment_number", "SP-1"}, {"status", "posted"}});
    // One of the two teas sold comes back, so the return stays within the quantity of the sale it
    // names.
    made("sales_returns", {{"contact_id", customer}, {"order_id", idOf(sale)}, {"warehouse_id", store}, {"return_date", "2026-01-09"},
                           {"items", Json::array({Json{{"product_id", idOf(tea)}, {"quantity", 1}, {"unit_price", 10.0}, {"tax", 0}}})}});
    made("purchase_returns", {{"contact_id", supplier}, {"purchase_invoice_id", idOf(invoice)}, {"warehouse_id", store},
                              {"return_date", "2026-01-10"},
                              {"items", Json::array({Json{{"product_id", idOf(tea)}, {"quantity", 1}, {"unit_price", 7.0}, {"tax", 0}}})}});
    // The null physical_quantity is a line nobody has counted yet, so the pull and the scan meet a
    // null inside a document's items.
    t.store(QStringLiteral("stock_takes"))
        .create({{"reference", "ST-1"}, {"reference_number", "ST-1"}, {"status", "in_progress"}, {"started_at", "2026-01-11"},
                 {"scope_type", "full"}, {"warehouse_id", store},
                 {"items", Json::array({Json{{"product_id", idOf(tea)}, {"system_quantity", 49}, {"physical_quantity", nullptr}}})}});
    t.store(QStringLiteral("stock_transfers"))
        .create({{"transfer_number", "TR-1"}, {"from_warehouse_id", store}, {"to_warehouse_id", back}, {"status", "draft"},
                 {"transfer_date", "2026-01-12"}, {"items", Json::array({Json{{"product_id", idOf(tea)}, {"quantity", 3}}})}});
    // Nothing has been depreciated yet, so the current value equals the purchase price.
    t.store(QStringLiteral("fixed_assets"))
        .create({{"name", names("Shelving", "رفوف")}, {"purchase_price", 1200.0}, {"current_value", 1200.0}, {"purchase_date", "2026-01-01"},
                 {"useful_life_months", 60}, {"status", "active"}, {"accumulated_depreciation", 0}});
    t.store(QStringLiteral("partners"))
        .create({{"name", names("Khalid", "خالد")}, {"share_percentage", 40}, {"capital", 10000}, {"status", "active"}});
    t.store(QStringLiteral("salaries"))
        .create({{"contact_id", employee}, {"base_salary", 4000}, {"allowances", 500}, {"deductions", 0}, {"payment_frequency", "monthly"},
                 {"status", "active"}});
    // The net salary is 4000 + 500 - 0 = 4500, from the same figures as the salary record above,
    // and with one employee it is also the payroll's total.
    t.store(QStringLiteral("payrolls"))
        .create({{"reference", "PR-2026-01"}, {"month", 1}, {"year", 2026}, {"status", "draft"}, {"total_amount", 4500},
                 {"items", Json::array({Json{{"id", 7001}, {"contact_id", employee}, {"base_salary", 4000}, {"allowances", 500},
                                             {"deductions", 0}, {"days_worked", 30}, {"days_absent", 0}, {"net_salary", 4500},
                                             {"status", "pending"}}})}});
}

} // namespace

// QTest runs every private slot as a test except init and cleanup, which it calls around each one,
// so the tests share no started state. scan() is kept out of the slots section and is therefore
// not run as a test.
class DivergenceScanOfTenantTest : public QObject {
    Q_OBJECT

    SyncFixture f;

    // Runs one scan to its end and hands back a copy of the report, so the tests can read it as a
    // plain value.
    DivergenceReport scan()
    {
        auto out = std::make_shared<DivergenceReport>();
        const std::optional<QString> failure = f.drive(scanInto(f.scope().read(divergenceScannerProvider), out));
        // A failure is logged with its text, and the caller gets the report as scanInto left it.
        if (failure)
            qWarning("the scan failed: %s", qPrintable(*failure));
        return *out;
    }

private Q_SLOTS:
    void init() { QVERIFY(f.start({.systemClock = true})); }
    void cleanup() { f.stop(); }

    // Every list the pulls read, read by the scan too; every record pulled compares equal.
    void aWholeTenantPulledHasNoDivergence()
    {
        // The shop is filled before the sync, so the pull has all of it to fetch, and the scan
        // then compares the pulled rows with the same records.
        seedShop(f.tenant());
        f.syncOnce();
        const DivergenceReport report = scan();
        QStringList found;
        for (const Divergence &d : report.divergences)
            found << describe(d);
        // Logged one per line before the comparison, because a failing QCOMPARE leaves the test at
        // once. Joining the lines lets the comparison with an empty string show what was found.
        for (const QString &line : found)
            qWarning("%s", qPrintable(line));
        QCOMPARE(found.join(QStringLiteral("; ")), QString());
        // Finding nothing proves little if some list was not read to its end, so the report must
        // also say that it is not partial.
        QVERIFY2(!report.summary.partial, qPrintable(report.summary.partialReason.value_or(QString())));
        QStringList empty;
        // An empty table would agree with an empty list and prove nothing. Walking the
        // classifier's own specs means that an entity added there fails here until the shop is
        // seeded with a record of it and the pull stores it.
        for (const _EntitySpec &spec : DivergenceClassifier::_entitySpecs()) {
            if (f.column(QStringLiteral("SELECT COUNT(*) FROM ") + spec.table).value(0) == QLatin1String("0"))
                empty << spec.table;
        }
        QCOMPARE(empty, QStringList());
        // Counts from the other side: every server row the scan read has to be counted as in sync,
        // not merely be missing from the divergences.
        QCOMPARE(report.summary.inSyncCount, report.summary.totalServerRows);
    }

    // A sale the server refuses for good reads refused, with the server's message, while its
    // entry waits in the queue, once the entry is archived, and a day after: never a safe push, a
    // reference that never resolved, or a drop for age.
    void aRefusedSaleReadsRefusedThroughItsEntrysLife()
    {
        const QString sale = QStringLiteral("o0000000-0000-4000-8000-000000000001");
        // The sale is written straight to the table as unsynced, and its queue entry is added by
        // hand below. The shared id ties the two together.
        f.exec(QStringLiteral("INSERT INTO orders (id, order_amount, order_status, paid_amount, synced) VALUES (?, 20, 'completed', 20, 0)"),
               {sale});
        auto queue = f.scope().read(syncQueueDaoProvider);
        // The empty cart is what gets the sale refused; the amount of 20 matches the local row.
        finish(queue->enqueue(*f.db(), QStringLiteral("order"), sale, QStringLiteral("create"), QStringLiteral("{\"cart\":[],\"order_amount\":20}"),
                              QStringLiteral("/pos/place/order"), QStringLiteral("POST")));
        f.push();
        // Comparing with a one-element list checks two things: the stored text is the one for a
        // permanent 422, and the sale has exactly one entry in the queue.
        QCOMPARE(f.column(QStringLiteral("SELECT error_message FROM sync_queue WHERE entity_id = ?"), {sale}),
                 QStringList{PushRefusalText::permanent(422)});
        // Scans afresh at each stage and expects the same reading every time. The check macros
        // return from the lambda only, so the stages after a failed one still run; when names the
        // stage in the first two checks.
        const auto readsRefused = [&](const char *when) {
            const DivergenceReport report = scan();
            // Points into report.divergences, so it is good only while this call's report lives.
            const Divergence *unsent = nullptr;
            bool rejected = false;
            for (const Divergence &d : report.divergences) {
                if (d.localUuid != sale)
                    continue;
                if (d.category == DivergenceCategory::unsyncedLocal)
                    unsent = &d;
                // Gathered over all of the sale's divergences, whatever their category. The
                // unsynced one is expected to suggest abandonQueueItem, so the rollback has to
                // come from another divergence of the same sale.
                rejected = rejected || d.suggestedFix == DivergenceFixAction::rollbackRejected;
            }
            QVERIFY2(unsent, when);
            QVERIFY2(rejected, when);
            // Compared by name, so a mismatch prints readable words.
            QCOMPARE(divergenceName(unsent->cause), QStringLiteral("serverPermanentReject"));
            QCOMPARE(divergenceName(unsent->suggestedFix), QStringLiteral("abandonQueueItem"));
            QCOMPARE(divergenceName(unsent->severity), QStringLiteral("needsConfirm"));
            // The scan must give the server's own message along with the status, which is a
            // different text from the general one checked in the queue row above.
            QCOMPARE(unsent->lastError.value_or(QString()), PushRefusalText::rejectionReason(422, QStringLiteral("The cart is empty.")));
        };
        readsRefused("queued");
        // Exactly one entry must move, which shows that the next reading works from the archive
        // and not from an entry still waiting.
        QCOMPARE(result(queue->archiveFailed()), 1);
        readsRefused("archived");
        // The archived entry is moved back by 172800 seconds, two days, instead of waiting for
        // time to pass. That puts it clearly beyond one day, where age could be taken for the
        // cause.
        f.exec(QStringLiteral("UPDATE sync_archive SET original_created_at = original_created_at - 2 * 86400"));
        readsRefused("a day later");
    }
};

// The test class is declared in a .cpp, so the .moc include has to follow it; without it the
// members that Q_OBJECT declares would have no definitions at link time.
VELMORA_TEST_GUILESS_MAIN(DivergenceScanOfTenantTest)

#include "tst_divergence_scan_of_tenant.moc"
