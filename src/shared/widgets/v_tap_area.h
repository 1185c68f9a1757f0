#pragma once

// A plain area that runs its action on a left click released inside it: a card's head that folds
// its body, a list line that ticks its box.

#include <QWidget>

#include <functional>

namespace velmora {

struct VTapAreaOptions {
    bool handCursor = true;
    // Takes the press, so that a tappable parent (a card) does not take it as its own.
    bool takesPress = false;
};

class VTapArea : public QWidget {
public:
    explicit VTapArea(std::function<void()> onTap, QWidget *parent = nullptr, VTapAreaOptions options = {});

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    std::function<void()> _onTap;
    bool _takesPress;
};

} // namespace velmora
