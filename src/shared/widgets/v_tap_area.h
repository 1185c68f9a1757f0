#pragma once

// A plain area that runs its action when a left click is released over it, under a pointing hand:
// a row, a head or a label that is a button as a whole. What it shows is laid out by its builder.
//
//     auto *row = new VTapArea([this, id] { _choose(id); }, list);

#include <QWidget>

#include <functional>

namespace velmora {

class VTapArea : public QWidget {
public:
    VTapArea(std::function<void()> onTap, QWidget *parent);

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    std::function<void()> _onTap;
};

} // namespace velmora
