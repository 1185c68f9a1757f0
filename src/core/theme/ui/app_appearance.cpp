#include "core/theme/ui/app_appearance.h"

#include "core/l10n/locale_provider.h"
#include "core/platform/provider_scope.h"
#include "core/theme/app_fonts.h"
#include "core/theme/app_style_sheet.h"
#include "core/theme/theme_provider.h"
#include "core/theme/ui/app_style.h"
#include "core/theme/ui/icon_theme.h"
#include "core/theme/ui/theme_cross_fade.h"

#include <QApplication>
#include <QEvent>
#include <QSettings>

namespace velmora {

namespace {
// The desktop's palette before the first theme replaced it; on desktops other than Windows it is
// the only hint of a dark preference.
QPalette g_platformPalette;
bool g_platformPaletteKept = false;

void keepPlatformPalette()
{
    if (!g_platformPaletteKept) {
        g_platformPalette = QGuiApplication::palette();
        g_platformPaletteKept = true;
    }
}
} // namespace

void ThemeApplier::apply(const ThemeData &theme)
{
    auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    if (!app)
        return;
    keepPlatformPalette();
    AppFonts::ensureRegistered();
    if (auto *style = qobject_cast<AppStyle *>(QApplication::style()))
        style->setTheme(theme);
    else
        QApplication::setStyle(new AppStyle(theme));
    QApplication::setPalette(AppStyleSheet::palette(theme));
    QApplication::setFont(AppStyleSheet::defaultFont(theme));
    IconTheme::setToolBarColor(theme.appBarTheme.iconColor);
    IconTheme::setApplicationColor(theme.iconTheme.color);
    // Setting the sheet re-polishes every widget, which also repaints those that paint themselves
    // from the theme.
    app->setStyleSheet(AppStyleSheet::build(theme));
}

void ThemeApplier::applyLocale(const Locale &locale)
{
    QGuiApplication::setLayoutDirection(locale.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
}

AppAppearance::AppAppearance(ProviderScope &scope, QObject *parent) : QObject(parent), _scope(scope)
{
    keepPlatformPalette();
    _refreshSystemBrightness();
    _scope.watch(this, appThemeProvider, [this](const std::shared_ptr<const ThemeData> &theme) {
        // The first theme is simply applied; a change blends from the old colours.
        if (_applied && *_applied != theme->brightness)
            ThemeCrossFade::coverWindows();
        ThemeApplier::apply(*theme);
        _applied = theme->brightness;
    });
    _scope.watch(this, resolvedLocaleProvider, [](const Locale &locale) { ThemeApplier::applyLocale(locale); });
    QCoreApplication::instance()->installEventFilter(this);
}

Brightness AppAppearance::systemBrightness()
{
#ifdef Q_OS_WIN
    QSettings personalize(QStringLiteral("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize"),
                          QSettings::NativeFormat);
    const QVariant light = personalize.value(QStringLiteral("AppsUseLightTheme"));
    if (light.isValid())
        return light.toInt() == 0 ? Brightness::dark : Brightness::light;
#endif
    keepPlatformPalette();
    const QColor window = g_platformPalette.color(QPalette::Window);
    return window.lightness() < 128 ? Brightness::dark : Brightness::light;
}

bool AppAppearance::eventFilter(QObject *watched, QEvent *event)
{
    // The desktop tells each window when its theme changed; once is enough.
    if (event->type() == QEvent::ThemeChange && watched->isWindowType())
        _refreshSystemBrightness();
    return QObject::eventFilter(watched, event);
}

void AppAppearance::_refreshSystemBrightness()
{
    _scope.notifier(platformBrightnessProvider)->set(systemBrightness());
}

} // namespace velmora
