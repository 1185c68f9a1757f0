#pragma once

// A failure that can only be logged where it is caught (a watched query's error): the line says
// `what`, followed by ": " and the failure's text (see exceptionText).

#include "core/platform/debug_log.h"
#include "core/platform/exception_text.h"

#include <QString>

#include <exception>
#include <utility>

namespace velmora {

inline void debugLogFailure(const QString &component, const QString &what, std::exception_ptr error)
{
    debugLog(component, what + QStringLiteral(": ") + exceptionText(std::move(error)));
}

} // namespace velmora
