#pragma once

// A thin bar that shows a share: a rounded track, filled from the start side (the right in a
// right-to-left layout) as far as the share reaches.
//
//     auto *bar = new ShareBar(0.4, {.height = 6, .fill = primary, .track = k.hover}, this);

#include <QColor>
#include <QWidget>

class QPainter;

namespace velmora {

struct ShareBarLook {
    int height = 6;
    qreal radius = -1; // negative: half the height, round ends
    QColor fill;
    QColor track;
};

class ShareBar : public QWidget {
    Q_OBJECT
public:
    ShareBar(double share, ShareBarLook look, QWidget *parent = nullptr);

    // Paints such a bar in `track` (the look's height is not used), for a row that draws its own
    // parts; the painter is left without a pen.
    static void paint(QPainter &painter, const QRectF &track, double share, const ShareBarLook &look, bool rightToLeft);

    // Held between 0 and 1.
    double share() const { return _share; }
    void setShare(double share);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double _share;
    ShareBarLook _look;
};

} // namespace velmora
