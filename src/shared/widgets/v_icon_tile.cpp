/*
 * Paints an icon centred on a rounded square whose colours come from the theme by tone. The widget
 * holds either a kit icon or a Material icon, and looks its colours up again at each paint, so a
 * theme change needs a repaint and no stored colour. The two free functions give the same colours
 * and tile to code that paints without this widget.
 */
#include "shared/widgets/v_icon_tile.h"

#include "shared/widgets/v_kit_support.h"

#include <QPainter>
#include <QPainterPath>

namespace velmora {

ToneColors iconTileColors(const KitColors &k, VIconTileTone tone)
{
    switch (tone) {
    case VIconTileTone::paper:
        return k.tilePaper;
    case VIconTileTone::accentSoft:
        return k.tileAccentSoft;
    case VIconTileTone::accentSolid:
        return k.tileAccentSolid;
    case VIconTileTone::inkSolid:
        return k.tileInkSolid;
    case VIconTileTone::warnSoft:
        return k.tileWarnSoft;
    case VIconTileTone::dangerSoft:
        return k.tileDangerSoft;
    case VIconTileTone::infoSoft:
        return k.tileInfoSoft;
    case VIconTileTone::dashed:
        return k.tileDashed;
    }
    // Reached only by a value outside the enumerators; the result is then a default ToneColors.
    return {};
}

void paintIconTile(QPainter &p, const QRectF &tile, qreal radius, const QColor &fill, MaterialIcon icon, qreal iconSide, const QColor &ink)
{
    QPainterPath path;
    path.addRoundedRect(tile, radius, radius);
    p.fillPath(path, fill);
    MaterialIcon::paint(p, QRectF(tile.center().x() - iconSide / 2, tile.center().y() - iconSide / 2, iconSide, iconSide), icon, ink);
}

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
    // At most one of the two icons may be set: paintEvent() tests _dsIcon first, so setting one
    // kind has to clear the other.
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
    return iconTileColors(kit::colors(this), _options.tone).fill;
}

QColor VIconTile::iconColor() const
{
    return iconTileColors(kit::colors(this), _options.tone).foreground;
}

void VIconTile::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(0, 0, _options.size, _options.size);
    // The dashed tone gets an outline and no fill; the icon still takes its colour from the tone.
    if (_options.tone == VIconTileTone::dashed) {
        kit::strokeDashedOutline(p, box, radius(), kit::colors(this).dashedOutline);
    } else {
        p.setPen(Qt::NoPen);
        p.setBrush(fillColor());
        p.drawRoundedRect(box, radius(), radius());
    }
    // With the default side of 40 the icon is 0.46 × 40 = 18.4 wide, so its box starts at 20 - 9.2
    // = 10.8 on both axes.
    const qreal s = iconSize();
    const QRectF iconBox(box.center().x() - s / 2, box.center().y() - s / 2, s, s);
    if (_dsIcon)
        VIconPainter::paint(p, iconBox, *_dsIcon, iconColor());
    else if (_icon)
        MaterialIcon::paint(p, iconBox, *_icon, iconColor());
}

} // namespace velmora
