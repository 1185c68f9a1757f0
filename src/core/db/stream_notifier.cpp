/*
 * Turns a caught exception into text: what() read as UTF-8, or a fixed text for other thrown
 * types.
 */
#include "core/db/stream_notifier.h"

namespace velmora {

QString streamErrorText(std::exception_ptr error)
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
