#pragma once

// Sections of the purchase order form: the card shown while it has no line, and its grand total.

class QWidget;

namespace velmora {

class VCard;
class VText;

VCard *poEmptyLinesCard(QWidget *parent);
// The card with the grand total; `total` is the text the form fills in.
VCard *poTotalCard(VText **total, QWidget *parent);

} // namespace velmora
