/*
 * Builds a fixed square button from an icon and a callback on top of VButtonBody. The options
 * struct holds the whole look: the icon, variant and colour setters store a value and ask for a
 * repaint, while spec(), dims() and sizeHint() work out their answer from it at each call.
 */
#include "shared/widgets/v_icon_button.h"

#include "shared/widgets/v_kit_support.h"

namespace velmora {

VIconButton::VIconButton(VIconData icon, std::function<void()> onPressed, const VIconButtonOptions &options, QWidget *parent)
    : VButtonBody(parent), _icon(icon), _onPressed(std::move(onPressed)), _options(options)
{
    setToolTip(_options.tooltip);
    setAccessibleName(_options.tooltip);
    setFixedSize(sizeHint());
    // The callback is looked up at each click, so setOnPressed() needs no new connection, and an
    // empty one is skipped.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (_onPressed)
            _onPressed();
    });
}

void VIconButton::setIcon(VIconData icon)
{
    _icon = icon;
    update();
}

void VIconButton::setVariant(VButtonVariant variant)
{
    _options.variant = variant;
    update();
}

void VIconButton::setColor(std::optional<QColor> color)
{
    _options.color = color;
    update();
}

void VIconButton::setTooltip(const QString &tooltip)
{
    _options.tooltip = tooltip;
    setToolTip(tooltip);
    setAccessibleName(tooltip);
}

VButtonSpec VIconButton::spec() const
{
    return VButtonSpec::resolve(_options.variant, _options.color, kit::isDark(this), true);
}

VButtonDims VIconButton::dims() const
{
    // Start from the preset and replace just the icon side and the minimum height.
    VButtonDims d = VButtonDims::iconButton();
    d.iconSize = _options.iconSize;
    d.minHeight = _options.size;
    return d;
}

QSize VIconButton::sizeHint() const
{
    const int side = qRound(_options.size);
    return QSize(side, side);
}

void VIconButton::paintContent(QPainter &painter, const QRectF &contentBox, const VButtonSpec &spec)
{
    const qreal s = _options.iconSize;
    const QRectF box(contentBox.center().x() - s / 2, contentBox.center().y() - s / 2, s, s);
    VIconPainter::paint(painter, box, _icon, spec.foreground);
}

} // namespace velmora
