/*
 * Builds the divergence scanner and reconciler out of readers of the scope, and runs the scan that
 * fills the shared report. A scan first resolves the report holder, the scanner and the sequence
 * counter, then takes a number, sets the report to loading and waits for the scanner. Its answer,
 * a report or an error text, is written only while that number is still the latest. The reconciler
 * also gets two callbacks from here: one undoes a rejected document through the pull service, the
 * other asks whether the tenant answers.
 */
#include "features/reconcile/providers/divergence_providers.h"

#include "core/api/api_providers.h"
#include "core/api/http_client.h"
#include "core/db/app_database.h"
#include "core/platform/debug_log.h"
#include "core/platform/exception_text.h"
#include "core/platform/platform_providers.h"
#include "core/platform/scope_reader.h"
#include "core/sync/engine/sync_engine.h"
#include "core/sync/pull/service/entity_pull_service.h"
#include "core/sync/pull/service/sync_timestamps.h"

#include <exception>

namespace velmora {

namespace {

const QString kComponent = QStringLiteral("DivergenceScanner");

// The pull service's undo of a rejected document.
QCoro::Task<void> rollbackThroughPull(std::shared_ptr<PullService> pull, QString entityType, QString localId)
{
    // The cast gives null both for a null pull service and for one of another type, so both end in
    // the exception below. The local pointer keeps the service alive until the rollback has
    // finished.
    auto service = std::dynamic_pointer_cast<EntityPullService>(pull);
    if (!service)
        throw std::runtime_error("the pull service cannot undo a document");
    auto rollback = service->rollbackRejectedEntity(std::move(entityType), std::move(localId));
    co_await rollback;
}

// Whether the tenant answers at all: none when it gives any answer but a gateway's, why not
// otherwise. The cheapest request the engine itself sends, under limits of its own: a server that
// does not answer is told within seconds, not after the client's usual time-outs.
QCoro::Task<std::optional<QString>> askTenant(std::shared_ptr<HttpClient> client)
{
    using namespace std::chrono_literals;
    if (!client)
        co_return QStringLiteral("no tenant to ask (signed out)");
    HttpRequest request = HttpRequest::get(QStringLiteral("/sync/last-change"));
    request.connectTimeout = 10s;
    request.receiveTimeout = 10s;
    // Less than the other two limits added up, 15 s against 20 s, so a request slow in both phases
    // ends here.
    request.totalTimeout = 15s;
    // Stays empty unless the catch below fills it, and empty means that the tenant answered.
    std::optional<QString> silent;
    try {
        auto sending = client->send(std::move(request));
        co_await sending;
    } catch (const HttpException &e) {
        // A 401 or a 500 is still an answer and leaves the result empty, while a 503 gives "HTTP
        // 503". A failure without a response gives its own text, except for the kinds Cancelled
        // and Other, which do not show that the server is silent.
        const int status = e.statusCode();
        if (!e.hasResponse() && e.kind() != HttpFailureKind::Cancelled && e.kind() != HttpFailureKind::Other)
            silent = exceptionText(std::current_exception());
        else if (status == 502 || status == 503 || status == 504)
            silent = QStringLiteral("HTTP ") + QString::number(status);
    } catch (...) {
    }
    co_return silent;
}

} // namespace

std::shared_ptr<DivergenceScanner> makeDivergenceScanner(Ref &ref)
{
    // The database and the client go in as readers, to be resolved when the scanner asks for them;
    // the clock is read once, here.
    return std::make_shared<DivergenceScanner>(scopeReader(ref, appDatabaseProvider), scopeReader(ref, tenantClientProvider),
                                               ref.read(clockProvider));
}

std::shared_ptr<DivergenceReconciler> makeDivergenceReconciler(Ref &ref)
{
    DivergenceReconciler::Services services;
    services.engine = scopeReader(ref, syncEngineProvider);
    services.pull = scopeReader(ref, dataSyncServiceProvider);
    services.database = scopeReader(ref, appDatabaseProvider);
    services.cursors = scopeReader(ref, syncTimestampsProvider);
    // A copy for the callback below, because the services struct is moved into the reconciler at
    // the end of this function.
    Reader<std::shared_ptr<PullService>> pull = services.pull;
    services.rollback = [pull](QString entityType, QString localId) {
        return rollbackThroughPull(pull(), std::move(entityType), std::move(localId));
    };
    Reader<std::shared_ptr<HttpClient>> client = scopeReader(ref, tenantClientProvider);
    // The client is read at each check, so being signed out shows up as a null client, which
    // askTenant turns into a text.
    services.checkServer = [client]() { return askTenant(client()); };
    return std::make_shared<DivergenceReconciler>(std::move(services));
}

// Resolves nothing yet: the three readers run only when the getters call them.
_Readable::_Readable(ProviderScope &scope)
    : _holder(scope.notifierReader(divergenceReportProvider)), _scanner(scope.reader(divergenceScannerProvider)),
      _sequence(scope.reader(divergenceScanSequenceProvider))
{
}

QCoro::Task<void> runDivergenceScan(ProviderScope &scope)
{
    // Nothing of the scope is held past this line: the readers fail cleanly once it has ended.
    return _runDivergenceScanImpl(_Readable(scope));
}

// Takes the readers by value so that the coroutine owns them; the temporary made by
// runDivergenceScan is gone once that function returns.
QCoro::Task<void> _runDivergenceScanImpl(_Readable readable)
{
    std::shared_ptr<DivergenceReportNotifier> holder;
    std::shared_ptr<DivergenceScanner> scanner;
    std::shared_ptr<DivergenceScanSequence> sequence;
    // All three are resolved before anything is changed, so a throw here leaves both the counter
    // and the report untouched.
    try {
        holder = readable.reportHolder();
        scanner = readable.scanner();
        sequence = readable.sequence();
    } catch (...) {
        debugLog(kComponent, QStringLiteral("ref disposed before scan started — ") + exceptionText(std::current_exception()));
        co_return;
    }
    // Taken before the first wait. If scan 1 is still running when scan 2 starts, latest becomes
    // 2, and scan 1 later finds 1 != 2 and drops its answer.
    const quint64 mine = ++sequence->latest;
    holder->set(DivergenceReportValue::pending());
    DivergenceReportValue outcome;
    try {
        auto scanning = scanner->scan();
        DivergenceReport report = co_await scanning;
        outcome = DivergenceReportValue{false, std::make_shared<const DivergenceReport>(std::move(report)), std::nullopt};
    } catch (...) {
        const QString error = exceptionText(std::current_exception());
        debugLog(kComponent, QStringLiteral("scan failed: ") + error);
        outcome = DivergenceReportValue{false, nullptr, error};
    }
    // Covers failures too: the error of an overtaken scan must not replace the state of the newer
    // one.
    if (mine != sequence->latest) {
        debugLog(kComponent, QStringLiteral("a later scan started meanwhile — this scan's answer is dropped"));
        co_return;
    }
    holder->set(std::move(outcome));
}

} // namespace velmora
