/*
 * Pushes the scanner page and suspends until it delivers a result; no router, no result or one not
 * convertible to text gives an empty string.
 */
#include "core/scanner/scan_one_code.h"

#include "core/router/app_router.h"
#include "core/scanner/scan_mode.h"

#include <QVariant>

#include <memory>
#include <optional>

namespace velmora {

QCoro::Task<QString> scanOneCode(const QObject *from)
{
    // Held as a shared pointer so the router outlives the wait.
    std::shared_ptr<AppRouter> router = AppRouter::of(from);
    if (!router)
        co_return QString();
    auto scanning =
        router->pushNamed(QStringLiteral("scanner"), {}, {{QStringLiteral("mode"), scanModeName(ScanMode::stockTake)}});
    const std::optional<QVariant> scanned = co_await scanning;
    co_return scanned && scanned->canConvert<QString>() ? scanned->toString() : QString();
}

} // namespace velmora
