#include "support/ui/box_bevel.h"

#include <QComboBox>
#include <QImage>

namespace velmora::test {

QString darkPixelAtBoxEnd(QComboBox *box)
{
    // The box as it paints itself, on white and without the widgets it holds: the kit's arrow, a
    // child of the box, is as dark as a bevel and stands where one would.
    QImage picture(box->size(), QImage::Format_RGB32);
    picture.fill(Qt::white);
    box->render(&picture, QPoint(), QRegion(), {});
    // Inside the box's outline (dark while the box has the focus) and deep enough to take the
    // platform's drop-down whole: its edge runs along the box's end in a left-to-right box, but
    // along its inner side, 17 px in, in a right-to-left one.
    constexpr int outline = 2;
    constexpr int depth = 28;
    for (int in = outline; in <= depth && in < picture.width() - outline; ++in) {
        const int x = box->isRightToLeft() ? in : picture.width() - 1 - in;
        for (int y = 8; y < picture.height() - 8; ++y)
            if (qGray(picture.pixel(x, y)) <= 150)
                return QStringLiteral("%1 at %2,%3").arg(box->objectName()).arg(x).arg(y);
    }
    return QString();
}

} // namespace velmora::test
