/*
 * Loads and stores the user's theme mode and works out which brightness a mode shows. A new
 * notifier starts an asynchronous read, while setMode changes the state first and writes
 * afterwards. Two flags, alive and chosen, decide whether a late read may still change the state.
 */
#include "core/theme/theme_provider.h"

#include "core/platform/debug_log.h"
#include "core/platform/preference_store.h"
#include "core/utils/named_values.h"

#include <exception>

namespace velmora {

namespace {

// These names are what gets stored: after renaming one, a choice saved under the old name loads as
// system.
constexpr NamedValue<ThemeMode> kThemeModes[] = {
    {ThemeMode::system, QLatin1String("system")},
    {ThemeMode::light, QLatin1String("light")},
    {ThemeMode::dark, QLatin1String("dark")},
};

} // namespace

QString themeModeName(ThemeMode mode)
{
    return nameOf(kThemeModes, mode);
}

std::optional<ThemeMode> themeModeFromName(const QString &name)
{
    return valueNamed(kThemeModes, name);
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
    // Only system gets here, so system on a dark desktop gives dark.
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
    // The alive flag is tested first because self may be destroyed during the await; the
    // coroutine's own shared pointer keeps the flag readable.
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
    // Set before the state changes, so a read still pending cannot overwrite this choice.
    _chosen = true;
    setState(mode);
    auto saved = PreferenceStore::instance().setString(preferenceKey, themeModeName(mode));
    co_await saved;
}

} // namespace velmora
