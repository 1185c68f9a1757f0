#pragma once

#include "core/l10n/app_localizations.h"
#include "core/theme/theme_data.h"

#include <QWidget>

#include <functional>
#include <memory>

namespace velmora {

// What every screen asks of the place it is built in: the string table, the theme, the text
// direction and the size class. The table and the theme come from the widget's provider scope.
//
//     ResponsiveContext ctx(this);
//     title->setText(ctx.l10n()->save());
//     const QColor fill = ctx.theme()->palette.card;
class ResponsiveContext {
public:
    static constexpr qreal tabletMinWidth = 600;

    explicit ResponsiveContext(const QWidget *widget) : _widget(widget) {}

    // The installed string table. Asking for it outside a provider scope is a programming error
    // and throws std::logic_error.
    std::shared_ptr<const AppLocalizations> l10n() const;
    // The theme in force (the light theme when the widget belongs to no scope).
    std::shared_ptr<const ThemeData> theme() const;
    TextTheme textTheme() const { return theme()->textTheme; }
    bool isRtl() const;
    // The window is at least 600 logical pixels wide.
    bool isTablet() const;
    qreal contentPadding() const { return contentPaddingFor(windowWidth()); }

    // A text given in both languages at the point of use: English under the English table.
    QString text(const QString &english, const QString &arabic) const { return l10n()->choose(english, arabic); }

    static bool isTabletWidth(qreal logicalWidth) { return logicalWidth >= tabletMinWidth; }
    static qreal contentPaddingFor(qreal logicalWidth) { return isTabletWidth(logicalWidth) ? 24 : 16; }

    // Calls back now and whenever the theme changes, for as long as `owner` lives (and repaints
    // it). For widgets that cache something taken from the theme.
    static void watchTheme(QWidget *owner, std::function<void(const ThemeData &)> callback = {});
    // Calls back now and whenever the language changes, for as long as `owner` lives: the place to
    // set a widget's texts.
    static void watchL10n(QWidget *owner, std::function<void(const AppLocalizations &)> callback);

private:
    qreal windowWidth() const;
    const QWidget *_widget;
};

} // namespace velmora
