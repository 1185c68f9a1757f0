/*
 * Turns the divergence enumerations into names and value lists, and gives the small operations on
 * a divergence, its summary and its place in a report. Names are looked up by position, so each
 * name table must list its values in the order the header declares them. The category list also
 * seeds an empty summary, so a category missing from it would get no zero entry there. Sorting
 * goes through one comparison that ranks severity before entity.
 */
#include "features/reconcile/data/divergence_model.h"

#include <algorithm>

namespace velmora {

namespace {

// The value is used as an index with no range check, so it must be a declared enumerator.
// modifiedDiffers is 2 and picks the third entry of kCategoryNames.
template <typename E> QString nameIn(const char *const *names, E value)
{
    return QString::fromLatin1(names[static_cast<int>(value)]);
}

const char *const kCategoryNames[] = {"onlyLocal", "onlyServer", "modifiedDiffers", "duplicateLocal", "unsyncedLocal"};
const char *const kCauseNames[] = {"pendingPush",      "missingFromPull",  "serverDeletedMissedLocally",
                                   "orphanClaimDuplicate", "pushResponseMissingServerId", "concurrentEdit",
                                   "fkNeverResolved",  "corruptPayload",   "serverPermanentReject",
                                   "unknown"};
const char *const kFixNames[] = {"pullFromServer",   "pushToServer",    "mergeDuplicates", "overwriteFromServer",
                                 "rollbackRejected", "retryWithParent", "abandonQueueItem", "manual"};
const char *const kSeverityNames[] = {"safe", "needsConfirm", "manual"};

// Higher is shown first.
int severityRank(DivergenceSeverity severity)
{
    switch (severity) {
    case DivergenceSeverity::manual:
        return 2;
    case DivergenceSeverity::needsConfirm:
        return 1;
    case DivergenceSeverity::safe:
        return 0;
    }
    // Reached only by a value outside the enumeration, which then ranks with safe.
    return 0;
}

} // namespace

const std::vector<DivergenceCategory> &allDivergenceCategories()
{
    static const std::vector<DivergenceCategory> all{DivergenceCategory::onlyLocal, DivergenceCategory::onlyServer,
                                                     DivergenceCategory::modifiedDiffers, DivergenceCategory::duplicateLocal,
                                                     DivergenceCategory::unsyncedLocal};
    return all;
}

const std::vector<DivergenceCause> &allDivergenceCauses()
{
    // unknown must stay the last enumerator: the list counts from 0 up to it, so a cause declared
    // after it would be left out.
    static const std::vector<DivergenceCause> all = enumValuesUpTo(DivergenceCause::unknown);
    return all;
}

const std::vector<DivergenceFixAction> &allDivergenceFixActions()
{
    // manual is the last fix, number 7, so the list holds eight values.
    static const std::vector<DivergenceFixAction> all = enumValuesUpTo(DivergenceFixAction::manual);
    return all;
}

const std::vector<DivergenceSeverity> &allDivergenceSeverities()
{
    static const std::vector<DivergenceSeverity> all{DivergenceSeverity::safe, DivergenceSeverity::needsConfirm,
                                                     DivergenceSeverity::manual};
    return all;
}

QString divergenceName(DivergenceCategory value) { return nameIn(kCategoryNames, value); }
QString divergenceName(DivergenceCause value) { return nameIn(kCauseNames, value); }
QString divergenceName(DivergenceFixAction value) { return nameIn(kFixNames, value); }
QString divergenceName(DivergenceSeverity value) { return nameIn(kSeverityNames, value); }

QString divergenceText(DivergenceCategory value) { return QStringLiteral("DivergenceCategory.") + divergenceName(value); }
QString divergenceText(DivergenceCause value) { return QStringLiteral("DivergenceCause.") + divergenceName(value); }
QString divergenceText(DivergenceFixAction value) { return QStringLiteral("DivergenceFixAction.") + divergenceName(value); }
QString divergenceText(DivergenceSeverity value) { return QStringLiteral("DivergenceSeverity.") + divergenceName(value); }

Divergence Divergence::copyWith(DivergenceSeverity newSeverity, std::optional<DivergenceFixAction> newFix) const
{
    Divergence out = *this;
    out.severity = newSeverity;
    // Without a new fix the copy keeps the suggestion it had.
    if (newFix)
        out.suggestedFix = *newFix;
    return out;
}

// The pointer leads into fieldDiff, so it is good only while this divergence lives and that list
// is unchanged.
const DivergenceFieldValues *Divergence::fieldValues(const QString &column) const
{
    for (const auto &[name, values] : fieldDiff) {
        if (name == column)
            return &values;
    }
    return nullptr;
}

DivergenceSummary DivergenceSummary::empty()
{
    DivergenceSummary summary;
    for (DivergenceCategory category : allDivergenceCategories())
        summary.byCategory[category] = 0;
    return summary;
}

int DivergenceSummary::countOf(DivergenceCategory category) const
{
    // find works on a const map and adds nothing, so a category without an entry simply counts as
    // 0.
    const auto it = byCategory.find(category);
    return it == byCategory.end() ? 0 : it->second;
}

int DivergenceSummary::countOf(const QString &entity) const
{
    for (const auto &[name, count] : byEntity) {
        if (name == entity)
            return count;
    }
    return 0;
}

bool divergenceReportsBefore(const Divergence &a, const Divergence &b)
{
    const int ra = severityRank(a.severity);
    const int rb = severityRank(b.severity);
    // Higher ranks come first: manual (2) goes before safe (0) whatever their entities are.
    if (ra != rb)
        return ra > rb;
    return a.entity < b.entity;
}

void sortInReportOrder(std::vector<Divergence> &divergences)
{
    // The sort is stable because divergences of equal severity and entity compare as equal and
    // must keep the order they came in.
    std::stable_sort(divergences.begin(), divergences.end(), divergenceReportsBefore);
}

} // namespace velmora
