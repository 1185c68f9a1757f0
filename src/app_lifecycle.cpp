/*
 * Turns Qt's application state into the program's own lifecycle states and tells registered
 * observers of changes. State signals and the quit notice both go through report(), which drops
 * repeats and stores the state before calling anyone. Observers are plain pointers that are not
 * owned, so each must be removed before it is destroyed.
 */
#include "app_lifecycle.h"

#include <QGuiApplication>

#include <algorithm>

namespace velmora {

AppLifecycle &AppLifecycle::instance()
{
    static AppLifecycle *lifecycle = new AppLifecycle; // lives until the process ends
    return *lifecycle;
}

AppLifecycle::AppLifecycle()
{
    // Without a QGuiApplication at the first instance() call nothing is connected, and later calls
    // do not retry.
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        _state = fromQt(QGuiApplication::applicationState());
        connect(app, &QGuiApplication::applicationStateChanged, this,
                [this](Qt::ApplicationState s) { report(fromQt(s)); });
        connect(app, &QCoreApplication::aboutToQuit, this, [this] { report(AppLifecycleState::detached); });
    }
}

AppLifecycleState AppLifecycle::fromQt(Qt::ApplicationState state)
{
    switch (state) {
    case Qt::ApplicationActive:
        return AppLifecycleState::resumed;
    case Qt::ApplicationInactive:
        return AppLifecycleState::inactive;
    case Qt::ApplicationHidden:
        return AppLifecycleState::hidden;
    case Qt::ApplicationSuspended:
        return AppLifecycleState::paused;
    }
    return AppLifecycleState::inactive;
}

void AppLifecycle::addObserver(AppLifecycleObserver *observer)
{
    if (std::find(_observers.begin(), _observers.end(), observer) == _observers.end())
        _observers.push_back(observer);
}

void AppLifecycle::removeObserver(AppLifecycleObserver *observer)
{
    _observers.erase(std::remove(_observers.begin(), _observers.end(), observer), _observers.end());
}

void AppLifecycle::report(AppLifecycleState state)
{
    if (state == _state)
        return;
    // Stored before the loop, so an observer that reports the same state again returns at once.
    _state = state;
    // An observer may remove itself (or another) while hearing the news.
    const auto observers = _observers;
    for (auto *o : observers) {
        // Checks the live list, since the copy may hold an observer removed, even destroyed,
        // earlier in this loop.
        if (std::find(_observers.begin(), _observers.end(), o) != _observers.end())
            o->didChangeAppLifecycleState(state);
    }
}

} // namespace velmora
