/*
 * Draws a rounded button with a language icon beside its text. The text comes from whoever owns
 * the button; nothing here chooses or switches a language. sizeHint and paintEvent measure with
 * the same font and the same constants, so a change to one must be made in the other or the
 * content no longer fits the pill.
 */
#include "features/auth/ui/widgets/language_toggle_pill.h"

#include "features/auth/ui/widgets/auth_form_field.h"
#include "shared/extensions/responsive_context.h"

#include <QPainter>
#include <QPainterPath>

namespace velmora {

namespace {
constexpr int kIcon = 16;
constexpr int kPadH = 12;
constexpr int kGap = 6;
constexpr int kHeight = 32;
} // namespace

LanguageTogglePill::LanguageTogglePill(QWidget *parent) : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    // The Tab key can reach the pill, but a click on it does not take the focus from the field
    // being filled in.
    setFocusPolicy(Qt::TabFocus);
    ResponsiveContext::watchTheme(this);
}

QSize LanguageTogglePill::sizeHint() const
{
    const auto theme = ResponsiveContext(this).theme();
    const QFontMetrics fm(theme->textTheme.labelLarge.withWeight(600).font());
    // A text 18 wide gives 24 + 16 + 6 + 18 = 64.
    return {kPadH * 2 + kIcon + kGap + fm.horizontalAdvance(text()), kHeight};
}

void LanguageTogglePill::paintEvent(QPaintEvent *)
{
    const auto theme = ResponsiveContext(this).theme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath pill;
    // A radius of half the height makes the ends semicircles: at height 32 the box is 31 high and
    // the radius 15.5.
    pill.addRoundedRect(box, box.height() / 2, box.height() / 2);
    QColor fill = theme->palette.card;
    if (isDown())
        fill = theme->palette.sunken;
    p.fillPath(pill, fill);
    p.setPen(QPen(underMouse() ? theme->colorScheme.primary : theme->palette.border, 1));
    p.drawPath(pill);

    const QFont font = theme->textTheme.labelLarge.withWeight(600).font();
    const int textWidth = QFontMetrics(font).horizontalAdvance(text());
    const int contentWidth = kIcon + kGap + textWidth;
    // Centres icon, gap and text as one block. At width 64 with a text 18 wide, the block is 40
    // and starts at 12. Left to right, the icon is at 12 and the text at 34; right to left, the
    // text is at 12 and the icon at 36.
    const int left = (width() - contentWidth) / 2;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QRect iconBox(rtl ? left + textWidth + kGap : left, (height() - kIcon) / 2, kIcon, kIcon);
    const QRect textBox(rtl ? left : left + kIcon + kGap, 0, textWidth, height());
    AuthGlyphs::icon(AuthGlyphs::language, theme->colorScheme.primary, kIcon).paint(&p, iconBox);
    p.setFont(font);
    p.setPen(theme->palette.text);
    p.drawText(textBox, Qt::AlignCenter, text());
}

} // namespace velmora
