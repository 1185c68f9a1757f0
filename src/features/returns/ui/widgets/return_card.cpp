/*
 * Paints one return as a tappable card: a status icon tile, the number with its badge, an optional
 * contact line, the date, and the total at the far end. There are no child widgets; sizeHint and
 * paintEvent each work out the layout from the same constants and styles, so a change to the lines
 * in one has to be made in the other. The contact name may be set after the card is built, and it
 * is the one piece of data that changes later.
 */
#include "features/returns/ui/widgets/return_card.h"

#include "core/theme/app_metrics.h"
#include "core/utils/formatters.h"
#include "features/returns/ui/widgets/return_status_badge.h"
#include "shared/extensions/responsive_context.h"
#include "shared/widgets/v_icon_tile.h"
#include "shared/widgets/v_kit_support.h"
#include "shared/widgets/v_mono_text.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextOption>

#include <algorithm>
#include <cmath>

namespace velmora {

namespace {

constexpr qreal kPadding = 14;
constexpr qreal kTile = 44;
constexpr qreal kTileIcon = 22;
constexpr qreal kGap = 12;
constexpr qreal kContactIcon = 14;
constexpr qreal kLineGap = 3;

struct CardStyles {
    TextStyle number, contact, date, amount, badge;
};

// Worked out anew for each size hint and each paint, so no style is stored that could go stale
// when the theme changes.
CardStyles stylesOf(const QWidget *context)
{
    const ResponsiveContext ctx(context);
    const auto theme = ctx.theme();
    const QColor onSurface = theme->colorScheme.onSurface;
    auto faded = [&](qreal alpha) {
        QColor c = onSurface;
        c.setAlphaF(alpha);
        return c;
    };
    CardStyles s;
    s.number = VMonoText::sizeStyle(VMonoSize::md).withWeight(700).withColor(theme->kit.text);
    s.contact = theme->textTheme.bodySmall.withColor(faded(0.55));
    s.date = theme->textTheme.bodySmall.withColor(faded(0.45));
    s.amount = theme->textTheme.titleSmall.withWeight(700).withColor(theme->kit.text);
    s.badge = ReturnStatusBadge::labelStyle(context);
    return s;
}

} // namespace

ReturnCard::ReturnCard(ReturnCardData data, MaterialIcon icon, std::function<void()> onTap, QWidget *parent)
    : VTapCard(std::move(onTap), parent, {.keys = true}), _data(std::move(data)), _icon(icon)
{
    setObjectName(QStringLiteral("returnCard"));
    // Also focused by a click, so that the keys open the card last tapped.
    setFocusPolicy(Qt::StrongFocus);
    // The height is exactly that of sizeHint, while the width may grow or shrink with the grid.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void ReturnCard::setContactName(std::optional<QString> name)
{
    if (name == _data.contactName)
        return;
    // Only a name line that appears or goes changes the height. Replacing one name with another
    // needs just a repaint, so the layout is left alone.
    const bool lineChanges = name.has_value() != _data.contactName.has_value();
    _data.contactName = std::move(name);
    if (lineChanges)
        updateGeometry();
    update();
}

QString ReturnCard::statusLabel() const
{
    return returnStatusLook(_data.status, this).label;
}

QColor ReturnCard::statusColour() const
{
    return returnStatusLook(_data.status, this).colour;
}

QString ReturnCard::dateText() const
{
    return Formatters::date(_data.returnDate);
}

QString ReturnCard::amountText() const
{
    return Formatters::amount(_data.totalAmount);
}

QSize ReturnCard::sizeHint() const
{
    const CardStyles s = stylesOf(this);
    // Only the badge's height is used here, so any short label will do for measuring.
    qreal text = std::max(s.number.lineHeight(), ReturnStatusBadge::sizeFor(QStringLiteral("X"), s.badge).height()) + kLineGap
                 + s.date.lineHeight();
    if (_data.contactName)
        text += kLineGap + s.contact.lineHeight();
    // The tile sets the smallest height: texts of 40 give 44 + 28 = 72, while texts of 50.5 give
    // 78.5, rounded up to 79 so that nothing is cut off.
    return {360, int(std::ceil(std::max(kTile, text) + 2 * kPadding))};
}

void ReturnCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const KitColors k = kit::colors(this);
    const CardStyles s = stylesOf(this);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const qreal w = width();
    // Boxes are worked out left to right and mirrored in a right-to-left list.
    auto place = [rtl, w](QRectF r) {
        if (rtl)
            r.moveLeft(w - r.right());
        return r;
    };
    // Absolute: the boxes are mirrored already, and a right-to-left painter would flip plain left
    // and right once more.
    const Qt::Alignment leading = (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter | Qt::AlignAbsolute;
    const Qt::Alignment trailing = (rtl ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter | Qt::AlignAbsolute;

    paintFocusFace(p, AppCorner::panel, pressed() ? k.pressedCard : (hovered() ? k.hover : k.card));

    const ReturnStatusLook look = returnStatusLook(_data.status, this);
    const QRectF tile = place(QRectF(kPadding, (height() - kTile) / 2, kTile, kTile));
    QColor tint = look.colour;
    tint.setAlphaF(0.15);
    paintIconTile(p, tile, AppCorner::card, tint, _icon, kTileIcon, look.colour);

    // The total at the end, then the texts between the tile and it.
    const QString amount = amountText();
    p.setFont(s.amount.font());
    // Rounded up, so the box is never narrower than the text it holds.
    const qreal amountWidth = std::ceil(QFontMetricsF(s.amount.font()).horizontalAdvance(amount));
    const QRectF amountBox = place(QRectF(w - kPadding - amountWidth, 0, amountWidth, height()));
    p.setPen(s.amount.color);
    kit::drawText(p, amountBox, trailing, amount, layoutDirection());

    const qreal textLeft = kPadding + kTile + kGap;
    // With a width of 360 and an amount 80 wide, the texts start at 70 and get 360 - 70 - 14 - 80
    // - 12 = 184. A very narrow card would give a negative width, hence the floor of 0.
    const qreal textWidth = std::max<qreal>(0, w - textLeft - kPadding - amountWidth - kGap);
    const QSizeF badgeSize = ReturnStatusBadge::sizeFor(look.label, s.badge);
    const qreal firstLine = std::max(s.number.lineHeight(), badgeSize.height());
    qreal textHeight = firstLine + kLineGap + s.date.lineHeight();
    if (_data.contactName)
        textHeight += kLineGap + s.contact.lineHeight();
    // The block of two or three lines is centred in the card, so the height summed above must
    // match the lines painted below.
    qreal y = (height() - textHeight) / 2;

    const QFontMetricsF numberMetrics(s.number.font());
    // The badge and its gap of 8 are set aside first, so a long number is elided and the badge
    // keeps its full width: 184 with a badge of 60 leaves 116.
    const qreal numberRoom = std::max<qreal>(0, textWidth - badgeSize.width() - 8);
    const QString number = numberMetrics.elidedText(_data.returnNumber, Qt::ElideRight, numberRoom);
    // Measured after eliding, so the badge sits right behind a short number. Rounding up could
    // pass the room by a fraction, which the minimum prevents.
    const qreal numberWidth = std::min(numberRoom, std::ceil(numberMetrics.horizontalAdvance(number)));
    p.setFont(s.number.font());
    p.setPen(s.number.color);
    // A number keeps its characters' order in a right-to-left list.
    QTextOption numberOption(leading);
    numberOption.setTextDirection(Qt::LeftToRight);
    p.drawText(place(QRectF(textLeft, y, numberWidth, firstLine)), number, numberOption);
    ReturnStatusBadge::paint(p, place(QRectF(textLeft + numberWidth + 8, y + (firstLine - badgeSize.height()) / 2, badgeSize.width(),
                                             badgeSize.height())),
                             look, s.badge);
    y += firstLine + kLineGap;

    if (_data.contactName) {
        const QRectF icon = place(QRectF(textLeft, y + (s.contact.lineHeight() - kContactIcon) / 2, kContactIcon, kContactIcon));
        MaterialIcon::paint(p, icon, MaterialIcon::person, s.date.color);
        const qreal nameLeft = textLeft + kContactIcon + 4;
        const qreal nameWidth = std::max<qreal>(0, textLeft + textWidth - nameLeft);
        p.setFont(s.contact.font());
        p.setPen(s.contact.color);
        kit::drawText(p, place(QRectF(nameLeft, y, nameWidth, s.contact.lineHeight())), leading,
                      QFontMetricsF(s.contact.font()).elidedText(*_data.contactName, Qt::ElideRight, nameWidth), layoutDirection());
        // Moves the date down by the same amount that was added to textHeight for this line;
        // without a name the date takes this place.
        y += s.contact.lineHeight() + kLineGap;
    }

    p.setFont(s.date.font());
    p.setPen(s.date.color);
    QTextOption dateOption(leading);
    // Like the number, the date keeps its left-to-right order, while the alignment still puts it
    // on the leading side.
    dateOption.setTextDirection(Qt::LeftToRight);
    p.drawText(place(QRectF(textLeft, y, textWidth, s.date.lineHeight())), dateText(), dateOption);
}

} // namespace velmora
