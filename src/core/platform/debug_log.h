#pragma once

#include <QLoggingCategory>
#include <QString>

namespace velmora {

Q_DECLARE_LOGGING_CATEGORY(lcVelmora)

// Writes one diagnostic line "Component: message". Never pass a secret (token, password) here.
void debugLog(const QString &component, const QString &message);

// Lines written since the last take(); tests install a capture to assert on diagnostics.
class DebugLogCapture {
public:
    DebugLogCapture();
    ~DebugLogCapture();
    QStringList lines() const;
    bool contains(const QString &line) const { return lines().contains(line); }
};

} // namespace velmora
