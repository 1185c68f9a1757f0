#include "trial_child.h"

#include "scaled_clock.h"
#include "trial_backup.h"
#include "trial_plan.h"
#include "trial_reader.h"
#include "trial_shop.h"

#include "core/api/api_providers.h"
#include "core/auth/auth_state.h"
#include "core/db/app_database.h"
#include "core/platform/app_paths.h"
#include "core/platform/cancel_token.h"
#include "core/platform/exception_text.h"
#include "core/platform/platform_providers.h"
#include "core/platform/preference_store.h"
#include "core/platform/secure_storage.h"
#include "core/platform/task_group.h"
#include "core/sync/number_pool/number_pool_service.h"
#include "core/sync/pull/service/pull_service.h"
#include "core/sync/engine/sync_engine.h"
#include "features/contacts/data/contact_repository.h"
#include "features/pos/data/order_service.h"
#include "features/purchase/data/supplier_payment_repository.h"
#include "support/recording_pull.h"

#include <QCoroTask>
#include <QCoroTimer>
#include <QDir>
#include <QFile>
#include <QTest>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <exception>

namespace velmora::trials {

QDateTime trialOrigin()
{
    // Far from any real date a test might use.
    return QDateTime(QDate(2026, 3, 1), QTime(9, 0), Qt::UTC);
}

namespace {

using namespace std::chrono_literals;

const QDateTime kOrigin = trialOrigin();
// Short enough that a late answer is given up quickly, long enough for a sanitised build on a
// busy machine to answer an ordinary request well within it.
constexpr std::chrono::milliseconds kReceiveTimeout{800};
// The longest a run may spend getting the queue sent once the sales are rung up.
constexpr std::chrono::seconds kDrainLimit{90};

// The tenant client the program builds, with the time-outs of a trial: a late answer is a time-out
// after kReceiveTimeout instead of half a minute.
class TrialTenantClient : public TenantHttpClient {
public:
    using TenantHttpClient::TenantHttpClient;

    static std::shared_ptr<TenantHttpClient> make(const ApiSettings &settings, const AuthState &state,
                                                  std::shared_ptr<AuthNotifier> auth)
    {
        HttpClientOptions o;
        o.baseUrl = settings.tenantBase(state.tenantDomain.value_or(kTenantDomain));
        o.headers = standardHeaders(state);
        o.connectTimeout = kReceiveTimeout;
        o.receiveTimeout = kReceiveTimeout;
        o.totalTimeout = 4 * kReceiveTimeout;
        return std::make_shared<TrialTenantClient>(ConstructionKey{}, std::move(o), settings, state, auth);
    }
};

void useFolder(const QString &folder)
{
    AppPaths::overrideDocumentsDir(folder + QStringLiteral("/documents"));
    AppPaths::overrideTemporaryDir(folder + QStringLiteral("/tmp"));
    AppPaths::overrideAppDataDir(folder + QStringLiteral("/appdata"));
    PreferenceStore::useFile(folder + QStringLiteral("/appdata/preferences.ini"));
    SecureStorage::setInstance(std::make_unique<MemorySecureStorage>());
}

// One line of the completion log, on the disk before this returns: a line that is there is a sale
// the cashier saw end, whatever happens to the process next.
void appendLine(const QString &folder, const QString &line)
{
    const QByteArray path = QFile::encodeName(folder + QLatin1Char('/') + QLatin1String(kCompletionLog));
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (fd < 0)
        qFatal("trial child: cannot open the completion log");
    const QByteArray bytes = line.toUtf8() + '\n';
    if (::write(fd, bytes.constData(), size_t(bytes.size())) != bytes.size() || ::fsync(fd) != 0)
        qFatal("trial child: cannot write the completion log");
    ::close(fd);
}

int completedLines(const QString &folder)
{
    QFile log(folder + QLatin1Char('/') + QLatin1String(kCompletionLog));
    if (!log.open(QIODevice::ReadOnly))
        return 0;
    int n = 0;
    // A line is whole only with its newline; the write of a killed run cannot end half-way, but a
    // reader does not count on it.
    for (const QByteArray &line : log.readAll().split('\n'))
        n += line.isEmpty() ? 0 : 1;
    return n;
}

CartState cartOf(const PlannedSale &sale)
{
    CartState cart;
    for (const PlannedLine &l : sale.lines) {
        CartItem item;
        item.productId = l.productId;
        item.productName = QStringLiteral("Product ") + l.productId.mid(2);
        item.price = Money::fromDoubleKeepingPlaces(l.price);
        item.purchasePrice = Money::fromMinor(400);
        item.quantity = l.quantity;
        item.maxStock = kStartStock;
        if (l.fromWarehouse)
            item.warehouseId = kWarehouse;
        cart.items.push_back(item);
    }
    return cart;
}

QCoro::Task<qint64> countOf(std::shared_ptr<AppDatabase> db, QString sql)
{
    auto query = db->customSelect(std::move(sql)).getSingle();
    const QueryRow row = co_await query;
    co_return row.read<qint64>(u"n");
}

// Entries the push could still send: pending, claimed, or failed with attempts left.
const QString kStillToSend = QStringLiteral(
    "SELECT COUNT(*) AS n FROM sync_queue WHERE status IN ('pending', 'in_progress') "
    "OR (status = 'failed' AND retry_count < ") + QString::number(kSyncMaxRetries) + QStringLiteral(")");

QCoro::Task<int> work(ProviderScope *scope, ChildOptions options, std::shared_ptr<ConnectivityMonitor> network)
{
    std::shared_ptr<AppDatabase> db = scope->read(appDatabaseProvider);
    std::shared_ptr<SyncEngine> engine = scope->read(syncEngineProvider);
    std::shared_ptr<OrderService> service = scope->read(orderServiceProvider);
    const TrialPlan plan = planFor(options.seed);

    int sales = 0;
    for (int i = completedLines(options.folder); i < int(plan.sales.size()); ++i) {
        const PlannedSale &planned = plan.sales[size_t(i)];
        network->setOnline(!planned.offline);
        // Checkout holds the engine back for the length of a sale.
        engine->pause();
        std::exception_ptr failure;
        std::optional<PlacedOrder> placed;
        try {
            auto place = service->placeOrder(cartOf(planned), Money::fromDouble(planned.total()));
            placed = co_await place;
        } catch (...) {
            failure = std::current_exception();
        }
        engine->resume();
        if (placed) {
            appendLine(options.folder, QStringLiteral("sale %1 %2 %3")
                                           .arg(i)
                                           .arg(placed->id, placed->acceptedByServer ? QStringLiteral("accepted")
                                                                                     : QStringLiteral("queued")));
        } else {
            try {
                std::rethrow_exception(failure);
            } catch (const ServerRejectionException &e) {
                appendLine(options.folder, QStringLiteral("refused %1 %2").arg(i).arg(e.statusCode()));
            } catch (...) {
                appendLine(options.folder, QStringLiteral("failed %1 ").arg(i) + exceptionText(std::current_exception()));
            }
        }
        ++sales;
        network->setOnline(true);
        if ((i + 1) % plan.pushEvery == 0) {
            auto push = engine->pushPending();
            co_await push;
        }
    }

    // The rest of the queue goes out; a refused entry is parked and must not hold it up.
    network->setOnline(true);
    const auto deadline = QDateTime::currentDateTimeUtc().addSecs(kDrainLimit.count());
    for (;;) {
        auto push = engine->pushPending();
        co_await push;
        auto left = countOf(db, kStillToSend);
        if (co_await left == 0)
            break;
        if (QDateTime::currentDateTimeUtc() > deadline) {
            qWarning("trial child: the queue still holds entries to send after %lld s", qint64(kDrainLimit.count()));
            co_return kChildQueueNotDrained;
        }
        // Back-offs and the orphan limit pass on the trial's clock; a few wall milliseconds apart.
        auto wait = QCoro::sleepFor(10ms);
        co_await wait;
    }
    // One more push archives what was given up.
    auto last = engine->pushPending();
    co_await last;
    auto close = db->close();
    co_await close;
    qInfo("trial child: %d sale(s) rung up in this run", sales);
    co_return 0;
}

// Drains the queue as the end of every run does: pushes until nothing it could still send is left.
QCoro::Task<int> drain(std::shared_ptr<AppDatabase> db, std::shared_ptr<SyncEngine> engine)
{
    const auto deadline = QDateTime::currentDateTimeUtc().addSecs(kDrainLimit.count());
    for (;;) {
        auto push = engine->pushPending();
        co_await push;
        auto left = countOf(db, kStillToSend);
        if (co_await left == 0)
            break;
        if (QDateTime::currentDateTimeUtc() > deadline) {
            qWarning("trial child: the queue still holds entries to send after %lld s", qint64(kDrainLimit.count()));
            co_return kChildQueueNotDrained;
        }
        auto wait = QCoro::sleepFor(10ms);
        co_await wait;
    }
    co_return 0;
}

// The creates sent to the server at once, a contact and a supplier payment in turn, online: each
// is stored with its queue entry before its request leaves, so a run killed while one is on the
// wire leaves it for the push of the next run. The log's lines are "contact <n> <id>" and
// "payment <n> <id>"; then the queue is drained.
QCoro::Task<int> directCreates(ProviderScope *scope, ChildOptions options, std::shared_ptr<ConnectivityMonitor> network)
{
    std::shared_ptr<AppDatabase> db = scope->read(appDatabaseProvider);
    std::shared_ptr<SyncEngine> engine = scope->read(syncEngineProvider);
    std::shared_ptr<ContactRepository> contacts = scope->read(contactRepositoryProvider);
    std::shared_ptr<SupplierPaymentRepository> payments = scope->read(supplierPaymentRepositoryProvider);
    std::shared_ptr<Clock> clock = scope->read(clockProvider);
    network->setOnline(true);
    const int creates = directCreateCount(options.seed);
    for (int i = completedLines(options.folder); i < creates; ++i) {
        if (i % 2 == 0) {
            auto create = contacts->create({.name = directContactName(i), .isCustomer = true});
            const QString id = co_await create;
            appendLine(options.folder, QStringLiteral("contact %1 %2").arg(i).arg(id));
        } else {
            NewSupplierPayment p;
            p.supplierId = kTrialSupplier;
            p.paymentAccountId = QStringLiteral("a-cash");
            p.amount = Money::fromMinor(10 + i, 0);
            p.paymentDate = clock->now();
            p.notes = directPaymentNote(i);
            auto record = payments->recordPayment(p);
            const QString id = co_await record;
            appendLine(options.folder, QStringLiteral("payment %1 %2").arg(i).arg(id));
        }
    }
    auto drained = drain(db, engine);
    const int rc = co_await drained;
    if (rc != 0)
        co_return rc;
    auto close = db->close();
    co_await close;
    co_return 0;
}

// One pull of the products, as the engine asks for it after a change notice; what it stored and
// where its cursor stands is for the harness to judge.
QCoro::Task<int> pullOnce(ProviderScope *scope, QString entity)
{
    std::shared_ptr<AppDatabase> db = scope->read(appDatabaseProvider);
    std::shared_ptr<PullService> pull = scope->read(dataSyncServiceProvider);
    try {
        auto run = pull->syncEntityByName(entity, std::make_shared<CancelToken>());
        co_await run;
    } catch (...) {
        qWarning("trial child: the pull failed: %s", qPrintable(exceptionText(std::current_exception())));
    }
    auto close = db->close();
    co_await close;
    co_return 0;
}

} // namespace

int runChild(const ChildOptions &options)
{
    if (isBackupWork(options.work))
        return runBackupChild(options);
    if (isReaderWork(options.work))
        return runReaderChild(options);
    useFolder(options.folder);
    const std::unique_ptr<QObject> toucher = options.touchFiles ? touchDatabaseFiles(options.folder, options.seed) : nullptr;
    auto clock = std::make_shared<ScaledClock>(kOrigin, options.startedAtMs, options.clockScale);
    auto network = std::make_shared<ConnectivityMonitor>();
    network->setOnline(true);
    ApiSettings api;
    const QString base = QStringLiteral("http://127.0.0.1:%1/api/v1").arg(options.port);
    api.tenantBase = [base](const QString &) -> QString { return base; };
    api.centralBase = QStringLiteral("http://127.0.0.1:%1/api/central").arg(options.port);

    const bool pulling = options.work == QLatin1String("pull");
    // A shop signs in to a whole tenant and mirrors it: its pull is the program's own.
    const bool realPull = pulling || isShopWork(options.work);
    std::vector<ProviderOverride> overrides{
        apiSettingsProvider.overrideWithValue(api),
        clockProvider.overrideWithValue(std::shared_ptr<Clock>(clock)),
        connectivityMonitorProvider.overrideWithValue(network),
        tenantClientProvider.overrideWith([](Ref &ref) -> std::shared_ptr<HttpClient> {
            const AuthState state = ref.watch(authStateProvider);
            auto client = TrialTenantClient::make(ref.read(apiSettingsProvider), state, ref.readNotifier(authStateProvider));
            client->setClock(ref.read(clockProvider));
            client->setBackgroundTasks(ref.read(backgroundTasksProvider));
            return client;
        }),
    };
    // The sales trials bring nothing down: what they check is what the device sent.
    if (!realPull)
        overrides.push_back(
            dataSyncServiceProvider.overrideWithValue(std::shared_ptr<PullService>(std::make_shared<test::RecordingPull>())));
    auto scope = std::make_unique<ProviderScope>(std::move(overrides));
    if (!QTest::qWaitFor([&] { return !scope->read(authStateProvider).isLoading; }, 10000)) {
        qWarning("trial child: the sign-in state did not load");
        return kChildSetupFailed;
    }
    int rc = kChildFailed;
    try {
        QCoro::waitFor(scope->notifier(authStateProvider)->setAuth(kTenantDomain, QStringLiteral("tok-trial")));
        if (pulling)
            rc = QCoro::waitFor(pullOnce(scope.get(), options.pullEntity));
        else if (isShopWork(options.work))
            rc = QCoro::waitFor(shopWork(scope.get(), options, network));
        else if (options.work == QLatin1String("direct"))
            rc = QCoro::waitFor(directCreates(scope.get(), options, network));
        else
            rc = QCoro::waitFor(work(scope.get(), options, network));
    } catch (...) {
        qWarning("trial child: %s", qPrintable(exceptionText(std::current_exception())));
        rc = kChildFailed;
    }
    scope.reset();
    SecureStorage::setInstance(nullptr);
    return rc;
}

int prepareTemplate(const QString &folder)
{
    useFolder(folder);
    auto scope = std::make_unique<ProviderScope>(std::vector<ProviderOverride>{
        clockProvider.overrideWithValue(std::shared_ptr<Clock>(std::make_shared<ManualClock>(kOrigin))),
    });
    auto db = scope->read(appDatabaseProvider);
    const auto exec = [&db](const QString &sql, SqlArgs args = {}) { QCoro::waitFor(db->customStatement(sql, std::move(args))); };
    try {
        for (int n = 1; n <= kProducts; ++n)
            exec(QStringLiteral("INSERT INTO products (id, name, selling_price, purchase_price, quantity, server_id) "
                                "VALUES (?, ?, 10, 4, ?, ?)"),
                 {productId(n), QString(QStringLiteral("Product ") + QString::number(n)), kStartStock, productServerId(n)});
        exec(QStringLiteral("INSERT INTO warehouses (id, name, code, server_id) VALUES (?, 'Main', 'W1', '9')"), {kWarehouse});
        // The supplier the direct-create trials pay.
        exec(QStringLiteral("INSERT INTO contacts (id, name, is_supplier, server_id, synced) VALUES (?, 'Trial supplier', 1, '31', 1)"),
             {kTrialSupplier});
        const char *accounts[][5] = {{"a-cash", "1111", "main_cash", "debit", "12"},
                                     {"a-sales", "4100", "sales_revenue", "credit", ""},
                                     {"a-ar", "1200", "accounts_receivable", "debit", ""},
                                     {"a-cogs", "5100", "cogs", "debit", ""},
                                     {"a-inv", "1300", "inventory", "debit", ""}};
        for (const auto &a : accounts)
            exec(QStringLiteral("INSERT INTO accounts (id, code, name, type, nature, default_for, server_id, synced) "
                                "VALUES (?, ?, ?, 'asset', ?, ?, NULLIF(?, ''), 1)"),
                 {QString::fromUtf8(a[0]), QString::fromUtf8(a[1]), QString::fromUtf8(a[0]), QString::fromUtf8(a[3]),
                  QString::fromUtf8(a[2]), QString::fromUtf8(a[4])});
        const qint64 from = kOrigin.toMSecsSinceEpoch();
        for (const char *entity : {"order", "voucher"})
            exec(QStringLiteral("INSERT INTO number_pools (id, entity, range_start, range_end, next_unused, format, "
                                "reservation_id, reserved_at, expires_at, exhausted) "
                                "VALUES (?, ?, 1, 100000000, 1, 'N-{n:08d}', NULL, ?, ?, 0)"),
                 {QString(QString::fromUtf8(entity) + QStringLiteral("-pool")), QString::fromUtf8(entity), from,
                  from + NumberPoolService::kDefaultLifetimeMs});
        QCoro::waitFor(db->close());
    } catch (...) {
        qWarning("trial template: %s", qPrintable(exceptionText(std::current_exception())));
        return kChildSetupFailed;
    }
    db.reset();
    scope.reset();
    SecureStorage::setInstance(nullptr);
    return 0;
}

} // namespace velmora::trials
