#pragma once

#include <QString>

#include <exception>

namespace velmora {

// The message of a caught failure, for a log line or a state that shows it: what() of a standard
// exception, "Unknown error" for anything else.
QString exceptionText(std::exception_ptr error);

} // namespace velmora
