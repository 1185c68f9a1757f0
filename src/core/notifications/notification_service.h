#pragma once

#include <QCoroTask>
#include <QString>

namespace velmora {

// System notifications. This desktop program shows none: every call is a no-operation, and the
// first initialize() says so once.
class NotificationService {
public:
    static NotificationService &instance();

    QCoro::Task<void> initialize();
    bool isInitialized() const { return _initialized; }

    QCoro::Task<void> showGeneric(QString message);
    // The announcement that the connection is back.
    void showConnectionRestored();

private:
    NotificationService() = default;
    bool _initialized = false;
};

} // namespace velmora
