#pragma once

#include "core/platform/provider_scope.h"
#include "core/theme/app_theme.h"

#include <QCoroTask>
#include <QString>

#include <memory>
#include <optional>

namespace velmora {

enum class ThemeMode { system, light, dark };

QString themeModeName(ThemeMode mode);
// The mode whose name is `name`, or none.
std::optional<ThemeMode> themeModeFromName(const QString &name);

// The user's theme-mode setting, stored under "theme_mode". Starts at system and takes the stored
// value as soon as it has been read.
class ThemeModeNotifier : public StateNotifier<ThemeMode> {
public:
    static inline const QString preferenceKey = QStringLiteral("theme_mode");

    ThemeModeNotifier();
    ~ThemeModeNotifier() override;
    void dispose() override;

    // Applies the mode at once, then stores its name.
    QCoro::Task<> setMode(ThemeMode mode);

private:
    friend QCoro::Task<> loadStoredThemeMode(ThemeModeNotifier *self, std::shared_ptr<bool> alive);
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
    bool _chosen = false; // a mode set before the stored one was read wins
};

inline const StateNotifierProvider<ThemeModeNotifier> themeModeProvider{
    "themeModeProvider", [](Ref &) { return std::make_shared<ThemeModeNotifier>(); }};

// The desktop's own light or dark preference, which the system mode follows. The widget layer keeps
// it current; without it the system mode is light.
class PlatformBrightnessNotifier : public StateNotifier<Brightness> {
public:
    PlatformBrightnessNotifier() : StateNotifier<Brightness>(Brightness::light) {}
    void set(Brightness b) { setState(b); }
};

inline const StateNotifierProvider<PlatformBrightnessNotifier> platformBrightnessProvider{
    "platformBrightnessProvider", [](Ref &) { return std::make_shared<PlatformBrightnessNotifier>(); }};

// Which of the two themes a mode shows, given the desktop's preference.
Brightness effectiveBrightness(ThemeMode mode, Brightness platform);

// The theme in force: the light or the dark theme as the theme mode chooses. Rebuilt when the mode
// or the desktop's preference changes; every widget that watches it repaints then.
inline const Provider<std::shared_ptr<const ThemeData>> appThemeProvider{
    "appThemeProvider", [](Ref &ref) -> std::shared_ptr<const ThemeData> {
        const Brightness b = effectiveBrightness(ref.watch(themeModeProvider), ref.watch(platformBrightnessProvider));
        return std::make_shared<const ThemeData>(AppTheme::of(b));
    }};

} // namespace velmora
