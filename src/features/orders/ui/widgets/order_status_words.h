#pragma once

// The word a shop reads for an order's status, and for what was returned of it: the same on the
// card, the detail, the board's columns, the filter sheet and the chips above the list.

#include <QString>

namespace velmora {

// The status compared in any case; one the shop does not know reads as stored.
QString orderStatusWord(const QString &status, bool english);
// What was given back of a sale: all of it, or a part.
QString orderReturnWord(bool full, bool english);

} // namespace velmora
