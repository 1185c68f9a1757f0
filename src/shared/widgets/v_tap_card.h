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
    VTapCard(std::function<void()> onTap, QWidget *parent, VTapAreaOptions options = {});

    bool hovered() const { return _hovered; }
    // The left button went down on the card and has not come up yet.
    bool pressed() const { return _pressed; }

protected:
    // The kit's card face: the card's fill (the pressed fill under the pointer) inside its hairline,
    // with corners of `radius`.
    void paintFace(QPainter &p, qreal radius) const;
    // A field's or a list row's face: `fill` inside a hairline that takes the primary colour while
    // the card has the focus, with corners of `radius`.
    void paintFocusFace(QPainter &p, qreal radius, const QColor &fill) const;
    // `r`, given from the row's start, where it stands: mirrored across the face in a right-to-left
    // layout.
    QRectF fromStart(const QRectF &r) const;

    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    bool _hovered = false;
    bool _pressed = false;
};

} // namespace velmora
