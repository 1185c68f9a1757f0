/*
 * Keeps what every kind of chip shares and turns each change into a repaint, with a new layout as
 * well when the label or the selection changes. A tap only runs the given action; selecting goes
 * through setSelected().
 */
#include "shared/widgets/tone_chip.h"

#include "shared/widgets/v_kit_support.h"

namespace velmora {

ToneChip::ToneChip(const QString &label, std::optional<QColor> color, std::function<void()> onTap, QWidget *parent)
    : QAbstractButton(parent), _color(std::move(color))
{
    setText(label);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    if (onTap)
        connect(this, &QAbstractButton::clicked, this, [onTap = std::move(onTap)] { onTap(); });
    kit::followTheme(this);
}

void ToneChip::setSelected(bool selected)
{
    // Setting the same state again ends here, so an animation begun in selectionChanged() is not
    // started twice.
    if (_selected == selected)
        return;
    _selected = selected;
    selectionChanged();
    // A selected label is bolder, and so wider.
    updateGeometry();
    update();
}

void ToneChip::setLabel(const QString &label)
{
    setText(label);
    updateGeometry();
    update();
}

void ToneChip::setColor(std::optional<QColor> color)
{
    _color = std::move(color);
    update();
}

QColor ToneChip::chipColor() const
{
    return _color.value_or(kit::colors(this).primary);
}

} // namespace velmora
