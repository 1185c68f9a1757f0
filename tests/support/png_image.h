#pragma once

#include <QByteArray>
#include <QColor>
#include <QSize>

namespace velmora::test {

// A picture of one colour, encoded as PNG: what a server or a file hands the program as an image.
QByteArray pngImage(QSize size, QColor colour = QColor(20, 120, 110));

} // namespace velmora::test
