/*
 * Rethrows a stored exception so that the catch clauses can pick its text; the pointer must not be
 * null.
 */
#include "core/platform/exception_text.h"

namespace velmora {

QString exceptionText(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

} // namespace velmora
