#pragma once

// A region that runs its action when a left click ends inside it: a press taken back by releasing
// outside does nothing. The pointer shows a hand while it has an action. What it shows is laid out
// by whoever builds it.
//
//     _header = new VTapArea(whileAlive(this, [this] { setExpanded(!_expanded); }), card);

#include <QWidget>

#include <functional>

namespace velmora {

class VTapArea : public QWidget {
    Q_OBJECT
public:
    VTapArea(std::function<void()> onTap, QWidget *parent);

    void setOnTap(std::function<void()> onTap);
    // Runs the action, as a click does.
    void tap();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    std::function<void()> _onTap;
};

} // namespace velmora
