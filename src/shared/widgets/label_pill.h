#pragma once

#include "core/theme/theme_data.h"
#include "shared/widgets/material_icon.h"

#include <QColor>
#include <QString>
#include <QWidget>

#include <optional>

namespace velmora {

// How a label pill looks. A radius of half the height or more gives fully rounded ends.
struct LabelPillLook {
    QColor fill;
    QColor border; // invalid: no outline
    qreal borderWidth = 0.5;
    TextStyle text; // its colour is the text's and the icon's
    qreal radius = 12;
    qreal paddingH = 8;
    qreal paddingV = 3;
    std::optional<MaterialIcon> icon; // before the text
    qreal iconSize = 12;
    // The pill is as high as the font's own height rather than the style's line height (the
    // icon's size when that is taller).
    bool fontHeight = false;
    // Without an icon, the text is laid over the whole pill, padding included, so that a glyph
    // reaching past its advance is not cut at the padding.
    bool textOverPadding = false;
    // The pill is this high whatever its text's height (none: as high as the text and padding).
    std::optional<qreal> height;
    // In a narrow row the pill gives way down to twice its height, so that one long pill does not
    // overconstrain the rows beside it; its text then ends in an ellipsis.
    bool elides = false;
};

// A small label (and an optional icon before it) on a rounded tint, with an optional hairline
// outline; as wide and high as its text and padding.
class LabelPill : public QWidget {
    Q_OBJECT
public:
    using Look = LabelPillLook;
    LabelPill(QString label, Look look, QWidget *parent = nullptr);
    QString label() const { return _label; }
    const Look &look() const { return _look; }
    void setLabel(QString label);
    void setLook(Look look);
    void setLabel(QString label, Look look);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    // The hint before rounding, for a pill that rounds it its own way.
    QSizeF exactSize() const;

private:
    void _changed();
    QString _label;
    Look _look;
    // A card's layouts ask again and again while it is built: the text is measured once.
    mutable std::optional<QSizeF> _exact;
};

} // namespace velmora
