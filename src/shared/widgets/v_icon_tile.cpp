#include "shared/widgets/v_icon_tile.h"

#include "shared/widgets/v_kit_support.h"

#include <QPainter>

namespace velmora {

using kit::rgb;

VIconTile::VIconTile(VIconData dsIcon, const VIconTileOptions &options, QWidget *parent)
    : QWidget(parent), _dsIcon(dsIcon), _options(options)
{
    _init();
}

VIconTile::VIconTile(MaterialIcon icon, const VIconTileOptions &options, QWidget *parent)
    : QWidget(parent), _icon(icon), _options(options)
{
    _init();
}

void VIconTile::_init()
{
    const int side = qRound(_options.size);
    setFixedSize(side, side);
    kit::followTheme(this);
}

void VIconTile::setTone(VIconTileTone tone)
{
    _options.tone = tone;
    update();
}

void VIconTile::setIcon(VIconData icon)
{
    _dsIcon = icon;
    _icon.reset();
    update();
}

void VIconTile::setIcon(MaterialIcon icon)
{
    _icon = icon;
    _dsIcon.reset();
    update();
}

QSize VIconTile::sizeHint() const
{
    const int side = qRound(_options.size);
    return QSize(side, side);
}

QColor VIconTile::fillColor() const
{
    auto by = [this](quint32 light, quint32 dark) { return kit::pick(this, rgb(light), rgb(dark)); };
    switch (_options.tone) {
    case VIconTileTone::paper:
        return by(0xF3EFE9, 0x26231F);
    case VIconTileTone::accentSoft:
        return by(0xE4F2F0, 0x1C3A36);
    case VIconTileTone::accentSolid:
        return rgb(0x0E8C7C);
    case VIconTileTone::inkSolid:
        return by(0x1A1613, 0x3A352F);
    case VIconTileTone::warnSoft:
        return by(0xF6EDD4, 0x3F3626);
    case VIconTileTone::dangerSoft:
        return by(0xF5E6E1, 0x3F2823);
    case VIconTileTone::infoSoft:
        return by(0xE1EAF4, 0x243244);
    case VIconTileTone::dashed:
        return QColor(0, 0, 0, 0);
    }
    return {};
}

QColor VIconTile::iconColor() const
{
    auto by = [this](quint32 light, quint32 dark) { return kit::pick(this, rgb(light), rgb(dark)); };
    switch (_options.tone) {
    case VIconTileTone::paper:
        return by(0x1A1613, 0xF3EFE9);
    case VIconTileTone::accentSoft:
        return by(0x0A6E62, 0x5BC4B4);
    case VIconTileTone::accentSolid:
    case VIconTileTone::inkSolid:
        return rgb(0xFFFFFF);
    case VIconTileTone::warnSoft:
        return by(0xB48A14, 0xDCB352);
    case VIconTileTone::dangerSoft:
        return by(0xB4503B, 0xDC8676);
    case VIconTileTone::infoSoft:
        return by(0x3D6FA8, 0x7EA5D1);
    case VIconTileTone::dashed:
        return rgb(0x8A847E);
    }
    return {};
}

void VIconTile::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(0, 0, _options.size, _options.size);
    if (_options.tone == VIconTileTone::dashed) {
        kit::strokeDashedOutline(p, box, radius(), kit::pick(this, rgb(0xC8C2BC), rgb(0x3A352F)));
    } else {
        p.setPen(Qt::NoPen);
        p.setBrush(fillColor());
        p.drawRoundedRect(box, radius(), radius());
    }
    const qreal s = iconSize();
    const QRectF iconBox(box.center().x() - s / 2, box.center().y() - s / 2, s, s);
    if (_dsIcon)
        VIconPainter::paint(p, iconBox, *_dsIcon, iconColor());
    else if (_icon)
        MaterialIcon::paint(p, iconBox, *_icon, iconColor());
}

} // namespace velmora
