/*
 * Draws one divergence as a card in two ways that share constants, labels and colors.
 * DivergenceCard builds the card from child widgets, and setDivergence refills those widgets so
 * that a list can reuse the card. DivergenceCardDelegate has no widgets: geometryFor computes
 * where the parts go for a card width, and painting, row heights and the hit test for the fix
 * button all start from that one result. Geometry is worked out left to right and passed through
 * mirrored just before it is used. The delegate keeps two pieces of state, the remembered heights
 * and the row of a pending press.
 */
#include "features/reconcile/ui/widgets/divergence_card.h"

#include "core/theme/design_constants.h"
#include "core/theme/reconcile_colors.h"
#include "features/reconcile/ui/widgets/reconcile_ui.h"
#include "shared/extensions/responsive_context.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_kit_support.h"
#include "shared/widgets/v_text.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QTextLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace velmora {

namespace {

// Both the widget card and geometryFor read these distances, so a change here moves the two forms
// together. A distance changed in only one of them would make the painted card differ from the
// widget.
constexpr int kPad = 14;
constexpr int kRowGap = 6;
constexpr int kSubtitleGap = 2;
constexpr int kPillGap = 8;
constexpr int kCauseLines = 2;
// Padding between the painted pill's edge and its label, counted on both sides. The delegate alone
// uses it; the widget card has a ReconcilePill instead.
constexpr qreal kPillPadH = 8, kPillPadV = 3;

const QString kFixLabel = QStringLiteral("إصلاح");

// The card's text styles, in the theme of `widget`'s place.
struct CardStyles {
    // The pill style carries no color, because the text color of a pill comes from its category
    // when it is painted.
    TextStyle entity, title, subtitle, cause, pill;

    // The styles are looked up again on each call, so a caller that asks while painting gets the
    // current theme. Heights already remembered by the delegate don't follow by themselves; they
    // need clearCache.
    static CardStyles of(const QWidget *widget)
    {
        const TextTheme t = ResponsiveContext(widget).textTheme();
        const QColor muted = kit::colors(widget).muted;
        return {t.labelSmall.withWeight(600).withColor(muted), t.bodyMedium.withWeight(600), t.bodySmall.withColor(muted),
                t.bodySmall.withColor(muted), t.labelSmall.withWeight(700)};
    }
};

QColor cardFill(const QWidget *widget)
{
    return ReconcileColors::of(reconcileBrightness(widget)).card;
}

// The box is drawn half a pixel inside its edges, because a pen one pixel wide is centered on its
// path. At x = 0 the stroke then covers 0 to 1, a whole pixel, instead of spreading over two and
// losing half outside the box. The pen and brush stay set on the painter afterwards.
void paintCardSurface(QPainter &p, const QRectF &box, const QColor &fill, const QColor &border)
{
    p.setPen(QPen(border, 1));
    p.setBrush(fill);
    p.drawPath(AppRadius::cardBorder().toPath(box.adjusted(0.5, 0.5, -0.5, -0.5)));
}

} // namespace

// ---- DivergenceCard ----

DivergenceCard::DivergenceCard(Divergence divergence, std::function<void()> onTap, std::function<void()> onFix,
                               QWidget *parent)
    : VTapArea({}, parent, {.takesPress = true}), _divergence(std::move(divergence)), _onTap(std::move(onTap)), _onFix(std::move(onFix))
{
    setAttribute(Qt::WA_Hover);
    // The card's action is always there; what a tap does follows the divergence it shows.
    setOnTap([this] {
        Q_EMIT tapped();
        if (_onTap)
            _onTap();
    });
    // Maximum makes the size hint the greatest height, so a tall list leaves free space around the
    // card instead of stretching it.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    const CardStyles styles = CardStyles::of(this);

    auto *column = columnIn(this, QMargins(kPad, kPad, kPad, kPad), kRowGap);

    auto *top = rowIn(nullptr, {}, kPillGap);
    _pill = ReconcilePill::forCategory(_divergence.category, this);
    top->addWidget(_pill, 0, Qt::AlignVCenter);
    _entity = new VText(entityLabel(_divergence.entity), styles.entity, this);
    _entity->setMaxLines(1);
    _entity->setElide(true);
    top->addWidget(_entity, 1, Qt::AlignVCenter);
    column->addLayout(top);

    // This layout and the bottom row are kept as members, because setDivergence may have to append
    // a subtitle or a fix button later. Both belong at the end of their layout, so a plain
    // addWidget puts them in the right place.
    auto *texts = new QVBoxLayout();
    _texts = texts;
    texts->setSpacing(kSubtitleGap);
    _title = new VText(_divergence.title, styles.title, this);
    _title->setMaxLines(1);
    _title->setElide(true);
    texts->addWidget(_title);
    if (_divergence.subtitle) {
        _subtitle = new VText(*_divergence.subtitle, styles.subtitle, this);
        _subtitle->setMaxLines(1);
        _subtitle->setElide(true);
        texts->addWidget(_subtitle);
    }
    column->addLayout(texts);

    auto *bottom = new QHBoxLayout();
    _bottom = bottom;
    bottom->setSpacing(kPillGap);
    _cause = new VText(causeLabel(_divergence.cause), styles.cause, this);
    _cause->setMaxLines(kCauseLines);
    _cause->setElide(true);
    bottom->addWidget(_cause, 1, Qt::AlignVCenter);
    // The button's lambda reads _onFix at the time of the click instead of holding a copy. A
    // callback replaced by setDivergence therefore takes effect without touching the button. The
    // lambda calls it unchecked, which relies on the button being shown only while _onFix is set.
    if (_onFix) {
        _fix = new VButton(kFixLabel, [this] { _onFix(); }, {.variant = VButtonVariant::primary, .size = VButtonSize::sm},
                           this);
        bottom->addWidget(_fix, 0, Qt::AlignVCenter);
    }
    column->addLayout(bottom);

    kit::followTheme(this, [this] {
        const CardStyles s = CardStyles::of(this);
        _entity->setTextStyle(s.entity);
        _title->setTextStyle(s.title);
        // The hidden subtitle is restyled too. Otherwise it would come back with the old theme's
        // color when a later divergence has a subtitle.
        for (VText *subtitle : {_subtitle, _hiddenSubtitle}) {
            if (subtitle)
                subtitle->setTextStyle(s.subtitle);
        }
        _cause->setTextStyle(s.cause);
    });
}

// Refills the existing widgets instead of building new ones. For the subtitle and for the fix
// button, at most one of the shown and hidden pointers is set: the shown pointer is null exactly
// when the divergence lacks that part, which hasFixButton and subtitleText rely on. Example: going
// from a divergence with a subtitle to one without and back hides the text, swaps the pointers,
// then swaps them back and shows the same text again.
void DivergenceCard::setDivergence(Divergence divergence, std::function<void()> onTap, std::function<void()> onFix)
{
    _divergence = std::move(divergence);
    _onTap = std::move(onTap);
    _onFix = std::move(onFix);
    _pill->setCategory(_divergence.category);
    _entity->setText(entityLabel(_divergence.entity));
    _title->setText(_divergence.title);
    if (_divergence.subtitle) {
        if (!_subtitle) {
            if (_hiddenSubtitle) {
                std::swap(_subtitle, _hiddenSubtitle);
            } else {
                // The subtitle goes under the title, in the title's column.
                _subtitle = new VText(QString(), CardStyles::of(this).subtitle, this);
                _subtitle->setMaxLines(1);
                _subtitle->setElide(true);
                _texts->addWidget(_subtitle);
            }
            // Needed in both cases: a reused text was hidden before, and a child made after its
            // parent became visible stays hidden until it is shown.
            _subtitle->show();
        }
        _subtitle->setText(*_divergence.subtitle);
    } else if (_subtitle) {
        // A hidden widget takes no room in a Qt layout, so the card shrinks without the text being
        // removed from its column.
        _subtitle->hide();
        std::swap(_subtitle, _hiddenSubtitle);
    }
    _cause->setText(causeLabel(_divergence.cause));
    if (_onFix) {
        if (!_fix) {
            if (_hiddenFix) {
                std::swap(_fix, _hiddenFix);
            } else {
                // Same late lookup of _onFix as in the constructor, so this button also survives a
                // change of callback.
                _fix = new VButton(kFixLabel, [this] { _onFix(); },
                                   {.variant = VButtonVariant::primary, .size = VButtonSize::sm}, this);
                _bottom->addWidget(_fix, 0, Qt::AlignVCenter);
            }
            _fix->show();
        }
    } else if (_fix) {
        _fix->hide();
        std::swap(_fix, _hiddenFix);
    }
}

void DivergenceCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintCardSurface(p, QRectF(rect()), cardFill(this), kit::colors(this).border);
}

// ---- DivergenceCardDelegate ----

namespace {

// Where each part of a card goes, in left-to-right coordinates of the card; mirrored for a
// right-to-left view when painted.
struct CardGeometry {
    QRectF pill, entity, title, subtitle, cause, fix;
    int causeLines = 1;
    int height = 0;
};

// Rounded up so that the label is not squeezed by a fraction of a pixel: an advance of 40.3 gives
// 40.3 + 16 = 56.3, so 57.
qreal pillWidth(const QString &label, const QFontMetricsF &metrics)
{
    return std::ceil(metrics.horizontalAdvance(label) + 2 * kPillPadH);
}

// The lines `text` takes at `width`, at most `maxLines`.
int lineCount(const QString &text, const QFont &font, qreal width, int maxLines)
{
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    int lines = 0;
    // Stops as soon as the limit is reached, so a long text is not laid out to its end. The result
    // is at least 1, which keeps a line's height for an empty text.
    while (lines < maxLines) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        ++lines;
    }
    layout.endLayout();
    return std::max(1, lines);
}

// Draws `text` wrapped into `box`, at most `maxLines` lines of `lineHeight`, the last one elided.
void drawWrapped(QPainter &p, const QString &text, const TextStyle &style, const QRectF &box, int maxLines,
                 Qt::LayoutDirection direction)
{
    const QFont font = kit::fontOf(style);
    const QFontMetricsF metrics(font);
    const qreal lh = style.lineHeight();
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    option.setTextDirection(direction);
    layout.setTextOption(option);
    layout.beginLayout();
    struct Piece {
        int start, length;
    };
    // The text is broken into all its lines first, because the number of pieces tells whether the
    // last permitted line must be elided. Word wrap, font and width match lineCount, so the lines
    // drawn fit the height that was reserved.
    QList<Piece> pieces;
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(box.width());
        pieces.push_back({line.textStart(), line.textLength()});
    }
    layout.endLayout();
    p.setFont(font);
    p.setPen(style.color);
    p.setLayoutDirection(direction);
    // AlignAbsolute stops Qt from swapping left and right again for a right-to-left painter; the
    // side has already been chosen here.
    const Qt::Alignment align = (direction == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute;
    for (int i = 0; i < pieces.size() && i < maxLines; ++i) {
        QString s = text.mid(pieces[i].start, pieces[i].length);
        // With a limit of 2 and 3 pieces, the line at index 1 takes the whole remaining text from
        // its start, cut with an ellipsis. With exactly 2 pieces both are drawn in full.
        const bool last = i == maxLines - 1 && pieces.size() > maxLines;
        if (last)
            s = metrics.elidedText(text.mid(pieces[i].start).simplified(), Qt::ElideRight, box.width());
        else
            s = s.trimmed();
        const QRectF lineBox(box.left(), box.top() + i * lh, box.width(), lh);
        kit::drawText(p, lineBox, int(align | Qt::AlignVCenter | Qt::TextSingleLine), s, direction);
    }
}

void drawOneLine(QPainter &p, const QString &text, const TextStyle &style, const QRectF &box, Qt::LayoutDirection direction)
{
    const QFont font = kit::fontOf(style);
    const QFontMetricsF metrics(font);
    p.setFont(font);
    p.setPen(style.color);
    p.setLayoutDirection(direction);
    const Qt::Alignment align = (direction == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute;
    // Line breaks become spaces before measuring, so a title with several lines still takes one
    // line of the card and is elided as a whole.
    const QString line = metrics.elidedText(QString(text).replace(QLatin1Char('\n'), QLatin1Char(' ')), Qt::ElideRight, box.width());
    kit::drawText(p, box, int(align | Qt::AlignVCenter | Qt::TextSingleLine), line, direction);
}

} // namespace

DivergenceCardDelegate::DivergenceCardDelegate(DivergenceAt divergenceAt, HasFixAt hasFixAt, QObject *parent)
    : QStyledItemDelegate(parent), _divergenceAt(std::move(divergenceAt)), _hasFixAt(std::move(hasFixAt))
{
}

// Takes the page's content padding off both sides and the gap off the bottom. With a padding of
// 16, a row of 400 by 120 holds a card of 368 by 112. The sides are equal, so no mirroring is
// needed, and a row too small for them gives a size of zero instead of a negative one.
QRect DivergenceCardDelegate::cardRect(const QRect &row) const
{
    const int inset = int(ResponsiveContext::contentPaddingFor(row.width()));
    return QRect(row.left() + inset, row.top(), std::max(0, row.width() - 2 * inset), std::max(0, row.height() - cardGap));
}

namespace {

// Walks down the card with y and places the pill row, the title, an optional subtitle and the
// bottom row. The rectangles are relative to the card's own corner.
CardGeometry geometryFor(const Divergence &d, int cardWidth, bool hasFix, const QWidget *widget)
{
    const CardStyles styles = CardStyles::of(widget);
    const VButtonDims dims = VButtonDims::of(VButtonSize::sm);
    CardGeometry g;
    const qreal inner = std::max(0, cardWidth - 2 * kPad);
    qreal y = kPad;

    const QFontMetricsF pillMetrics(kit::fontOf(styles.pill));
    const qreal pillH = styles.pill.lineHeight() + 2 * kPillPadV;
    const qreal pillW = std::min(inner, pillWidth(categoryLabel(d.category), pillMetrics));
    const qreal rowH = std::max(pillH, styles.entity.lineHeight());
    g.pill = QRectF(kPad, y + (rowH - pillH) / 2, pillW, pillH);
    // The entity takes what the pill leaves. In a card 400 wide, inner is 372; a pill of 60 puts
    // the entity at 14 + 60 + 8 = 82 with a width of 14 + 372 - 82 = 304, ending 14 before the
    // edge.
    const qreal entityX = kPad + pillW + kPillGap;
    g.entity = QRectF(entityX, y + (rowH - styles.entity.lineHeight()) / 2, std::max<qreal>(0, kPad + inner - entityX),
                      styles.entity.lineHeight());
    y += rowH + kRowGap;

    g.title = QRectF(kPad, y, inner, styles.title.lineHeight());
    y += styles.title.lineHeight();
    if (d.subtitle) {
        y += kSubtitleGap;
        g.subtitle = QRectF(kPad, y, inner, styles.subtitle.lineHeight());
        y += styles.subtitle.lineHeight();
    }
    y += kRowGap;

    qreal causeW = inner;
    qreal buttonW = 0;
    if (hasFix) {
        // Measured with the same size, weight and label that paint uses, so the button fits its
        // text. The color has no effect on the width, so an empty one will do.
        const QFontMetricsF buttonMetrics(kit::fontOf(kit::textStyle(dims.fontSize, 600, 1.2, QColor())));
        buttonW = std::ceil(buttonMetrics.horizontalAdvance(kFixLabel) + 2 * dims.paddingH);
        causeW = std::max<qreal>(0, inner - buttonW - kPillGap);
    }
    // The button's width must be known before this, because it decides where the cause wraps. With
    // inner at 372 and a button of 70, the cause gets 294.
    g.causeLines = lineCount(causeLabel(d.cause), kit::fontOf(styles.cause), causeW, kCauseLines);
    const qreal causeH = g.causeLines * styles.cause.lineHeight();
    // The taller of the two sets the row's height and the other is centered in it.
    const qreal bottomH = std::max(causeH, hasFix ? dims.minHeight : 0);
    g.cause = QRectF(kPad, y + (bottomH - causeH) / 2, causeW, causeH);
    if (hasFix)
        g.fix = QRectF(kPad + inner - buttonW, y + (bottomH - dims.minHeight) / 2, buttonW, dims.minHeight);
    y += bottomH + kPad;
    g.height = int(std::ceil(y));
    return g;
}

// Moves a rectangle from card to view coordinates and, for right to left, flips it inside the
// card. QRect::right() is one less than the true edge, hence the + 1. Example: a card at 10 with
// width 300 has right() 309; a box from 24 to 84 gets the left edge 10 + 309 + 1 - 84 = 236 and
// ends at 296, 14 before the edge at 310.
QRectF mirrored(const QRectF &r, const QRect &card, Qt::LayoutDirection direction)
{
    const QRectF moved = r.translated(card.topLeft());
    if (direction != Qt::RightToLeft)
        return moved;
    return QRectF(card.left() + card.right() + 1 - moved.right(), moved.top(), moved.width(), moved.height());
}

} // namespace

int DivergenceCardDelegate::rowHeight(const Divergence &divergence, int width, bool hasFix, const QWidget *widget) const
{
    // The width fills the upper 32 bits, bit 1 tells of a subtitle, bit 0 of a fix button, and the
    // cause starts at bit 2, so the parts don't overlap. A cause of value 3 with both gives 12 + 2
    // + 1 = 15 in the lower half. Title, entity and category are left out because they take one
    // line whatever their text.
    const quint64 key = (quint64(quint32(width)) << 32) | (quint64(divergence.cause) << 2)
                        | (divergence.subtitle ? 2u : 0u) | (hasFix ? 1u : 0u);
    if (const auto found = _heights.constFind(key); found != _heights.cend())
        return *found;
    // The row height of 1000 is a placeholder: only the card's width is read from the result. The
    // gap added below is the one that cardRect takes off again.
    const QRect card = cardRect(QRect(0, 0, width, 1000));
    const int height = geometryFor(divergence, card.width(), hasFix, widget).height + cardGap;
    _heights.insert(key, height);
    return height;
}

QSize DivergenceCardDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const Divergence *d = _divergenceAt ? _divergenceAt(index) : nullptr;
    // A view asks before it has laid the row out: the row then takes the viewport's width.
    int width = option.rect.width();
    if (width <= 0) {
        if (const auto *area = qobject_cast<const QAbstractScrollArea *>(option.widget))
            width = area->viewport()->width();
        else if (option.widget)
            width = option.widget->width();
    }
    // A row without a divergence collapses to no height, and paint draws nothing for it.
    if (!d)
        return QSize(width, 0);
    const bool fix = _hasFixAt && _hasFixAt(index);
    return QSize(width, rowHeight(*d, width, fix, option.widget));
}

QRect DivergenceCardDelegate::fixButtonRect(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const Divergence *d = _divergenceAt ? _divergenceAt(index) : nullptr;
    if (!d || !_hasFixAt || !_hasFixAt(index))
        return {};
    const QRect card = cardRect(option.rect);
    const CardGeometry g = geometryFor(*d, card.width(), true, option.widget);
    // The rectangle grows to whole pixels, so a click on a partly covered edge pixel still counts
    // as on the button.
    return mirrored(g.fix, card, option.direction).toAlignedRect();
}

void DivergenceCardDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const Divergence *d = _divergenceAt ? _divergenceAt(index) : nullptr;
    if (!d)
        return;
    const QWidget *widget = option.widget;
    const bool fix = _hasFixAt && _hasFixAt(index);
    const QRect card = cardRect(option.rect);
    const CardGeometry g = geometryFor(*d, card.width(), fix, widget);
    const CardStyles styles = CardStyles::of(widget);
    const Qt::LayoutDirection dir = option.direction;
    const bool dark = widget && kit::isDark(widget);

    QPainter &p = *painter;
    // The view shares this painter between rows, so the hints, pen, brush, font and layout
    // direction set below must be restored at the end.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const KitColors kc = widget ? kit::colors(widget) : KitColors::of(Brightness::light);
    paintCardSurface(p, QRectF(card), widget ? cardFill(widget) : ReconcileColors::of(Brightness::light).card, kc.border);

    const QRectF pill = mirrored(g.pill, card, dir);
    const ToneColors pillColors = categoryColors(d->category, dark ? Brightness::dark : Brightness::light);
    p.setPen(Qt::NoPen);
    p.setBrush(pillColors.fill);
    p.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
    p.setFont(kit::fontOf(styles.pill));
    p.setPen(pillColors.foreground);
    p.drawText(pill, Qt::AlignCenter, categoryLabel(d->category));

    drawOneLine(p, entityLabel(d->entity), styles.entity, mirrored(g.entity, card, dir), dir);
    drawOneLine(p, d->title, styles.title, mirrored(g.title, card, dir), dir);
    if (d->subtitle)
        drawOneLine(p, *d->subtitle, styles.subtitle, mirrored(g.subtitle, card, dir), dir);
    // Given the same line limit as geometryFor, so the wrapped text stays inside the height
    // measured for it.
    drawWrapped(p, causeLabel(d->cause), styles.cause, mirrored(g.cause, card, dir), kCauseLines, dir);

    if (fix) {
        const QRectF button = mirrored(g.fix, card, dir);
        const VButtonSpec spec = VButtonSpec::resolve(VButtonVariant::primary, std::nullopt, dark);
        const VButtonDims dims = VButtonDims::of(VButtonSize::sm);
        p.setPen(QPen(spec.border, 1));
        p.setBrush(spec.fill);
        p.drawRoundedRect(button.adjusted(0.5, 0.5, -0.5, -0.5), dims.radius, dims.radius);
        p.setFont(kit::fontOf(kit::textStyle(dims.fontSize, 600, 1.2, spec.foreground)));
        p.setPen(spec.foreground);
        p.drawText(button, Qt::AlignCenter, kFixLabel);
    }
    p.restore();
}

// Turns a press and a release of the left button into one click. Both must land on the card of the
// same row, and both on the fix button or both off it. Pressing the button and releasing beside it
// on the card emits nothing, yet still returns true to tell the view that the event is handled.
bool DivergenceCardDelegate::editorEvent(QEvent *event, QAbstractItemModel *, const QStyleOptionViewItem &option,
                                         const QModelIndex &index)
{
    if (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonRelease)
        return false;
    auto *mouse = static_cast<QMouseEvent *>(event);
    if (mouse->button() != Qt::LeftButton)
        return false;
    const QPoint pos = mouse->position().toPoint();
    const bool onCard = cardRect(option.rect).contains(pos);
    const bool onFix = fixButtonRect(option, index).contains(pos);
    if (event->type() == QEvent::MouseButtonPress) {
        // A persistent index follows its row when the model inserts or removes others between
        // press and release, and becomes invalid if the row itself goes.
        _pressed = onCard ? QPersistentModelIndex(index) : QPersistentModelIndex();
        _pressedOnFix = onFix;
        return onCard;
    }
    const bool same = _pressed.isValid() && _pressed == index;
    const bool wasOnFix = _pressedOnFix;
    // Forgotten before a signal goes out, so a slot that changes the model or opens a window
    // leaves no old press behind.
    _pressed = QPersistentModelIndex();
    _pressedOnFix = false;
    if (!same || !onCard)
        return false;
    if (wasOnFix && onFix)
        Q_EMIT fixRequested(index);
    else if (!wasOnFix && !onFix)
        Q_EMIT tapped(index);
    return true;
}

} // namespace velmora
