#pragma once

// The filter of the supplier payment list and the live query that applies it. The filter is an
// immutable value; saved presets store its toJson text and are recognised by comparing that text
// with the current filter's, so the key order and number forms written here must not change.
//
//     auto sub = SupplierPaymentsFilterQuery::watchMatching(db, filter.copyWith({.sort = AmountSort::desc}),
//                                                           [](std::vector<SupplierPayment> rows) { ... });

#include "core/db/app_database.h"
#include "core/db/query_executor.h"
#include "core/db/tables/supplier_payments_table.h"
#include "core/platform/json.h"
#include "shared/filters/filter_vocabulary.h"

#include <QCoroTask>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace velmora {

struct SupplierPaymentsFilterState {
    // Matches the payment number or the cheque number.
    TextFilter number;
    // On the payment date; both ends inclusive, to the second.
    DateRange dateRange;
    // Local contact ids, in the order they were picked.
    QStringList supplierIds;
    TextFilter supplierName;
    // "cash", "bank", "check", in the order they were picked.
    QStringList paymentMethods;
    // yes: tied to a purchase invoice; no: a prepayment.
    TernaryFlag linkFlag = TernaryFlag::any;
    // yes: accepted by the server; no: still waiting.
    TernaryFlag syncFlag = TernaryFlag::any;
    AmountRange amountRange;
    AmountSort sort = AmountSort::none;

    // What copyWith replaces; a field left out keeps its value. A criterion is cleared by giving
    // its empty value.
    struct Changes {
        std::optional<TextFilter> number;
        std::optional<DateRange> dateRange;
        std::optional<QStringList> supplierIds;
        std::optional<TextFilter> supplierName;
        std::optional<QStringList> paymentMethods;
        std::optional<TernaryFlag> linkFlag;
        std::optional<TernaryFlag> syncFlag;
        std::optional<AmountRange> amountRange;
        std::optional<AmountSort> sort;
    };
    SupplierPaymentsFilterState copyWith(const Changes &changes) const;

    bool isEmpty() const;
    // The groups in force, 0 to 8; picked suppliers and a supplier name count as one.
    int activeCount() const;

    Json toMap() const;
    QString toJson() const;
    // Text conditions, flags, sorts and amounts fall back field by field; a list key holding
    // anything but a list (or null) throws FilterFormatError, as does a query that is not text.
    static SupplierPaymentsFilterState fromMap(const Json &map);
    // Never fails: empty text, text that is not a JSON object, or one fromMap refuses gives the
    // empty filter.
    static SupplierPaymentsFilterState fromJson(const QString &text);

    bool operator==(const SupplierPaymentsFilterState &) const = default;
};

class SupplierPaymentsFilterQuery {
public:
    using RowsHandler = std::function<void(std::vector<SupplierPayment>)>;

    // The payments that match, never a deleted one, in display order (newest payment date first
    // unless the filter sorts by amount): delivered now and after every change of the payments. The
    // suppliers a name condition names are read once, when the watch starts. Closing the
    // subscription stops deliveries, also before the first.
    [[nodiscard]] static WatchSubscription watchMatching(std::shared_ptr<AppDatabase> db, SupplierPaymentsFilterState filter,
                                                         RowsHandler onRows, WatchErrorHandler onError = {});
    // The number of those payments, on the same deliveries.
    [[nodiscard]] static WatchSubscription watchMatchCount(std::shared_ptr<AppDatabase> db, SupplierPaymentsFilterState filter,
                                                           std::function<void(int)> onCount, WatchErrorHandler onError = {});

    // None: every supplier passes. Otherwise the suppliers that may: the picked ones, those whose
    // supplier contact's name meets the condition, or the ids in both when both are set.
    static QCoro::Task<std::optional<QSet<QString>>> _resolveSupplierScope(std::shared_ptr<AppDatabase> db,
                                                                           SupplierPaymentsFilterState filter);
    // The conditions on supplier_payments itself, each value bound.
    static SqlExpression _buildBase(const SupplierPaymentsTable &table, const SupplierPaymentsFilterState &filter);
    // In place; none keeps the base query's order.
    static void _sort(std::vector<SupplierPayment> &rows, AmountSort sort);
};

// The names the cards of the payment list show: contact id → name, invoice id → number.
struct SupplierPaymentNames {
    QHash<QString, QString> suppliers;
    QHash<QString, QString> invoices;
};
// Reads both maps for the ids (an empty set reads nothing), the two reads side by side.
QCoro::Task<SupplierPaymentNames> resolveSupplierPaymentNames(std::shared_ptr<AppDatabase> db, QStringList supplierIds,
                                                              QStringList invoiceIds);

} // namespace velmora
