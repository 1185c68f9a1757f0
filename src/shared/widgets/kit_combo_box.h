#pragma once

// A plain QComboBox dressed as the kit's fields are: the app's rounded box is the whole field, so
// the platform's drop-down, whose bevel paints over the box's corner, gives way to the kit's arrow
// at the box's end (its left in a right-to-left layout). For a box that keeps its own items and
// their data; a labelled choice with a message is VDropdownField.

class QComboBox;

namespace velmora::kit {

void dressComboBox(QComboBox *box);

} // namespace velmora::kit
