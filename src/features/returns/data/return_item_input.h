#pragma once

// One line of a return as a return form hands it to the store, for sales and purchase returns alike.

#include "core/utils/money.h"

#include <QString>

#include <optional>

namespace velmora {

struct ReturnItemInput {
    QString productId; // local id
    QString productName;
    double quantity = 0.0;
    double unitPrice = 0.0;
    // Unit cost; a sales return's approval values the stock it puts back with it. A purchase
    // return stores none.
    double purchasePrice = 0.0;
    // The whole line's tax as an amount, not a rate.
    double tax = 0.0;
    // Sent to the server as given; never subtracted from the line, and stored as 0.
    double discount = 0.0;
    // The variant whose stock the line moves; none: the product's own.
    std::optional<QString> variantId;

    // quantity × unit price + tax, exact to the finest money scale: the stored totals are the plain
    // sums of the lines, not amounts rounded to a currency's places.
    Money total() const
    {
        return Money::fromDouble(unitPrice, Money::kMaxScale).times(quantity, Money::kMaxScale)
               + Money::fromDouble(tax, Money::kMaxScale);
    }

    bool operator==(const ReturnItemInput &) const = default;
};

} // namespace velmora
