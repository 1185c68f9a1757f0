#include "core/theme/theme_provider.h"

#include "core/platform/debug_log.h"
#include "core/platform/preference_store.h"

#include <exception>

namespace velmora {

QString themeModeName(ThemeMode mode)
{
    switch (mode) {
    case ThemeMode::light:
        return QStringLiteral("light");
    case ThemeMode::dark:
        return QStringLiteral("dark");
    case ThemeMode::system:
        break;
    }
    return QStringLiteral("system");
}

std::optional<ThemeMode> themeModeFromName(const QString &name)
{
    for (ThemeMode m : {ThemeMode::system, ThemeMode::light, ThemeMode::dark}) {
        if (themeModeName(m) == name)
            return m;
    }
    return std::nullopt;
}

Brightness effectiveBrightness(ThemeMode mode, Brightness platform)
{
    switch (mode) {
    case ThemeMode::light:
        return Brightness::light;
    case ThemeMode::dark:
        return Brightness::dark;
    case ThemeMode::system:
        break;
    }
    return platform;
}

QCoro::Task<> loadStoredThemeMode(ThemeModeNotifier *self, std::shared_ptr<bool> alive)
{
    std::optional<QString> stored;
    try {
        auto read = PreferenceStore::instance().getString(ThemeModeNotifier::preferenceKey);
        stored = co_await read;
    } catch (const std::exception &e) {
        debugLog(QStringLiteral("ThemeModeNotifier"), QStringLiteral("could not read the theme mode: ") + QString::fromUtf8(e.what()));
    }
    if (!*alive || !stored || self->_chosen)
        co_return;
    self->setState(themeModeFromName(*stored).value_or(ThemeMode::system));
}

ThemeModeNotifier::ThemeModeNotifier() : StateNotifier<ThemeMode>(ThemeMode::system)
{
    loadStoredThemeMode(this, _alive);
}

ThemeModeNotifier::~ThemeModeNotifier()
{
    *_alive = false;
}

void ThemeModeNotifier::dispose()
{
    *_alive = false;
    StateNotifier<ThemeMode>::dispose();
}

QCoro::Task<> ThemeModeNotifier::setMode(ThemeMode mode)
{
    _chosen = true;
    setState(mode);
    auto saved = PreferenceStore::instance().setString(preferenceKey, themeModeName(mode));
    co_await saved;
}

} // namespace velmora
