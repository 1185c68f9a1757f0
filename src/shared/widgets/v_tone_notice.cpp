/*
 * Paints a rounded card in a tone's colour and shows an icon and a text in that same colour.
 * toneColor() is the single source: painting asks it each time, while _restyle() pushes its result
 * into the icon and the text, which keep their own copy.
 */
#include "shared/widgets/v_tone_notice.h"

#include "core/theme/app_metrics.h"
#include "shared/extensions/responsive_context.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/outlined_box_paint.h"
#include "shared/widgets/v_kit_support.h"
#include "shared/widgets/v_text.h"

#include <QHBoxLayout>
#include <QPainter>

namespace velmora {

VToneNotice::VToneNotice(Tone tone, MaterialIcon icon, QWidget *parent) : QWidget(parent), _tone(tone)
{
    auto *row = rowIn(this, QMargins(16, 14, 16, 14), 12);
    // The icon's empty colour and the text's empty style are filled in by _restyle, which uses
    // both widgets, so they must exist before it is registered with followTheme.
    _icon = new MaterialIconView(icon, 22, QColor(), this);
    row->addWidget(_icon, 0, Qt::AlignTop);
    _text = new VText(QString(), {}, this);
    _text->setMaxLines(6);
    row->addWidget(_text, 1);
    kit::followTheme(this, [this] { _restyle(); });
}

QString VToneNotice::text() const
{
    return _text->text();
}

void VToneNotice::setText(const QString &text)
{
    _text->setText(text);
}

QColor VToneNotice::toneColor() const
{
    switch (_tone) {
    case Tone::success:
        return kit::colors(this).available;
    case Tone::warning:
        return kit::colors(this).warn;
    case Tone::error:
        // Error leaves the switch for the theme palette's error colour, which also serves as the
        // fallback for a value outside the enum.
        break;
    }
    return ResponsiveContext(this).theme()->palette.error;
}

void VToneNotice::_restyle()
{
    const QColor color = toneColor();
    _icon->setColor(color);
    _text->setTextStyle(ResponsiveContext(this).theme()->textTheme.bodyMedium.withColor(color).withWeight(600));
}

void VToneNotice::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor color = toneColor();
    kit::fillOutlinedBox(p, kit::hairlineBox(rect()), AppCorner::card, kit::withOpacity(color, 0.1), kit::withOpacity(color, 0.35));
}

} // namespace velmora
