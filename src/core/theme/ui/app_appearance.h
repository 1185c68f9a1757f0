#pragma once

#include "core/l10n/locale.h"
#include "core/theme/theme_data.h"

#include <QObject>

#include <optional>

namespace velmora {

class ProviderScope;

// Dresses every Qt widget of the application in a theme: the application style, palette, default
// font, style sheet and ambient icon colour. Applying another theme restyles and repaints every
// widget at once; nothing needs a restart.
class ThemeApplier {
public:
    static void apply(const ThemeData &theme);
    // Right to left for Arabic, left to right for English.
    static void applyLocale(const Locale &locale);
};

// Keeps the application's look and text direction in step with the theme-mode and language
// settings of a provider scope, and the system theme mode in step with the desktop. The root
// window makes one for the run.
class AppAppearance : public QObject {
    Q_OBJECT
public:
    explicit AppAppearance(ProviderScope &scope, QObject *parent = nullptr);

    // The desktop's light or dark preference as far as Qt shows it.
    static Brightness systemBrightness();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void _refreshSystemBrightness();
    ProviderScope &_scope;
    // The brightness of the theme in force, once one is.
    std::optional<Brightness> _applied;
};

} // namespace velmora
