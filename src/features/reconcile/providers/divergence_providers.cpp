#include "features/reconcile/providers/divergence_providers.h"

#include "core/api/api_providers.h"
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
    auto service = std::dynamic_pointer_cast<EntityPullService>(pull);
    if (!service)
        throw std::runtime_error("the pull service cannot undo a document");
    auto rollback = service->rollbackRejectedEntity(std::move(entityType), std::move(localId));
    co_await rollback;
}

} // namespace

std::shared_ptr<DivergenceScanner> makeDivergenceScanner(Ref &ref)
{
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
    Reader<std::shared_ptr<PullService>> pull = services.pull;
    services.rollback = [pull](QString entityType, QString localId) {
        return rollbackThroughPull(pull(), std::move(entityType), std::move(localId));
    };
    return std::make_shared<DivergenceReconciler>(std::move(services));
}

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

QCoro::Task<void> _runDivergenceScanImpl(_Readable readable)
{
    std::shared_ptr<DivergenceReportNotifier> holder;
    std::shared_ptr<DivergenceScanner> scanner;
    std::shared_ptr<DivergenceScanSequence> sequence;
    try {
        holder = readable.reportHolder();
        scanner = readable.scanner();
        sequence = readable.sequence();
    } catch (...) {
        debugLog(kComponent, QStringLiteral("ref disposed before scan started — ") + exceptionText(std::current_exception()));
        co_return;
    }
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
    if (mine != sequence->latest) {
        debugLog(kComponent, QStringLiteral("a later scan started meanwhile — this scan's answer is dropped"));
        co_return;
    }
    holder->set(std::move(outcome));
}

} // namespace velmora
