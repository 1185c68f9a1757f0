#pragma once

// The divergence scanner as the reconciliation screen and the repairs reach it, and the one report
// they share: absent until the first scan, then loading, the report, or the text of the scan's
// failure.
//
//     runDivergenceScan(ProviderScope::of(this));   // the screen, after its first frame
//     const auto &state = scope.read(divergenceReportProvider);

#include "core/platform/provider_scope.h"
#include "core/platform/state_controller.h"
#include "features/reconcile/data/divergence_model.h"
#include "features/reconcile/data/divergence_reconciler.h"
#include "features/reconcile/data/divergence_scanner.h"

#include <QCoroTask>
#include <QString>

#include <memory>
#include <optional>

namespace velmora {

// One scan's state: loading, or its report, or why it failed.
struct DivergenceReportValue {
    bool loading = false;
    std::shared_ptr<const DivergenceReport> report;
    std::optional<QString> error;

    static DivergenceReportValue pending() { return {true, nullptr, std::nullopt}; }
    bool hasReport() const { return report != nullptr; }
    bool operator==(const DivergenceReportValue &) const = default;
};

using DivergenceReportState = std::optional<DivergenceReportValue>;
using DivergenceReportNotifier = StateController<DivergenceReportState>;

std::shared_ptr<DivergenceScanner> makeDivergenceScanner(Ref &ref);

inline const Provider<std::shared_ptr<DivergenceScanner>> divergenceScannerProvider{"divergenceScannerProvider",
                                                                                   &makeDivergenceScanner};

inline const StateNotifierProvider<DivergenceReportNotifier> divergenceReportProvider{
    "divergenceReportProvider", [](Ref &) { return std::make_shared<DivergenceReportNotifier>(std::nullopt); }};

// The one reconciler of the scope: the repairs of single divergences and of batches.
std::shared_ptr<DivergenceReconciler> makeDivergenceReconciler(Ref &ref);

inline const Provider<std::shared_ptr<DivergenceReconciler>> divergenceReconcilerProvider{"divergenceReconcilerProvider",
                                                                                         &makeDivergenceReconciler};

// Which scan started last. Two scans can overlap (the screen's automatic first scan is not guarded
// by its busy flag), and only the one started last may write the report: a slower earlier scan
// answering late must not replace a newer report with an older view of the tables.
struct DivergenceScanSequence {
    quint64 latest = 0;
};

inline const Provider<std::shared_ptr<DivergenceScanSequence>> divergenceScanSequenceProvider{
    "divergenceScanSequenceProvider", [](Ref &) { return std::make_shared<DivergenceScanSequence>(); }};

// What a scan reads of the scope, read once when it starts.
class _Readable {
public:
    explicit _Readable(ProviderScope &scope);
    std::shared_ptr<DivergenceReportNotifier> reportHolder() const { return _holder(); }
    std::shared_ptr<DivergenceScanner> scanner() const { return _scanner(); }
    std::shared_ptr<DivergenceScanSequence> sequence() const { return _sequence(); }

private:
    Reader<std::shared_ptr<DivergenceReportNotifier>> _holder;
    Reader<std::shared_ptr<DivergenceScanner>> _scanner;
    Reader<std::shared_ptr<DivergenceScanSequence>> _sequence;
};

// Sets the report to loading, scans, and sets it to the report or to the scan's failure. A scope
// that ended before the scan began leaves everything as it was; a scan overtaken by a later one
// drops its answer, whichever finishes first.
QCoro::Task<void> runDivergenceScan(ProviderScope &scope);
QCoro::Task<void> _runDivergenceScanImpl(_Readable readable);

} // namespace velmora
