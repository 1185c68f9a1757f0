// Recording sales at the counter into a database of 100,000 products, the device offline (the road
// that writes most: the order, its lines, their stock, the queue entry and the local voucher with
// its account balances), beside one bare SQLite transaction per sale that writes the same rows with
// prepared statements on the calling thread, the two taking turns in one run (the benchmark says
// how). Each sale has three lines of products picked across the catalogue. The times are
// wall-clock time per sale, since the service works on the database thread.
#include "core/api/api_settings.h"
#include "core/db/app_database.h"
#include "core/platform/json.h"
#include "core/platform/platform_providers.h"
#include "core/platform/uuid.h"
#include "core/sync/number_pool/number_pool_service.h"
#include "features/pos/data/order_service.h"
#include "support/test_environment.h"

#include "support/bare_sqlite.h"
#include "support/turns.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QCoreApplication>
#include <QCoroTask>
#include <QDir>

#include <memory>
#include <stdexcept>

using namespace velmora;
using velmora::bench::bareCopyOf;
using velmora::bench::exec;
using velmora::bench::Statement;
using velmora::bench::takeTurns;

namespace {

constexpr int kProducts = 100'000;
constexpr int kSales = 10'000;
constexpr int kLinesPerSale = 3;

template <typename T> T wait(QCoro::Task<T> task)
{
    return QCoro::waitFor(std::move(task));
}

// Every client of the scope points at a closed port on this machine: nothing a benchmark runs (the
// number pool asking for a range while no tenant is signed in, say) reaches another address, and
// what asks all the same is refused at once, as an unreachable server would leave it.
ApiSettings closedLoopback()
{
    ApiSettings api;
    api.tenantBase = [](const QString &) -> QString { return QStringLiteral("http://127.0.0.1:1/api/v1"); };
    api.centralBase = QStringLiteral("http://127.0.0.1:1/api/central");
    return api;
}

QString productId(int n)
{
    return QStringLiteral("p-") + QString::number(n).rightJustified(6, QLatin1Char('0'));
}

// The lines of sale `n`: three products spread over the catalogue.
CartState cartFor(int n)
{
    CartState cart;
    for (int k = 0; k < kLinesPerSale; ++k) {
        CartItem line;
        const int product = int((qint64(n) * 7919 + k * 33'331) % kProducts) + 1;
        line.productId = productId(product);
        line.productName = QStringLiteral("Product ") + QString::number(product);
        line.price = Money::fromMinor(1000);
        line.purchasePrice = Money::fromMinor(400);
        line.quantity = 1.0 + k;
        cart.items.push_back(line);
    }
    return cart;
}

// The file every benchmark starts from: the program's schema, the catalogue, the accounts a sale
// books to, and number pools that never run dry.
void seed(const std::shared_ptr<AppDatabase> &db)
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    wait(db->customStatement(
        QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                       "INSERT INTO products (id, name, selling_price, purchase_price, quantity, server_id) "
                       "SELECT printf('p-%06d', i), 'Product ' || i, 10, 4, 1000000000, 'srv-' || i FROM n"),
        {qint64(kProducts)}));
    const char *accounts[][4] = {{"a-cash", "1111", "main_cash", "debit"},
                                 {"a-sales", "4100", "sales_revenue", "credit"},
                                 {"a-ar", "1200", "accounts_receivable", "debit"},
                                 {"a-cogs", "5100", "cogs", "debit"},
                                 {"a-inv", "1300", "inventory", "debit"}};
    for (const auto &a : accounts)
        wait(db->customStatement(QStringLiteral("INSERT INTO accounts (id, code, name, type, nature, default_for, server_id) "
                                                "VALUES (?, ?, ?, 'asset', ?, ?, NULL)"),
                                 {QString::fromUtf8(a[0]), QString::fromUtf8(a[1]), QString::fromUtf8(a[0]),
                                  QString::fromUtf8(a[3]), QString::fromUtf8(a[2])}));
    for (const char *entity : {"order", "voucher"})
        wait(db->customStatement(
            QStringLiteral("INSERT INTO number_pools (id, entity, range_start, range_end, next_unused, format, reservation_id, "
                           "reserved_at, expires_at, exhausted) VALUES (?, ?, 1, 100000000, 1, 'N-{n:08d}', NULL, ?, ?, 0)"),
            {newUuidV4(), QString::fromUtf8(entity), now, now + NumberPoolService::kDefaultLifetimeMs}));
}

// The queued payload of a sale as the service writes it, so the bare twin's queue rows are as
// large as the service's.
QString payloadOf(const CartState &cart, const QString &id, const QString &key, qint64 number)
{
    Json lines = Json::array();
    for (const CartItem &item : cart.items)
        lines.push_back(Json{{"id", QString(QStringLiteral("srv-") + QString::number(item.productId.mid(2).toInt())).toStdString()},
                             {"quantity", item.quantity},
                             {"price", item.unitPrice().toJson()},
                             {"purchase_price", item.purchasePrice.toJson()},
                             {"tax", 0.0},
                             {"discount", 0.0}});
    Json payload = Json::object();
    payload["user_id"] = 0;
    payload["type"] = "a-cash";
    payload["paid_amount"] = 60.0;
    payload["collected_cash"] = 60.0;
    payload["payment_method"] = "cash";
    payload["coupon_code"] = nullptr;
    payload["coupon_discount"] = 0.0;
    payload["extra_discount"] = 0.0;
    payload["source"] = "pos";
    payload["cart"] = lines;
    payload["created_at"] = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toStdString();
    payload["local_id"] = id.toStdString();
    payload["idempotency_key"] = key.toStdString();
    payload["reserved_number"] = number;
    return toJsonText(payload);
}

// The same rows as the service writes for a sale, in one transaction: two numbers (the pool's
// advance and its audit row), the order and its lines, the stock, the queue entry (its payload as
// large as the service's), the voucher with its lines and the four account balances. Prepared
// once, on the calling thread, as the program keeps its own statements.
class BareSaleWriter {
public:
    explicit BareSaleWriter(sqlite3 *db) : _db(db) {}

    void write(int n)
    {
        const CartState cart = cartFor(n);
        const QString id = newUuidV4();
        const QString key = newUuidV4();
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        const double total = cart.grandTotal().toDouble();
        double cost = 0;
        for (const CartItem &item : cart.items)
            cost += item.purchasePrice.toDouble() * item.baseQuantity();
        exec(_db, "BEGIN IMMEDIATE");
        for (const char *entity : {"order", "voucher"}) {
            _pool.text(1, QString::fromUtf8(entity)).run();
            _audit.text(1, newUuidV4()).text(2, QString::fromUtf8(entity)).integer(3, _number)
                .text(4, QStringLiteral("N-") + QString::number(_number)).integer(5, now * 1000).text(6, id).run();
            ++_number;
        }
        _order.text(1, id).real(2, total).real(3, total).integer(4, now).text(5, key).run();
        for (const CartItem &item : cart.items) {
            _line.text(1, newUuidV4()).text(2, id).text(3, item.productId).text(4, item.productName)
                .real(5, item.quantity).real(6, item.price.toDouble()).real(7, item.purchasePrice.toDouble()).real(8, item.quantity).run();
            _stock.real(1, item.baseQuantity()).text(2, item.productId).real(3, item.baseQuantity()).run();
        }
        _queue.text(1, id).text(2, payloadOf(cart, id, key, _number)).text(3, key).integer(4, now).run();
        const QString voucherId = newUuidV4();
        _voucher.text(1, voucherId).text(2, QStringLiteral("RV-") + QString::number(_number)).text(3, QStringLiteral("POS Sale"))
            .real(4, total).integer(5, now).integer(6, now).text(7, id).text(8, newUuidV4()).run();
        const struct {
            const char *account;
            double debit, credit;
        } lines[] = {{"a-cash", total, 0}, {"a-sales", 0, total}, {"a-cogs", cost, 0}, {"a-inv", 0, cost}};
        for (const auto &l : lines) {
            const QString account = QString::fromUtf8(l.account);
            _voucherLine.text(1, newUuidV4()).text(2, voucherId).text(3, account).text(4, account).real(5, l.debit)
                .real(6, l.credit).text(7, QStringLiteral("POS Sale")).run();
            _balance.real(1, l.debit - l.credit).text(2, account).run();
        }
        exec(_db, "COMMIT");
    }

private:
    sqlite3 *_db;
    qint64 _number = 1;
    Statement _pool{_db, "UPDATE number_pools SET next_unused = next_unused + 1 WHERE entity = ?"};
    Statement _audit{_db, "INSERT INTO number_pool_audit (id, entity, number, formatted, issued_at, used_by) "
                          "VALUES (?, ?, ?, ?, ?, ?)"};
    Statement _order{_db, "INSERT INTO orders (id, order_amount, total_tax, total_discount, order_status, payment_method, "
                          "paid_amount, source, synced, created_at, idempotency_key) "
                          "VALUES (?, ?, 0, 0, 'completed', 'cash', ?, 'pos', 0, ?, ?)"};
    Statement _line{_db, "INSERT INTO order_items (id, order_id, product_id, product_name, quantity, price, purchase_price, "
                         "tax, discount, unit_quantity) VALUES (?, ?, ?, ?, ?, ?, ?, 0, 0, ?)"};
    Statement _stock{_db, "UPDATE products SET quantity = quantity - ? WHERE id = ? AND quantity >= ?"};
    Statement _queue{_db, "INSERT INTO sync_queue (entity_type, entity_id, operation, payload, endpoint, method, priority, "
                          "idempotency_key, created_at) VALUES ('order', ?, 'create', ?, '/pos/place/order', 'POST', 0, ?, ?)"};
    Statement _voucher{_db, "INSERT INTO vouchers (id, voucher_number, type, status, description, total_amount, voucher_date, "
                            "created_at, synced, order_id, idempotency_key) VALUES (?, ?, 'RV', 'approved', ?, ?, ?, ?, 1, ?, ?)"};
    Statement _voucherLine{_db, "INSERT INTO voucher_items (id, voucher_id, account_id, account_name, debit, credit, description) "
                                "VALUES (?, ?, ?, ?, ?, ?, ?)"};
    Statement _balance{_db, "UPDATE accounts SET current_balance = current_balance + ?, synced = 0 WHERE id = ?"};
};

constexpr int kWarmUp = 200;
constexpr int kRound = 500;

// The service and the bare writer take turns as bench/support/turns.h says, kRound sales at a
// time, until each has recorded kSales; each round's ratio is reported too.
void placeOrderBesideBare(benchmark::State &state)
{
    test::TestEnvironment folder;
    auto offline = std::make_shared<ConnectivityMonitor>();
    offline->setOnline(false);
    // Nothing leaves the machine: the device is offline and no tenant is signed in.
    auto scope = std::make_unique<ProviderScope>(std::vector<ProviderOverride>{
        connectivityMonitorProvider.overrideWithValue(offline),
        apiSettingsProvider.overrideWithValue(closedLoopback()),
    });
    auto db = scope->read(appDatabaseProvider);
    seed(db);
    auto service = scope->read(orderServiceProvider);
    sqlite3 *bareDb = nullptr;
    try {
        bareDb = bareCopyOf(appDatabaseFilePath());
    } catch (const std::exception &e) {
        state.SkipWithError(e.what());
        return;
    }
    {
        BareSaleWriter bare(bareDb);
        const auto sale = [&service](int i) {
            const PlacedOrder placed = wait(service->placeOrder(cartFor(i), Money::fromMinor(6000)));
            benchmark::DoNotOptimize(placed);
        };
        int n = 0;
        for (int i = 0; i < kWarmUp; ++i) {
            sale(n);
            bare.write(n++);
        }
        n = takeTurns(state, kRound, n, sale, [&bare](int i) { bare.write(i); }, true);
        const qint64 vouchers =
            wait(db->customSelect(QStringLiteral("SELECT COUNT(*) AS n FROM vouchers")).getSingle()).read<qint64>(u"n");
        if (vouchers != n)
            state.SkipWithError("not every sale booked its voucher");
    }
    sqlite3_close(bareDb);
    wait(db->close());
    service.reset();
    db.reset();
    scope->disposeAll();
}

} // namespace

BENCHMARK(placeOrderBesideBare)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(kSales / kRound);
