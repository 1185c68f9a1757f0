#pragma once

#include <QObject>

#include <vector>

namespace velmora {

enum class AppLifecycleState { resumed, inactive, hidden, paused, detached };

class AppLifecycleObserver {
public:
    virtual ~AppLifecycleObserver() = default;
    virtual void didChangeAppLifecycleState(AppLifecycleState state) = 0;
};

// The application's life cycle, as the desktop reports it: active is resumed, inactive (another
// window has the focus) is inactive, hidden is hidden, suspended is paused, and quitting is
// detached. Observers hear each change once.
class AppLifecycle : public QObject {
    Q_OBJECT
public:
    static AppLifecycle &instance();

    static AppLifecycleState fromQt(Qt::ApplicationState state);

    AppLifecycleState state() const { return _state; }
    void addObserver(AppLifecycleObserver *observer);
    void removeObserver(AppLifecycleObserver *observer);

    // Tells every observer of a new state; a repeat of the current state is dropped.
    void report(AppLifecycleState state);

private:
    AppLifecycle();
    AppLifecycleState _state = AppLifecycleState::resumed;
    std::vector<AppLifecycleObserver *> _observers;
};

} // namespace velmora
