/*
 * Stores screen factories by route pattern, accepting only patterns found in the route table.
 */
#include "core/router/ui/screen_registry.h"

#include "core/platform/debug_log.h"

namespace velmora {

ScreenRegistry &ScreenRegistry::global()
{
    // Created on first use, so registrations at namespace scope can run in any order across source
    // files and still find it built.
    static ScreenRegistry registry;
    return registry;
}

bool ScreenRegistry::add(const QString &pattern, ScreenFactory factory)
{
    if (!AppRoutes::byPattern(pattern)) {
        debugLog(QStringLiteral("Router"), QStringLiteral("no route \"") + pattern + QStringLiteral("\" to register a screen for"));
        return false;
    }
    _factories.insert(pattern, std::move(factory));
    return true;
}

ScreenRegistration::ScreenRegistration(std::initializer_list<std::pair<const char *, ScreenFactory>> factories)
{
    for (const auto &[pattern, factory] : factories)
        ScreenRegistry::global().add(QString::fromUtf8(pattern), factory);
}

} // namespace velmora
