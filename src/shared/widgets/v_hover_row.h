#pragma once

// A row of a menu or a picker list: a left click released over it runs its action, and the kit's
// hover wash shows under the pointer. What the row shows is laid out by whoever builds it.
//
//     auto *row = new VHoverRow(onTap, {.inset = QMarginsF(4, 1, 4, 1), .radius = AppCorner::tag}, parent);

#include <QMarginsF>
#include <QWidget>

#include <functional>

namespace velmora {

struct VHoverRowLook {
    QMarginsF inset;  // of the wash, from the row's edges
    qreal radius = 0; // of the wash's corners
    bool wash = true; // false: no wash under the pointer, only the tap
};

class VHoverRow : public QWidget {
public:
    VHoverRow(std::function<void()> onTap, VHoverRowLook look, QWidget *parent);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    std::function<void()> _onTap;
    VHoverRowLook _look;
};

} // namespace velmora
