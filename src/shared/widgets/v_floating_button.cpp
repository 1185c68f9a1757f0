/*
 * Keeps a fixed-size button at its parent's bottom end corner by watching the parent's events.
 * Each relevant event leads through _place() to placeAtEndCorner(), which sizes, moves and raises
 * the button and registers it with VToast.
 */
#include "shared/widgets/v_floating_button.h"

#include "shared/widgets/v_toast.h"

#include <QEvent>

namespace velmora {

VFloatingButton::VFloatingButton(MaterialIcon icon, std::function<void()> onPressed, QWidget *parent)
    : VButton(QString(), std::move(onPressed), {.variant = VButtonVariant::primary, .size = VButtonSize::lg, .icon = icon},
              parent)
{
    setFixedSize(side, side);
    if (parent)
        parent->installEventFilter(this);
    _place();
}

bool VFloatingButton::eventFilter(QObject *watched, QEvent *event)
{
    // ChildAdded matters because a new sibling is stacked on top; placing again raises the button
    // over it.
    if (watched == parentWidget()
        && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutDirectionChange
            || event->type() == QEvent::Show || event->type() == QEvent::ChildAdded))
        _place();
    return VButton::eventFilter(watched, event);
}

void VFloatingButton::placeAtEndCorner(QWidget *button)
{
    QWidget *area = button->parentWidget();
    if (!area)
        return;
    button->resize(button->sizeHint());
    // In an area 400 wide, a 56-pixel button lands at x = 324, or at 20 when the layout runs right
    // to left.
    const int x = area->layoutDirection() == Qt::RightToLeft ? margin : area->width() - button->width() - margin;
    button->move(x, area->height() - button->height() - margin);
    // Widgets added to the area later would otherwise stand over it.
    button->raise();
    VToast::keepClearOf(button);
}

void VFloatingButton::_place()
{
    placeAtEndCorner(this);
}

} // namespace velmora
