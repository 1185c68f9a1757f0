#pragma once

// The filter of the supplier dues report, applied in memory to the dues list, and what the report
// shows of the list through it. Saved presets store the filter's toJson text and are recognised by
// comparing that text with the current filter's, so the key order and number forms must not change.

#include "core/platform/json.h"
#include "features/purchase/data/supplier_dues_repository.h"
#include "shared/filters/filter_vocabulary.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace velmora {

// Where a balance stands, with one that reads as 0 at the shop's places (under half a hundredth
// at two places, half a thousandth at three) counted as settled.
enum class BalanceStatus { any, owes, overpaid, settled };

QString balanceStatusName(BalanceStatus status);
// Unknown or absent: any.
BalanceStatus balanceStatusFromName(const Json &value);
// Owes from half the shop's smallest unit up, overpaid from minus that half down, settled between
// them (neither included), as the contact's account reads it. Never any.
BalanceStatus balanceStatusOf(double balance);

struct SupplierDuesFilterState {
    // Local contact ids, in the order they were picked.
    QStringList supplierIds;
    TextFilter supplierName;
    BalanceStatus balanceStatus = BalanceStatus::any;
    // On the balance; both ends inclusive.
    AmountRange outstandingRange;
    // none keeps the list's order (highest balance first).
    AmountSort sort = AmountSort::none;

    struct Changes {
        std::optional<QStringList> supplierIds;
        std::optional<TextFilter> supplierName;
        std::optional<BalanceStatus> balanceStatus;
        std::optional<AmountRange> outstandingRange;
        std::optional<AmountSort> sort;
    };
    SupplierDuesFilterState copyWith(const Changes &changes) const;

    // Picked suppliers, the name (lower case, untrimmed), the range, then the status.
    bool matches(const QString &contactId, const QString &name, double balance) const;
    bool isEmpty() const;
    // 0 to 4; picked suppliers and a name count as one.
    int activeCount() const;

    Json toMap() const;
    QString toJson() const;
    static SupplierDuesFilterState fromMap(const Json &map);
    // Never fails: what cannot be read gives the empty filter.
    static SupplierDuesFilterState fromJson(const QString &text);

    bool operator==(const SupplierDuesFilterState &) const = default;
};

// The dues list as the report shows it through a filter.
struct SupplierDuesReport {
    std::vector<SupplierDueSummary> rows;
    // Of every kept row's balance, negative ones included; summed exactly.
    double total = 0.0;
    // Kept rows that owe.
    int owingCount = 0;
};

// Keeps the rows the filter matches, in the list's order or by balance as it sorts.
SupplierDuesReport supplierDuesReport(const std::vector<SupplierDueSummary> &rows, const SupplierDuesFilterState &filter);
// How many rows the filter matches.
int supplierDuesMatchCount(const std::vector<SupplierDueSummary> &rows, const SupplierDuesFilterState &filter);

} // namespace velmora
