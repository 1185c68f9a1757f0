#include "support/ui/box_bevel.h"

#include <QComboBox>
#include <QImage>
#include <QPixmap>

namespace velmora::test {

QString darkPixelAtBoxEnd(QComboBox *box)
{
    const QImage picture = box->grab().toImage();
    for (int in = 1; in <= 5; ++in) {
        const int x = box->isRightToLeft() ? in : picture.width() - 1 - in;
        for (int y = 8; y < picture.height() - 8; ++y)
            if (qGray(picture.pixel(x, y)) <= 150)
                return QStringLiteral("%1 at %2,%3").arg(box->objectName()).arg(x).arg(y);
    }
    return QString();
}

} // namespace velmora::test
