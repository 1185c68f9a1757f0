#pragma once

#include <QString>

class QComboBox;

namespace velmora::test {

// Where the strip inside a combo box's border at its end (its left in a right-to-left layout),
// clear of the rounded corners, has a dark pixel: the platform's drop-down bevel showing over the
// app's rounded box. Empty when it has none.
QString darkPixelAtBoxEnd(QComboBox *box);

} // namespace velmora::test
