// A purchase return of 500 lines approved on a device that is offline, among 100,000 products: the
// return store's approval (the draft and its lines read, the status, 500 stock moves, the invoice's
// return status from its approved returns, the queued approve, then the placeholder voucher with
// its lines and balances), beside bare SQLite transactions doing the same reads and writes with
// prepared statements on the calling thread (one for the approval, one for the voucher, as the
// store commits them). The drafts are stored before the clock starts. Times are wall-clock time
// per approval, since the store works on the database thread. Run with
// QT_LOGGING_RULES="velmora.debug=false", as the tests do: the store's diagnostic lines otherwise
// cost more than its statements.
#include "core/db/app_database.h"
#include "core/db/ledger_values.h"
#include "core/platform/connectivity_monitor.h"
#include "core/platform/platform_providers.h"
#include "core/platform/uuid.h"
#include "features/returns/data/return_repository.h"
#include "support/test_environment.h"

#include "support/bare_sqlite.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QCoroTask>

#include <memory>
#include <vector>

using namespace velmora;
using velmora::bench::exec;
using velmora::bench::Statement;

namespace {

constexpr int kProducts = 100'000;
constexpr int kLines = 500;
// Drafts stored and iterations run, on both sides. An approval uses up its draft, and the loops
// index the drafts without a bounds check, so the registrations at the end must use this same
// number.
constexpr int kApprovals = 20;
const QString kInvoice = QStringLiteral("1f000000-0000-4000-8000-000000000001");
const QString kSupplier = QStringLiteral("5c000000-0000-4000-8000-000000000001");

// Blocks the benchmark until the coroutine has finished, running a nested event loop meanwhile, so
// an iteration spans a whole approval.
template <typename T> T wait(QCoro::Task<T> task)
{
    return QCoro::waitFor(std::move(task));
}

// The products, a supplier, the accounts a purchase return books to, and an invoice of 1,000 of
// each of the first 500 products, so every return leaves it partly returned.
void seed(const std::shared_ptr<AppDatabase> &db)
{
    wait(db->customStatement(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                                            "INSERT INTO products (id, name, code, selling_price, purchase_price, quantity) "
                                            "SELECT printf('p-%06d', i), 'Product ' || i, 'C' || i, 10, 6, 100000 FROM n"),
                             {qint64(kProducts)}));
    wait(db->customStatement(QStringLiteral("INSERT INTO contacts (id, name, is_supplier) VALUES (?, 'Supplier', 1)"), {kSupplier}));
    // The default_for roles let the store find the accounts, while the bare side names them by id.
    // Renaming a-ap, a-inv or a-vat means changing the booked table below as well.
    wait(db->customStatement(QStringLiteral("INSERT INTO accounts (id, code, name, type, nature, default_for) VALUES "
                                            "('a-ap', '2100', 'Payable', 'liability', 'credit', ?), "
                                            "('a-inv', '1300', 'Inventory', 'asset', 'debit', ?), "
                                            "('a-vat', '1400', 'VAT input', 'asset', 'debit', ?)"),
                             {AccountRole::accountsPayable, AccountRole::inventory, AccountRole::vatInput}));
    // The total agrees with the lines: 500 of 1,000 units at 6 make 3,000,000.
    wait(db->customStatement(QStringLiteral("INSERT INTO purchase_invoices (id, invoice_number, supplier_id, status, total) "
                                            "VALUES (?, 'PI-1', ?, 'approved', 3000000)"),
                             {kInvoice, kSupplier}));
    // Line i invoices product i * 37 % 100,000 + 1: p-000038, p-000075 and so on to p-018501, with
    // no product twice.
    wait(db->customStatement(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                                            "INSERT INTO purchase_invoice_items (id, purchase_invoice_id, product_id, quantity, unit_price, total) "
                                            "SELECT 'pii-' || i, ?, printf('p-%06d', i * 37 % ? + 1), 1000, 6, 6000 FROM n"),
                             {qint64(kLines), kInvoice, qint64(kProducts)}));
}

// One line per product spread over the catalogue, one unit each, with a little tax.
std::vector<ReturnItemInput> returnLines()
{
    std::vector<ReturnItemInput> lines;
    lines.reserve(kLines);
    for (int i = 1; i <= kLines; ++i) {
        const QString product = QString::asprintf("p-%06d", i * 37 % kProducts + 1);
        // Filled by position, so the values must follow the order of the struct's fields. A line
        // comes to 6 plus 0.9 tax, a return of 500 lines to 3,450 with 450 tax, the totals the
        // bare side writes into its drafts.
        lines.push_back({product, QStringLiteral("Product"), 1.0, 6.0, 6.0, 0.9, 0.0});
    }
    return lines;
}

void returnStoreApprove(benchmark::State &state)
{
    // Declared first and so destroyed last, after the scope and the database that live in it.
    test::TestEnvironment folder;
    auto offline = std::make_shared<ConnectivityMonitor>();
    offline->setOnline(false);
    // Nothing leaves the machine: the device is offline and no tenant is signed in.
    ProviderScope scope(std::vector<ProviderOverride>{connectivityMonitorProvider.overrideWithValue(offline)});
    auto db = scope.read(appDatabaseProvider);
    seed(db);
    auto returns = scope.read(returnRepositoryProvider);
    std::vector<QString> drafts;
    // Creating a draft writes 500 lines, so all of them are made before the loop, where the
    // library does not time them.
    for (int i = 0; i < kApprovals; ++i)
        drafts.push_back(wait(returns->createPurchaseReturn({.contactId = kSupplier,
                                                             .items = returnLines(),
                                                             .purchaseInvoiceId = kInvoice,
                                                             .returnDate = QDateTime::currentDateTime()})));
    size_t next = 0;
    for (auto _ : state)
        wait(returns->approvePurchaseReturn(drafts[next++]));

    // Looks at three effects of the approvals after the timing. The operation filter leaves out
    // queue entries of other kinds, and p-000038 is on each return with one unit, so 20 approvals
    // must leave 99,980 of 100,000.
    const auto check = wait(db->customSelect(QStringLiteral("SELECT (SELECT COUNT(*) FROM vouchers WHERE return_ref IS NOT NULL) AS v, "
                                                            "(SELECT COUNT(*) FROM sync_queue WHERE operation = 'approve') AS q, "
                                                            "(SELECT quantity FROM products WHERE id = 'p-000038') AS stock"))
                                .getSingle());
    if (check.read<qint64>(u"v") != qint64(next) || check.read<qint64>(u"q") != qint64(next)
        || check.read<double>(u"stock") != 100000.0 - double(next))
        state.SkipWithError("an approval did not book its voucher, queue its approve or move its stock");
    state.SetItemsProcessed(state.iterations());
    // The database is closed while the scope is still there to serve it, then the local handles
    // are dropped, and the scope is disposed last.
    wait(db->close());
    returns.reset();
    db.reset();
    scope.disposeAll();
}

void bareApproveTransactions(benchmark::State &state)
{
    test::TestEnvironment folder;
    QString file;
    {
        // The program's own database code creates the schema and the seed, so both sides work on
        // the same tables. Closing it before the block ends leaves the bare connection alone on
        // the file, with no other writer to wait for.
        ProviderScope scope;
        auto db = scope.read(appDatabaseProvider);
        seed(db);
        file = appDatabaseFilePath();
        wait(db->close());
        scope.disposeAll();
    }
    sqlite3 *db = nullptr;
    // Without the CREATE flag a missing file is an error here, not a new empty database. NOMUTEX
    // fits because this connection stays on the calling thread.
    if (sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
        state.SkipWithError("cannot open the seeded file");
        return;
    }
    {
        // The drafts, as the store leaves them.
        const std::vector<ReturnItemInput> lines = returnLines();
        std::vector<QString> drafts;
        {
            // The literals are the sums of the lines: 500 * 6.9 = 3,450 and 500 * 0.9 = 450. The
            // voucher is booked from them, so they must change together with the item values
            // below.
            Statement header(db, "INSERT INTO purchase_returns (id, return_number, purchase_invoice_id, contact_id, return_date, status, "
                                 "total_amount, tax_amount, synced, created_at) VALUES (?, ?, ?, ?, ?, 'draft', 3450, 450, 0, ?)");
            Statement item(db, "INSERT INTO purchase_return_items (id, purchase_return_id, product_id, product_name, quantity, "
                               "unit_price, tax, discount, total) VALUES (?, ?, ?, 'Product', 1, 6, 0.9, 0, 6.9)");
            // One transaction for all 20 drafts and their 10,000 lines. It commits before the
            // measured loop, and the block ends the two insert statements.
            exec(db, "BEGIN IMMEDIATE");
            for (int i = 0; i < kApprovals; ++i) {
                const QString id = newUuidV4();
                const qint64 now = QDateTime::currentSecsSinceEpoch();
                header.text(1, id).text(2, QStringLiteral("PR-DRAFT-") + id.left(8)).text(3, kInvoice).text(4, kSupplier)
                    .integer(5, now).integer(6, now).run();
                for (const ReturnItemInput &l : lines)
                    item.text(1, newUuidV4()).text(2, id).text(3, l.productId).run();
                drafts.push_back(id);
            }
            exec(db, "COMMIT");
        }

        // Prepared once and bound anew in each iteration, so parsing and planning stay outside the
        // measured time. They live in the outer block, which ends before sqlite3_close, as that
        // refuses a connection with unfinalized statements.
        Statement readHeader(db, "SELECT status, total_amount, tax_amount FROM purchase_returns WHERE id = ?");
        Statement readLines(db, "SELECT product_id, quantity FROM purchase_return_items WHERE purchase_return_id = ? ORDER BY rowid");
        Statement mark(db, "UPDATE purchase_returns SET status = 'approved', synced = 0 WHERE id = ? AND status = 'draft'");
        Statement stock(db, "UPDATE products SET quantity = quantity + ? WHERE id = ?");
        Statement invoiced(db, "SELECT SUM(quantity) FROM purchase_invoice_items WHERE purchase_invoice_id = ?");
        // Counts approved returns only, so it has to run after the mark in the same transaction to
        // include the return being approved.
        Statement returned(db, "SELECT SUM(i.quantity) FROM purchase_return_items i JOIN purchase_returns r ON r.id = i.purchase_return_id "
                               "WHERE r.purchase_invoice_id = ? AND r.status = 'approved'");
        Statement invoice(db, "UPDATE purchase_invoices SET return_status = ?, returned_at = ? WHERE id = ?");
        Statement queue(db, "INSERT INTO sync_queue (entity_type, entity_id, operation, payload, endpoint, method, priority, "
                            "idempotency_key, created_at) VALUES ('purchase_return', ?, 'approve', ?, ?, 'POST', 1, ?, ?)");
        Statement voucher(db, "INSERT INTO vouchers (id, voucher_number, type, status, contact_id, description, total_amount, "
                              "voucher_date, created_at, synced, idempotency_key, return_ref) "
                              "VALUES (?, ?, 'JV', 'approved', ?, ?, ?, ?, ?, 1, ?, ?)");
        Statement voucherLine(db, "INSERT INTO voucher_items (id, voucher_id, account_id, account_name, debit, credit, description) "
                                  "VALUES (?, ?, ?, ?, ?, ?, ?)");
        Statement balance(db, "UPDATE accounts SET current_balance = current_balance + ? WHERE id = ?");
        size_t next = 0;
        for (auto _ : state) {
            const QString id = drafts[next++];
            const qint64 now = QDateTime::currentSecsSinceEpoch();
            readHeader.text(1, id);
            double total = 0, tax = 0;
            while (readHeader.step()) {
                total = sqlite3_column_double(readHeader.s, 1);
                tax = sqlite3_column_double(readHeader.s, 2);
            }
            std::vector<std::pair<QString, double>> moves;
            moves.reserve(kLines);
            readLines.text(1, id);
            // The lines are read to the end before the transaction begins, so the write lock is
            // not held while reading them.
            while (readLines.step())
                moves.emplace_back(readLines.column(0), sqlite3_column_double(readLines.s, 1));

            // Takes the write lock at once instead of at the first update.
            exec(db, "BEGIN IMMEDIATE");
            mark.text(1, id).run();
            // A purchase return sends goods back to the supplier, so the quantity is added with
            // its sign turned.
            for (const auto &[product, quantity] : moves)
                stock.real(1, -quantity).text(2, product).run();
            double in = 0, out = 0;
            invoiced.text(1, kInvoice);
            while (invoiced.step())
                in = sqlite3_column_double(invoiced.s, 0);
            returned.text(1, kInvoice);
            while (returned.step())
                out = sqlite3_column_double(returned.s, 0);
            // The invoice has 500,000 units. The first approval finds 500 returned and the
            // twentieth 10,000, so this stays partial throughout; full would need the returned sum
            // to reach the invoiced one.
            invoice.text(1, out >= in ? QStringLiteral("full") : QStringLiteral("partial")).integer(2, now).text(3, kInvoice).run();
            // The idempotency key is built from the return's id, so a second approve of the same
            // return would carry the same key. The endpoint holds the local id between %LOCAL_ and
            // %.
            queue.text(1, id).text(2, QStringLiteral(R"({"local_id":")") + id + QStringLiteral(R"("})"))
                .text(3, QStringLiteral("/purchase-returns/%LOCAL_") + id + QStringLiteral("%/approve"))
                .text(4, QStringLiteral("approve-pr-") + id).integer(5, now).run();
            exec(db, "COMMIT");

            const QString voucherId = newUuidV4();
            // Debits and credits balance: 3,450 against the payable account, 3,000 out of
            // inventory without the tax, and 450 out of input VAT.
            const struct {
                const char *account;
                double debit, credit;
            } booked[] = {{"a-ap", total, 0}, {"a-inv", 0, total - tax}, {"a-vat", 0, tax}};
            // A second transaction, since the approval is already committed. An iteration
            // therefore pays for two commits.
            exec(db, "BEGIN IMMEDIATE");
            // The return_ref ties the voucher to its return, as purchase_return: followed by the
            // id.
            voucher.text(1, voucherId).text(2, QStringLiteral("JV-DRAFT-") + voucherId.left(8)).text(3, kSupplier)
                .text(4, QStringLiteral("Purchase Return")).real(5, total).integer(6, now).integer(7, now).text(8, newUuidV4())
                .text(9, QStringLiteral("purchase_return:") + id).run();
            for (const auto &b : booked) {
                voucherLine.text(1, newUuidV4()).text(2, voucherId).text(3, QString::fromLatin1(b.account)).text(4, QStringLiteral("Account"))
                    .real(5, b.debit).real(6, b.credit).text(7, QStringLiteral("Purchase Return")).run();
                // Balances are kept as debit minus credit whatever the account's nature: a-ap
                // rises by 3,450, a-inv falls by 3,000 and a-vat by 450, so the three changes add
                // up to zero.
                balance.real(1, b.debit - b.credit).text(2, QString::fromLatin1(b.account)).run();
            }
            exec(db, "COMMIT");
        }
        state.SetItemsProcessed(state.iterations());
    }
    sqlite3_close(db);
}

} // namespace

// The fixed count matches the drafts prepared. Left to choose, the library would repeat the
// function with growing counts and index past them.
BENCHMARK(returnStoreApprove)->Unit(benchmark::kMillisecond)->Iterations(kApprovals);
BENCHMARK(bareApproveTransactions)->Unit(benchmark::kMillisecond)->Iterations(kApprovals);
