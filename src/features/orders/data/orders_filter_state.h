#pragma once

// The criteria the order list is narrowed by: an immutable value that the list holds, its filter
// sheet edits a copy of and its chips take single criteria out of. It is also the content of a
// saved preset of the screen key "orders": a preset counts as the one in force only when its
// stored text equals toJson() of the filter in force, so the key order and the number forms toMap
// writes are part of the stored format and must not change.

#include "core/platform/json.h"
#include "shared/filters/filter_vocabulary.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace velmora {

// The fields OrdersFilterState::copyWith replaces; those left unset keep their value. An optional
// text can only be emptied through its clear flag, which wins over a value given beside it.
struct OrdersFilterChanges {
    std::optional<TextFilter> orderNumber;
    std::optional<QString> status;
    std::optional<DateRange> dateRange;
    std::optional<QStringList> customerIds;
    std::optional<TextFilter> customerName;
    std::optional<QStringList> productIds;
    std::optional<TextFilter> productName;
    std::optional<QStringList> categoryIds;
    std::optional<QStringList> brandIds;
    std::optional<QStringList> unitIds;
    std::optional<QStringList> paymentMethods;
    std::optional<QStringList> sources;
    std::optional<QString> returnStatus;
    std::optional<TernaryFlag> syncFlag;
    std::optional<TernaryFlag> couponFlag;
    std::optional<AmountRange> amountRange;
    std::optional<AmountSort> sort;
    bool clearStatus = false;
    bool clearReturnStatus = false;
};

struct OrdersFilterState {
    TextFilter orderNumber;               // on the order's local id or server id
    std::optional<QString> status;        // "pending", "confirmed", "delivered", "cancelled"
    DateRange dateRange;                  // on created_at, both ends inclusive
    QStringList customerIds;              // contacts' local ids, in the order picked
    TextFilter customerName;
    QStringList productIds;
    TextFilter productName;
    QStringList categoryIds;              // an order matches through its products
    QStringList brandIds;
    QStringList unitIds;
    QStringList paymentMethods;           // "cash", "card", "bank_transfer"
    QStringList sources;                  // "pos", "pos_mobile", "pos_web", "online_store"
    std::optional<QString> returnStatus;  // "none", "partial", "full"
    TernaryFlag syncFlag = TernaryFlag::any;
    TernaryFlag couponFlag = TernaryFlag::any;
    AmountRange amountRange;
    AmountSort sort = AmountSort::none;   // none: newest first

    using Changes = OrdersFilterChanges;

    // The filter a list starts with and a reset returns to.
    static const OrdersFilterState &empty();

    OrdersFilterState copyWith(const Changes &changes) const;
    OrdersFilterState copyWith() const { return *this; }

    bool isEmpty() const;
    // The criterion groups in force, 0 to 12 (picked customers and a customer name are one group,
    // and so is the whole product group).
    int activeCount() const;
    bool customerIsEmpty() const { return customerIds.isEmpty() && !customerName.isActive(); }
    bool _productIsEmpty() const;

    // All nineteen keys, always, in their fixed order.
    Json toMap() const;
    QString toJson() const;
    // Throws FilterFormatError for a wrongly typed status, return status or list.
    static OrdersFilterState fromMap(const Json &map);
    // Never fails: empty text, text that is no JSON object, or a map fromMap refuses give the empty
    // filter. Unknown keys are ignored.
    static OrdersFilterState fromJson(const QString &text);

    bool operator==(const OrdersFilterState &) const = default;
};

} // namespace velmora
