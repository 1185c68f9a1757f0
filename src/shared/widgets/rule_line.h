#pragma once

// A divider between rows or sections: a line one pixel high across its row.

class QColor;
class QWidget;

namespace velmora {

// The line, filled with `colour`.
QWidget *ruleLine(QWidget *parent, const QColor &colour);

} // namespace velmora
