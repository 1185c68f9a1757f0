#pragma once

class QWidget;

namespace velmora {

// A one-pixel rule across its row in the theme's border colour; it takes the new colour when the
// theme changes.
QWidget *borderLine(QWidget *parent);

} // namespace velmora
