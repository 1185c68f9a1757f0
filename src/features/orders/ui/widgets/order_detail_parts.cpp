/*
 * Builds the small widgets of the order detail: the tinted chip, the amount tile, the labelled
 * row, the divider and the row of tiles. Colours and text styles are read from the theme while a
 * widget is being built and kept from then on. Only the amount tile works later, measuring its
 * figure again on each resize. The two kinds of detail row share one starting step, which has to
 * run before their value is added.
 */
#include "features/orders/ui/widgets/order_detail_parts.h"

#include "core/theme/status_colors.h"
#include "shared/extensions/responsive_context.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/v_kit_support.h"
#include "shared/widgets/v_text.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QResizeEvent>
#include <QFontMetricsF>
#include <QVBoxLayout>

#include <algorithm>

namespace velmora {

namespace {

StatusColorPair pairFor(const QWidget *context, const QColor &tone)
{
    return StatusColors::resolve(tone, kit::isDark(context) ? Brightness::dark : Brightness::light);
}

} // namespace

// The colour pair is resolved against the parent because the base pill needs it before this widget
// exists.
_InfoChip::_InfoChip(MaterialIcon icon, const QString &text, const QColor &tone, QWidget *parent)
    : _OrderPill(text, pairFor(parent, tone).background, pairFor(parent, tone).foreground, icon, false, parent)
    , _tone(tone)
{
}

_AmountTile::_AmountTile(const QString &label, const QString &amount, const QColor &color, QWidget *parent) : QWidget(parent)
{
    ResponsiveContext ctx(this);
    const auto theme = ctx.theme();
    auto *column = columnIn(this, QMargins(4, 0, 4, 0), 4);
    _label = new VText(label, theme->textTheme.labelSmall.withColor(theme->kit.muted), this);
    _label->setAlignment(Qt::AlignHCenter);
    // The full-size style is kept as the reference that resizeEvent shrinks from.
    _full = theme->textTheme.titleSmall.withWeight(700).withColor(color);
    _amount = new VText(amount, _full, this);
    _amount->setAlignment(Qt::AlignHCenter);
    _amount->setLayoutDirection(Qt::LeftToRight);
    _amount->setMaxLines(1);
    _amount->setElide(false);
    column->addWidget(_label);
    column->addWidget(_amount);
    // Zero minimum widths and the ignored size hint let a layout squeeze the tile below the
    // figure's natural width; resizeEvent then fits the text to what is left.
    setMinimumWidth(0);
    _amount->setMinimumWidth(0);
    _amount->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void _AmountTile::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The amount keeps to one line: a long figure in a narrow tile is drawn smaller, never cut.
    const qreal room = std::max(1, width() - 8);
    // Measured in the full style, not the one now shown, so a tile that grows again gets its
    // larger figure back.
    const qreal needed = QFontMetricsF(_full.font()).horizontalAdvance(_amount->text());
    TextStyle style = _full;
    // The size falls in proportion, with half the full size as its floor. A 108 wide tile has room
    // for 100; a figure that needs 125 at size 20 is drawn at 16.
    if (needed > room)
        style.fontSize = std::max(_full.fontSize * 0.5, _full.fontSize * room / needed);
    if (style.fontSize != _amount->textStyle().fontSize)
        _amount->setTextStyle(style);
}

_DetailRow::_DetailRow(MaterialIcon icon, const QString &label, const QString &value, std::optional<QColor> color, QWidget *parent)
    : QWidget(parent)
{
    // Creates _row, so it must come before the value is added below.
    _start(icon, label);
    const auto theme = ResponsiveContext(this).theme();
    _value = new VText(value, theme->textTheme.bodyMedium.withWeight(600).withColor(color.value_or(theme->kit.text)), this);
    _value->setAlignment(Qt::AlignTrailing);
    // Figures and dates keep their order inside a right-to-left row; Arabic words keep the row's.
    const bool arabic = std::any_of(value.begin(), value.end(), [](QChar c) { return c.script() == QChar::Script_Arabic; });
    if (!arabic)
        _value->setLayoutDirection(Qt::LeftToRight);
    _row->addWidget(_value, 0);
}

_DetailRow::_DetailRow(MaterialIcon icon, const QString &label, QWidget *valueWidget, QWidget *parent) : QWidget(parent)
{
    _start(icon, label);
    // The row becomes the owner of the widget passed in. _value stays null in this form.
    valueWidget->setParent(this);
    _row->addWidget(valueWidget, 0, Qt::AlignVCenter);
}

void _DetailRow::_start(MaterialIcon icon, const QString &label)
{
    const auto theme = ResponsiveContext(this).theme();
    _row = rowIn(this, QMargins(0, 4, 0, 4), 10);
    _row->addWidget(new MaterialIconView(icon, 18, theme->kit.muted, this), 0, Qt::AlignVCenter);
    _label = new VText(label, theme->textTheme.bodyMedium.withColor(theme->kit.muted), this);
    // The label takes the spare width, which pushes the value to the row's end.
    _row->addWidget(_label, 1);
}

QString _DetailRow::label() const
{
    return _label->text();
}

QString _DetailRow::value() const
{
    // A row built around a widget has no value text and answers with an empty string.
    return _value ? _value->text() : QString();
}

QWidget *thinDivider(QWidget *parent, bool vertical)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(vertical ? QFrame::VLine : QFrame::HLine);
    if (vertical)
        line->setFixedWidth(1);
    else
        line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: ") + kit::css(ResponsiveContext(parent).theme()->kit.border)
                        + QStringLiteral("; border: none;"));
    return line;
}

QWidget *amountTileRow(const QList<_AmountTile *> &tiles, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *h = rowIn(row, {}, 6);
    for (int i = 0; i < tiles.size(); ++i) {
        // Separators go only between tiles: three tiles get two lines.
        if (i > 0)
            h->addWidget(thinDivider(row, true));
        tiles[i]->setParent(row);
        h->addWidget(tiles[i], 1);
    }
    return row;
}

} // namespace velmora
