/*
 * Writes a style sheet for one frame from its colours and radius. The name becomes the "#name"
 * selector, so it must be valid as one, and the rule does not spread to child widgets with other
 * names.
 */
#include "shared/widgets/tinted_frame.h"

#include "core/theme/app_metrics.h"

#include <QFrame>

namespace velmora {

QFrame *tintedFrame(QWidget *parent, const QString &name, const QColor &fill, const std::optional<QColor> &edge, int radius)
{
    auto *frame = new QFrame(parent);
    frame->setObjectName(name);
    frame->setAttribute(Qt::WA_StyledBackground);
    // HexArgb keeps the alpha: black at alpha 128 is written as #80000000, while the default
    // format would drop it and make a tint opaque.
    QString css = QStringLiteral("#") + name + QStringLiteral(" { background: ") + fill.name(QColor::HexArgb) + QStringLiteral("; ");
    if (edge)
        css += QStringLiteral("border: 1px solid ") + edge->name(QColor::HexArgb) + QStringLiteral("; ");
    css += cssRadius(radius) + QStringLiteral(" }");
    frame->setStyleSheet(css);
    return frame;
}

} // namespace velmora
