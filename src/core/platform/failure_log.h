#pragma once

#include "core/platform/debug_log.h"

#include <QString>

#include <exception>

namespace velmora {

// Logs a caught failure under `component` as "<what>: <its message>", or as `what` alone when it is
// no standard exception and so has no message to add.
inline void logFailure(const QString &component, const QString &what, std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        debugLog(component, what + QStringLiteral(": ") + QString::fromUtf8(e.what()));
    } catch (...) {
        debugLog(component, what);
    }
}

} // namespace velmora
