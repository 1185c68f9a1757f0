/*
 * Shows one divergence in full inside a bottom sheet whose height the user can drag. The
 * constructor builds a scrolling column and leaves out the rows the divergence has no data for.
 * The sheet widget fills its layer, while the visible surface is the lower part given by _extent;
 * surfaceRect derives it, and placing, painting and mouse handling all use that result. The
 * buttons and the closing gestures meet in _end, which finishes the surrounding layer with an
 * action or dismisses it without one, and show waits for that outcome.
 */
#include "features/reconcile/ui/widgets/divergence_detail_sheet.h"

#include "core/theme/app_metrics.h"
#include "core/theme/design_constants.h"
#include "core/theme/reconcile_colors.h"
#include "features/reconcile/ui/widgets/reconcile_ui.h"
#include "shared/extensions/responsive_context.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/v_bottom_sheet.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_kit_support.h"
#include "shared/widgets/v_mono_text.h"
#include "shared/widgets/v_status_badge.h"
#include "shared/widgets/v_text.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace velmora {

namespace {

// The strip at the top of the surface that holds the grip and starts a drag; the scroll area
// begins below it.
constexpr int kHandle = VBottomSheet::handleHeight;
constexpr int kLabelColumn = 96;
constexpr int kSheetPad = 20;
constexpr int kBoxPad = 10;
// A drag that ends this far below the least extent closes the sheet; a shorter one snaps back.
constexpr qreal kDismissSlack = 0.05;

TextTheme textThemeOf(const QWidget *widget)
{
    return ResponsiveContext(widget).textTheme();
}

// The fixed width makes the values of the rows below each other start at the same place, however
// long their labels are. The severity row is built by hand and uses it for the same reason.
VText *labelColumn(const QString &label, QWidget *parent)
{
    auto *text = new VText(label, textThemeOf(parent).bodySmall.withColor(kit::colors(parent).muted), parent);
    text->setFixedWidth(kLabelColumn);
    return text;
}

// An invalid border color, which is the default, means no outline. The half pixel inset keeps a
// one pixel outline sharp and inside the widget.
void paintBox(QWidget *widget, const QColor &fill, const QColor &border = QColor())
{
    QPainter p(widget);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(border.isValid() ? QPen(border, 1) : QPen(Qt::NoPen));
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(widget->rect()).adjusted(0.5, 0.5, -0.5, -0.5), AppCorner::field, AppCorner::field);
}

} // namespace

// ---- the rows ----

_InfoRow::_InfoRow(const QString &label, const QString &value, bool monospace, QWidget *parent)
    : QWidget(parent), _label(label), _value(value), _monospace(monospace)
{
    auto *row = rowIn(this, {}, 8);
    row->addWidget(labelColumn(label, this), 0, Qt::AlignTop);
    if (monospace) {
        // Monospaced figures read left to right; the row keeps them at its start.
        auto *text = new VMonoText(value, {.size = VMonoSize::sm}, this);
        text->setMaxLines(0);
        row->addWidget(text, 0, Qt::AlignTop);
        row->addStretch(1);
    } else {
        // The stretch gives the value the rest of the row, so a long one has room to wrap beside
        // its label, and the label stays at the top.
        row->addWidget(new VText(value, textThemeOf(this).bodySmall.withColor(kit::colors(this).text), this), 1, Qt::AlignTop);
    }
}

_ErrorBox::_ErrorBox(const QString &error, QWidget *parent) : QWidget(parent), _error(error)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(kBoxPad, kBoxPad, kBoxPad, kBoxPad);
    const ToneColors amber = ReconcileColors::of(reconcileBrightness(this)).amberBox;
    _text = new VMonoText(error, {.size = VMonoSize::sm, .color = amber.foreground, .maxLines = maxLines,
                                  .overflow = VTextOverflow::ellipsis},
                          this);
    // An error is mostly English or code: it reads left to right.
    _text->setLayoutDirection(Qt::LeftToRight);
    column->addWidget(_text);
}

void _ErrorBox::paintEvent(QPaintEvent *)
{
    paintBox(this, ReconcileColors::of(reconcileBrightness(this)).amberBox.fill);
}

_LineRow::_LineRow(const QString &tag, const QString &value, const QColor &tagBackground, const QColor &tagForeground,
                   QWidget *parent)
    : QWidget(parent), _tag(tag), _value(value)
{
    auto *row = rowIn(this, {}, 8);
    // Aligned to the top, so the tag stays beside the first line when the value runs over several.
    row->addWidget(ReconcilePill::tag(tag, tagBackground, tagForeground, this), 0, Qt::AlignTop);
    const TextTheme theme = textThemeOf(this);
    auto *text = new VText(shownValue(), theme.bodySmall.withColor(kit::colors(this).text), this);
    text->setObjectName(QStringLiteral("lineValue"));
    // An empty value is shown as a placeholder in muted italics, which sets it apart from a real
    // value with the same words. The range covers the whole placeholder.
    if (value.isEmpty()) {
        text->setTextStyle(theme.bodySmall.withColor(kit::colors(this).muted));
        QTextCharFormat italic;
        italic.setFontItalic(true);
        QTextLayout::FormatRange range;
        range.start = 0;
        range.length = int(emptyText.size());
        range.format = italic;
        text->setFormats({range});
    }
    row->addWidget(text, 1, Qt::AlignTop);
}

// Substitutes the placeholder for display only; _value keeps the empty string. A null QString
// counts as empty too.
QString _LineRow::shownValue() const
{
    return _value.isEmpty() ? emptyText : _value;
}

_FieldDiffRow::_FieldDiffRow(const QString &field, const QString &local, const QString &server, QWidget *parent)
    : QWidget(parent), _field(field)
{
    const ReconcileColors colors = ReconcileColors::of(reconcileBrightness(this));
    auto *column = columnIn(this, QMargins(kBoxPad, kBoxPad, kBoxPad, kBoxPad), 6);
    auto *name = new VText(field, textThemeOf(this).labelSmall.withWeight(600).withColor(colors.fieldName), this);
    name->setObjectName(QStringLiteral("fieldName"));
    column->addWidget(name);
    // Local is amber and server is teal, in this order for each field, so the two sides can be
    // told apart by color down the whole list.
    _local = new _LineRow(QStringLiteral("محلي"), local, colors.amberBox.fill, colors.amberBox.foreground, this);
    _server = new _LineRow(QStringLiteral("السيرفر"), server, colors.tealBox.fill, colors.tealBox.foreground, this);
    column->addWidget(_local);
    column->addWidget(_server);
}

void _FieldDiffRow::paintEvent(QPaintEvent *)
{
    const KitColors kc = kit::colors(this);
    paintBox(this, kc.paper, kc.border);
}

// ---- the sheet ----

QString DivergenceDetailSheet::_formatAge(qint64 minutes)
{
    // Gives at most two units and drops what is smaller. 59 stays minutes; 135 becomes 2 hours and
    // 15 minutes; 1530 is 25 hours and 30 minutes, shown as 1 day and 1 hour, with the 30 minutes
    // left out.
    QString text;
    if (minutes < 60) {
        text = QString::number(minutes) + QStringLiteral(" د");
    } else {
        const qint64 hours = minutes / 60;
        const qint64 restMinutes = minutes % 60;
        if (hours >= 24) {
            const qint64 days = hours / 24;
            const qint64 restHours = hours % 24;
            text = QString::number(days) + QStringLiteral(" يوم ");
            if (restHours >= 1)
                text += QString::number(restHours) + QStringLiteral(" س");
        } else {
            text = QString::number(hours) + QStringLiteral(" س ");
            if (restMinutes >= 1)
                text += QString::number(restMinutes) + QStringLiteral(" د");
        }
    }
    // The day and hour parts end in a space for the unit that may follow. When that unit is zero,
    // as with 120 minutes, the space is left over and removed here.
    return text.trimmed();
}

DivergenceDetailSheet::DivergenceDetailSheet(Divergence divergence, QWidget *parent)
    : QWidget(parent), _divergence(std::move(divergence))
{
    setObjectName(QStringLiteral("divergenceDetailSheet"));
    // The reconciliation screen speaks Arabic only, whatever the program's language.
    setLayoutDirection(Qt::RightToLeft);
    // The widget covers the whole layer but paints just its surface, so the area above must stay
    // see-through.
    setAttribute(Qt::WA_TranslucentBackground);
    const TextTheme theme = textThemeOf(this);
    const KitColors kc = kit::colors(this);

    _scroll = new QScrollArea(this);
    _scroll->setFrameShape(QFrame::NoFrame);
    // The body follows the width of the viewport, so texts wrap instead of running out sideways,
    // where no scroll bar is offered.
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The sheet's own surface shows through the list.
    _scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; border: none; }"));
    _scroll->viewport()->setAutoFillBackground(false);
    auto *body = new QWidget(_scroll);
    auto *column = columnIn(body, QMargins(kSheetPad, 4, kSheetPad, kSheetPad), 12);

    auto *title = new VText(_divergence.title, theme.titleMedium.withWeight(700).withColor(kc.text), body);
    title->setObjectName(QStringLiteral("sheetTitle"));
    column->addWidget(title);
    if (_divergence.subtitle) {
        auto *subtitle = new VText(*_divergence.subtitle, theme.bodySmall.withColor(kc.muted), body);
        subtitle->setObjectName(QStringLiteral("sheetSubtitle"));
        column->addWidget(subtitle);
    }

    column->addWidget(new _InfoRow(QStringLiteral("السبب"), causeLabel(_divergence.cause), false, body));
    column->addWidget(new _InfoRow(QStringLiteral("الفعل المقترح"), fixActionLabel(_divergence.suggestedFix), false, body));
    {
        auto *row = new QWidget(body);
        row->setObjectName(QStringLiteral("severityRow"));
        auto *line = rowIn(row, {}, 8);
        line->addWidget(labelColumn(QStringLiteral("الخطورة"), row));
        const SeverityLabel severity = severityLabel(_divergence.severity);
        line->addWidget(new VStatusBadge(severity.text, {.variant = severity.variant}, row));
        line->addStretch(1);
        column->addWidget(row);
    }
    // From here on a row appears only if the divergence has something to put in it, so no label
    // stands beside an empty value.
    if (!_divergence.id.isEmpty())
        column->addWidget(new _InfoRow(QStringLiteral("المعرّف"), _divergence.id, true, body));
    if (_divergence.queueAgeMinutes)
        column->addWidget(new _InfoRow(QStringLiteral("عمر المحاولة"), _formatAge(*_divergence.queueAgeMinutes), false, body));
    if (_divergence.lastError && !_divergence.lastError->isEmpty())
        column->addWidget(new _ErrorBox(*_divergence.lastError, body));
    if (!_divergence.fieldDiff.empty()) {
        auto *heading = new VText(QStringLiteral("الفروقات التفصيلية"), theme.bodyMedium.withWeight(700).withColor(kc.text), body);
        heading->setObjectName(QStringLiteral("diffHeading"));
        column->addWidget(heading);
        for (const auto &[field, values] : _divergence.fieldDiff)
            column->addWidget(new _FieldDiffRow(field, values.local, values.server, body));
    }
    // A manual divergence gets a note in place of the fix button, so the sheet can't answer with
    // fix for it. The suggested action is still listed above as information.
    if (_divergence.severity == DivergenceSeverity::manual) {
        column->addWidget(new ReconcileNote(
            std::nullopt, ReconcileNoteTone::danger, std::nullopt,
            QStringLiteral("هذا النوع من الفروقات يحتاج مراجعة يدوية من مطوّر أو استعادة من نسخة احتياطية."), body));
    } else {
        _fix = new VButton(fixActionLabel(_divergence.suggestedFix), [this] { _end(DivergenceSheetAction::fix); },
                           {.variant = VButtonVariant::primary, .size = VButtonSize::lg, .expanded = true}, body);
        column->addWidget(_fix);
    }
    // This button answers with skip, whereas dragging the sheet down or clicking above it ends the
    // layer with no action.
    _close = new VButton(QStringLiteral("إغلاق"), [this] { _end(DivergenceSheetAction::skip); },
                         {.variant = VButtonVariant::ghost}, body);
    column->addWidget(_close, 0, Qt::AlignHCenter);
    // Takes up the spare height when the content is shorter than the viewport, so the rows stay
    // together at the top.
    column->addStretch(1);
    _scroll->setWidget(body);
    // setWidget turns the filling on; the list has no background of its own.
    body->setAutoFillBackground(false);
    _place();
}

// The sheet is made without a parent and handed to the layer. The width limit of 720 applies to
// the layer, and the sheet draws across all the width it gets.
VBottomSheet *DivergenceDetailSheet::open(QWidget *context, Divergence divergence)
{
    auto *sheet = new DivergenceDetailSheet(std::move(divergence));
    // The layer takes the window's full height and draws nothing: the sheet paints its own
    // surface at its current extent.
    return VBottomSheet::open(context, sheet,
                              {.heightFactor = 1.0, .maxHeightFactor = 1.0, .maxWidth = 720, .background = QColor(Qt::transparent)});
}

// A QCoro task starts running when it is called, so the sheet is open before the caller awaits
// anything, and context is not used after the suspension. The divergence is taken by value and
// moved into the sheet, so the caller's copy may go away while this waits.
QCoro::Task<std::optional<DivergenceSheetAction>> DivergenceDetailSheet::show(QWidget *context, Divergence divergence)
{
    auto *layer = open(context, std::move(divergence));
    // Held in a local so that the inner task lives in this coroutine's frame until its result
    // arrives.
    auto waiting = layer->awaitResult<DivergenceSheetAction>();
    co_return co_await waiting;
}

// The lower limit is 0, not minExtent, so that a drag can pull the sheet below its least extent;
// the release then decides between closing and snapping back. Both steps after the clamp are
// needed: _place moves the list, and update repaints the surface and the grip, which this widget
// draws itself.
void DivergenceDetailSheet::setExtent(qreal extent)
{
    _extent = std::clamp(extent, 0.0, maxExtent);
    _place();
    update();
}

// The surface hangs from the bottom edge. At a height of 800 and an extent of 0.5 it is 400 high
// and starts at y = 400. Rounding to whole pixels keeps the painted edge, the list and the mouse
// areas in agreement.
QRect DivergenceDetailSheet::surfaceRect() const
{
    const int h = int(std::round(height() * _extent));
    return QRect(0, height() - h, width(), h);
}

QRect DivergenceDetailSheet::handleRect() const
{
    const QRect surface = surfaceRect();
    return QRect(surface.left(), surface.top(), surface.width(), kHandle);
}

void DivergenceDetailSheet::_place()
{
    const QRect surface = surfaceRect();
    _scroll->setGeometry(surface.adjusted(0, kHandle, 0, 0));
}

// Outside a modal layer there is nothing to end, so the call does nothing. An action becomes the
// layer's result; without one the layer is dismissed.
void DivergenceDetailSheet::_end(std::optional<DivergenceSheetAction> action)
{
    auto *layer = VModalLayer::of(this);
    if (!layer)
        return;
    if (action)
        layer->finish(*action);
    else
        layer->dismiss();
}

void DivergenceDetailSheet::paintEvent(QPaintEvent *)
{
    const auto theme = ResponsiveContext(this).theme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF surface(surfaceRect());
    const qreal r = theme->bottomSheetTheme.topRadius;
    p.setPen(Qt::NoPen);
    // The radius is given to two corners only, since the sheet meets the bottom of its layer with
    // a straight edge.
    p.fillPath(BorderRadius{r, r, 0, 0}.toPath(surface), theme->bottomSheetTheme.backgroundColor);
    // A bar of 32 by 4, centered and 12 below the top of the surface. On a surface 720 wide it
    // runs from 344 to 376.
    const QRectF grip(surface.center().x() - 16, surface.top() + 12, 32, 4);
    p.setBrush(kit::withOpacity(theme->colorScheme.onSurfaceVariant, 0.4));
    p.drawRoundedRect(grip, AppCorner::grip, AppCorner::grip);
}

void DivergenceDetailSheet::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The extent is a fraction of the height, so a new size changes the surface even though the
    // extent stays the same.
    _place();
}

void DivergenceDetailSheet::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    const QPoint pos = event->position().toPoint();
    // Remembered for the release: a click closes the sheet only if it both starts and ends above
    // the surface. The handle lies inside the surface, so a press can't count as above and start a
    // drag at once.
    _pressAbove = pos.y() < surfaceRect().top();
    if (handleRect().contains(pos)) {
        _dragStartY = pos.y();
        _dragStartExtent = _extent;
    }
    // Accepting the press keeps it from passing on to the parent, and this widget gets the moves
    // and the release that follow.
    event->accept();
}

void DivergenceDetailSheet::mouseMoveEvent(QMouseEvent *event)
{
    // Without a start position no drag is going on. The check of the height protects the division
    // below.
    if (!_dragStartY || height() <= 0) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    // Upward movement is positive and enlarges the sheet. At a height of 800, going from y = 400
    // down to 480 gives -0.1, so 0.5 becomes 0.4. Measuring from the press instead of the last
    // move means that a drag past the limit and back lines up with the pointer again.
    const qreal moved = qreal(*_dragStartY - event->position().y()) / height();
    setExtent(_dragStartExtent + moved);
    event->accept();
}

void DivergenceDetailSheet::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    event->accept();
    const bool above = _pressAbove && event->position().y() < surfaceRect().top();
    _pressAbove = false;
    if (_dragStartY) {
        // Cleared before the outcome is decided, so later moves don't resize the sheet whether it
        // closes or stays.
        _dragStartY.reset();
        // With a least extent of 0.4, for example, letting go at 0.34 closes the sheet, while 0.37
        // is within the slack and goes back to 0.4 through the clamp below.
        if (_extent < minExtent - kDismissSlack) {
            _end(std::nullopt);
            return;
        }
        setExtent(std::clamp(_extent, minExtent, maxExtent));
        return;
    }
    if (above)
        _end(std::nullopt);
}

} // namespace velmora
