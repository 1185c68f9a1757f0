#pragma once

#include <QString>

class QComboBox;

namespace velmora::test {

// Where the end of a combo box (its left in a right-to-left layout), inside its outline, clear of
// the rounded corners and as deep as the platform's drop-down, has a dark pixel of the box's own
// painting: the platform's drop-down bevel or arrow showing over the app's rounded box. Empty when
// it has none. The widgets the box holds, the kit's own arrow among them, are not looked at.
QString darkPixelAtBoxEnd(QComboBox *box);

} // namespace velmora::test
