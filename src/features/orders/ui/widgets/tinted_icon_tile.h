#pragma once

// An icon on a rounded square tinted with its own colour: the payment method on an order card,
// the receipt at the head of an order's detail.

#include "shared/widgets/material_icon.h"
#include "shared/widgets/v_icon_tile.h"
#include "shared/widgets/v_kit_support.h"

#include <QColor>
#include <QPainter>
#include <QWidget>

namespace velmora {

class TintedIconTile : public QWidget {
public:
    struct Look {
        int size = 44;
        qreal radius = 12;
        // The colour's opacity in the tint.
        qreal tint = 0.12;
        // The icon's side as a share of the tile's.
        qreal iconShare = 0.5;
    };

    TintedIconTile(MaterialIcon icon, QColor color, Look look, QWidget *parent)
        : QWidget(parent), _icon(icon), _color(color), _look(look)
    {
        setFixedSize(look.size, look.size);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        paintIconTile(p, QRectF(rect()), _look.radius, kit::withOpacity(_color, _look.tint), _icon, width() * _look.iconShare, _color);
    }

private:
    MaterialIcon _icon;
    QColor _color;
    Look _look;
};

} // namespace velmora
