#pragma once

#include "shared/widgets/material_icon.h"
#include "shared/widgets/v_enum_text.h"
#include "shared/widgets/v_icons.h"

#include <QWidget>

#include <optional>

class QPainter;

namespace velmora {

struct KitColors;
struct ToneColors;

VELMORA_KIT_ENUM(VIconTileTone, paper, accentSoft, accentSolid, inkSolid, warnSoft, dangerSoft, infoSoft, dashed)

// The fill and the icon colour of a tile in a tone, for a part that paints its own tile.
ToneColors iconTileColors(const KitColors &k, VIconTileTone tone);
// An icon `iconSide` wide centred on the rounded square `tile` filled with `fill`, for a part that
// paints its own tile.
void paintIconTile(QPainter &p, const QRectF &tile, qreal radius, const QColor &fill, MaterialIcon icon, qreal iconSide, const QColor &ink);

struct VIconTileOptions {
    qreal size = 40;
    std::optional<qreal> iconSize; // none: 0.46 × size
    VIconTileTone tone = VIconTileTone::paper;
};

// An icon centred on a rounded square tile in one of the kit's tones.
//
//     auto *tile = new VIconTile(VIconData::cash, {.size = 40, .tone = VIconTileTone::accentSoft});
class VIconTile : public QWidget {
    Q_OBJECT
public:
    explicit VIconTile(VIconData dsIcon, const VIconTileOptions &options = {}, QWidget *parent = nullptr);
    explicit VIconTile(MaterialIcon icon, const VIconTileOptions &options = {}, QWidget *parent = nullptr);

    qreal tileSize() const { return _options.size; }
    // 12 from a side of 40 on, else 8.
    qreal radius() const { return _options.size >= 40 ? 12 : 8; }
    qreal iconSize() const { return _options.iconSize.value_or(0.46 * _options.size); }
    VIconTileTone tone() const { return _options.tone; }
    void setTone(VIconTileTone tone);
    void setIcon(VIconData icon);
    void setIcon(MaterialIcon icon);

    QColor fillColor() const;
    QColor iconColor() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void _init();
    std::optional<VIconData> _dsIcon;
    std::optional<MaterialIcon> _icon;
    VIconTileOptions _options;
};

} // namespace velmora
