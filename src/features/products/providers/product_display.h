#pragma once

// How the product screens read a product's figures: its stock state against a threshold, how
// near its expiry is, its margin, and the texts its quantities, taxes and variances are written
// in. The list, the detail and the activity tabs each follow their own rule; they are kept apart
// here on purpose.

#include "core/db/tables/categories_table.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace velmora {

enum class ProductStockState { out, low, inStock };

struct ProductDisplay {
    // The list tile's rule: the product's own reorder level when above 0, else the device's
    // low-stock threshold; 0 or less is out, up to the threshold low.
    static ProductStockState listStockState(double quantity, qint64 reorderLevel, qint64 threshold);
    // The detail header's rule: as the list, but with 5 in place of the device's threshold.
    static ProductStockState detailStockState(double quantity, qint64 reorderLevel);
    // A variant is low only when it has a reorder level of 1 or more.
    static ProductStockState variantStockState(double quantity, qint64 reorderLevel);

    // Whole calendar days from today to the expiry's local date (negative once it has passed).
    static qint64 daysToExpiry(const QDateTime &expiry, const QDate &today);
    // The days the expiry badge shows: none more than 30 days ahead.
    static std::optional<qint64> expiryBadgeDays(const QDateTime &expiry, const QDate &today);

    // (sale − cost) ÷ sale × 100; 0 for a sale price of 0 or less.
    static double profitMargin(double sellingPrice, double purchasePrice);
    // "-25.0%".
    static QString marginText(double margin);

    // 5 → "5.0", 2.5 → "2.5": a stored number as the forms and the list show it.
    static QString plainDecimal(double value);
    // At least two decimals and every decimal the value has beyond them: 12.5 → "12.50",
    // 3.335 → "3.335". A price a field shows with fewer decimals than it holds reads back as another
    // number, and the next save rounds the stored price.
    static QString editableDecimals(double value);
    // Whole: "2"; otherwise one decimal: "2.5" (the detail header's pill).
    static QString quantityOneDecimal(double quantity);
    // Whole: "2"; otherwise two decimals: "2.50" (the detail's stock card).
    static QString quantityTwoDecimals(double quantity);
    // Toward zero: 2.9 → 2, −0.5 → 0.
    static qint64 truncated(double value);
    // "+" for 0 or more, then the variance toward zero: 2.7 → "+2", 0 → "+0", −0.5 → "0".
    static QString varianceText(double variance);

    // The ids below the parent, depth first in list order. A category met twice (parent links that
    // close into a loop) is taken once, so the walk always ends.
    static QStringList collectDescendants(const QString &parentId, const std::vector<Category> &categories);

    // The address a product's or variant's picture is fetched from, by the image loader's rule:
    // only an http or https address with a host; anything else (a file, a path, another scheme)
    // shows the placeholder.
    static std::optional<QString> pictureAddress(const std::optional<QString> &stored);
};

} // namespace velmora
