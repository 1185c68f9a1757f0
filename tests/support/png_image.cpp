/*
 * Fills an image with one colour and encodes it as PNG straight into a byte array in memory.
 */
#include "support/png_image.h"

#include <QBuffer>
#include <QImage>

namespace velmora::test {

QByteArray pngImage(QSize size, QColor colour)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace velmora::test
