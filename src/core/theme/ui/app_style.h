#pragma once

#include "core/theme/theme_data.h"

#include <QProxyStyle>

namespace velmora {

// The application style: Fusion underneath, with the theme's check boxes, radio buttons and icon
// sizes, which a style sheet cannot draw. Drop-downs, spin boxes (dates and times among them) and
// sliders take the mouse wheel only while they have the focus: a wheel turned over them while a
// form is scrolled scrolls the page on and changes no value, and the wheel no longer gives them the
// focus either.
class AppStyle : public QProxyStyle {
    Q_OBJECT
public:
    explicit AppStyle(ThemeData theme);

    void setTheme(ThemeData theme) { _theme = std::move(theme); }
    const ThemeData &theme() const { return _theme; }

    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget = nullptr) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption *option = nullptr,
                    const QWidget *widget = nullptr) const override;
    using QProxyStyle::polish;
    using QProxyStyle::unpolish;
    void polish(QWidget *widget) override;
    void unpolish(QWidget *widget) override;

    // Whether the wheel over the widget waits for its focus.
    static bool takesWheelOnlyWhenFocused(const QWidget *widget);

private:
    ThemeData _theme;
};

} // namespace velmora
