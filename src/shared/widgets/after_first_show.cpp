#include "shared/widgets/after_first_show.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <utility>

namespace velmora {

namespace {

// Watches its parent for the first show, then queues the step with the parent as its context.
class FirstShowWatch : public QObject {
public:
    FirstShowWatch(QWidget *widget, std::function<void()> step)
        : QObject(widget)
        , _step(std::move(step))
    {
        widget->installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == parent() && event->type() == QEvent::Show) {
            watched->removeEventFilter(this);
            QTimer::singleShot(0, watched, std::move(_step));
            deleteLater();
        }
        return false;
    }

private:
    std::function<void()> _step;
};

} // namespace

void afterFirstShow(QWidget *widget, std::function<void()> step)
{
    new FirstShowWatch(widget, std::move(step));
}

} // namespace velmora
