#pragma once

// Writes the reconciliation history and the report on screen into one JSON file for a support
// person, and offers the file to the user. The layout of the file is fixed: members in their
// order, two-space indentation, every percentage with its decimal point.
//
//     auto exporter = ProviderScope::of(this)->read(reconcileReportExporterProvider);
//     auto exporting = exporter->exportAndShare(history, report);
//     const QString path = co_await exporting; // the file is written even when sharing failed

#include "core/auth/auth_state.h"
#include "core/platform/clock.h"
#include "core/platform/provider_scope.h"
#include "core/platform/share_sheet.h"
#include "features/reconcile/data/divergence_model.h"
#include "features/reconcile/data/reconcile_history.h"

#include <QByteArray>
#include <QCoroTask>
#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>

namespace velmora {

struct ReconcileReportShare {
    QString filePath; // it stays where it is
    QString subject;
    QString text;
};

// The system's share sheet as the export reaches it: one written file with a subject and a short
// text. The desktop has none; the widgets library installs a dialog that names the file and offers
// to open its folder or copy its path, and a build without widgets gets one that refuses.
class ReconcileReportShareSheet : public ShareSheetOf<ReconcileReportShareSheet, ReconcileReportShare, void> {};

inline const Provider<std::shared_ptr<ReconcileReportShareSheet>> reconcileReportShareSheetProvider{
    "reconcileReportShareSheetProvider", [](Ref &) { return ReconcileReportShareSheet::platformSheet(); }};

// in sync ÷ (in sync + divergences) × 100, unrounded; 100 when both are 0.
double reconcileMatchPercentage(const DivergenceSummary &summary);

class ReconcileReportExporter {
public:
    static constexpr int schemaVersion = 1;
    static inline const QString appVersion = QStringLiteral("1.0.0");
    static inline const QString shareSubject = QStringLiteral("Velmora reconciliation report");
    static inline const QString shareTextPrefix = QStringLiteral("تقرير التطابق والإصلاح — ");

    ReconcileReportExporter(Reader<AuthState> authState, Reader<std::shared_ptr<ReconcileReportShareSheet>> shareSheet,
                            std::shared_ptr<Clock> clock);

    // The export text (UTF-8), exported now. "scan" is left out when no report is given.
    QByteArray buildJson(const ReconcileHistoryState &history, std::shared_ptr<const DivergenceReport> report) const;
    // The same at a given time and sign-in state; what buildJson does, free of the scope.
    static QByteArray buildJsonAt(const ReconcileHistoryState &history, const DivergenceReport *report,
                                  const QDateTime &exportedAt, const AuthState &auth);

    // Writes the export into the reports folder, replacing a file of the same name, then offers it
    // through the share sheet. Returns the written file's path. A failing share sheet is only
    // logged; a failure to make the folder or write the file reaches the caller.
    QCoro::Task<QString> exportAndShare(ReconcileHistoryState history, std::shared_ptr<const DivergenceReport> report);

    // The documents folder's "reconcile_reports".
    static QString folderPath();
    // "reconcile_" + the UTC stamp + ".json".
    static QString fileNameFor(const QDateTime &at);
    // The time in UTC as yyyyMMdd_HHmmss.
    static QString _timestamp(const QDateTime &at);

private:
    Reader<AuthState> _authState;
    Reader<std::shared_ptr<ReconcileReportShareSheet>> _shareSheet;
    std::shared_ptr<Clock> _clock;
};

std::shared_ptr<ReconcileReportExporter> makeReconcileReportExporter(Ref &ref);

inline const Provider<std::shared_ptr<ReconcileReportExporter>> reconcileReportExporterProvider{
    "reconcileReportExporterProvider", &makeReconcileReportExporter};

} // namespace velmora
