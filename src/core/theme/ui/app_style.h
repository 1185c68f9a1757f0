#pragma once

#include "core/theme/theme_data.h"

#include <QProxyStyle>

namespace velmora {

// The application style: Fusion underneath, with the theme's check boxes, radio buttons and icon
// sizes, which a style sheet cannot draw.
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

private:
    ThemeData _theme;
};

} // namespace velmora
