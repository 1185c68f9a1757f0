#pragma once

// A widget of the sale's screens that runs an action when it is clicked (released over itself).

#include <QMouseEvent>
#include <QWidget>

#include <functional>
#include <utility>

namespace velmora {

template <typename Base> class Tappable : public Base {
public:
    template <typename... Args>
    explicit Tappable(std::function<void()> onTap, Args &&...args) : Base(std::forward<Args>(args)...), _onTap(std::move(onTap))
    {
        this->setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        Base::mouseReleaseEvent(event);
        if (this->isEnabled() && this->rect().contains(event->position().toPoint()) && _onTap)
            _onTap();
    }

private:
    std::function<void()> _onTap;
};

} // namespace velmora
