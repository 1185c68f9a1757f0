// The purchase invoice service at catalogue size: 500-line invoices, direct ones and ones made
// from an approved order, among 100,000 products, each beside one bare SQLite transaction (with
// prepared statements on the calling thread) writing the same rows: every product's stock and
// cost read and written, the invoice and its lines (and their warehouse) or the order lines'
// invoiced quantities and the order's status, and the queue entries. Times are wall-clock time per
// invoice, since the service works on the database thread. Run with
// QT_LOGGING_RULES="velmora.debug=false", as the tests do.
#include "core/db/app_database.h"
#include "core/platform/platform_providers.h"
#include "core/platform/uuid.h"
#include "features/purchase/data/purchase_invoice_service.h"
#include "support/test_environment.h"

#include "support/bare_sqlite.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QCoroTask>

#include <memory>

using namespace velmora;
using velmora::bench::exec;
using velmora::bench::Statement;

namespace {

constexpr int kProducts = 100'000;
// The second bare benchmark spells this and kProducts out in its SQL as 499, 500 and 100000, so a
// change here must be made there too.
constexpr int kLines = 500;

template <typename T> T wait(QCoro::Task<T> task)
{
    return QCoro::waitFor(std::move(task));
}

// 100,000 products the server holds, a supplier, a warehouse, the default accounts and a number
// pool of purchase invoice numbers that does not run out.
void seed(const std::shared_ptr<AppDatabase> &db)
{
    // Stock is i % 50, so every fiftieth product starts at 0 and takes the branch of the cost
    // calculation that has no average.
    wait(db->customStatement(
        QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                       "INSERT INTO products (id, name, server_id, selling_price, purchase_price, quantity, active) "
                       "SELECT 'p-' || i, 'Product ' || i, CAST(i AS TEXT), 10, 4, i % 50, 1 FROM n"),
        {qint64(kProducts)}));
    wait(db->customStatement(QStringLiteral("INSERT INTO contacts (id, name, server_id, is_supplier) VALUES ('sup-1', 'Supplier', '7', 1)")));
    wait(db->customStatement(QStringLiteral("INSERT INTO warehouses (id, name, code, server_id) VALUES ('w-1', 'Main', 'M', '3')")));
    wait(db->customStatement(QStringLiteral("INSERT INTO accounts (id, code, name, type, nature, default_for) VALUES "
                                            "('a-inv', '1400', 'Inventory', 'asset', 'debit', 'inventory'), "
                                            "('a-ap', '2100', 'Payables', 'liability', 'credit', 'accounts_payable')")));
    wait(db->customStatement(QStringLiteral("INSERT INTO number_pools (id, entity, range_start, range_end, next_unused, format, "
                                            "reserved_at, expires_at) VALUES ('pool-1', 'purchase_invoice', 1, 100000000, 1, "
                                            "'PI-{n:06d}', 0, 4102444800000)")));
}

// Each round takes the next 500 products: round 0 has p-1 to p-500, round 1 has p-501 to p-1000.
// After 200 rounds it begins again, so the 40 rounds run here touch 20,000 products and none
// twice.
QString productOf(int round, int line)
{
    return QStringLiteral("p-") + QString::number((round * kLines + line) % kProducts + 1);
}

std::vector<PurchaseInvoiceLineItem> directLines(int round)
{
    std::vector<PurchaseInvoiceLineItem> lines;
    lines.reserve(kLines);
    for (int i = 0; i < kLines; ++i) {
        PurchaseInvoiceLineItem line;
        line.productId = productOf(round, i);
        line.productName = line.productId;
        line.quantity = 1 + i % 7;
        line.unitPrice = 5.25;
        line.taxRate = 15;
        line.taxAmount = line.quantity * line.unitPrice * 0.15;
        line.lineTotal = line.quantity * line.unitPrice + line.taxAmount;
        lines.push_back(std::move(line));
    }
    return lines;
}

// An approved order "po-<round>" of 500 received lines, written as the pull would.
void addOrder(const std::shared_ptr<AppDatabase> &db, int round)
{
    const QString id = QStringLiteral("po-") + QString::number(round);
    wait(db->customStatement(QStringLiteral("INSERT INTO purchase_orders (id, server_id, po_number, supplier_id, status, date) "
                                            "VALUES (?, ?, ?, 'sup-1', 'approved', 1700000000)"),
                             {id, QString::number(round + 1), QString(QStringLiteral("PO-") + QString::number(round))}));
    // The placeholders are bound from left to right: line count, order id twice (for the line's
    // own id and for its order), then round, kLines and kProducts, which give the same products as
    // productOf. Each line is 4 * 5.25 = 21 plus 3.15 tax, so 24.15, and is received in full, so
    // all 4 can be invoiced.
    wait(db->customStatement(
        QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < ? - 1) "
                       "INSERT INTO purchase_order_items (id, purchase_order_id, product_id, quantity, unit_price, tax, total, "
                       "received_quantity) SELECT ? || '-' || i, ?, 'p-' || ((? * ? + i) % ? + 1), 4, 5.25, 3.15, 24.15, 4 FROM n"),
        {qint64(kLines), id, id, qint64(round), qint64(kLines), qint64(kProducts)}));
}

// The service with a database of its own and a monitor set to offline. Fields are built in the
// order written: the monitor must exist before the scope that overrides its provider, and the
// scope before the database read from it.
struct OfflineStore {
    test::TestEnvironment folder;
    std::shared_ptr<ConnectivityMonitor> offline = [] {
        auto m = std::make_shared<ConnectivityMonitor>();
        m->setOnline(false);
        return m;
    }();
    std::unique_ptr<ProviderScope> scope = std::make_unique<ProviderScope>(std::vector<ProviderOverride>{
        connectivityMonitorProvider.overrideWithValue(offline),
    });
    std::shared_ptr<AppDatabase> db = scope->read(appDatabaseProvider);
    std::shared_ptr<PurchaseInvoiceService> invoices;

    OfflineStore()
    {
        seed(db);
        invoices = scope->read(purchaseInvoiceServiceProvider);
    }
    // The close is waited for while the service and the scope still exist; then both handles are
    // dropped before the scope disposes its providers.
    ~OfflineStore()
    {
        wait(db->close());
        invoices.reset();
        db.reset();
        scope->disposeAll();
    }
};

void directInvoiceOf500Lines(benchmark::State &state)
{
    OfflineStore store;
    int round = 0;
    for (auto _ : state) {
        // Making the lines is kept out of the time. They are made anew for each invoice because
        // the call below moves them away.
        state.PauseTiming();
        std::vector<PurchaseInvoiceLineItem> lines = directLines(round++);
        state.ResumeTiming();
        wait(store.invoices->createDirectInvoice(std::nullopt, std::nullopt, QStringLiteral("w-1"), std::move(lines), std::nullopt,
                                                 0, QStringLiteral("cash"), QStringLiteral("sup-1")));
    }
    // A check outside the timing: 40 rounds must leave 40 * 500 = 20,000 lines. Otherwise the run
    // is marked as failed, so a service that stored too little cannot pass for a fast one.
    const qint64 stored =
        wait(store.db->customSelect(QStringLiteral("SELECT COUNT(*) AS n FROM purchase_invoice_items")).getSingle()).read<qint64>(u"n");
    if (stored != qint64(round) * kLines)
        state.SkipWithError("not every line was stored");
    state.SetItemsProcessed(state.iterations() * kLines);
}

void invoiceFromOrderOf500Lines(benchmark::State &state)
{
    OfflineStore store;
    int round = 0;
    for (auto _ : state) {
        // The order has to be written and waited for before its invoice, but untimed. round goes
        // up only in the next statement, so addOrder and the id name the same order.
        state.PauseTiming();
        addOrder(store.db, round);
        const QString order = QStringLiteral("po-") + QString::number(round++);
        state.ResumeTiming();
        wait(store.invoices->createFromPurchaseOrder(order, 10));
    }
    // 4 is the received quantity from addOrder, so this counts the order lines invoiced in full; a
    // line left alone or invoiced in part is not counted and fails the run.
    const qint64 invoiced =
        wait(store.db->customSelect(QStringLiteral("SELECT COUNT(*) AS n FROM purchase_order_items WHERE qty_invoiced = 4")).getSingle())
            .read<qint64>(u"n");
    if (invoiced != qint64(round) * kLines)
        state.SkipWithError("not every order line was invoiced");
    state.SetItemsProcessed(state.iterations() * kLines);
}

// The seeded file, opened with SQLite's own interface.
struct BareFile {
    test::TestEnvironment folder;
    sqlite3 *db = nullptr;
    std::shared_ptr<AppDatabase> program;

    // Opens the file through AppDatabase first, so that its tables and rows are those the service
    // benchmarks start from, then closes it and ends the scope before SQLite opens the file
    // directly.
    BareFile()
    {
        {
            ProviderScope scope;
            program = scope.read(appDatabaseProvider);
            seed(program);
            wait(program->close());
            program.reset();
            scope.disposeAll();
        }
        // NOMUTEX leaves out SQLite's lock on the connection, which fits here because a single
        // thread uses it.
        if (sqlite3_open_v2(appDatabaseFilePath().toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr)
            != SQLITE_OK)
            db = nullptr;
    }
    // SQLite does not close a connection that still has prepared statements, so those must be
    // destroyed first; the benchmarks declare them after the file and in an inner block. A null db
    // is accepted.
    ~BareFile() { sqlite3_close(db); }
};

// A payload of the size the service queues for 500 lines.
QString payloadOf500Lines()
{
    // The text is only stored, not read back here, so its length is what counts. The figures are
    // those of a line of quantity 3 in directLines.
    QString items;
    for (int i = 0; i < kLines; ++i) {
        items += QStringLiteral(R"({"product_id":12345,"warehouse_id":3,"quantity":3.0,"unit_price":5.25,"tax_rate":15.0,)"
                                R"("tax_amount":2.3625,"line_total":18.1125},)");
    }
    return QStringLiteral(R"({"local_id":"x","supplier_id":7,"items":[)") + items + QStringLiteral(R"(],"status":"approved"})");
}

void bareDirectInvoiceTransaction(benchmark::State &state)
{
    BareFile file;
    if (!file.db) {
        state.SkipWithError("cannot open the seeded file");
        return;
    }
    const QString payload = payloadOf500Lines();
    {
        Statement readStock(file.db, "SELECT quantity, purchase_price, server_id FROM products WHERE id = ?");
        Statement writeStock(file.db, "UPDATE products SET quantity = ?, purchase_price = ?, synced = 0, updated_at = ? WHERE id = ?");
        Statement header(file.db, "INSERT INTO purchase_invoices (id, invoice_number, supplier_id, status, source_type, invoice_date, "
                                  "subtotal, tax_amount, discount, total, paid_amount, return_status, synced) "
                                  "VALUES (?, ?, 'sup-1', 'approved', 'direct', ?, ?, ?, 0, ?, 0, 'none', 0)");
        Statement headerWarehouse(file.db, "UPDATE purchase_invoices SET warehouse_id = ? WHERE id = ?");
        Statement line(file.db, "INSERT INTO purchase_invoice_items (id, purchase_invoice_id, product_id, quantity, unit_price, tax_rate, "
                                "discount, total) VALUES (?, ?, ?, ?, ?, ?, 0, ?)");
        Statement lineWarehouse(file.db, "UPDATE purchase_invoice_items SET warehouse_id = ? WHERE id = ?");
        Statement queue(file.db, "INSERT INTO sync_queue (entity_type, entity_id, operation, payload, endpoint, method, priority, "
                                 "idempotency_key, created_at) VALUES ('purchase_invoice', ?, 'create', ?, '/purchase/invoice/store', "
                                 "'POST', 1, ?, ?)");
        int round = 0;
        for (auto _ : state) {
            // The invoice's id is made untimed, but the ids of its lines are made inside the time.
            // ++round comes after directLines, so the first invoice has round 0's products and the
            // number PI-1.
            state.PauseTiming();
            const std::vector<PurchaseInvoiceLineItem> lines = directLines(round);
            const QString id = newUuidV4();
            const QString number = QStringLiteral("PI-") + QString::number(++round);
            state.ResumeTiming();
            const qint64 now = QDateTime::currentSecsSinceEpoch();
            // IMMEDIATE takes the write lock at once. A plain BEGIN would start as a reader at the
            // first SELECT and could fail when the first UPDATE asks for the lock.
            exec(file.db, "BEGIN IMMEDIATE");
            double subtotal = 0;
            double tax = 0;
            for (const auto &l : lines) {
                readStock.text(1, l.productId);
                double quantity = 0;
                double cost = 0;
                if (readStock.step()) {
                    quantity = sqlite3_column_double(readStock.s, 0);
                    cost = sqlite3_column_double(readStock.s, 1);
                    // Steps past the last row, since SQLite refuses new bindings on a statement
                    // that still stands on one.
                    while (readStock.step()) {
                    }
                }
                const double next = quantity + l.quantity;
                // The new cost is the average weighted by quantity. p-1 has 1 at 4 and gets 1 at
                // 5.25: (4 + 5.25) / 2 = 4.625. With no stock, as for p-50, the line's price
                // becomes the cost.
                const double newCost = quantity > 0 && next > 0 ? (quantity * cost + l.quantity * l.unitPrice) / next : l.unitPrice;
                writeStock.real(1, next).real(2, newCost).integer(3, now).text(4, l.productId).run();
                subtotal += l.quantity * l.unitPrice;
                tax += l.taxAmount;
            }
            header.text(1, id).text(2, number).integer(3, now).real(4, subtotal).real(5, tax).real(6, subtotal + tax).run();
            headerWarehouse.text(1, QStringLiteral("w-1")).text(2, id).run();
            for (const auto &l : lines) {
                const QString lineId = newUuidV4();
                line.text(1, lineId).text(2, id).text(3, l.productId).real(4, l.quantity).real(5, l.unitPrice).real(6, l.taxRate)
                    .real(7, l.lineTotal).run();
                lineWarehouse.text(1, QStringLiteral("w-1")).text(2, lineId).run();
            }
            // Inside the same transaction, so the invoice and its queue entry are stored together
            // or not at all.
            queue.text(1, id).text(2, payload).text(3, newUuidV4()).integer(4, now).run();
            exec(file.db, "COMMIT");
        }
    }
    state.SetItemsProcessed(state.iterations() * kLines);
}

void bareInvoiceFromOrderTransaction(benchmark::State &state)
{
    BareFile file;
    if (!file.db) {
        state.SkipWithError("cannot open the seeded file");
        return;
    }
    const QString payload = payloadOf500Lines();
    {
        Statement addHeader(file.db, "INSERT INTO purchase_orders (id, server_id, po_number, supplier_id, status, date) "
                                     "VALUES (?, ?, ?, 'sup-1', 'approved', 1700000000)");
        // The parameters are numbered because the order id is used twice. The lines equal those of
        // addOrder; 499 is the last line index.
        Statement addLines(file.db, "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 499) "
                                    "INSERT INTO purchase_order_items (id, purchase_order_id, product_id, quantity, unit_price, tax, "
                                    "total, received_quantity) SELECT ?1 || '-' || i, ?1, 'p-' || ((?2 * 500 + i) % 100000 + 1), 4, "
                                    "5.25, 3.15, 24.15, 4 FROM n");
        // The column positions matter below: 3 is received, 4 is invoiced, 5 is the price.
        Statement readLines(file.db, "SELECT id, product_id, quantity, received_quantity, qty_invoiced, unit_price FROM "
                                     "purchase_order_items WHERE purchase_order_id = ? ORDER BY rowid");
        Statement readStock(file.db, "SELECT quantity, purchase_price, server_id FROM products WHERE id = ?");
        Statement writeStock(file.db, "UPDATE products SET quantity = ?, purchase_price = ?, synced = 0, updated_at = ? WHERE id = ?");
        Statement invoiced(file.db, "UPDATE purchase_order_items SET qty_invoiced = qty_invoiced + ?, synced = 0 WHERE id = ?");
        Statement remaining(file.db, "SELECT SUM(quantity - received_quantity) FROM purchase_order_items WHERE purchase_order_id = ?");
        Statement status(file.db, "UPDATE purchase_orders SET status = ?, synced = 0 WHERE id = ?");
        Statement queue(file.db, "INSERT INTO sync_queue (entity_type, entity_id, operation, payload, endpoint, method, priority, "
                                 "idempotency_key, created_at) VALUES (?, ?, ?, ?, ?, 'POST', 1, ?, ?)");
        int round = 0;
        for (auto _ : state) {
            state.PauseTiming();
            const QString order = QStringLiteral("po-") + QString::number(round);
            addHeader.text(1, order).text(2, QString::number(round + 1)).text(3, order).run();
            addLines.text(1, order).integer(2, round).run();
            ++round;
            // Only the queue entry carries this id; no purchase_invoices row is written in this
            // benchmark.
            const QString invoice = newUuidV4();
            state.ResumeTiming();
            const qint64 now = QDateTime::currentSecsSinceEpoch();
            exec(file.db, "BEGIN IMMEDIATE");
            struct Line {
                QString id;
                QString product;
                // The received quantity less the quantity already invoiced.
                double left;
                double price;
            };
            // The lines are read to the end first, since the loop below updates the same table the
            // read walks through.
            std::vector<Line> lines;
            lines.reserve(kLines);
            readLines.text(1, order);
            while (readLines.step())
                lines.push_back({readLines.column(0), readLines.column(1),
                                 sqlite3_column_double(readLines.s, 3) - sqlite3_column_double(readLines.s, 4),
                                 sqlite3_column_double(readLines.s, 5)});
            for (const Line &l : lines) {
                readStock.text(1, l.product);
                double quantity = 0;
                double cost = 0;
                if (readStock.step()) {
                    quantity = sqlite3_column_double(readStock.s, 0);
                    cost = sqlite3_column_double(readStock.s, 1);
                    while (readStock.step()) {
                    }
                }
                // For p-1, stock 1 at 4 plus 4 at 5.25 gives (4 + 21) / 5 = 5.
                const double next = quantity + l.left;
                const double newCost = quantity > 0 && next > 0 ? (quantity * cost + l.left * l.price) / next : l.price;
                writeStock.real(1, next).real(2, newCost).integer(3, now).text(4, l.product).run();
                invoiced.real(1, l.left).text(2, l.id).run();
            }
            // The sum asks what is still to be received, not what is still to be invoiced. Here it
            // is 4 - 4 = 0 on every line, so the order becomes received; a line received short
            // would make it partial. For an order without lines SUM gives NULL, which reads as 0.
            remaining.text(1, order);
            const double rem = remaining.step() ? sqlite3_column_double(remaining.s, 0) : 0;
            while (remaining.step()) {
            }
            status.text(1, rem > 0 ? QStringLiteral("partial") : QStringLiteral("received")).text(2, order).run();
            queue.text(1, QStringLiteral("purchase_order")).text(2, order).text(3, QStringLiteral("update"))
                .text(4, QStringLiteral(R"({"id":1,"status":"received"})")).text(5, QStringLiteral("/purchase/order/approve"))
                .text(6, newUuidV4()).integer(7, now).run();
            queue.text(1, QStringLiteral("purchase_invoice")).text(2, invoice).text(3, QStringLiteral("create")).text(4, payload)
                .text(5, QStringLiteral("/purchase/invoice/store")).text(6, newUuidV4()).integer(7, now).run();
            exec(file.db, "COMMIT");
        }
    }
    state.SetItemsProcessed(state.iterations() * kLines);
}

} // namespace

// Both sides of a pair run 40 rounds, so they write the same number of invoices from the same
// seed. Above 200 rounds products would repeat, and their stock and cost would build on earlier
// invoices.
BENCHMARK(directInvoiceOf500Lines)->Unit(benchmark::kMillisecond)->Iterations(40);
BENCHMARK(bareDirectInvoiceTransaction)->Unit(benchmark::kMillisecond)->Iterations(40);
BENCHMARK(invoiceFromOrderOf500Lines)->Unit(benchmark::kMillisecond)->Iterations(40);
BENCHMARK(bareInvoiceFromOrderTransaction)->Unit(benchmark::kMillisecond)->Iterations(40);
