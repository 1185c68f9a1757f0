/*
 * Hides the combo box's native arrow by style sheet and lays an icon over it, which an event
 * filter keeps in place.
 */
#include "shared/widgets/kit_combo_box.h"

#include "shared/extensions/responsive_context.h"
#include "shared/widgets/material_icon.h"

#include <QComboBox>
#include <QEvent>

namespace velmora::kit {

namespace {

// Keeps the arrow at the box's end as the box is resized or turned.
class ComboArrow : public QObject {
public:
    // Parented to the box, so the filter lives exactly as long as the box it watches.
    ComboArrow(QComboBox *box, MaterialIconView *arrow) : QObject(box), _box(box), _arrow(arrow)
    {
        box->installEventFilter(this);
        place();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == _box && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutDirectionChange))
            place();
        // The event is passed on, so the box still handles its own resize or turn.
        return QObject::eventFilter(watched, event);
    }

private:
    void place()
    {
        const int side = _arrow->sizeHint().width();
        const int inset = 10;
        // With a 200-wide box and a 20-wide icon, x is 170 left to right and 10 right to left;
        // icon and inset take 30 of the 32 pixels styled for the drop-down.
        const int x = _box->layoutDirection() == Qt::RightToLeft ? inset : _box->width() - side - inset;
        _arrow->setGeometry(x, (_box->height() - side) / 2, side, side);
    }

    QComboBox *_box;
    MaterialIconView *_arrow;
};

} // namespace

void dressComboBox(QComboBox *box)
{
    box->setStyleSheet(QStringLiteral("QComboBox::drop-down { border: none; width: 32px; } "
                                      "QComboBox::down-arrow { image: none; width: 0; height: 0; }"));
    auto *arrow = new MaterialIconView(MaterialIcon::expandMore, 20, ResponsiveContext(box).theme()->kit.muted, box);
    // Clicks on the icon fall through to the box, which opens its list.
    arrow->setAttribute(Qt::WA_TransparentForMouseEvents);
    new ComboArrow(box, arrow);
}

} // namespace velmora::kit
