#pragma once

// A failure that can only be logged where it is caught (a watched query's error): the line says
// `what`, followed by ": " and the message when the failure is a standard exception.

#include "core/platform/debug_log.h"

#include <QString>

#include <exception>

namespace velmora {

inline void debugLogFailure(const QString &component, const QString &what, std::exception_ptr error)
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
