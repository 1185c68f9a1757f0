#include "trial_shop.h"

#include "trial_typed.h"

#include "core/db/app_database.h"
#include "core/db/connection.h"
#include "core/db/ledger_values.h"
#include "core/db/sync_queue_status.h"
#include "core/platform/clock.h"
#include "core/platform/connectivity_monitor.h"
#include "core/platform/exception_text.h"
#include "core/platform/platform_providers.h"
#include "core/platform/preference_store.h"
#include "core/platform/provider_scope.h"
#include "core/sync/engine/sync_engine.h"
#include "features/accounts/data/account_ledger_check.h"
#include "features/contacts/data/contact_repository.h"
#include "features/currency/data/currency_repository.h"
#include "features/orders/data/refund_repository.h"
#include "features/pos/data/order_service.h"
#include "features/pos/providers/cart_provider.h"
#include "features/pos/providers/checkout_provider.h"
#include "features/pos/providers/product_units_provider.h"
#include "features/products/data/product_repository.h"
#include "features/products/data/product_variant_repository.h"
#include "features/purchase/data/grn_service.h"
#include "features/purchase/data/purchase_invoice_service.h"
#include "features/purchase/data/purchase_order_repository.h"
#include "features/purchase/data/supplier_payment_repository.h"
#include "features/reports/data/server_report_client.h"
#include "features/reports/data/server_report_parsers.h"
#include "features/reports/providers/report_providers.h"
#include "features/reports/providers/server_first_report_providers.h"
#include "features/returns/data/return_form_reader.h"
#include "features/returns/data/return_repository.h"
#include "features/stock_take/data/stock_take_repository.h"
#include "features/vouchers/data/voucher_repository.h"
#include "features/warehouses/data/stock_transfer_repository.h"
#include "support/fake_tenant.h"
#include "support/fake_tenant_routes.h"

#include <QCoroTimer>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QFile>
#include <QTimer>

#include <sqlite3.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <map>
#include <random>
#include <set>

namespace velmora::trials {

namespace {

using namespace std::chrono_literals;


// ---- the plan ----

enum class Step {
    Sale,
    MultiCurrencySale,
    Voucher,
    VoucherReversal,
    Refund,
    SalesReturn,
    SalesReturnReversal,
    PurchaseOrder,
    DirectPurchase,
    PurchaseReturn,
    PurchaseReturnReversal,
    Transfer,
    StockTake,
    SupplierPayment,
    PaymentReversal,
    ContactEdit,
    ContactCreate,
    ProductEdit,
    ProductCreate,
    RateChange,
};

const char *stepName(Step s)
{
    switch (s) {
    case Step::Sale: return "sale";
    case Step::MultiCurrencySale: return "mc-sale";
    case Step::Voucher: return "voucher";
    case Step::VoucherReversal: return "voucher-reversal";
    case Step::Refund: return "refund";
    case Step::SalesReturn: return "sales-return";
    case Step::SalesReturnReversal: return "sales-return-reversal";
    case Step::PurchaseOrder: return "purchase-order";
    case Step::DirectPurchase: return "direct-purchase";
    case Step::PurchaseReturn: return "purchase-return";
    case Step::PurchaseReturnReversal: return "purchase-return-reversal";
    case Step::Transfer: return "transfer";
    case Step::StockTake: return "stock-take";
    case Step::SupplierPayment: return "supplier-payment";
    case Step::PaymentReversal: return "payment-reversal";
    case Step::ContactEdit: return "contact-edit";
    case Step::ContactCreate: return "contact-create";
    case Step::ProductEdit: return "product-edit";
    case Step::ProductCreate: return "product-create";
    case Step::RateChange: return "rate-change";
    }
    return "?";
}

struct PlannedStep {
    Step kind = Step::Sale;
    bool offline = false;
    std::uint64_t seed = 0; // the step's own choices
};

struct ShopPlan {
    std::vector<PlannedStep> steps;
    int pushEvery = 3;
    bool deviceWarehouse = false; // the device works from the second warehouse
};

// A day's steps drawn by weight; the draws come in this order, so a seed plans the same day.
struct PlanShape {
    std::uint64_t salt;
    int pushSpread;  // a push every 1 to this many steps
    int fewestSteps;
    int stepSpread;  // that many more at most, less one
    int offlineOdds; // one step in this many is made offline
};

ShopPlan planDrawn(std::uint64_t seed, const PlanShape &shape, const std::vector<std::pair<Step, int>> &weights)
{
    std::mt19937_64 rng(seed * 0x9E3779B97F4A7C15ull + shape.salt);
    const auto below = [&rng](int n) { return int(rng() % std::uint64_t(n)); };
    int total = 0;
    for (const auto &w : weights)
        total += w.second;
    ShopPlan plan;
    plan.pushEvery = 1 + below(shape.pushSpread);
    plan.deviceWarehouse = below(2) == 0;
    const int steps = shape.fewestSteps + below(shape.stepSpread);
    for (int i = 0; i < steps; ++i) {
        int pick = below(total);
        PlannedStep step;
        for (const auto &w : weights) {
            if (pick < w.second) {
                step.kind = w.first;
                break;
            }
            pick -= w.second;
        }
        step.offline = below(shape.offlineOdds) == 0;
        step.seed = rng();
        plan.steps.push_back(step);
    }
    return plan;
}

// The second till's day: it works on what the first one sold and made, giving back part of it
// (refunds and returns of box and variant lines, online and offline) and editing some of the same
// records, with a sale of its own now and then.
ShopPlan secondTillPlanFor(std::uint64_t seed)
{
    static const std::vector<std::pair<Step, int>> kWeights = {
        {Step::Refund, 3},      {Step::SalesReturn, 3}, {Step::SalesReturnReversal, 1}, {Step::ContactEdit, 2},
        {Step::ProductEdit, 2}, {Step::Sale, 2},        {Step::Voucher, 1},             {Step::ProductCreate, 1},
    };
    return planDrawn(seed, {.salt = 202, .pushSpread = 3, .fewestSteps = 6, .stepSpread = 7, .offlineOdds = 3}, kWeights);
}

ShopPlan shopPlanFor(std::uint64_t seed)
{
    // Sales come most often; what acts on a sale comes after some.
    static const std::vector<std::pair<Step, int>> kWeights = {
        {Step::Sale, 6},           {Step::MultiCurrencySale, 2},    {Step::Voucher, 3},       {Step::VoucherReversal, 1},
        {Step::Refund, 2},         {Step::SalesReturn, 2},          {Step::SalesReturnReversal, 1},
        {Step::PurchaseOrder, 2},  {Step::DirectPurchase, 2},       {Step::PurchaseReturn, 1}, {Step::PurchaseReturnReversal, 1},
        {Step::Transfer, 2},       {Step::StockTake, 1},            {Step::SupplierPayment, 2}, {Step::PaymentReversal, 1},
        {Step::ContactEdit, 2},    {Step::ContactCreate, 1},        {Step::ProductEdit, 2},   {Step::RateChange, 1},
        {Step::ProductCreate, 1},
    };
    return planDrawn(seed, {.salt = 101, .pushSpread = 4, .fewestSteps = 12, .stepSpread = 13, .offlineOdds = 4}, kWeights);
}

// ---- the shop on the tenant ----

inline constexpr int kShopProducts = 6;
const char *const kUsd = "USD";
const char *const kKwd = "KWD";
// Pieces in a box: the first two products are sold and bought by the box as well.
inline constexpr int kBox = 12;

void seedTenant(test::FakeTenant &t)
{
    auto &currencies = t.store(QStringLiteral("currencies"));
    currencies.create({{"currency_code", "SAR"}, {"currency_symbol", "SR"}, {"name", "Riyal"}, {"exchange_rate", 1.0},
                       {"is_base", true}, {"decimal_places", 2}, {"is_active", true}});
    currencies.create({{"currency_code", kUsd}, {"currency_symbol", "$"}, {"name", "Dollar"}, {"exchange_rate", 3.75},
                       {"is_base", false}, {"decimal_places", 2}, {"is_active", true}});
    // A currency of three places beside the two-place ones: invoices are typed in it too.
    currencies.create({{"currency_code", kKwd}, {"currency_symbol", "KD"}, {"name", Json{{"en", "Dinar"}, {"ar", "دينار"}}},
                       {"exchange_rate", 12.25}, {"is_base", false}, {"decimal_places", 3}, {"is_active", true}});
    auto &units = t.store(QStringLiteral("units"));
    const Json piece = units.create({{"name", Json{{"en", "Piece"}, {"ar", "قطعة"}}}, {"short_name", "pc"}, {"status", 1}})["id"];
    const Json box = units.create({{"name", Json{{"en", "Box"}, {"ar", "كرتونة"}}}, {"short_name", "box"}, {"status", 1}})["id"];
    t.store(QStringLiteral("unit_conversions")).create({{"from_unit_id", piece}, {"to_unit_id", box}, {"conversion_factor", kBox}});
    auto &warehouses = t.store(QStringLiteral("warehouses"));
    const qint64 main = warehouses.create({{"name", "Main"}, {"code", "W1"}, {"is_default", true}, {"is_active", true}, {"sort_order", 1}})["id"]
                            .get<qint64>();
    const qint64 back = warehouses.create({{"name", "Back"}, {"code", "W2"}, {"is_default", false}, {"is_active", true}, {"sort_order", 2}})["id"]
                            .get<qint64>();
    auto &accounts = t.store(QStringLiteral("accounts"));
    struct Row {
        const char *code, *name, *type, *role;
    };
    const Row chart[] = {
        {"1101", "Cash", "asset", "main_cash"},          {"1105", "Receivable", "asset", "accounts_receivable"},
        {"1106", "Inventory", "asset", "inventory"},      {"2101", "Payable", "liability", "accounts_payable"},
        {"2102", "VAT output", "liability", "vat_output"}, {"3101", "Capital", "equity", "capital"},
        {"4101", "Sales", "revenue", "sales_revenue"},    {"5101", "Cost of goods", "expense", "cogs"},
        {"5102", "Rent", "expense", ""},
    };
    for (const Row &r : chart) {
        const std::string type = r.type;
        accounts.create({{"code", r.code},
                         {"name", r.name},
                         {"type", type},
                         {"nature", type == "asset" || type == "expense" ? "debit" : "credit"},
                         {"is_parent", false},
                         {"is_system", *r.role != 0},
                         {"default_for", *r.role ? Json(r.role) : Json()},
                         {"sub_type", std::string(r.role) == "main_cash" ? Json("asset_cash") : Json()},
                         {"current_balance", 0.0},
                         {"opening_balance", 0.0},
                         {"status", 1}});
    }
    t.store(QStringLiteral("cost_centers"))
        .create({{"name", Json{{"en", "Shop floor"}, {"ar", "صالة المحل"}}}, {"code", "CC-1"}, {"type", "cost_center"}, {"is_active", true}});
    auto &contacts = t.store(QStringLiteral("contacts"));
    contacts.create({{"type", "supplier"}, {"name", "Gulf Foods"}, {"phone", "+966 50 100"}, {"balance", 0.0}});
    contacts.create({{"type", "supplier"}, {"name", "Najd Wholesale"}, {"phone", "+966 50 200"}, {"balance", 0.0}});
    contacts.create({{"type", "customer"}, {"name", "Huda"}, {"phone", "+966 55 300"}, {"balance", 0.0}});
    contacts.create({{"type", "customer"}, {"name", "Omar"}, {"phone", "+966 55 400"}, {"balance", 0.0}});
    auto &products = t.store(QStringLiteral("products"));
    auto &stocks = t.store(QStringLiteral("warehouse_stocks"));
    for (int n = 1; n <= kShopProducts - 1; ++n) {
        const double atMain = 40 + 5 * n + (n <= 2 ? 60 : 0);
        const double atBack = 30 + 3 * n;
        const std::string code = "SHOP-" + std::to_string(n);
        const Json product = products.create({{"title", Json{{"en", "Item " + std::to_string(n)}, {"ar", "صنف " + std::to_string(n)}}},
                                              {"product_code", code},
                                              {"barcode", code},
                                              {"selling_price", 4.0 + 2.5 * n},
                                              {"purchase_price", 2.0 + 1.25 * n},
                                              {"quantity", atMain + atBack},
                                              {"tax", n % 2 ? 15 : 0},
                                              {"discount", 0},
                                              {"discount_type", "flat"},
                                              {"unit_type", "Piece"},
                                              {"item_type", "product"},
                                              {"has_variants", false},
                                              {"multi_unit_enabled", n <= 2},
                                              {"status", 1}});
        stocks.create({{"warehouse_id", main}, {"product_id", product["id"]}, {"variant_id", nullptr}, {"quantity", atMain}});
        stocks.create({{"warehouse_id", back}, {"product_id", product["id"]}, {"variant_id", nullptr}, {"quantity", atBack}});
    }
    // A product sold in variants, each with its own price and stock in both warehouses.
    const Json coffee = products.create({{"title", Json{{"en", "Coffee"}, {"ar", "قهوة"}}},
                                         {"product_code", "SHOP-6"},
                                         {"barcode", "SHOP-6"},
                                         {"selling_price", 24.0},
                                         {"purchase_price", 15.0},
                                         {"quantity", 0},
                                         {"tax", 15},
                                         {"discount", 0},
                                         {"discount_type", "flat"},
                                         {"unit_type", "Piece"},
                                         {"item_type", "product"},
                                         {"has_variants", true},
                                         {"multi_unit_enabled", false},
                                         {"status", 1}});
    double coffeeStock = 0;
    for (int v = 0; v < 2; ++v) {
        const std::string code = "SHOP-6-" + std::to_string(v + 1);
        const Json variant = t.store(QStringLiteral("product_variants"))
                                 .create({{"product_id", coffee["id"]},
                                          {"name", v == 0 ? "Light" : "Dark"},
                                          {"name_ar", v == 0 ? "فاتح" : "غامق"},
                                          {"product_code", code},
                                          {"barcode", code},
                                          {"selling_price", v == 0 ? 24.0 : 26.5},
                                          {"purchase_price", 15.0},
                                          {"quantity", 70.0},
                                          {"tax", 15},
                                          {"discount", 0},
                                          {"discount_type", "flat"},
                                          {"sort_order", v + 1},
                                          {"status", 1}});
        stocks.create({{"warehouse_id", main}, {"product_id", coffee["id"]}, {"variant_id", variant["id"]}, {"quantity", 40.0}});
        stocks.create({{"warehouse_id", back}, {"product_id", coffee["id"]}, {"variant_id", variant["id"]}, {"quantity", 30.0}});
        coffeeStock += 70.0;
    }
    products.update(coffee["id"].get<qint64>(), {{"quantity", coffeeStock}});
}

// ---- the child ----

// Where the trial's time line starts is the child's clock; the dates the steps write come from it.
void writeShopLine(const QString &folder, const QString &line)
{
    const QByteArray path = QFile::encodeName(folder + QLatin1Char('/') + QLatin1String(kCompletionLog));
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (fd < 0)
        qFatal("shop child: cannot open the completion log");
    const QByteArray bytes = line.toUtf8() + '\n';
    if (::write(fd, bytes.constData(), size_t(bytes.size())) != bytes.size() || ::fsync(fd) != 0)
        qFatal("shop child: cannot write the completion log");
    ::close(fd);
}

QStringList shopLog(const QString &folder)
{
    QFile log(folder + QLatin1Char('/') + QLatin1String(kCompletionLog));
    if (!log.open(QIODevice::ReadOnly))
        return {};
    QStringList out;
    for (const QByteArray &line : log.readAll().split('\n'))
        if (!line.isEmpty())
            out << QString::fromUtf8(line);
    return out;
}

// A refusal the program is meant to give the user, not a fault.
bool expectedRefusal(const QString &message)
{
    static const char *const kExpected[] = {"left to give back", "Insufficient stock", "insufficient stock", "short",
                                            "nothing left", "already", "exceeds",
                                            // Offline without numbers or a way to the server: the program says so.
                                            "no active pool on device", "offline", "Offline",
                                            // The rate is set online only, in the words its Part gives.
                                            "متاح أونلاين فقط"};
    for (const char *e : kExpected)
        if (message.contains(QLatin1String(e)))
            return true;
    return false;
}

class ShopDay {
public:
    ShopDay(ProviderScope *scope, ChildOptions options, std::shared_ptr<ConnectivityMonitor> network)
        : _scope(scope), _options(std::move(options)), _network(std::move(network))
    {
    }

    QCoro::Task<int> run()
    {
        _db = _scope->read(appDatabaseProvider);
        _engine = _scope->read(syncEngineProvider);
        _clock = _scope->read(clockProvider);
        const QString &work = _options.work;
        _till = work.startsWith(QLatin1String("shop-b")) ? QStringLiteral("B") : QStringLiteral("A");
        const bool last = work.endsWith(QLatin1String("-last")) || work == QLatin1String("shop-final");
        const ShopPlan plan = work == QLatin1String("shop-final") ? ShopPlan{}
                              : _till == QLatin1String("B")        ? secondTillPlanFor(_options.seed)
                                                                   : shopPlanFor(_options.seed);
        // As the program does once signed in: the engine polls and pushes by itself.
        _engine->startPeriodicSync();
        QStringList lines = shopLog(_options.folder);
        if (!lines.contains(QStringLiteral("ready"))) {
            auto setUp = _signIn(plan);
            if (!co_await setUp)
                co_return kChildFailed;
            writeShopLine(_options.folder, QStringLiteral("ready"));
        } else {
            auto load = _scope->notifier(currencyRepositoryProvider)->_loadFromDb();
            co_await load;
        }
        int done = 0;
        for (const QString &l : lines)
            done += l.startsWith(QLatin1String("step ")) ? 1 : 0;
        // The attempts at the step a kill cut short: it is made again, as the next attempt.
        std::map<qint64, qint64> begun;
        for (const Json &entry : readTyped(_options.folder)) {
            if (entry.value("till", Json()) == Json(_till.toStdString()) && entry.contains("step"))
                begun[entry["step"].get<qint64>()] = std::max(begun[entry["step"].get<qint64>()], entry.value("attempt", qint64(1)));
        }
        if (begun.count(done))
            qInfo("shop child: step %d was begun %lld time(s) and not done", done, qint64(begun[done]));
        for (int i = done; i < int(plan.steps.size()); ++i) {
            const PlannedStep &step = plan.steps[size_t(i)];
            _random.seed(step.seed);
            _stepIndex = i;
            _attempt = begun.count(i) ? begun[i] + 1 : 1;
            _network->setOnline(!step.offline);
            QString outcome;
            try {
                auto work = _step(step.kind);
                outcome = co_await work;
            } catch (...) {
                const QString message = exceptionText(std::current_exception()).simplified();
                outcome = (expectedRefusal(message) ? QStringLiteral("refused ") : QStringLiteral("failed ")) + message;
            }
            _network->setOnline(true);
            writeShopLine(_options.folder, QStringLiteral("step %1 %2 ").arg(i).arg(QLatin1String(stepName(step.kind))) + outcome);
            if ((i + 1) % plan.pushEvery == 0) {
                auto push = _engine->pushPending();
                co_await push;
            }
        }
        _network->setOnline(true);
        if (last) {
            // Nothing pressed: whatever is due goes out by itself, or the log says what stayed.
            auto waited = _waitForTheQueueByItself();
            const qint64 left = co_await waited;
            writeShopLine(_options.folder, QStringLiteral("left by itself %1").arg(left));
        }
        // The queue out, the server's state down, and what that pull let go out too.
        for (int round = 0; round < 2; ++round) {
            auto drained = _drain();
            if (!co_await drained)
                co_return kChildQueueNotDrained;
            auto pulled = _pullWhole();
            co_await pulled;
        }
        auto drained = _drain();
        if (!co_await drained)
            co_return kChildQueueNotDrained;
        if (work == QLatin1String("shop-final")) {
            auto compare = _compareReports();
            co_await compare;
        }
        auto close = _db->close();
        co_await close;
        co_return 0;
    }

private:
    // ---- helpers ----

    int _below(int n) { return n <= 0 ? 0 : int(_random() % std::uint64_t(n)); }
    bool _chance(int percent) { return _below(100) < percent; }

    QCoro::Task<std::vector<QueryRow>> _rows(QString sql, SqlArgs args = {})
    {
        auto query = _db->customSelect(std::move(sql), std::move(args)).get();
        co_return co_await query;
    }
    QCoro::Task<std::optional<QueryRow>> _any(QString sql, SqlArgs args = {})
    {
        auto read = _rows(std::move(sql), std::move(args));
        std::vector<QueryRow> rows = co_await read;
        if (rows.empty())
            co_return std::nullopt;
        co_return rows[size_t(_below(int(rows.size())))];
    }
    QCoro::Task<QString> _idOf(QString sql, SqlArgs args = {})
    {
        auto row = _any(std::move(sql), std::move(args));
        const std::optional<QueryRow> found = co_await row;
        co_return found ? found->at(0).text() : QString();
    }

    // Whole pulls until the shop is on the device; false when it never came.
    QCoro::Task<bool> _signIn(ShopPlan plan)
    {
        for (int attempt = 0; attempt < 40; ++attempt) {
            auto pulled = _pullWhole();
            co_await pulled;
            auto count = _rows(QStringLiteral("SELECT (SELECT COUNT(*) FROM products WHERE server_id IS NOT NULL) AS p, "
                                              "(SELECT COUNT(*) FROM warehouses WHERE server_id IS NOT NULL) AS w, "
                                              "(SELECT COUNT(*) FROM accounts WHERE default_for = 'main_cash') AS a, "
                                              "(SELECT COUNT(*) FROM currencies WHERE currency_code IN ('USD', 'KWD')) - 1 AS c, "
                                              "(SELECT COUNT(*) FROM product_variants WHERE server_id IS NOT NULL) / 2 AS v, "
                                              "(SELECT COUNT(*) FROM unit_conversions) AS u, "
                                              "(SELECT COUNT(*) FROM contacts WHERE is_supplier = 1 AND server_id IS NOT NULL) AS s"));
            const std::vector<QueryRow> rows = co_await count;
            const QueryRow &r = rows.front();
            if (r.read<qint64>(u"p") >= kShopProducts && r.read<qint64>(u"w") >= 2 && r.read<qint64>(u"a") >= 1
                && r.read<qint64>(u"c") >= 1 && r.read<qint64>(u"s") >= 2 && r.read<qint64>(u"v") >= 1 && r.read<qint64>(u"u") >= 1) {
                if (plan.deviceWarehouse) {
                    auto back = _idOf(QStringLiteral("SELECT id FROM warehouses WHERE code = 'W2'"));
                    const QString id = co_await back;
                    auto set = PreferenceStore::instance().setString(QStringLiteral("device_warehouse_id"), id);
                    co_await set;
                }
                auto load = _scope->notifier(currencyRepositoryProvider)->_loadFromDb();
                co_await load;
                co_return true;
            }
            auto wait = QCoro::sleepFor(20ms);
            co_await wait;
        }
        qWarning("shop child: the shop never came down");
        co_return false;
    }

    QCoro::Task<void> _pullWhole()
    {
        // A cycle right after another is skipped, and so is one while the engine runs a cycle of
        // its own (which may have begun before the queue was drained): the cool-down passes first
        // (on the trial's clock), and a call that did not run a cycle is made again.
        for (int attempt = 0; attempt < 20; ++attempt) {
            auto cool = QCoro::sleepFor(std::chrono::milliseconds((SyncEngine::kCooldownSecs + 1) * 1000 / std::max(1, _options.clockScale)));
            co_await cool;
            if (_engine->isBusy())
                continue;
            const std::optional<QDateTime> before = _engine->lastSyncEnd;
            try {
                auto sync = _engine->fullSync();
                co_await sync;
            } catch (...) {
                qWarning("shop child: a pull failed: %s", qPrintable(exceptionText(std::current_exception())));
            }
            if (_engine->lastSyncEnd != before)
                co_return;
        }
        qWarning("shop child: no pull ran");
    }

    static QString stillToSendSql()
    {
        return QStringLiteral("SELECT COUNT(*) AS n FROM sync_queue WHERE status IN ('pending', 'in_progress') "
                              "OR (status = 'failed' AND retry_count < ") + QString::number(kSyncMaxRetries) + QStringLiteral(")");
    }

    // Waits, pressing nothing, until the queue holds nothing still to send or the engine has had
    // ten minutes of the till's time to send it; what is still there.
    QCoro::Task<qint64> _waitForTheQueueByItself()
    {
        const QDateTime until = _clock->now().addSecs(600);
        for (;;) {
            auto left = _rows(stillToSendSql());
            const qint64 n = (co_await left).front().read<qint64>(u"n");
            if (n == 0 || _clock->now() > until)
                co_return n;
            auto wait = QCoro::sleepFor(20ms);
            co_await wait;
        }
    }

    // Each report the server computes, against the one the till works out of the same records
    // (it holds everything by now): "report <name> same", or "report <name> differs" with the
    // first row that does.
    QCoro::Task<void> _compareReports()
    {
        const QDateTime from = trialOrigin().addDays(-40);
        const QDateTime to = _clock->now().addDays(1);
        const auto money = [](Money m) { return m.toString(); };
        const auto rowsOfTrial = [&money](const TrialBalanceData &d) {
            QStringList out;
            for (const TrialBalanceEntry &e : d.entries)
                out << e.accountCode + QLatin1Char(' ') + money(e.debit) + QLatin1Char('/') + money(e.credit);
            out.sort();
            out << QStringLiteral("total ") + money(d.totalDebit) + QLatin1Char('/') + money(d.totalCredit);
            return out;
        };
        const auto rowsOfProfit = [&money](const ProfitLossData &d) {
            QStringList out;
            for (const auto *list : {&d.revenues, &d.expenses})
                for (const ProfitLossEntry &e : *list)
                    out << e.accountCode + QLatin1Char(' ') + money(e.amount);
            out.sort();
            out << QStringLiteral("total ") + money(d.totalRevenue) + QLatin1Char('/') + money(d.totalExpenses);
            return out;
        };
        const auto rowsOfSheet = [&money](const BalanceSheetData &d) {
            QStringList out;
            for (const auto *list : {&d.assets, &d.liabilities, &d.equity})
                for (const BalanceSheetEntry &e : *list)
                    out << e.accountCode + QLatin1Char(' ') + money(e.balance);
            out.sort();
            out << QStringLiteral("total ") + money(d.totalAssets) + QLatin1Char('/') + money(d.totalLiabilities) + QLatin1Char('/')
                       + money(d.totalEquity);
            return out;
        };
        // The server's days carry no tax.
        const auto rowsOfDaily = [&money](const DailySalesData &d) {
            return QStringList{QStringLiteral("total ") + money(d.totalSales) + QLatin1Char('/') + QString::number(d.totalOrders)};
        };
        const auto rowsOfAging = [&money](const AgingReportData &d) {
            QStringList out;
            for (const AgingEntry &e : d.entries)
                out << e.contactName + QLatin1Char(' ') + money(e.total);
            out.sort();
            out << QStringLiteral("total ") + money(d.grandTotal);
            return out;
        };
        const auto judge = [this](const QString &name, const QStringList &local, const QStringList &server) {
            QString verdict = QStringLiteral("report ") + name + QStringLiteral(" same");
            for (qsizetype i = 0; i < std::max(local.size(), server.size()); ++i) {
                if (local.value(i) != server.value(i)) {
                    verdict = QStringLiteral("report %1 differs: local \"%2\", server \"%3\"").arg(name, local.value(i), server.value(i));
                    break;
                }
            }
            writeShopLine(_options.folder, verdict);
        };
        auto client = _scope->read(serverReportClientProvider);
        try {
            auto localTrial = _scope->read(trialBalanceRepositoryProvider)->getTrialBalance(to);
            auto serverTrial = client->trialBalance(from, to);
            judge(QStringLiteral("trial-balance"), rowsOfTrial(co_await localTrial), rowsOfTrial(ServerReports::trialBalance((co_await serverTrial).data)));
            auto localProfit = _scope->read(profitLossRepositoryProvider)->getProfitLoss(from, to);
            auto serverProfit = client->profitLoss(from, to);
            judge(QStringLiteral("profit-loss"), rowsOfProfit(co_await localProfit), rowsOfProfit(ServerReports::profitLoss((co_await serverProfit).data)));
            auto localSheet = _scope->read(balanceSheetRepositoryProvider)->getBalanceSheet(to);
            auto serverSheet = client->balanceSheet(to);
            judge(QStringLiteral("balance-sheet"), rowsOfSheet(co_await localSheet), rowsOfSheet(ServerReports::balanceSheet((co_await serverSheet).data)));
            auto localDaily = _scope->read(dailySalesRepositoryProvider)->getDailySales(from, to);
            auto serverDaily = client->dailySales(from, to);
            judge(QStringLiteral("daily-sales"), rowsOfDaily(co_await localDaily),
                  rowsOfDaily(ServerReports::dailySales((co_await serverDaily).data, _clock->now())));
            for (const AgingType type : {AgingType::receivables, AgingType::payables}) {
                auto localAging = _scope->read(agingRepositoryProvider)->getAgingReport(type);
                auto serverAging = type == AgingType::receivables ? client->agingReceivables() : client->agingPayables();
                judge(type == AgingType::receivables ? QStringLiteral("aging-receivables") : QStringLiteral("aging-payables"),
                      rowsOfAging(co_await localAging), rowsOfAging(ServerReports::aging((co_await serverAging).data, type)));
            }
            // The goods reports ask the server first; each source is asked on its own here. A
            // product's stock is held against the server's in the inventory's rows.
            const auto performance = _scope->read(salesPerformanceRepositoryProvider);
            const auto rowsOfPerformance = [&money](const SalesPerformanceData &d) {
                return QStringList{QStringLiteral("total ") + money(d.totalRevenue) + QLatin1Char('/') + QString::number(d.totalQuantity)
                                   + QLatin1Char('/') + QString::number(d.totalTransactions)};
            };
            auto localPerformance = performance->_computeLocal(from, QStringLiteral("desc"), to);
            auto serverPerformance = performance->_fetchFromServer(from, QStringLiteral("desc"), to);
            judge(QStringLiteral("sales-performance"), rowsOfPerformance(co_await localPerformance), rowsOfPerformance(co_await serverPerformance));
            const auto sold = _scope->read(soldGoodsRepositoryProvider);
            const auto rowsOfSold = [&money](const SoldGoodsData &d) {
                return QStringList{QStringLiteral("total ") + QString::number(d.totalQty) + QLatin1Char('/') + money(d.totalRevenue)};
            };
            auto localSold = sold->_computeLocal(from, to);
            auto serverSold = sold->_fetchFromServer(from, to);
            judge(QStringLiteral("sold-goods"), rowsOfSold(co_await localSold), rowsOfSold(co_await serverSold));
            const auto bought = _scope->read(purchasedGoodsRepositoryProvider);
            // Lines and value: an invoice made from a receipt of boxes holds its lines in pieces
            // on the till and in boxes on the server, so the quantities are of different units.
            const auto rowsOfBought = [&money](const PurchasedGoodsData &d) {
                return QStringList{QStringLiteral("total ") + QString::number(d.totalItems) + QLatin1Char('/') + money(d.totalValue)};
            };
            auto localBought = bought->_computeLocal(std::nullopt, std::nullopt);
            auto serverBought = bought->_fetchFromServer(std::nullopt, std::nullopt);
            judge(QStringLiteral("purchased-goods"), rowsOfBought(co_await localBought), rowsOfBought(co_await serverBought));
            const auto inventory = _scope->read(inventoryReportRepositoryProvider);
            const auto rowsOfInventory = [](const InventoryReportData &d) {
                QStringList out;
                for (const InventoryItem &i : d.items) {
                    QString row = i.code + QLatin1Char(' ') + QString::number(i.quantity);
                    for (const InventoryVariantItem &v : i.variants)
                        row += QLatin1Char(' ') + v.code.value_or(QString()) + QLatin1Char('=') + QString::number(v.quantity);
                    out << row;
                }
                out.sort();
                out << QStringLiteral("total %1/%2/%3/%4").arg(d.totalProducts).arg(d.inStock).arg(d.lowStock).arg(d.outOfStock);
                return out;
            };
            auto localInventory = inventory->_computeLocal(std::nullopt);
            auto serverInventory = inventory->_fetchFromServer(std::nullopt);
            judge(QStringLiteral("inventory"), rowsOfInventory(co_await localInventory), rowsOfInventory(co_await serverInventory));
        } catch (...) {
            writeShopLine(_options.folder, QStringLiteral("report failed ") + exceptionText(std::current_exception()).simplified());
        }
    }

    // An edit about to be made: a run killed between its commit and its typed line leaves the
    // record holding either value, and the check takes either.
    void _tentatively(Json entry)
    {
        entry["tentative"] = true;
        _typed(std::move(entry));
    }

    // A record about to be made: what it will be typed as goes to the log first, so that a run
    // killed after the write and before its typed line leaves a record that is known to be typed.
    void _begin(Json entry)
    {
        entry["tentative"] = true;
        _typed(std::move(entry));
    }

    // Each entry names the step and the attempt at it that typed it.
    void _typed(Json entry)
    {
        entry["till"] = _till.toStdString();
        entry["step"] = _stepIndex;
        entry["attempt"] = _attempt;
        appendTyped(_options.folder, std::move(entry));
    }

    // The confirmed entry of a create begun with _begin().
    void _made(Json entry, const QString &id)
    {
        entry["id"] = id.toStdString();
        _typed(std::move(entry));
    }

    QCoro::Task<bool> _drain()
    {
        static const QString kStillToSend = QStringLiteral(
            "SELECT COUNT(*) AS n FROM sync_queue WHERE status IN ('pending', 'in_progress') "
            "OR (status = 'failed' AND retry_count < ") + QString::number(kSyncMaxRetries) + QStringLiteral(")");
        const auto deadline = QDateTime::currentDateTimeUtc().addSecs(90);
        for (;;) {
            auto push = _engine->pushPending();
            co_await push;
            auto left = _rows(kStillToSend);
            if ((co_await left).front().read<qint64>(u"n") == 0)
                break;
            if (QDateTime::currentDateTimeUtc() > deadline) {
                qWarning("shop child: the queue still holds entries to send after 90 s");
                co_return false;
            }
            auto wait = QCoro::sleepFor(10ms);
            co_await wait;
        }
        auto last = _engine->pushPending();
        co_await last;
        co_return true;
    }

    QCoro::Task<QString> _step(Step kind)
    {
        switch (kind) {
        case Step::Sale: return _sale(false);
        case Step::MultiCurrencySale: return _sale(true);
        case Step::Voucher: return _voucher();
        case Step::VoucherReversal: return _voucherReversal();
        case Step::Refund: return _refund();
        case Step::SalesReturn: return _salesReturn();
        case Step::SalesReturnReversal: return _salesReturnReversal();
        case Step::PurchaseOrder: return _purchaseOrder();
        case Step::DirectPurchase: return _directPurchase();
        case Step::PurchaseReturn: return _purchaseReturn();
        case Step::PurchaseReturnReversal: return _purchaseReturnReversal();
        case Step::Transfer: return _transfer();
        case Step::StockTake: return _stockTake();
        case Step::SupplierPayment: return _supplierPayment();
        case Step::PaymentReversal: return _paymentReversal();
        case Step::ContactEdit: return _contactEdit();
        case Step::ContactCreate: return _contactCreate();
        case Step::ProductEdit: return _productEdit();
        case Step::ProductCreate: return _productCreate();
        case Step::RateChange: return _rateChange();
        }
        return _skipped();
    }

    static QCoro::Task<QString> _skipped() { co_return QStringLiteral("skipped"); }
    static QString done(const QString &id) { return QStringLiteral("done ") + id; }

    // ---- the steps ----

    // A sale rung up as the cashier does it, through the cart: products and variants added one
    // unit at a time, then each line's quantity, unit (a box of the products sold by the box),
    // discount and warehouse set. What the cashier typed goes to the typed log with the price
    // the shelf showed; the cart's own figures are not taken as the truth.
    QCoro::Task<QString> _sale(bool twoCurrencies)
    {
        auto products = _rows(QStringLiteral("SELECT id FROM products WHERE server_id IS NOT NULL AND active = 1 ORDER BY id"));
        const std::vector<QueryRow> catalogue = co_await products;
        auto warehouses = _rows(QStringLiteral("SELECT id FROM warehouses WHERE is_active = 1 ORDER BY code"));
        const std::vector<QueryRow> stores = co_await warehouses;
        auto productRepository = _scope->read(productRepositoryProvider);
        auto variants = _scope->read(productVariantRepositoryProvider);
        CartNotifier cart;
        cart.applyScale(2);
        Json lines = Json::array();
        QStringList taken;
        for (int n = 1 + _below(3); n > 0 && !catalogue.empty(); --n) {
            const QString id = catalogue[size_t(_below(int(catalogue.size())))].read<QString>(u"id");
            auto reading = productRepository->getById(id);
            const std::optional<Product> product = co_await reading;
            if (!product || taken.contains(id))
                continue;
            taken << id;
            Json line{{"product", id.toStdString()}, {"tax_rate", product->tax}};
            CartAddResult added = CartAddResult::outOfStock;
            if (product->hasVariants) {
                auto listing = variants->getByProduct(id);
                const std::vector<ProductVariant> options = co_await listing;
                if (options.empty())
                    continue;
                const ProductVariant &v = options[size_t(_below(int(options.size())))];
                added = cart.addVariant(v, *product);
                line["variant"] = v.id.toStdString();
                line["list_price"] = v.sellingPrice;
                line["tax_rate"] = v.tax;
            } else {
                added = cart.addProduct(*product);
                line["list_price"] = product->sellingPrice;
            }
            if (added != CartAddResult::added || cart.state().items.empty())
                continue;
            const QString key = cart.state().items.back().cartKey();
            const double quantity = 1 + _below(3);
            cart.updateQuantity(key, quantity);
            // The cart lets no more in than the till holds in stock, and the cashier sees the
            // quantity it took: that is what the sale must hold.
            line["quantity"] = cart.state().items.back().quantity;
            if (product->multiUnitEnabled && _chance(40)) {
                auto options = readProductUnitOptions(_db, _scope->read(unitRepositoryProvider),
                                                      _scope->read(unitConversionRepositoryProvider), id);
                for (const UnitOption &u : co_await options) {
                    if (u.factor > 1.0) {
                        cart.updateUnit(key, u.unitId, u.unitName, u.factor);
                        line["unit_factor"] = u.factor;
                        break;
                    }
                }
            }
            if (_chance(30)) {
                const Money each = Money::fromMinor(25 * (1 + _below(4)), 2);
                cart.updateItemDiscount(key, each);
                line["discount_each"] = each.toDouble();
            }
            if (!stores.empty() && _chance(50)) {
                const QString w = stores[size_t(_below(int(stores.size())))].read<QString>(u"id");
                cart.updateItemWarehouse(key, w);
                line["warehouse"] = w.toStdString();
            }
            lines.push_back(line);
        }
        if (cart.state().items.empty())
            co_return QStringLiteral("skipped");
        // The cart keeps the lines a stock limit let in; the typed log, those the cashier made.
        if (lines.size() != cart.state().items.size())
            co_return QStringLiteral("skipped");
        // A sale paid in two currencies is made out to a customer, as checkout asks; others now
        // and then.
        auto pickCustomer = _idOf(QStringLiteral("SELECT id FROM contacts WHERE is_customer = 1 AND server_id IS NOT NULL"));
        const QString customer = co_await pickCustomer;
        const std::optional<QString> chosen = twoCurrencies || _chance(30) ? std::optional<QString>(customer) : std::nullopt;
        _scope->notifier(selectedCustomerIdProvider)->set(chosen);
        // Now and then by card; a sale in two currencies is paid in cash of both.
        const PaymentMethod method = !twoCurrencies && _chance(20) ? PaymentMethod::card : PaymentMethod::cash;
        _scope->notifier(selectedPaymentProvider)->set(method);
        const CartState sold = cart.state();
        Json fields = Json::object();
        fields["customer"] = chosen ? Json(chosen->toStdString()) : Json();
        if (!twoCurrencies)
            fields["payment_method"] = paymentMethodWireValue(method).toStdString();
        const Json typed{{"kind", "order"}, {"op", "create"}, {"places", 2}, {"fields", fields}, {"lines", lines}};
        auto service = _scope->read(orderServiceProvider);
        const Money total = sold.grandTotal();
        if (!twoCurrencies) {
            _begin(typed);
            // Checkout holds the engine back for the length of a sale: a pull between the server's
            // answer and the sale's commit would take the stock twice.
            _engine->pause();
            std::optional<PlacedOrder> placed;
            std::exception_ptr failure;
            try {
                auto place = service->placeOrder(sold, total);
                placed = co_await place;
            } catch (...) {
                failure = std::current_exception();
            }
            _engine->resume();
            if (failure)
                std::rethrow_exception(failure);
            _made(typed, placed->id);
            co_return done(placed->id) + (placed->acceptedByServer ? QStringLiteral(" accepted") : QStringLiteral(" queued"));
        }
        auto currencies = _rows(QStringLiteral("SELECT id, currency_code, exchange_rate, is_base FROM currencies WHERE active = 1"));
        const std::vector<QueryRow> known = co_await currencies;
        std::optional<QueryRow> usd;
        std::optional<QueryRow> base;
        for (const QueryRow &c : known) {
            if (c.read<QString>(u"currency_code") == QLatin1String(kUsd))
                usd = c;
            else if (c.read<bool>(u"is_base"))
                base = c;
        }
        if (!usd || !base)
            co_return QStringLiteral("skipped");
        // A dollar or two, the rest in the base currency.
        const Money dollars = Money::fromMinor(100 * (1 + _below(2)), 2);
        const Money inBase = Money::fromDouble(dollars.toDouble() * usd->read<double>(u"exchange_rate"), 2);
        std::vector<McTenderLine> tenders{McTenderLine{usd->read<QString>(u"id"), QLatin1String(kUsd), dollars}};
        if (total > inBase)
            tenders.push_back(McTenderLine{base->read<QString>(u"id"), base->read<QString>(u"currency_code"), total - inBase});
        std::optional<McChangeLine> change;
        if (inBase > total)
            change = McChangeLine{base->read<QString>(u"id"), base->read<QString>(u"currency_code"), inBase - total};
        _begin(typed);
        _engine->pause();
        std::optional<PlacedOrder> placed;
        std::exception_ptr failure;
        try {
            auto place = service->placeOrderMultiCurrency(sold, change, tenders);
            placed = co_await place;
        } catch (...) {
            failure = std::current_exception();
        }
        _engine->resume();
        if (failure)
            std::rethrow_exception(failure);
        _made(typed, placed->id);
        co_return done(placed->id) + (placed->acceptedByServer ? QStringLiteral(" accepted") : QStringLiteral(" queued"));
    }

    QCoro::Task<QString> _voucher()
    {
        auto cashQuery = _idOf(QStringLiteral("SELECT id FROM accounts WHERE default_for = 'main_cash'"));
        const QString cash = co_await cashQuery;
        auto rentQuery = _idOf(QStringLiteral("SELECT id FROM accounts WHERE code = '5102'"));
        const QString rent = co_await rentQuery;
        if (cash.isEmpty() || rent.isEmpty())
            co_return QStringLiteral("skipped");
        const Money amount = Money::fromMinor(100 + _below(5000), 2);
        // Dated a few days back, described in Arabic, each line with its own words.
        const QDate day = _clock->now().toLocalTime().date().addDays(-_below(20));
        const QString description = QStringLiteral("إيجار ") + QString::number(1 + _below(99));
        auto costCentre = _idOf(QStringLiteral("SELECT id FROM cost_centers WHERE is_active = 1"));
        const QString centre = co_await costCentre;
        VoucherItemInput rentLine{rent, QStringLiteral("Rent"), amount, Money::fromMinor(0, 2), QStringLiteral("إيجار المحل")};
        if (!centre.isEmpty() && _chance(70))
            rentLine.costCenterId = centre;
        Json firstLine{{"account", rent.toStdString()}, {"debit", amount.toDouble()}, {"credit", 0.0}, {"description", "إيجار المحل"}};
        firstLine["cost_center"] = rentLine.costCenterId ? Json(rentLine.costCenterId->toStdString()) : Json();
        const Json typed{{"kind", "voucher"},
                         {"op", "create"},
                         {"places", 2},
                         {"fields", Json{{"type", "JV"}, {"description", description.toStdString()}, {"date", day.toString(Qt::ISODate).toStdString()},
                                         {"status", "draft"}}},
                         {"lines", Json::array({firstLine, Json{{"account", cash.toStdString()}, {"debit", 0.0}, {"credit", amount.toDouble()},
                                                                {"description", "نقد"}}})}};
        auto vouchers = _scope->read(voucherRepositoryProvider);
        _begin(typed);
        auto create = vouchers->create(std::nullopt, description, std::nullopt, std::nullopt,
                                       {rentLine, VoucherItemInput{cash, QStringLiteral("Cash"), Money::fromMinor(0, 2), amount, QStringLiteral("نقد")}},
                                       VoucherType::journal, QDateTime(day, QTime(10, 30)));
        const QString id = co_await create;
        _made(typed, id);
        if (_chance(70)) {
            const Json approved{{"kind", "voucher"}, {"op", "edit"}, {"id", id.toStdString()}, {"fields", Json{{"status", "approved"}}}};
            _tentatively(approved);
            auto approve = vouchers->approveVoucher(id);
            co_await approve;
            _typed(approved);
            co_return done(id) + QStringLiteral(" approved");
        }
        co_return done(id) + QStringLiteral(" draft");
    }

    QCoro::Task<QString> _voucherReversal()
    {
        auto pick = _idOf(QStringLiteral("SELECT id FROM vouchers WHERE status = 'approved' AND type = 'JV' "
                                         "AND COALESCE(description, '') = 'Rent'"));
        const QString id = co_await pick;
        if (id.isEmpty())
            co_return QStringLiteral("skipped");
        const Json reversed{{"kind", "voucher"}, {"op", "edit"}, {"id", id.toStdString()}, {"fields", Json{{"status", "cancelled"}}}};
        _tentatively(reversed);
        auto reverse = _scope->read(voucherRepositoryProvider)->reverseVoucher(id);
        const QString mirror = co_await reverse;
        _typed(reversed);
        co_return done(id) + QLatin1Char(' ') + mirror;
    }

    // A sale of this device's (not a refund of one), or none.
    QCoro::Task<QString> _anySale()
    {
        auto pick = _idOf(QStringLiteral("SELECT id FROM orders WHERE (customer_id IS NULL OR customer_id NOT LIKE 'refund:%') "
                                         "AND order_status = 'completed'"));
        co_return co_await pick;
    }

    QCoro::Task<QString> _refund()
    {
        auto pickSale = _anySale();
        const QString sale = co_await pickSale;
        if (sale.isEmpty())
            co_return QStringLiteral("skipped");
        auto pickLine = _any(QStringLiteral("SELECT id, product_id, variant_id, product_name, quantity FROM order_items WHERE order_id = ?"), {sale});
        const std::optional<QueryRow> line = co_await pickLine;
        if (!line)
            co_return QStringLiteral("skipped");
        RefundItem item;
        item.orderItemId = line->read<QString>(u"id");
        item.productId = line->read<QString>(u"product_id");
        item.variantId = line->readNullable<QString>(u"variant_id");
        item.productName = line->read<QString>(u"product_name");
        item.quantity = 1 + _below(2);
        auto refund = _scope->read(refundRepositoryProvider)->processRefund({item}, std::nullopt, sale, RefundReason::customerRequest);
        const QString id = co_await refund;
        co_return done(id);
    }

    QCoro::Task<QString> _salesReturn()
    {
        auto pickSale = _anySale();
        const QString sale = co_await pickSale;
        if (sale.isEmpty())
            co_return QStringLiteral("skipped");
        auto read = _scope->read(returnFormReaderProvider)->orderPreload(sale);
        const std::optional<OrderPreload> preload = co_await read;
        if (!preload || preload->fullyReturned || preload->lines.empty())
            co_return QStringLiteral("skipped");
        std::vector<ReturnItemInput> lines = preload->lines;
        if (_chance(50))
            lines.front().quantity = std::max(1.0, std::floor(lines.front().quantity / 2));
        Json typedLines = Json::array();
        for (const ReturnItemInput &l : lines) {
            Json line{{"product", l.productId.toStdString()}, {"quantity", l.quantity}};
            line["variant"] = l.variantId ? Json(l.variantId->toStdString()) : Json();
            typedLines.push_back(line);
        }
        const Json typed{{"kind", "sales_return"}, {"op", "create"}, {"fields", Json{{"order", sale.toStdString()}}}, {"lines", typedLines}};
        auto returns = _scope->read(returnRepositoryProvider);
        _begin(typed);
        auto create = returns->createSalesReturn({.items = lines, .orderId = sale, .returnDate = _clock->now()});
        const QString id = co_await create;
        _made(typed, id);
        if (_chance(70)) {
            auto approve = returns->approveSalesReturn(id);
            co_await approve;
            co_return done(id) + QStringLiteral(" approved");
        }
        co_return done(id) + QStringLiteral(" draft");
    }

    QCoro::Task<QString> _salesReturnReversal()
    {
        auto pick = _idOf(QStringLiteral("SELECT id FROM sales_returns WHERE status = 'approved'"));
        const QString id = co_await pick;
        if (id.isEmpty())
            co_return QStringLiteral("skipped");
        auto reverse = _scope->read(returnRepositoryProvider)->reverseSalesReturn(id);
        co_await reverse;
        co_return done(id);
    }

    QCoro::Task<QString> _supplier()
    {
        auto pick = _idOf(QStringLiteral("SELECT id FROM contacts WHERE is_supplier = 1 AND server_id IS NOT NULL"));
        co_return co_await pick;
    }

    // An order to a supplier with notes in Arabic, a date and an expected date, lines that carry a
    // tax or a discount, and now and then a line in boxes.
    QCoro::Task<QString> _purchaseOrder()
    {
        auto pickSupplier = _supplier();
        const QString supplier = co_await pickSupplier;
        auto products = _rows(QStringLiteral("SELECT id, purchase_price, multi_unit_enabled FROM products "
                                             "WHERE server_id IS NOT NULL AND active = 1 AND has_variants = 0 ORDER BY id"));
        const std::vector<QueryRow> catalogue = co_await products;
        if (supplier.isEmpty() || catalogue.empty())
            co_return QStringLiteral("skipped");
        std::vector<PurchaseOrderItemInput> items;
        Json lines = Json::array();
        QStringList taken;
        for (int n = 1 + _below(2); n > 0; --n) {
            const QueryRow &p = catalogue[size_t(_below(int(catalogue.size())))];
            if (taken.contains(p.read<QString>(u"id")))
                continue;
            taken << p.read<QString>(u"id");
            PurchaseOrderItemInput item;
            item.productId = p.read<QString>(u"id");
            item.quantity = 2 + _below(6);
            item.unitPrice = double(Money::fromDouble(p.readNullable<double>(u"purchase_price").value_or(2.0), 2).minorUnits() + _below(90)) / 100.0;
            if (p.read<bool>(u"multi_unit_enabled") && _chance(30)) {
                auto options = readProductUnitOptions(_db, _scope->read(unitRepositoryProvider), _scope->read(unitConversionRepositoryProvider),
                                                      item.productId);
                for (const UnitOption &u : co_await options) {
                    if (u.factor > 1.0) {
                        item.unitId = u.unitId;
                        item.unitName = u.unitName;
                        item.conversionFactor = u.factor;
                        item.unitPrice = item.unitPrice * u.factor;
                        break;
                    }
                }
            }
            if (_chance(40))
                item.discount = double(25 * (1 + _below(8))) / 100.0;
            else if (_chance(50))
                item.tax = double(Money::fromDouble(item.quantity * item.unitPrice * 0.15, 2).minorUnits()) / 100.0;
            items.push_back(item);
            lines.push_back(Json{{"product", item.productId.toStdString()}, {"quantity", item.quantity}, {"unit_price", item.unitPrice},
                                 {"tax", item.tax}, {"discount", item.discount}});
        }
        const QDate day = _clock->now().toLocalTime().date().addDays(-_below(5));
        const QDate expected = day.addDays(3 + _below(20));
        const QString notes = QStringLiteral("طلبية الأسبوع ") + QString::number(1 + _below(52));
        const Json typed{{"kind", "purchase_order"},
                         {"op", "create"},
                         {"places", 2},
                         {"fields", Json{{"supplier", supplier.toStdString()}, {"date", day.toString(Qt::ISODate).toStdString()},
                                         {"expected_date", expected.toString(Qt::ISODate).toStdString()}, {"notes", notes.toStdString()}}},
                         {"lines", lines}};
        auto orders = _scope->read(purchaseOrderRepositoryProvider);
        _begin(typed);
        auto create = orders->create(supplier, QDateTime(day, QTime(9, 0)), QDateTime(expected, QTime(9, 0)), items, notes);
        const QString id = co_await create;
        _made(typed, id);
        auto approve = orders->approve(id);
        co_await approve;
        QString how = QStringLiteral(" approved");
        if (_chance(50)) {
            const PurchaseOrderItemInput &first = items.front();
            GrnItemInput line{.productId = first.productId, .quantityReceived = qint64(1 + _below(int(first.quantity))),
                              .quantityRejected = 0};
            auto receive = _scope->read(grnServiceProvider)->createGRN(id, supplier, {line});
            how += QStringLiteral(" received ") + co_await receive;
        } else if (_chance(50)) {
            auto mark = orders->markReceived(id);
            co_await mark;
            how += QStringLiteral(" marked-received");
        }
        if (_chance(70)) {
            auto invoice = _scope->read(purchaseInvoiceServiceProvider)->createFromPurchaseOrder(id, 0);
            how += QStringLiteral(" invoiced ") + co_await invoice;
        }
        co_return done(id) + how;
    }

    // A supplier's invoice without an order, in the base currency or in a foreign one of two or
    // three places at a typed rate, into a warehouse, its line with a discount or a tax.
    QCoro::Task<QString> _directPurchase()
    {
        auto pickSupplier = _supplier();
        const QString supplier = co_await pickSupplier;
        auto products = _rows(QStringLiteral("SELECT id, name, purchase_price FROM products WHERE server_id IS NOT NULL AND active = 1 "
                                             "AND has_variants = 0 ORDER BY id"));
        const std::vector<QueryRow> catalogue = co_await products;
        auto warehouses = _rows(QStringLiteral("SELECT id FROM warehouses WHERE is_active = 1 ORDER BY code"));
        const std::vector<QueryRow> stores = co_await warehouses;
        auto foreign = _rows(QStringLiteral("SELECT id, currency_code, decimal_places, exchange_rate FROM currencies WHERE is_base = 0 AND active = 1 "
                                            "ORDER BY currency_code"));
        const std::vector<QueryRow> currencies = co_await foreign;
        if (supplier.isEmpty() || catalogue.empty())
            co_return QStringLiteral("skipped");
        std::optional<QueryRow> currency;
        if (!currencies.empty() && _chance(40))
            currency = currencies[size_t(_below(int(currencies.size())))];
        const int places = currency ? int(currency->read<qint64>(u"decimal_places")) : 2;
        const double unit = std::pow(10.0, places);
        const QueryRow &p = catalogue[size_t(_below(int(catalogue.size())))];
        PurchaseInvoiceLineItem line;
        line.productId = p.read<QString>(u"id");
        line.productName = p.read<QString>(u"name");
        line.quantity = 1 + _below(8);
        // A price with every place of the invoice's currency in use.
        line.unitPrice = double(qint64(std::round(p.readNullable<double>(u"purchase_price").value_or(2.0) * unit)) + 1 + _below(9)) / unit;
        // Amounts as money rounds them: 35.30 × 15 % is 5.30, not the 5.29 of its binary 5.2949….
        const auto atPlaces = [unit](double v) { return std::llround(std::round(v * unit * 1e6) / 1e6) / unit; };
        const double gross = atPlaces(line.quantity * line.unitPrice);
        double discount = 0.0;
        if (_chance(50)) {
            discount = double(1 + _below(int(gross * unit / 10) + 1)) / unit;
        } else if (_chance(60)) {
            line.taxRate = 15.0;
            line.taxAmount = atPlaces(gross * 0.15);
        }
        line.lineTotal = atPlaces(gross - discount + line.taxAmount);
        const QDate expiry = _clock->now().toLocalTime().date().addMonths(6 + _below(18));
        if (_chance(40)) {
            line.batchNumber = QStringLiteral("B-") + QString::number(1000 + _below(9000));
            line.expiryDate = QDateTime(expiry, QTime(0, 0));
        }
        const std::optional<QString> warehouse =
            !stores.empty() && _chance(50) ? std::optional<QString>(stores[size_t(_below(int(stores.size())))].read<QString>(u"id")) : std::nullopt;
        const double total = line.lineTotal;
        const double paid = _chance(50) ? std::floor(total / 2) : 0.0;
        const std::optional<double> rate =
            currency ? std::optional<double>(currency->read<double>(u"exchange_rate") + 0.01 * _below(5)) : std::nullopt;
        const QString notes = QStringLiteral("فاتورة مباشرة ") + QString::number(1 + _below(999));
        Json fields{{"supplier", supplier.toStdString()}, {"notes", notes.toStdString()}, {"paid_amount", paid}};
        fields["currency"] = currency ? Json(currency->read<QString>(u"id").toStdString()) : Json();
        fields["warehouse"] = warehouse ? Json(warehouse->toStdString()) : Json();
        if (rate)
            fields["exchange_rate"] = *rate;
        const Json typed{{"kind", "purchase_invoice"},
                         {"op", "create"},
                         {"places", places},
                         {"fields", fields},
                         {"lines", Json::array({Json{{"product", line.productId.toStdString()}, {"quantity", line.quantity},
                                                     {"unit_price", line.unitPrice}, {"tax_rate", line.taxRate}, {"discount", discount},
                                                     {"batch_number", line.batchNumber ? Json(line.batchNumber->toStdString()) : Json()},
                                                     {"expiry_date", line.expiryDate ? Json(expiry.toString(Qt::ISODate).toStdString()) : Json()}}})}};
        _begin(typed);
        auto create = _scope->read(purchaseInvoiceServiceProvider)
                          ->createDirectInvoice(currency ? std::optional<QString>(currency->read<QString>(u"id")) : std::nullopt, rate, warehouse,
                                                {line}, notes, paid, QStringLiteral("cash"), supplier);
        const QString id = co_await create;
        _made(typed, id);
        co_return done(id);
    }

    QCoro::Task<QString> _purchaseReturn()
    {
        auto pick = _idOf(QStringLiteral("SELECT id FROM purchase_invoices"));
        const QString invoice = co_await pick;
        if (invoice.isEmpty())
            co_return QStringLiteral("skipped");
        auto read = _scope->read(returnFormReaderProvider)->purchaseInvoicePreload(invoice);
        const std::optional<PurchaseInvoicePreload> preload = co_await read;
        if (!preload || preload->fullyReturned || preload->lines.empty())
            co_return QStringLiteral("skipped");
        std::vector<ReturnItemInput> lines = {preload->lines.front()};
        lines.front().quantity = std::max(1.0, std::floor(lines.front().quantity / 2));
        auto returns = _scope->read(returnRepositoryProvider);
        auto create = returns->createPurchaseReturn({.contactId = preload->supplier ? std::optional<QString>(preload->supplier->id) : std::nullopt,
                                                     .items = lines,
                                                     .purchaseInvoiceId = invoice,
                                                     .returnDate = _clock->now()});
        const QString id = co_await create;
        if (_chance(70)) {
            auto approve = returns->approvePurchaseReturn(id);
            co_await approve;
            co_return done(id) + QStringLiteral(" approved");
        }
        co_return done(id) + QStringLiteral(" draft");
    }

    QCoro::Task<QString> _purchaseReturnReversal()
    {
        auto pick = _idOf(QStringLiteral("SELECT id FROM purchase_returns WHERE status = 'approved'"));
        const QString id = co_await pick;
        if (id.isEmpty())
            co_return QStringLiteral("skipped");
        auto reverse = _scope->read(returnRepositoryProvider)->reversePurchaseReturn(id);
        co_await reverse;
        co_return done(id);
    }

    QCoro::Task<QString> _transfer()
    {
        auto warehouses = _rows(QStringLiteral("SELECT id FROM warehouses WHERE is_active = 1 ORDER BY code"));
        const std::vector<QueryRow> stores = co_await warehouses;
        auto pickProduct = _idOf(QStringLiteral("SELECT id FROM products WHERE server_id IS NOT NULL AND active = 1"));
        const QString product = co_await pickProduct;
        if (stores.size() < 2 || product.isEmpty())
            co_return QStringLiteral("skipped");
        const int from = _below(2);
        auto transfers = _scope->read(stockTransferRepositoryProvider);
        const double quantity = double(1 + _below(4));
        const QString notes = QStringLiteral("نقل إلى المستودع ") + QString::number(1 + _below(9));
        const QString fromId = stores[size_t(from)].read<QString>(u"id");
        const QString toId = stores[size_t(1 - from)].read<QString>(u"id");
        // A product sold in variants moves by its variants, as the transfer form lists them.
        auto pickVariant = _idOf(QStringLiteral("SELECT id FROM product_variants WHERE product_id = ? AND server_id IS NOT NULL"), {product});
        const QString variant = co_await pickVariant;
        const Json typed{{"kind", "stock_transfer"},
                         {"op", "create"},
                         {"fields", Json{{"from", fromId.toStdString()}, {"to", toId.toStdString()}, {"notes", notes.toStdString()}}},
                         {"lines", Json::array({Json{{"product", product.toStdString()}, {"quantity", quantity},
                                                     {"variant", variant.isEmpty() ? Json() : Json(variant.toStdString())}}})}};
        _begin(typed);
        auto create = transfers->createTransfer(fromId, toId,
                                                {TransferLine{product, variant.isEmpty() ? std::nullopt : std::optional<QString>(variant), quantity}},
                                                notes);
        const StockTransfer made = co_await create;
        _made(typed, made.id);
        QString how;
        if (_chance(15)) {
            auto cancel = transfers->cancelTransfer(made.id);
            co_await cancel;
            how = QStringLiteral(" cancelled");
        } else {
            auto confirm = transfers->confirmTransfer(made.id);
            co_await confirm;
            if (_chance(80)) {
                auto receive = transfers->receiveTransfer(made.id);
                co_await receive;
                how = QStringLiteral(" received");
            } else {
                how = QStringLiteral(" in-transit");
            }
        }
        co_return done(made.id) + how;
    }

    QCoro::Task<QString> _stockTake()
    {
        auto pickWarehouse = _idOf(QStringLiteral("SELECT id FROM warehouses WHERE is_active = 1"));
        const QString warehouse = co_await pickWarehouse;
        if (warehouse.isEmpty())
            co_return QStringLiteral("skipped");
        auto takes = _scope->read(stockTakeRepositoryProvider);
        auto reference = takes->getNextReference();
        const QString ref = co_await reference;
        auto create = takes->create(_clock->now(), std::nullopt, ref, QStringLiteral("full"), std::nullopt, warehouse);
        const QString id = co_await create;
        auto items = takes->getItems(id);
        for (const StockTakeItem &line : co_await items) {
            if (_chance(50)) {
                auto count = takes->updateItemCount(line.id, std::max(0.0, line.systemQuantity + _below(5) - 2));
                co_await count;
            }
        }
        auto complete = takes->complete(id);
        co_await complete;
        co_return done(id);
    }

    QCoro::Task<QString> _supplierPayment()
    {
        auto pickSupplier = _supplier();
        const QString supplier = co_await pickSupplier;
        auto cashQuery = _idOf(QStringLiteral("SELECT id FROM accounts WHERE default_for = 'main_cash'"));
        const QString cash = co_await cashQuery;
        if (supplier.isEmpty() || cash.isEmpty())
            co_return QStringLiteral("skipped");
        auto pickInvoice = _idOf(QStringLiteral("SELECT id FROM purchase_invoices WHERE supplier_id = ? AND total > paid_amount AND deleted_at IS NULL"), {supplier});
        const QString invoice = _chance(50) ? co_await pickInvoice : QString();
        NewSupplierPayment p;
        p.supplierId = supplier;
        p.paymentAccountId = cash;
        p.amount = Money::fromMinor(100 * (1 + _below(5)) + _below(100), 2);
        const QDate day = _clock->now().toLocalTime().date().addDays(-_below(3));
        p.paymentDate = QDateTime(day, QTime(11, 0));
        if (!invoice.isEmpty())
            p.purchaseInvoiceId = invoice;
        if (_chance(50)) {
            p.paymentMethod = QStringLiteral("check");
            p.checkNumber = QStringLiteral("CHK-") + QString::number(1000 + _below(9000));
        }
        p.notes = QStringLiteral("دفعة للمورد ") + QString::number(1 + _below(99));
        Json fields{{"supplier", supplier.toStdString()}, {"account", cash.toStdString()}, {"amount", p.amount.toDouble()},
                    {"payment_method", p.paymentMethod.toStdString()}, {"date", day.toString(Qt::ISODate).toStdString()},
                    {"notes", p.notes->toStdString()}};
        fields["invoice"] = invoice.isEmpty() ? Json() : Json(invoice.toStdString());
        fields["check_number"] = p.checkNumber ? Json(p.checkNumber->toStdString()) : Json();
        const Json typed{{"kind", "supplier_payment"}, {"op", "create"}, {"places", 2}, {"fields", fields}};
        _begin(typed);
        auto record = _scope->read(supplierPaymentRepositoryProvider)->recordPayment(p);
        const QString id = co_await record;
        _made(typed, id);
        co_return done(id);
    }

    QCoro::Task<QString> _paymentReversal()
    {
        auto pick = _idOf(QStringLiteral("SELECT id FROM supplier_payments WHERE deleted_at IS NULL AND amount > 0"));
        const QString id = co_await pick;
        if (id.isEmpty())
            co_return QStringLiteral("skipped");
        auto reverse = _scope->read(supplierPaymentRepositoryProvider)->reversePayment(id);
        co_await reverse;
        _typed(Json{{"kind", "supplier_payment"}, {"op", "edit"}, {"id", id.toStdString()}, {"fields", Json{{"reversed", true}}}});
        co_return done(id);
    }

    // A customer's or supplier's new phone and address; the e-mail, which the server's users
    // change meanwhile, is left as it is held.
    QCoro::Task<QString> _contactEdit()
    {
        auto pick = _idOf(QStringLiteral("SELECT id FROM contacts WHERE server_id IS NOT NULL AND is_employee = 0"));
        const QString id = co_await pick;
        if (id.isEmpty())
            co_return QStringLiteral("skipped");
        auto contacts = _scope->read(contactRepositoryProvider);
        auto read = contacts->getById(id);
        const std::optional<Contact> contact = co_await read;
        if (!contact)
            co_return QStringLiteral("skipped");
        const QString phone = QStringLiteral("+966 5%1").arg(100000 + _below(800000));
        const QString address = QStringLiteral("حي النخيل، شارع ") + QString::number(1 + _below(90));
        ContactFields fields{.name = contact->name,
                             .phone = phone,
                             .email = contact->email,
                             .address = address,
                             .taxNumber = contact->taxNumber,
                             .isCustomer = contact->isCustomer,
                             .isSupplier = contact->isSupplier,
                             .isEmployee = contact->isEmployee,
                             .balance = contact->balance};
        const Json edited{{"kind", "contact"}, {"op", "edit"}, {"id", id.toStdString()},
                          {"fields", Json{{"phone", phone.toStdString()}, {"address", address.toStdString()}}}};
        _tentatively(edited);
        auto update = contacts->update(id, fields);
        co_await update;
        _typed(edited);
        co_return done(id);
    }

    // A new customer or supplier with every field of its form: an Arabic name, a phone, an
    // e-mail, an address and a tax number.
    QCoro::Task<QString> _contactCreate()
    {
        const int n = 1 + _below(100000);
        const bool supplier = _chance(40);
        ContactFields fields{.name = (supplier ? QStringLiteral("مؤسسة ") : QStringLiteral("عميل ")) + QString::number(n),
                             .phone = QStringLiteral("+966 55 %1").arg(n),
                             .email = QStringLiteral("c%1@shop.test").arg(n),
                             .address = QStringLiteral("جدة، حي ") + QString::number(1 + _below(40)),
                             .taxNumber = QStringLiteral("3%1").arg(qint64(10000000000000LL) + n),
                             .isCustomer = !supplier,
                             .isSupplier = supplier};
        const Json typed{{"kind", "contact"},
                         {"op", "create"},
                         {"fields", Json{{"name", fields.name.toStdString()}, {"phone", fields.phone->toStdString()},
                                         {"email", fields.email->toStdString()}, {"address", fields.address->toStdString()},
                                         {"tax_number", fields.taxNumber->toStdString()}, {"is_customer", !supplier}, {"is_supplier", supplier}}}};
        _begin(typed);
        auto create = _scope->read(contactRepositoryProvider)->create(fields);
        const QString id = co_await create;
        _made(typed, id);
        co_return done(id);
    }

    // A product made at the till with its opening stock, which goes into the till's warehouse; the
    // steps after it sell, move and count it like any other.
    QCoro::Task<QString> _productCreate()
    {
        const int n = 1 + _below(100000);
        const QString code = QStringLiteral("NEW-%1-%2").arg(_till).arg(n);
        const double price = 3.0 + 0.25 * _below(80);
        ProductCreateOptions options;
        options.purchasePrice = Money::fromDouble(price * 0.6).toDouble();
        options.quantity = 5 + _below(36);
        options.tax = _chance(50) ? 15.0 : 0.0;
        const QString arabic = QStringLiteral("منتج جديد ") + QString::number(n);
        const Json typed{{"kind", "product"},
                         {"op", "create"},
                         {"places", 2},
                         {"fields", Json{{"product_code", code.toStdString()}, {"name_ar", arabic.toStdString()}, {"selling_price", price},
                                         {"tax", options.tax}}}};
        _begin(typed);
        auto create = _scope->read(productRepositoryProvider)->create(code, QStringLiteral("New item ") + QString::number(n), arabic, price, options);
        const QString id = co_await create;
        _made(typed, id);
        co_return done(id);
    }

    QCoro::Task<QString> _productEdit()
    {
        auto pick = _any(QStringLiteral("SELECT id, purchase_price, quantity, tax FROM products WHERE server_id IS NOT NULL AND active = 1"));
        const std::optional<QueryRow> p = co_await pick;
        if (!p)
            co_return QStringLiteral("skipped");
        const double price = 5.0 + 0.05 * _below(300);
        const Json edited{{"kind", "product"}, {"op", "edit"}, {"id", p->read<QString>(u"id").toStdString()}, {"places", 2},
                          {"fields", Json{{"selling_price", price}}}};
        _tentatively(edited);
        auto update = _scope->read(productRepositoryProvider)
                          ->update(p->read<QString>(u"id"), price, p->readNullable<double>(u"purchase_price").value_or(0.0),
                                   p->readNullable<double>(u"quantity").value_or(0.0), p->readNullable<double>(u"tax").value_or(0.0));
        co_await update;
        _typed(edited);
        co_return done(p->read<QString>(u"id"));
    }

    QCoro::Task<QString> _rateChange()
    {
        auto pick = _idOf(QStringLiteral("SELECT id FROM currencies WHERE currency_code = 'USD'"));
        const QString id = co_await pick;
        if (id.isEmpty())
            co_return QStringLiteral("skipped");
        // Offline the program refuses at once; that is its answer, not a fault.
        const double rate = 3.70 + 0.01 * _below(10);
        // A request whose answer is lost may have reached the server, which then holds the new
        // rate while the till says the update failed: the check takes either rate. Offline the
        // program refuses before any request, and the rate stays.
        if (_network->isOnline())
            _tentatively(Json{{"kind", "currency"}, {"op", "edit"}, {"id", id.toStdString()}, {"fields", Json{{"exchange_rate", rate}}}});
        auto change = _scope->notifier(currencyRepositoryProvider)->updateRateOnline(id, rate);
        co_await change;
        _typed(Json{{"kind", "currency"}, {"op", "edit"}, {"id", id.toStdString()}, {"fields", Json{{"exchange_rate", rate}}}});
        co_return done(id);
    }

    ProviderScope *_scope;
    ChildOptions _options;
    std::shared_ptr<ConnectivityMonitor> _network;
    std::shared_ptr<AppDatabase> _db;
    std::shared_ptr<SyncEngine> _engine;
    std::shared_ptr<Clock> _clock;
    std::mt19937_64 _random;
    QString _till = QStringLiteral("A");
    int _stepIndex = -1;
    qint64 _attempt = 1;
};

// ---- the harness ----

// The child's database, read in the harness through the program's own layer (the tenant's
// comparison takes it so) once the last run has ended.
class LocalFile {
public:
    explicit LocalFile(const QString &path)
        : _db(std::make_shared<AppDatabase>(DatabaseConnection::lazy([path] { return path; })))
    {
    }
    ~LocalFile() { QCoro::waitFor(_close(_db)); }
    static QCoro::Task<void> _close(std::shared_ptr<Database> db)
    {
        auto close = db->close();
        co_await close;
    }
    std::shared_ptr<Database> db() const { return _db; }
    std::vector<QueryRow> rows(const QString &sql, SqlArgs args = {})
    {
        // A failing statement comes back as its error: an exception thrown through the nested
        // event loop of waitFor would never end it.
        auto [found, error] = QCoro::waitFor(_select(_db, sql, std::move(args)));
        if (error)
            std::rethrow_exception(error);
        return found;
    }

private:
    static QCoro::Task<std::pair<std::vector<QueryRow>, std::exception_ptr>> _select(std::shared_ptr<Database> db, QString sql, SqlArgs args)
    {
        try {
            auto query = db->customSelect(std::move(sql), std::move(args)).get();
            co_return std::make_pair(co_await query, std::exception_ptr());
        } catch (...) {
            co_return std::make_pair(std::vector<QueryRow>(), std::current_exception());
        }
    }

    std::shared_ptr<Database> _db;
};

double numberAt(const QueryRow &r, std::u16string_view column)
{
    return r.readNullable<double>(column).value_or(0.0);
}

QString figure(double v)
{
    return QString::number(v, 'f', 4);
}

// What the device must agree with the tenant on, table by table.
struct Mirrored {
    const char *store;
    const char *table;
    std::vector<std::pair<const char *, const char *>> fields;
};

const std::vector<Mirrored> &mirroredTables()
{
    static const std::vector<Mirrored> kTables = {
        {"orders", "orders", {{"order_amount", "order_amount"}, {"order_status", "order_status"}}},
        {"vouchers", "vouchers", {{"status", "status"}}},
        {"contacts", "contacts", {{"phone", "phone"}}},
        {"products", "products", {{"selling_price", "selling_price"}, {"quantity", "quantity"}}},
        {"accounts", "accounts", {{"current_balance", "current_balance"}}},
        {"currencies", "currencies", {{"exchange_rate", "exchange_rate"}}},
        {"sales_returns", "sales_returns", {{"status", "status"}}},
        {"purchase_returns", "purchase_returns", {{"status", "status"}}},
        {"purchase_orders", "purchase_orders", {{"status", "status"}}},
        {"goods_received_notes", "goods_received_notes", {}},
        {"invoices", "purchase_invoices", {{"paid_amount", "paid_amount"}}},
        {"stock_transfers", "stock_transfers", {{"status", "status"}}},
        {"stock_takes", "stock_takes", {{"status", "status"}}},
        {"supplier_payments", "supplier_payments", {{"amount", "amount"}}},
    };
    return kTables;
}

QStringList checkTillOrThrow(LocalFile &local, const QString &folder, test::FakeTenant &tenant);

// The program's own ledger check, its failure as a line of its own: an exception thrown through the
// nested event loop of waitFor would never end it.
QCoro::Task<QStringList> ledgerGaps(std::shared_ptr<Database> db)
{
    QStringList out;
    try {
        auto gaps = accountsOffTheirLines(*db);
        for (const AccountLedgerGap &gap : co_await gaps)
            out << QStringLiteral("account off its lines: ") + gap.text();
    } catch (...) {
        out << QStringLiteral("the ledger check failed: ") + exceptionText(std::current_exception());
    }
    co_return out;
}

// The second till works in a folder of its own inside the first one's.
QString secondTillFolder(const QString &folder)
{
    return folder + QStringLiteral("/till-b");
}

// What the tills' users typed, and the server's: in the first till's folder (the server's users
// and the first till) and in the second's.
std::vector<Json> typedEntries(const QString &folder)
{
    std::vector<Json> all = readTyped(folder);
    for (Json &e : readTyped(secondTillFolder(folder)))
        all.push_back(std::move(e));
    return all;
}

QStringList checkShop(const QString &folder, test::FakeTenant &tenant)
{
    QStringList out;
    try {
        // Through the program's own layer only: a second SQLite handle on a file in this process
        // would share its locks.
        LocalFile a(folder + QLatin1Char('/') + QLatin1String(kDatabaseFile));
        LocalFile b(secondTillFolder(folder) + QLatin1Char('/') + QLatin1String(kDatabaseFile));
        for (QString &line : checkTillOrThrow(a, folder, tenant))
            out << QStringLiteral("till A: ") + line;
        for (QString &line : checkTillOrThrow(b, secondTillFolder(folder), tenant))
            out << QStringLiteral("till B: ") + line;

        // Each refund is on the server once, and every till holds each one the server holds: its
        // own and, through the pull, the other till's.
        std::map<QString, int> server;
        for (const Json &r : tenant.store(QStringLiteral("refunds")).records())
            ++server[test::tenant_routes::text(r.value("idempotency_key", Json()))];
        for (const auto &[key, n] : server) {
            if (n > 1)
                out << QStringLiteral("refund %1 is on the server %2 times").arg(key).arg(n);
        }
        for (const auto &[name, till] : {std::pair{"A", &a}, std::pair{"B", &b}}) {
            const qint64 held = till->rows(QStringLiteral("SELECT COUNT(*) AS n FROM orders WHERE customer_id LIKE 'refund:%'")).at(0).read<qint64>(u"n");
            if (held != tenant.store(QStringLiteral("refunds")).size())
                out << QStringLiteral("till %1 holds %2 refund(s), the server %3").arg(QLatin1String(name)).arg(held).arg(tenant.store(QStringLiteral("refunds")).size());
        }

        // Nothing given back on the server beyond what was sold, in base units: the refunds and
        // the returns (drafts and approved ones) of each sale against its lines.
        namespace tr = test::tenant_routes;
        std::map<QString, double> factors; // unit id → base units in one
        for (const Json &c : tenant.store(QStringLiteral("unit_conversions")).records())
            factors[tr::text(c.value("to_unit_id", Json()))] = tr::number(c, "conversion_factor", 1.0);
        const auto baseQuantity = [&factors](const Json &line) {
            double factor = tr::number(line, "conversion_factor", 0.0);
            if (factor <= 0.0) {
                const auto unit = factors.find(tr::text(line.value("unit_id", Json())));
                factor = unit == factors.end() ? 1.0 : unit->second;
            }
            return std::fabs(tr::number(line, "quantity")) * factor;
        };
        const auto keyOf = [](const Json &line, const char *product) -> QString {
            return tr::text(line.value(product, Json())) + QLatin1Char('/') + tr::text(line.value("variant_id", Json()));
        };
        for (const Json &order : tenant.store(QStringLiteral("orders")).records()) {
            const Json shown = tenant.present(QStringLiteral("orders"), order);
            std::map<QString, double> sold;
            for (const Json &line : shown.value("order_details", Json::array()))
                sold[keyOf(line, "product_id")] += baseQuantity(line);
            std::map<QString, double> given;
            for (const Json &r : tenant.store(QStringLiteral("refunds")).records()) {
                if (tr::sameId(r.value("order_id", Json()), order["id"]))
                    for (const Json &line : r.value("items", Json::array()))
                        given[keyOf(line, "product_id")] += baseQuantity(line);
            }
            for (const Json &r : tenant.store(QStringLiteral("sales_returns")).records()) {
                const QString status = tr::text(r.value("status", Json()));
                if (tr::sameId(r.value("order_id", Json()), order["id"]) && (status == QLatin1String("approved") || status == QLatin1String("draft")))
                    for (const Json &line : r.value("items", Json::array()))
                        given[keyOf(line, "product_id")] += baseQuantity(line);
            }
            for (const auto &[key, quantity] : given) {
                if (quantity > sold[key] + 1e-6)
                    out << QStringLiteral("server sale %1 sold %2 of %3, gave back %4").arg(tr::text(order["id"]), figure(sold[key]), key, figure(quantity));
            }
        }

        // What the users typed, on the tenant and on both tills.
        const auto view = [](const QString &name, LocalFile &file) {
            return TillView{name, [&file](const QString &sql, SqlArgs args) { return file.rows(sql, std::move(args)); }};
        };
        const std::vector<TillView> tills{view(QStringLiteral("A"), a), view(QStringLiteral("B"), b)};
        out << checkTyped(typedEntries(folder), tills, tenant);
    } catch (...) {
        out << QStringLiteral("the check failed: ") + exceptionText(std::current_exception());
    }
    return out;
}

QStringList checkTillOrThrow(LocalFile &local, const QString &folder, test::FakeTenant &tenant)
{
    QStringList out;
    try {
        const auto verdict = local.rows(QStringLiteral("PRAGMA integrity_check"));
        if (verdict.empty() || verdict.front().at(0).text() != QLatin1String("ok"))
            out << QStringLiteral("integrity check: ") + (verdict.empty() ? QStringLiteral("no answer") : verdict.front().at(0).text());
    } catch (const std::exception &e) {
        return {QStringLiteral("the database did not open: ") + QString::fromUtf8(e.what())};
    }
    // Nothing left to send, nothing given up.
    for (const QueryRow &r : local.rows(QStringLiteral("SELECT entity_type, operation, status, retry_count, COALESCE(error_message, '') AS e "
                                                       "FROM sync_queue WHERE status NOT IN ('completed')")))
        out << QStringLiteral("queue: %1 %2 left %3 after %4 tries: %5")
                   .arg(r.read<QString>(u"entity_type"), r.read<QString>(u"operation"), r.read<QString>(u"status"))
                   .arg(r.read<qint64>(u"retry_count"))
                   .arg(r.read<QString>(u"e").left(160));

    // The tenant's comparison: one local row per record and one record per local row with a
    // server id, each mapped column equal. A document sent twice is a record with no local row.
    for (const Mirrored &m : mirroredTables()) {
        std::vector<test::FieldMapping> fields;
        for (const auto &[field, column] : m.fields)
            fields.push_back({QString::fromLatin1(field), QString::fromLatin1(column), {}});
        out << QCoro::waitFor(tenant.compareWithLocal(local.db(), QString::fromLatin1(m.store), QString::fromLatin1(m.table), fields));
    }
    // Documents the device made and the server never got.
    for (const char *table : {"orders", "vouchers", "sales_returns", "purchase_returns", "purchase_orders", "purchase_invoices",
                              "goods_received_notes", "stock_transfers", "stock_takes", "supplier_payments"}) {
        // The names come from the list above.
        // A refund is kept as an order of its own on the device and in the server's list of
        // refunds; it is counted against that list below.
        const QString ownRefunds = QLatin1String(table) == QLatin1String("orders")
                                       ? QStringLiteral(" AND (customer_id IS NULL OR customer_id NOT LIKE 'refund:%')")
                                       : QString();
        for (const QueryRow &r : local.rows(QStringLiteral("SELECT id FROM ") + QLatin1String(table) + QStringLiteral(" WHERE server_id IS NULL") + ownRefunds))
            out << QStringLiteral("%1/%2: never reached the server").arg(QLatin1String(table), r.read<QString>(u"id"));
    }

    // Stock per warehouse, on both sides.
    std::map<std::pair<QString, QString>, double> serverStock;
    for (const Json &s : tenant.store(QStringLiteral("warehouse_stocks")).records())
        serverStock[{test::tenant_routes::text(s["warehouse_id"]), test::tenant_routes::text(s["product_id"])}] += test::tenant_routes::number(s, "quantity");
    std::map<std::pair<QString, QString>, double> localStock;
    for (const QueryRow &r : local.rows(QStringLiteral("SELECT w.server_id AS w, p.server_id AS p, SUM(s.quantity) AS q FROM warehouse_stocks s "
                                                       "JOIN warehouses w ON w.id = s.warehouse_id JOIN products p ON p.id = s.product_id "
                                                       "GROUP BY w.server_id, p.server_id")))
        localStock[{r.readNullable<QString>(u"w").value_or(QString()), r.readNullable<QString>(u"p").value_or(QString())}] += numberAt(r, u"q");
    for (const auto &[key, quantity] : serverStock) {
        const double held = localStock.count(key) ? localStock[key] : 0.0;
        if (std::abs(held - quantity) > 1e-6)
            out << QStringLiteral("stock of product %1 in warehouse %2: %3 on the server, %4 on the device")
                       .arg(key.second, key.first, figure(quantity), figure(held));
    }
    for (const auto &[key, quantity] : localStock)
        if (!serverStock.count(key) && std::abs(quantity) > 1e-6)
            out << QStringLiteral("stock of product %1 in warehouse %2: none on the server, %3 on the device").arg(key.second, key.first, figure(quantity));
    for (const QueryRow &r : local.rows(QStringLiteral("SELECT p.id, p.quantity, (SELECT COALESCE(SUM(s.quantity), 0) FROM warehouse_stocks s "
                                                       "WHERE s.product_id = p.id) AS held FROM products p")))
        if (std::abs(numberAt(r, u"quantity") - numberAt(r, u"held")) > 1e-6)
            out << QStringLiteral("product %1 holds %2, its warehouses %3").arg(r.read<QString>(u"id"), figure(numberAt(r, u"quantity")), figure(numberAt(r, u"held")));
    for (const Json &p : tenant.store(QStringLiteral("products")).records()) {
        double held = 0.0;
        for (const auto &[key, quantity] : serverStock)
            held += key.second == test::tenant_routes::text(p["id"]) ? quantity : 0.0;
        if (std::abs(held - test::tenant_routes::number(p, "quantity")) > 1e-6)
            out << QStringLiteral("server product %1 holds %2, its warehouses %3")
                       .arg(test::tenant_routes::text(p["id"]), figure(test::tenant_routes::number(p, "quantity")), figure(held));
    }

    // Each balance the sum of its approved lines (a reversal's mirror counts as well, and cancels).
    for (const QueryRow &a : local.rows(QStringLiteral("SELECT id, code, nature, opening_balance, current_balance FROM accounts"))) {
        Money effect = Money::fromMinor(0, 2);
        for (const QueryRow &l : local.rows(QStringLiteral("SELECT vi.debit, vi.credit FROM voucher_items vi JOIN vouchers v ON v.id = vi.voucher_id "
                                                           "WHERE vi.account_id = ? AND v.status IN ('approved', 'cancelled')"),
                                            {a.read<QString>(u"id")})) {
            const Money debit = Money::fromDouble(numberAt(l, u"debit"), 2);
            const Money credit = Money::fromDouble(numberAt(l, u"credit"), 2);
            effect += a.read<QString>(u"nature") == AccountNature::debit ? debit - credit : credit - debit;
        }
        const Money expected = Money::fromDouble(numberAt(a, u"opening_balance"), 2) + effect;
        const Money balance = Money::fromDouble(numberAt(a, u"current_balance"), 2);
        if (balance != expected)
            out << QStringLiteral("account %1: balance %2, its approved lines make %3")
                       .arg(a.read<QString>(u"code"), balance.toString(), expected.toString());
    }

    out << QCoro::waitFor(ledgerGaps(local.db()));

    // And on the server: its balances are the sums of its own approved lines.
    std::map<qint64, double> serverEffect;
    for (const Json &v : tenant.store(QStringLiteral("vouchers")).records()) {
        const QString status = test::tenant_routes::text(v.value("status", Json()));
        if (status != QLatin1String("approved") && status != QLatin1String("cancelled"))
            continue;
        for (const Json &line : v.value("items", Json::array())) {
            const qint64 account = test::tenant_routes::idOf(line.value("account_id", Json()));
            serverEffect[account] += test::tenant_routes::number(line, "debit") - test::tenant_routes::number(line, "credit");
        }
    }
    for (const Json &a : tenant.store(QStringLiteral("accounts")).records()) {
        const double sign = test::tenant_routes::text(a.value("nature", Json())) == QLatin1String("debit") ? 1.0 : -1.0;
        const double expected = test::tenant_routes::number(a, "opening_balance") + sign * serverEffect[a["id"].get<qint64>()];
        if (std::abs(expected - test::tenant_routes::number(a, "current_balance")) > 0.004)
            out << QStringLiteral("server account %1: balance %2, its approved lines make %3")
                       .arg(test::tenant_routes::text(a.value("code", Json())), figure(test::tenant_routes::number(a, "current_balance")), figure(expected));
    }

    // Nothing given back beyond what was sold.
    for (const QueryRow &sale : local.rows(QStringLiteral("SELECT id, order_amount FROM orders WHERE customer_id IS NULL OR customer_id NOT LIKE 'refund:%'"))) {
        const QString id = sale.read<QString>(u"id");
        for (const QueryRow &line : local.rows(QStringLiteral("SELECT product_id, SUM(quantity * COALESCE(NULLIF(conversion_factor, 0), 1)) AS q "
                                                              "FROM order_items WHERE order_id = ? GROUP BY product_id"),
                                               {id})) {
            const SqlArgs key{id, line.read<QString>(u"product_id")};
            const double refunded = numberAt(local.rows(QStringLiteral("SELECT COALESCE(SUM(ABS(i.quantity) * COALESCE(NULLIF(i.conversion_factor, 0), 1)), 0) AS q "
                                                                  "FROM order_items i JOIN orders o ON o.id = i.order_id "
                                                                  "WHERE o.customer_id = 'refund:' || ? AND i.product_id = ?"),
                                                   key).at(0), u"q");
            const double returned = numberAt(local.rows(QStringLiteral("SELECT COALESCE(SUM(i.quantity), 0) AS q FROM sales_return_items i "
                                                                  "JOIN sales_returns r ON r.id = i.sales_return_id WHERE r.order_id = ? "
                                                                  "AND i.product_id = ? AND r.status IN ('approved', 'draft')"),
                                                   key).at(0), u"q");
            if (refunded + returned > numberAt(line, u"q") + 1e-6)
                out << QStringLiteral("sale %1 sold %2 of %3, gave back %4").arg(id, figure(numberAt(line, u"q")), line.read<QString>(u"product_id"), figure(refunded + returned));
        }
    }

    // Every document the shop saw done is stored.
    static const std::map<QString, const char *> kTableOfStep = {
        {QStringLiteral("sale"), "orders"},          {QStringLiteral("mc-sale"), "orders"},
        {QStringLiteral("voucher"), "vouchers"},     {QStringLiteral("refund"), "orders"},
        {QStringLiteral("sales-return"), "sales_returns"}, {QStringLiteral("purchase-order"), "purchase_orders"},
        {QStringLiteral("direct-purchase"), "purchase_invoices"}, {QStringLiteral("purchase-return"), "purchase_returns"},
        {QStringLiteral("transfer"), "stock_transfers"}, {QStringLiteral("stock-take"), "stock_takes"},
        {QStringLiteral("supplier-payment"), "supplier_payments"},
    };
    // The last run pressed nothing for a while before it drained the queue: what was due had
    // gone out by itself.
    QString leftByItself;
    for (const QString &line : shopLog(folder)) {
        if (line.startsWith(QLatin1String("left by itself ")))
            leftByItself = line.mid(15);
    }
    for (const QString &line : shopLog(folder)) {
        if (line.startsWith(QLatin1String("report ")) && !line.endsWith(QLatin1String(" same")))
            out << line;
    }
    if (!leftByItself.isEmpty() && leftByItself != QLatin1String("0"))
        out << QStringLiteral("%1 queue entries were still to send after ten minutes without a push pressed").arg(leftByItself);
    for (const QString &line : shopLog(folder)) {
        const QStringList parts = line.split(QLatin1Char(' '));
        if (parts.size() < 5 || parts[0] != QLatin1String("step") || parts[3] != QLatin1String("done"))
            continue;
        const auto table = kTableOfStep.find(parts[2]);
        if (table == kTableOfStep.end())
            continue;
        // The name comes from the map above.
        const auto found = local.rows(QStringLiteral("SELECT server_id FROM ") + QLatin1String(table->second) + QStringLiteral(" WHERE id = ?"), {parts[4]});
        if (found.empty()) {
            // A document the server refused later is undone on the till; the refusal names why.
            const auto parked = local.rows(QStringLiteral("SELECT error_message FROM sync_archive WHERE entity_id = ? UNION ALL "
                                                          "SELECT error_message FROM sync_queue WHERE entity_id = ?"),
                                           {parts[4], parts[4]});
            const QString reason = parked.empty() ? QString() : parked.front().readNullable<QString>(u"error_message").value_or(QString());
            // The other till gave the same goods back first: this till knew only what it had
            // pulled, the server refused what the sale no longer had, and the till undid it, as it
            // must. What both gave back against what was sold is checked apart.
            const bool givenBackElsewhere = (parts[2] == QLatin1String("refund") || parts[2] == QLatin1String("sales-return"))
                                            && reason.contains(QLatin1String("left to give back"));
            if (!givenBackElsewhere)
                out << QStringLiteral("%1 %2 was done and is not stored%3")
                           .arg(parts[2], parts[4], reason.isEmpty() ? QString() : QStringLiteral(": ") + reason);
        }
    }
    return out;
}

// Drives a shop's day over several runs with faults of every kind, then one undisturbed run.
class ShopTrial final : public TrialKind {
public:
    QString name() const override { return QStringLiteral("shop"); }
    bool sells() const override { return false; }
    bool servesTrialOrders() const override { return false; }

    void prepare(TrialContext &ctx) override
    {
        // The server's clock agrees with the tills' (a day before their time line starts, for
        // the shop's stocking): a number range it reserves is live on the tills, not expired
        // months ago.
        const QDateTime serverNow = QDateTime::fromString(ctx.tenant->serverTime(), Qt::ISODateWithMs);
        ctx.tenant->advanceTime(int(serverNow.secsTo(trialOrigin().addDays(-1))));
        seedTenant(*ctx.tenant);
        // A new device: the template's catalogue and ledger are another shop's.
        const QString path = ctx.folder + QLatin1Char('/') + QLatin1String(kDatabaseFile);
        sqlite3 *raw = nullptr;
        if (sqlite3_open_v2(QFile::encodeName(path).constData(), &raw, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK)
            sqlite3_exec(raw, "DELETE FROM products; DELETE FROM warehouses; DELETE FROM contacts; DELETE FROM accounts;", nullptr, nullptr, nullptr);
        sqlite3_close_v2(raw);
        // The second till starts from the same empty device, in a folder of its own, with number
        // pools of its own.
        const QString second = secondTillFolder(ctx.folder);
        QDirIterator it(ctx.folder, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString source = it.next();
            const QString target = second + source.mid(ctx.folder.size());
            QDir().mkpath(QFileInfo(target).absolutePath());
            QFile::copy(source, target);
        }
        const QString pathB = second + QLatin1Char('/') + QLatin1String(kDatabaseFile);
        if (sqlite3_open_v2(QFile::encodeName(pathB).constData(), &raw, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK)
            sqlite3_exec(raw, "UPDATE number_pools SET range_start = range_start + 50000000, range_end = range_end + 50000000, "
                              "next_unused = next_unused + 50000000;", nullptr, nullptr, nullptr);
        sqlite3_close_v2(raw);
    }

    bool drive(TrialContext &ctx) override
    {
        const QString first = ctx.folder;
        if (!_driveTill(ctx, QStringLiteral("shop"), 1 + ctx.below(3)))
            return false;
        // The second till, then the first one's closing pull of what the second did.
        ctx.folder = secondTillFolder(first);
        const bool second = _driveTill(ctx, QStringLiteral("shop-b"), ctx.below(2));
        ctx.folder = first;
        if (!second)
            return false;
        const RunOutcome closing = runChildOnce(ctx, std::nullopt, {QStringLiteral("--work"), QStringLiteral("shop-final")});
        if (closing.exitCode != 0) {
            ctx.problems << QStringLiteral("the first till's closing run ended with %1").arg(closing.exitCode);
            return false;
        }
        return true;
    }

    void check(TrialContext &ctx, CheckResult &result) override
    {
        result.violations << checkShop(ctx.folder, *ctx.tenant);
        // What the tenant held, beside the tills' files of a failing trial, for its reader.
        if (!result.violations.isEmpty()) {
            QFile held(ctx.folder + QStringLiteral("/tenant.json"));
            if (held.open(QIODevice::WriteOnly))
                held.write(QByteArray::fromStdString(ctx.tenant->state().dump(1)));
        }
        for (const QString &folder : {ctx.folder, secondTillFolder(ctx.folder)}) {
            for (const QString &line : shopLog(folder)) {
                if (line.contains(QLatin1String(" done ")))
                    ++result.figures.shopSteps;
                else if (line.contains(QLatin1String(" refused ")))
                    ++result.figures.shopRefusals;
                else if (line.contains(QLatin1String(" failed ")))
                    ++result.figures.shopFailures;
            }
        }
    }

private:
    // A till's day over `disturbed` runs with faults of every kind, then one undisturbed run.
    bool _driveTill(TrialContext &ctx, const QString &till, int disturbed)
    {
        const QStringList work{QStringLiteral("--work"), till};
        for (int run = 0; run < disturbed; ++run) {
            if (run > 0)
                _changeOnServer(ctx);
            const bool faults = ctx.below(2) == 0;
            if (faults)
                _failAtRandom(ctx);
            QStringList arguments = work;
            if (ctx.below(4) == 0) {
                arguments << QStringLiteral("--touch-files");
                ++ctx.faults[QStringLiteral("file touched")];
            }
            // The tenant goes away for a while, and comes back.
            QTimer away;
            QTimer back;
            away.setSingleShot(true);
            back.setSingleShot(true);
            if (ctx.below(3) == 0) {
                const int gone = 200 + ctx.below(1500);
                QObject::connect(&away, &QTimer::timeout, &away, [&ctx, &back, gone] {
                    ctx.tenant->goAway();
                    ++ctx.faults[QStringLiteral("tenant away")];
                    back.start(gone);
                });
                QObject::connect(&back, &QTimer::timeout, &back, [&ctx] { ctx.tenant->comeBack(); });
                away.start(100 + ctx.below(3000));
            }
            std::optional<KillPlan> kill;
            if (ctx.below(3) != 0) {
                kill = KillPlan{};
                if (ctx.below(2) == 0) {
                    kill->afterMs = 100 + ctx.below(4000);
                } else {
                    static const char *const kPaths[] = {"/api/v1/pos/place/order", "/api/v1/vouchers*", "/api/v1/sync/batch",
                                                         "/api/v1/purchase*", "/api/v1/*return*", "/api/v1/*"};
                    kill->onRequestTo = QString::fromLatin1(kPaths[ctx.below(6)]);
                    kill->onRequestNumber = 1 + ctx.below(8);
                    kill->afterRequestMs = ctx.below(3) == 0 ? 0 : 1 + ctx.below(60);
                }
                ++ctx.killsAimed;
            }
            const RunOutcome outcome = runChildOnce(ctx, kill, arguments);
            away.stop();
            back.stop();
            if (!ctx.tenant->comeBack()) {
                ctx.problems << QStringLiteral("the tenant could not come back");
                return false;
            }
            ctx.tenant->setFailurePicker(nullptr);
            if (!outcome.killed && outcome.exitCode != 0)
                ctx.problems << QStringLiteral("disturbed run %1 ended with %2").arg(run).arg(outcome.exitCode);
        }
        _changeOnServer(ctx);
        const RunOutcome last = runChildOnce(ctx, std::nullopt, {QStringLiteral("--work"), till + QStringLiteral("-last")});
        if (last.exitCode != 0) {
            ctx.problems << QStringLiteral("the last run of %1 ended with %2").arg(till).arg(last.exitCode);
            return false;
        }
        return true;
    }

    // What the server's users do between two pulls: a customer's new e-mail, a product's new
    // Arabic name. Fields the tills do not edit, so that what stands at the end is what was typed last
    // whichever order the changes meet in; typed into the first till's folder.
    static void _changeOnServer(TrialContext &ctx)
    {
        const QString folder = ctx.folder.endsWith(QLatin1String("/till-b")) ? ctx.folder.left(ctx.folder.size() - 7) : ctx.folder;
        std::vector<Json> contacts = ctx.tenant->store(QStringLiteral("contacts")).records();
        if (!contacts.empty() && ctx.below(2) == 0) {
            const Json &c = contacts[size_t(ctx.below(int(contacts.size())))];
            const std::string email = "office" + std::to_string(ctx.below(100000)) + "@shop.test";
            ctx.tenant->store(QStringLiteral("contacts")).update(c["id"].get<qint64>(), {{"email", email}});
            appendTyped(folder, Json{{"till", "server"}, {"kind", "contact"}, {"op", "edit"}, {"server_id", test::tenant_routes::text(c["id"]).toStdString()},
                                     {"fields", Json{{"email", email}}}});
        }
        std::vector<Json> products = ctx.tenant->store(QStringLiteral("products")).records();
        if (!products.empty() && ctx.below(2) == 0) {
            const Json &p = products[size_t(ctx.below(int(products.size())))];
            Json title = p.value("title", Json::object());
            if (!title.is_object())
                title = Json{{"en", p.value("name", Json())}};
            const std::string arabic = "صنف مميز " + std::to_string(1 + ctx.below(999));
            title["ar"] = arabic;
            ctx.tenant->store(QStringLiteral("products")).update(p["id"].get<qint64>(), {{"title", title}, {"name_ar", arabic}});
            appendTyped(folder, Json{{"till", "server"}, {"kind", "product"}, {"op", "edit"}, {"server_id", test::tenant_routes::text(p["id"]).toStdString()},
                                     {"fields", Json{{"name_ar", arabic}}}});
        }
    }

    static void _failAtRandom(TrialContext &ctx)
    {
        const double rate = 0.05 + 0.2 * ctx.uniform();
        TrialContext *c = &ctx;
        ctx.tenant->setFailurePicker([c, rate](const test::RecordedRequest &) -> std::optional<test::InjectedFailure> {
            if (c->uniform() >= rate)
                return std::nullopt;
            using test::InjectedFailure;
            switch (c->below(5)) {
            case 0: return note(c, QStringLiteral("500"), InjectedFailure::withStatus(500));
            case 1: return note(c, QStringLiteral("503"), InjectedFailure::withStatus(503));
            case 2: return note(c, QStringLiteral("429"), InjectedFailure::withStatus(429));
            case 3: return note(c, QStringLiteral("lost answer"), InjectedFailure::dropAfterHandling());
            default: return note(c, QStringLiteral("time-out"), InjectedFailure::lateAnswer(1000 + c->below(500)));
            }
        });
    }

    static test::InjectedFailure note(TrialContext *ctx, const QString &what, test::InjectedFailure failure)
    {
        ++ctx->faults[what];
        return failure;
    }
};

} // namespace

std::unique_ptr<TrialKind> makeShopTrial()
{
    return std::make_unique<ShopTrial>();
}

QStringList judgeShopFolder(const QString &folder)
{
    QFile held(folder + QStringLiteral("/tenant.json"));
    if (!held.open(QIODevice::ReadOnly))
        return {QStringLiteral("no tenant.json in ") + folder};
    const std::optional<Json> state = parseJson(held.readAll());
    if (!state || !state->is_object())
        return {QStringLiteral("tenant.json does not read")};
    test::FakeTenant tenant;
    tenant.restoreState(*state);
    return checkShop(folder, tenant);
}

bool isShopWork(const QString &work)
{
    // The first till ("shop", its last run "shop-last"), the second ("shop-b", "shop-b-last") and
    // a till's closing pull ("shop-final").
    return work == QLatin1String("shop") || work.startsWith(QLatin1String("shop-"));
}

QCoro::Task<int> shopWork(ProviderScope *scope, ChildOptions options, std::shared_ptr<ConnectivityMonitor> network)
{
    auto day = std::make_shared<ShopDay>(scope, std::move(options), std::move(network));
    auto run = day->run();
    co_return co_await run;
}

} // namespace velmora::trials
