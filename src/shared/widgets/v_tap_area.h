#pragma once

// A region that runs its action when a left click ends inside it: a press taken back by releasing
// outside does nothing. The pointer shows a hand while it has an action. What it shows is laid out
// by whoever builds it: a card's head that folds its body, a list line that ticks its box.
//
//     _header = new VTapArea(whileAlive(this, [this] { setExpanded(!_expanded); }), card);

#include <QWidget>

#include <functional>

namespace velmora {

// The pointer over `widget` is a hand while a tap there does something, the default one otherwise.
void showTapCursor(QWidget *widget, bool tappable);

struct VTapAreaOptions {
    bool handCursor = true;
    // Takes the press while it has an action, so that a tappable parent (a card) does not take it
    // as its own.
    bool takesPress = false;
    // Reached with Tab while it has an action; Space and Enter then run it.
    bool keys = false;
};

class VTapArea : public QWidget {
    Q_OBJECT
public:
    explicit VTapArea(std::function<void()> onTap, QWidget *parent = nullptr, VTapAreaOptions options = {});

    void setOnTap(std::function<void()> onTap);
    bool hasAction() const { return static_cast<bool>(_onTap); }
    // Runs the action, as a click does.
    void tap();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    std::function<void()> _onTap;
    VTapAreaOptions _options;
};

} // namespace velmora
