#pragma once

// The filter of one supplier's journal lines on its due detail screen, applied in memory, and the
// lines as that screen shows them: each with the balance that stood after it in the supplier's
// whole history, whichever lines the filter hides.

#include "core/platform/json.h"
#include "features/purchase/data/supplier_dues_repository.h"
#include "shared/filters/filter_vocabulary.h"

#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

namespace velmora {

// "PV" and "JV" exactly, case and all.
enum class VoucherTypeFilter { any, pvOnly, jvOnly };
enum class TxnDirection { any, debitsOnly, creditsOnly };

QString voucherTypeFilterName(VoucherTypeFilter value);
QString txnDirectionName(TxnDirection value);

struct SupplierDetailFilterState {
    // On the voucher date, to the second; both ends inclusive.
    DateRange dateRange;
    // On the line's amount (amountOf).
    AmountRange amountRange;
    VoucherTypeFilter voucherTypes = VoucherTypeFilter::any;
    TxnDirection direction = TxnDirection::any;
    // none: newest voucher date first, as the lines come.
    AmountSort sort = AmountSort::none;

    struct Changes {
        std::optional<DateRange> dateRange;
        std::optional<AmountRange> amountRange;
        std::optional<VoucherTypeFilter> voucherTypes;
        std::optional<TxnDirection> direction;
        std::optional<AmountSort> sort;
    };
    SupplierDetailFilterState copyWith(const Changes &changes) const;

    bool matches(const QDateTime &date, const QString &type, double credit, double debit) const;
    bool isEmpty() const;
    // 0 to 5.
    int activeCount() const;

    // "date_from", "date_to", "amount_min", "amount_max", "voucher_types", "direction", "sort".
    // Nothing reads it back: this filter has no presets.
    Json toMap() const;
    QString toJson() const;

    // What a line counts as for the bounds and the sort: its debit when above 0, else its credit.
    static double amountOf(double debit, double credit);

    bool operator==(const SupplierDetailFilterState &) const = default;
};

struct SupplierTransactionWithBalance {
    SupplierTransaction transaction;
    // Credit less debit of this line and every older one.
    double balance = 0.0;
};

// Newest first as given; the balances worked from the oldest (the last) line.
std::vector<SupplierTransactionWithBalance> withRunningBalances(const std::vector<SupplierTransaction> &lines);
// The lines the filter keeps, in the filter's order; the balances are those of the whole history.
std::vector<SupplierTransactionWithBalance> filterSupplierLines(const std::vector<SupplierTransactionWithBalance> &lines,
                                                                const SupplierDetailFilterState &filter);
int supplierLinesMatchCount(const std::vector<SupplierTransaction> &lines, const SupplierDetailFilterState &filter);

} // namespace velmora
