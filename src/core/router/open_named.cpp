/*
 * Looks the router up from the context object and pushes the named page onto it, dropping the
 * push's awaitable result unread.
 */
#include "core/router/open_named.h"

#include "core/router/app_router.h"

namespace velmora {

void openNamed(const QObject *context, const QString &name, const QMap<QString, QString> &pathParameters,
               const QList<std::pair<QString, QString>> &queryParameters)
{
    if (auto router = AppRouter::of(context)) {
        auto pushed = router->pushNamed(name, pathParameters, queryParameters);
        Q_UNUSED(pushed);
    }
}

} // namespace velmora
