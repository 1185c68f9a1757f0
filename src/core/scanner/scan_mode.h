#pragma once

#include <QString>

#include <optional>

namespace velmora {

// Which kind of screen opened the scanner. The names are also the values of the "/scanner"
// route's "mode" query.
enum class ScanMode {
    pos,           // the sale screen
    productSearch, // the product list
    stockTake,     // screens that want a code back
};

QString scanModeName(ScanMode mode);
// The mode whose name equals the text exactly; none otherwise.
std::optional<ScanMode> scanModeFromName(const QString &name);
// The "/scanner" route's rule: the named mode, point of sale when absent or naming no mode.
ScanMode scanModeFromQuery(const std::optional<QString> &mode);

} // namespace velmora
