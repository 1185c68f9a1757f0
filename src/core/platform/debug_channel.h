#pragma once

#include "core/platform/debug_log.h"

#include <QString>

#include <utility>

namespace velmora {

// The lines of a file that all carry one component: `const DebugChannel log{QStringLiteral("X")};`,
// then `log(message)`.
class DebugChannel {
public:
    explicit DebugChannel(QString component) : _component(std::move(component)) {}
    void operator()(const QString &message) const { debugLog(_component, message); }
    const QString &component() const { return _component; }

private:
    QString _component;
};

} // namespace velmora
