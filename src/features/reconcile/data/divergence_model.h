#pragma once

// What one divergence scan found: one Divergence per difference between a local table and the
// tenant's list of the same records, the figures of the scan, and the report holding both. The
// scanner makes them; the repairs, the history, the export and the reconciliation screen read them.
// A report is never changed once built: a re-graded divergence is a new value (copyWith).
//
// The four enumerations are closed sets; their declaration order is part of the report (the
// exported file writes each value by its name, "modifiedDiffers").

#include "core/platform/json.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <chrono>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace velmora {

enum class DivergenceCategory {
    onlyLocal,       // a local row holds a server id the server's list lacks, or the server rejected it
    onlyServer,      // a server record no local row claims
    modifiedDiffers, // both sides hold it and a compared column differs
    duplicateLocal,  // a further local row claiming a server id another local row already claims
    unsyncedLocal,   // a local row without a server id
};

enum class DivergenceCause {
    pendingPush,
    missingFromPull,
    serverDeletedMissedLocally,
    orphanClaimDuplicate,
    pushResponseMissingServerId,
    concurrentEdit,
    fkNeverResolved,
    corruptPayload,
    serverPermanentReject,
    unknown,
};

enum class DivergenceFixAction {
    pullFromServer,
    pushToServer,
    mergeDuplicates,
    overwriteFromServer,
    rollbackRejected,
    retryWithParent,
    abandonQueueItem,
    manual,
};

enum class DivergenceSeverity {
    safe,         // may be applied without asking
    needsConfirm, // applied only when the user confirms
    manual,       // never applied automatically
};

inline constexpr int kDivergenceCategoryCount = 5;

// Every value of an enumeration whose values count from 0 up to `last`, in declaration order.
template <typename Enum> std::vector<Enum> enumValuesUpTo(Enum last)
{
    std::vector<Enum> out;
    for (int i = 0; i <= static_cast<int>(last); ++i)
        out.push_back(static_cast<Enum>(i));
    return out;
}

// Every value of an enumeration, in declaration order.
const std::vector<DivergenceCategory> &allDivergenceCategories();
const std::vector<DivergenceCause> &allDivergenceCauses();
const std::vector<DivergenceFixAction> &allDivergenceFixActions();
const std::vector<DivergenceSeverity> &allDivergenceSeverities();

// The value's identifier: "modifiedDiffers".
QString divergenceName(DivergenceCategory value);
QString divergenceName(DivergenceCause value);
QString divergenceName(DivergenceFixAction value);
QString divergenceName(DivergenceSeverity value);
// The enumeration's name, a point and the identifier: "DivergenceCause.pendingPush".
QString divergenceText(DivergenceCategory value);
QString divergenceText(DivergenceCause value);
QString divergenceText(DivergenceFixAction value);
QString divergenceText(DivergenceSeverity value);

// The two canonical values of one compared column that differs.
struct DivergenceFieldValues {
    QString local;
    QString server;

    bool operator==(const DivergenceFieldValues &) const = default;
};

// Column -> its two values, in the order the columns are compared.
using DivergenceFieldDiff = std::vector<std::pair<QString, DivergenceFieldValues>>;

struct Divergence {
    QString entity; // the scanned entity's name, which is also its local table
    // The server id wherever the row has one; the local id of a row without one.
    QString id;
    std::optional<QString> localUuid; // none for a server-only record
    QString title;                    // never empty: the id when the title rule gives nothing
    std::optional<QString> subtitle;
    DivergenceCategory category = DivergenceCategory::onlyLocal;
    DivergenceCause cause = DivergenceCause::unknown;
    DivergenceFixAction suggestedFix = DivergenceFixAction::manual;
    DivergenceSeverity severity = DivergenceSeverity::manual;
    DivergenceFieldDiff fieldDiff;          // only for modifiedDiffers
    std::optional<Json> serverRow;          // as received; for onlyServer and modifiedDiffers
    std::optional<QString> lastError;       // only for unsyncedLocal, never empty
    std::optional<qint64> queueAgeMinutes;  // only for unsyncedLocal, never 0

    // The same divergence graded anew: that severity and, when given, that fix.
    Divergence copyWith(DivergenceSeverity newSeverity, std::optional<DivergenceFixAction> newFix = std::nullopt) const;
    // The differing values of one column; null when it does not differ.
    const DivergenceFieldValues *fieldValues(const QString &column) const;

    bool operator==(const Divergence &) const = default;
};

struct DivergenceSummary {
    QDateTime generatedAt; // local time the scan started
    std::chrono::milliseconds duration{0};
    int totalLocalRows = 0;
    int totalServerRows = 0;
    int inSyncCount = 0;
    int divergenceCount = 0;
    // Every category, 0 where there is none.
    std::map<DivergenceCategory, int> byCategory;
    // Only entities with a divergence, in the order each entity's first one was found.
    std::vector<std::pair<QString, int>> byEntity;
    int safeAutoFixable = 0;
    bool partial = false;
    std::optional<QString> partialReason; // the first reason; none unless partial
    // Every entity whose server list may be incomplete (a fetch that failed or hit the page cap, a
    // list suspected of being cut short), in the order they were found. A repair must not take a
    // record missing from such a list for one the server deleted.
    QStringList incompleteEntities;

    // A summary of nothing: every category at 0.
    static DivergenceSummary empty();
    int countOf(DivergenceCategory category) const;
    int countOf(const QString &entity) const;
    bool isIncomplete(const QString &entity) const { return incompleteEntities.contains(entity); }

    bool operator==(const DivergenceSummary &) const = default;
};

struct DivergenceReport {
    DivergenceSummary summary;
    std::vector<Divergence> divergences; // in report order

    bool operator==(const DivergenceReport &) const = default;
};

// Report order: manual first, then needsConfirm, then safe; within a severity by entity in
// ascending code-unit order. The order within one severity and entity is left as it was.
bool divergenceReportsBefore(const Divergence &a, const Divergence &b);
void sortInReportOrder(std::vector<Divergence> &divergences);

} // namespace velmora
