#pragma once

// A card that is one tap target, as the hubs' tiles are: a tap area whose face knows whether the
// pointer is over it. What the card shows is painted or laid out by whoever builds it.
//
//     class MyTile : public VTapCard {
//         void paintEvent(QPaintEvent *) override
//         {
//             QPainter p(this);
//             p.setRenderHint(QPainter::Antialiasing);
//             paintFace(p, AppCorner::tile);
//             ...
//         }
//     };

#include "shared/widgets/v_tap_area.h"

#include <QRectF>

#include <functional>

class QPainter;

namespace velmora {

class VTapCard : public VTapArea {
    Q_OBJECT
public:
    VTapCard(std::function<void()> onTap, QWidget *parent);

    bool hovered() const { return _hovered; }

protected:
    // The kit's card face: the card's fill (the pressed fill under the pointer) inside its hairline,
    // with corners of `radius`.
    void paintFace(QPainter &p, qreal radius) const;
    // `r`, given from the row's start, where it stands: mirrored across the face in a right-to-left
    // layout.
    QRectF fromStart(const QRectF &r) const;

    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    bool _hovered = false;
};

} // namespace velmora
