#pragma once

#include <QObject>

namespace velmora {

// Online or offline, with a signal on every change. Uses the system's network information backend
// when there is one; without one it reports online and says so in a debug line.
class ConnectivityMonitor : public QObject {
    Q_OBJECT
public:
    explicit ConnectivityMonitor(QObject *parent = nullptr);

    bool isOnline() const { return _online; }
    bool hasBackend() const { return _hasBackend; }

    // Replaces what the system says; used by tests and by callers that learn the state otherwise.
    void setOnline(bool online);

Q_SIGNALS:
    void onlineChanged(bool online);

private:
    bool _online = true;
    bool _hasBackend = false;
};

} // namespace velmora
