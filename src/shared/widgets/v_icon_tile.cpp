#include "shared/widgets/v_icon_tile.h"

#include "shared/widgets/v_kit_support.h"

#include <QPainter>

namespace velmora {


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
    const KitColors k = kit::colors(this);
    switch (_options.tone) {
    case VIconTileTone::paper:
        return k.tilePaper.fill;
    case VIconTileTone::accentSoft:
        return k.tileAccentSoft.fill;
    case VIconTileTone::accentSolid:
        return k.tileAccentSolid.fill;
    case VIconTileTone::inkSolid:
        return k.tileInkSolid.fill;
    case VIconTileTone::warnSoft:
        return k.tileWarnSoft.fill;
    case VIconTileTone::dangerSoft:
        return k.tileDangerSoft.fill;
    case VIconTileTone::infoSoft:
        return k.tileInfoSoft.fill;
    case VIconTileTone::dashed:
        return k.tileDashed.fill;
    }
    return {};
}

QColor VIconTile::iconColor() const
{
    const KitColors k = kit::colors(this);
    switch (_options.tone) {
    case VIconTileTone::paper:
        return k.tilePaper.foreground;
    case VIconTileTone::accentSoft:
        return k.tileAccentSoft.foreground;
    case VIconTileTone::accentSolid:
        return k.tileAccentSolid.foreground;
    case VIconTileTone::inkSolid:
        return k.tileInkSolid.foreground;
    case VIconTileTone::warnSoft:
        return k.tileWarnSoft.foreground;
    case VIconTileTone::dangerSoft:
        return k.tileDangerSoft.foreground;
    case VIconTileTone::infoSoft:
        return k.tileInfoSoft.foreground;
    case VIconTileTone::dashed:
        return k.tileDashed.foreground;
    }
    return {};
}

void VIconTile::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(0, 0, _options.size, _options.size);
    if (_options.tone == VIconTileTone::dashed) {
        kit::strokeDashedOutline(p, box, radius(), kit::colors(this).dashedOutline);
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
