#pragma once

// What a goods receipt form checks before it hands its lines to the goods receipt service.

#include "features/purchase/data/grn_service.h"

#include <QDateTime>
#include <QString>

#include <optional>
#include <variant>
#include <vector>

namespace velmora {

// One order line as the form holds it.
struct GrnLineEntry {
    QString displayName; // the product's name, or its id when the product is not on the device
    QString productId;
    std::optional<QString> variantId;
    double remaining = 0; // ordered minus received, at least 0
    QString received;
    QString rejected;
    QString batch;
    std::optional<QDateTime> expiry;
};

// The order line's quantity still to receive, at least 0.
double grnRemaining(double quantity, double receivedQuantity);
// A quantity as the form shows it: cut to a whole number.
QString grnWholeText(double quantity);

// The receipt's lines, or the refusal of the first line that stops it: its name and
// ": invalid quantities" (a negative quantity, or more rejected than received), or its name and
// ": max " with what is left to receive (more accepted than that). A line received below 1 is
// left out; a text that is not a whole number counts as 0. Empty when every line is left out.
std::variant<std::vector<GrnItemInput>, QString> checkGrnLines(const std::vector<GrnLineEntry> &entries);

} // namespace velmora
