#include "shared/widgets/after_first_show.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <vector>

namespace velmora {

namespace {

const QString kWatchName = QStringLiteral("firstShowWatch");

// Watches its parent for the first show event, runs what was given to it in the order it was
// given, and leaves.
class FirstShowWatch : public QObject {
public:
    explicit FirstShowWatch(QWidget *widget) : QObject(widget)
    {
        setObjectName(kWatchName);
        widget->installEventFilter(this);
    }

    void add(std::function<void()> work) { _works.push_back(std::move(work)); }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && !_works.empty()) {
            watched->removeEventFilter(this);
            deleteLater();
            const std::vector<std::function<void()>> works = std::move(_works);
            _works.clear();
            for (const auto &work : works)
                work();
        }
        return false;
    }

private:
    std::vector<std::function<void()>> _works;
};

} // namespace

void onFirstShow(QWidget *widget, std::function<void()> work)
{
    auto *watch = static_cast<FirstShowWatch *>(widget->findChild<QObject *>(kWatchName, Qt::FindDirectChildrenOnly));
    if (!watch)
        watch = new FirstShowWatch(widget);
    watch->add(std::move(work));
}

void afterFirstShow(QWidget *widget, std::function<void()> work)
{
    onFirstShow(widget, [widget, work = std::move(work)] { QTimer::singleShot(0, widget, work); });
}

} // namespace velmora
