/*
 * Answers from the widget's state at the moment of each call, and registers callbacks for later
 * changes. Outside a provider scope the methods differ: l10n() throws, theme() falls back, and the
 * two watch methods return without registering or calling anything.
 */
#include "shared/extensions/responsive_context.h"

#include "core/l10n/locale_provider.h"
#include "core/platform/provider_scope.h"
#include "core/theme/app_theme.h"
#include "core/theme/theme_provider.h"
#include "core/utils/while_alive.h"

#include <stdexcept>

namespace velmora {

std::shared_ptr<const AppLocalizations> ResponsiveContext::l10n() const
{
    auto table = AppLocalizations::of(_widget);
    if (!table)
        throw std::logic_error("ResponsiveContext::l10n: the widget belongs to no provider scope with a string table");
    return table;
}

std::shared_ptr<const ThemeData> ResponsiveContext::theme() const
{
    if (auto *scope = ProviderScope::of(_widget))
        return scope->read(appThemeProvider);
    // Built on the first call that needs it, then shared by later ones.
    static const auto fallback = std::make_shared<const ThemeData>(AppTheme::light());
    return fallback;
}

bool ResponsiveContext::isRtl() const
{
    return _widget->layoutDirection() == Qt::RightToLeft;
}

bool ResponsiveContext::isTablet() const
{
    return isTabletWidth(windowWidth());
}

qreal ResponsiveContext::windowWidth() const
{
    // The window is measured, not the widget, so a 300 pixel panel in a 1024 pixel window still
    // counts as tablet.
    const QWidget *window = _widget->window();
    return window ? window->width() : _widget->width();
}

void ResponsiveContext::watchTheme(QWidget *owner, std::function<void(const ThemeData &)> callback)
{
    auto *scope = ProviderScope::of(owner);
    if (!scope)
        return;
    // The callback may be empty here, and the repaint happens either way.
    scope->watch(owner, appThemeProvider, whileAlive(owner, [owner, callback](const std::shared_ptr<const ThemeData> &theme) {
        if (callback)
            callback(*theme);
        owner->update();
    }));
}

void ResponsiveContext::watchL10n(QWidget *owner, std::function<void(const AppLocalizations &)> callback)
{
    auto *scope = ProviderScope::of(owner);
    if (!scope)
        return;
    // The callback is called unchecked, so it must not be empty; unlike watchTheme, nothing is
    // repainted here.
    scope->watch(owner, appLocalizationsProvider,
                 [callback](const std::shared_ptr<const AppLocalizations> &table) { callback(*table); });
}

} // namespace velmora
