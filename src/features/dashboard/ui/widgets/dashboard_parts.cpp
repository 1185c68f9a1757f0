/*
 * Builds the dashboard's small shared controls, some painted by hand and some assembled from child
 * widgets. The pill and the segmented toggle measure their text with the font they paint with, so
 * size hint and drawing agree; the toggle also hit-tests with the rectangles it draws. In the
 * toggle and the chevron button a mouse release ends in tap(), which runs the action given at
 * construction. The assembled controls create their children once, and later calls only change
 * texts, colours, visibility or the page shown. Their getters read the state back from those
 * children or from the last value set.
 */
#include "features/dashboard/ui/widgets/dashboard_parts.h"

#include "core/l10n/app_localizations.h"
#include "core/theme/app_metrics.h"
#include "core/theme/dashboard_colors.h"
#include "core/theme/status_colors.h"
#include "core/utils/formatters.h"
#include "features/dashboard/ui/widgets/dashboard_charts.h"
#include "shared/extensions/responsive_context.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/busy_ring.h"
#include "shared/widgets/capsule_paint.h"
#include "shared/widgets/outlined_box_paint.h"
#include "shared/widgets/v_kit_support.h"
#include "shared/widgets/v_mono_text.h"
#include "shared/widgets/v_text.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace velmora {

namespace {

constexpr qreal kPillPaddingH = 8;
constexpr qreal kPillHeight = 22;
constexpr qreal kSegmentPaddingH = 12;
constexpr qreal kSegmentHeight = 30;
constexpr qreal kSegmentIcon = 16;

Brightness brightnessOf(const QWidget *w)
{
    return kit::isDark(w) ? Brightness::dark : Brightness::light;
}

} // namespace

// Taking an item out of the grid leaves the widget itself alive with its parent, so the same
// widgets can be placed again whenever the column count changes. `columns` must be from 1 to 4: it
// divides the index, and only four columns get their stretch set. With 3 columns, item 4 lands in
// row 4 / 3 = 1, column 4 % 3 = 1.
void placeInColumns(QGridLayout *grid, const QList<QWidget *> &items, int columns)
{
    for (QWidget *w : items)
        grid->removeWidget(w);
    // All four columns are set, not just those in use: going from 4 columns to 2, columns 2 and 3
    // would otherwise keep a stretch of 1 and hold half the width empty.
    for (int c = 0; c < 4; ++c)
        grid->setColumnStretch(c, c < columns ? 1 : 0);
    for (int i = 0; i < items.size(); ++i)
        grid->addWidget(items[i], i / columns, i % columns);
}

QString dashboardCardTitle(const QString &title)
{
    return title.toUpper();
}

// ---- DashboardPill ----

DashboardPill::DashboardPill(QString text, QColor tone, bool mono, QWidget *parent)
    : QWidget(parent), _text(std::move(text)), _tone(std::move(tone)), _mono(mono)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    kit::followTheme(this);
}

QFont DashboardPill::_font() const
{
    return kit::fontOf(kit::textStyle(AppTypeSize::caption, 600, 1.3, foreground(), 0, _mono));
}

// The tone is resolved against the current brightness on each call and not stored, so after a
// theme change a repaint is enough to show the right colours.
QColor DashboardPill::background() const
{
    return StatusColors::resolve(_tone, brightnessOf(this)).background;
}

QColor DashboardPill::foreground() const
{
    return StatusColors::resolve(_tone, brightnessOf(this)).foreground;
}

void DashboardPill::setText(const QString &text)
{
    if (text == _text)
        return;
    _text = text;
    // The width follows the text and the size policy is fixed, so the layout has to ask for the
    // size hint again; a repaint alone would draw the new text in the old width.
    updateGeometry();
    update();
}

void DashboardPill::setTone(const QColor &tone)
{
    // A tone changes colours only, never the size, so no new layout is requested here.
    _tone = tone;
    update();
}

QSize DashboardPill::sizeHint() const
{
    const QFontMetricsF m(_font());
    // Rounded up so that the box is never narrower than its text and padding: an advance of 30.2
    // gives 30.2 + 16 = 46.2, hence 47.
    return QSize(int(std::ceil(m.horizontalAdvance(_text) + 2 * kPillPaddingH)), int(kPillHeight));
}

void DashboardPill::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Keeps the capsule at its own height, centred, when the widget is given more: in a height of
    // 30 it is inset by (30 - 22) / 2 = 4 at the top and at the bottom.
    const QRectF box = QRectF(rect()).adjusted(0, (height() - kPillHeight) / 2, 0, -(height() - kPillHeight) / 2);
    kit::fillTextBox(p, box, AppCorner::pill, background(), _font(), foreground(), _text);
}

// ---- SegmentedToggle ----

SegmentedToggle::SegmentedToggle(QList<Segment> segments, int selected, std::function<void(int)> onTap, QWidget *parent)
    : QWidget(parent), _segments(std::move(segments)), _selected(selected), _onTap(std::move(onTap))
{
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    kit::followTheme(this);
}

QFont SegmentedToggle::_font() const
{
    return kit::fontOf(kit::textStyle(AppTypeSize::small, 600, 1.3, kit::colors(this).text));
}

// The one measure of a segment, used by both the size hint and the rectangles. A label 40 wide
// takes 40 + 24 = 64, and with an icon 16 + 6 more, 86. The painting adds up the same icon and gap
// to centre the content, so the two sums must change together.
qreal SegmentedToggle::_segmentWidth(int index) const
{
    const QFontMetricsF m(_font());
    const Segment &s = _segments[index];
    return m.horizontalAdvance(s.label) + 2 * kSegmentPaddingH + (s.icon ? kSegmentIcon + 6 : 0);
}

// Painting and hit testing both use this rectangle, so what is drawn is what can be tapped. An
// index out of range gives an empty rectangle.
QRectF SegmentedToggle::segmentRect(int index) const
{
    if (index < 0 || index >= count())
        return {};
    // From the start side: the first segment stands at the right in a right-to-left layout.
    qreal x = 2;
    for (int i = 0; i < index; ++i)
        x += _segmentWidth(i);
    const qreal w = _segmentWidth(index);
    const QRectF r(x, 2, w, height() - 4);
    if (layoutDirection() == Qt::RightToLeft)
        return QRectF(width() - r.x() - r.width(), r.y(), r.width(), r.height());
    return r;
}

QSize SegmentedToggle::sizeHint() const
{
    // The 4 is the margin of 2 on both sides that segmentRect() starts from; the 4 added to the
    // height is the one it takes off again, which leaves a segment its full 30.
    qreal w = 4;
    for (int i = 0; i < count(); ++i)
        w += _segmentWidth(i);
    return QSize(int(std::ceil(w)), int(kSegmentHeight + 4));
}

// Moves the selection without running the action, so an owner can bring the toggle in line with
// its own state without being called back. The index is not checked; one out of range leaves no
// segment filled.
void SegmentedToggle::setSelected(int index)
{
    if (index == _selected)
        return;
    _selected = index;
    update();
}

void SegmentedToggle::tap(int index)
{
    if (index < 0 || index >= count())
        return;
    // The selection moves before the action runs, so an action that reads selected() already sees
    // the new index.
    setSelected(index);
    if (_onTap)
        _onTap(index);
}

void SegmentedToggle::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const KitColors k = kit::colors(this);
    kit::fillOutlinedBox(p, kit::hairlineBox(rect()), AppCorner::field, k.paper, k.border);
    p.setFont(_font());
    for (int i = 0; i < count(); ++i) {
        const QRectF r = segmentRect(i);
        const bool on = i == _selected;
        if (on) {
            QPainterPath fill;
            fill.addRoundedRect(r, AppCorner::chip, AppCorner::chip);
            p.fillPath(fill, k.primary);
        }
        const QColor ink = on ? k.onAccent : k.textSoft;
        const Segment &s = _segments[i];
        const QFontMetricsF m(_font());
        // Icon, gap and label are centred as one block, not the label alone.
        const qreal contentWidth = m.horizontalAdvance(s.label) + (s.icon ? kSegmentIcon + 6 : 0);
        qreal x = r.center().x() - contentWidth / 2;
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        if (s.icon) {
            // The icon stands at the start side. In a right-to-left layout that is the right end
            // of the block, and the label keeps the block's left edge; otherwise the icon takes
            // the left edge and the label moves past it by 16 + 6.
            const qreal iconX = rtl ? x + contentWidth - kSegmentIcon : x;
            MaterialIcon::paint(p, QRectF(iconX, r.center().y() - kSegmentIcon / 2, kSegmentIcon, kSegmentIcon), *s.icon, ink);
            if (!rtl)
                x += kSegmentIcon + 6;
        }
        p.setPen(ink);
        p.drawText(QRectF(x, r.y(), m.horizontalAdvance(s.label) + 1, r.height()), Qt::AlignCenter, s.label);
    }
}

void SegmentedToggle::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    for (int i = 0; i < count(); ++i) {
        // Neighbouring segments share an edge and contains() counts edges as inside, so the first
        // match wins, and returning at once keeps one release from running the action twice. A
        // release in the outer margin matches nothing.
        if (segmentRect(i).contains(event->position())) {
            tap(i);
            return;
        }
    }
}

// ---- SmallNavButton ----

SmallNavButton::SmallNavButton(VIconData chevron, std::function<void()> onTap, QWidget *parent)
    : QWidget(parent), _chevron(chevron), _onTap(std::move(onTap))
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    kit::followTheme(this);
}

void SmallNavButton::setChevron(VIconData chevron)
{
    _chevron = chevron;
    update();
}

// Qt keeps mouse events from a disabled widget, but tap() can also be called from code, so the
// enabled state is checked here as well.
void SmallNavButton::tap()
{
    if (isEnabled() && _onTap)
        _onTap();
}

void SmallNavButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const KitColors k = kit::colors(this);
    QPainterPath box;
    // A pen of width 1 is centred on its path, so the half-pixel inset puts the line on whole
    // pixels and inside the widget; on the edge itself it would be half cut off and blurred.
    box.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), AppCorner::chip, AppCorner::chip);
    p.setPen(QPen(isEnabled() ? k.border : kit::faded(k.border, 0.5), 1));
    p.drawPath(box);
    const qreal s = 16;
    VIconPainter::paint(p, QRectF((width() - s) / 2, (height() - s) / 2, s, s), _chevron,
                        isEnabled() ? k.text : kit::faded(k.muted, 0.4));
}

void SmallNavButton::mouseReleaseEvent(QMouseEvent *event)
{
    // The widget that took the press also gets the release when the pointer has left it, so the
    // position is checked: dragging off the button before letting go cancels the tap.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        tap();
}

void SmallNavButton::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Also arrives when a parent is enabled or disabled, so the cursor and the faded drawing
    // follow the effective state and not only direct calls to setEnabled().
    if (event->type() == QEvent::EnabledChange) {
        setCursor(isEnabled() ? Qt::PointingHandCursor : Qt::ArrowCursor);
        update();
    }
}

// ---- PeriodNavRow ----

PeriodNavRow::PeriodNavRow(std::function<void()> onEarlier, std::function<void()> onLater, QWidget *parent) : QWidget(parent)
{
    // Equal stretches here and at the end of the row keep the buttons and label centred together.
    auto *row = rowIn(this, {}, 12);
    row->addStretch(1);
    _earlier = new SmallNavButton(VIconData::chevLeft, std::move(onEarlier), this);
    _earlier->setObjectName(QStringLiteral("navEarlier"));
    row->addWidget(_earlier);
    _label = new VText(QString(), kit::textStyle(AppTypeSize::small + 1, 700, 1.3, AppColors::primary), this);
    _label->setObjectName(QStringLiteral("navLabel"));
    row->addWidget(_label, 0, Qt::AlignVCenter);
    _later = new SmallNavButton(VIconData::chevRight, std::move(onLater), this);
    _later->setObjectName(QStringLiteral("navLater"));
    row->addWidget(_later);
    row->addStretch(1);
    // Has to come after both buttons exist. They are created with the left-to-right chevrons, and
    // this corrects them if the row already runs right to left.
    _pointChevrons();
}

// The layout swaps the places of the buttons in a right-to-left direction but not what they draw,
// so the chevrons are exchanged here. The earlier button then stands at the right and points
// right, still away from the label.
void PeriodNavRow::_pointChevrons()
{
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    _earlier->setChevron(rtl ? VIconData::chevRight : VIconData::chevLeft);
    _later->setChevron(rtl ? VIconData::chevLeft : VIconData::chevRight);
}

void PeriodNavRow::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LayoutDirectionChange)
        _pointChevrons();
}

void PeriodNavRow::setLabel(const QString &label)
{
    _label->setText(label);
}

QString PeriodNavRow::label() const
{
    return _label->text();
}

void PeriodNavRow::setLaterEnabled(bool enabled)
{
    _later->setEnabled(enabled);
}

// ---- TotalPillView ----

TotalPillView::TotalPillView(QWidget *parent) : QWidget(parent)
{
    auto *row = rowIn(this, QMargins(14, 6, 14, 6), 4);
    const KitColors k = kit::colors(this);
    _label = new VText(QString(), kit::textStyle(AppTypeSize::small + 1, 500, 1.3, k.textSoft), this);
    row->addWidget(_label, 0, Qt::AlignVCenter);
    _amount = new VText(QString(), kit::textStyle(AppTypeSize::small + 1, 700, 1.3, AppColors::primary), this);
    // Figures keep their left-to-right order even when the pill itself is laid out right to left.
    _amount->setLayoutDirection(Qt::LeftToRight);
    row->addWidget(_amount, 0, Qt::AlignVCenter);
    // Arrow and change text share one container, so hiding it removes both together with the
    // margin that sets them apart from the amount.
    _badge = new QWidget(this);
    auto *badge = rowIn(_badge, QMargins(6, 0, 0, 0), 2);
    _arrow = new MaterialIconView(MaterialIcon::trendingUp, 16, DashboardColors::totalRising, _badge);
    badge->addWidget(_arrow, 0, Qt::AlignVCenter);
    _changeText = new VText(QString(), kit::textStyle(AppTypeSize::small, 700, 1.3, DashboardColors::totalRising), _badge);
    _changeText->setLayoutDirection(Qt::LeftToRight);
    badge->addWidget(_changeText, 0, Qt::AlignVCenter);
    row->addWidget(_badge, 0, Qt::AlignVCenter);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Hidden explicitly, so that showing the parent does not bring up an empty pill before
    // setPill() has given it figures.
    setVisible(false);
    kit::followTheme(this);
}

void TotalPillView::setPill(const TotalPill &pill, const QString &symbol)
{
    // Stored before the early return because the text getters decide by it: a hidden pill keeps
    // its old texts in the labels, and they must not be reported.
    _pill = pill;
    setVisible(pill.shown);
    if (!pill.shown)
        return;
    const ResponsiveContext ctx(this);
    _label->setText(ctx.text(QStringLiteral("Total"), QStringLiteral("الإجمالي")) + QStringLiteral(": "));
    _amount->setText(chartFigure(Formatters::amount(pill.total, symbol)));
    _badge->setVisible(pill.change.has_value());
    if (pill.change) {
        const QColor c = pill.change->rising ? DashboardColors::totalRising : DashboardColors::totalFalling;
        _arrow->setIcon(pill.change->rising ? MaterialIcon::trendingUp : MaterialIcon::trendingDown);
        _arrow->setColor(c);
        _changeText->setText(pill.change->text);
        _changeText->setTextStyle(_changeText->textStyle().withColor(c));
    }
    // The texts may have changed width, so the pill takes the size of its new hint at once.
    adjustSize();
}

QString TotalPillView::text() const
{
    return _pill.shown ? _label->text() + BidiText::plain(_amount->text()) : QString();
}

QString TotalPillView::shownAmount() const
{
    return _pill.shown ? _amount->text() : QString();
}

QString TotalPillView::changeText() const
{
    // The label keeps its last text when a later pill has no change, so the stored pill decides
    // whether there is one to report.
    return _pill.shown && _pill.change ? _changeText->text() : QString();
}

QColor TotalPillView::changeColor() const
{
    return _changeText->textStyle().color;
}

void TotalPillView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    kit::fillCapsule(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kit::withOpacity(AppColors::primary, 0.08));
}

// ---- ChartArea ----

ChartArea::ChartArea(QWidget *chart, int height, QWidget *parent) : QWidget(parent), _chart(chart)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    _stack = new QStackedWidget(this);
    auto *loading = new QWidget(_stack);
    auto *loadingColumn = new QVBoxLayout(loading);
    loadingColumn->addWidget(new BusyRing(24, loading), 0, Qt::AlignCenter);
    // The order in which the pages are added matters: the spinner must be page 0 and the message
    // page 1, since the show and query methods use these numbers. The chart is found by its
    // pointer. The first page added becomes the current one, so the area starts out loading.
    _stack->addWidget(loading);
    _failure = new VText(QString(), kit::textStyle(AppTypeSize::small + 1, 500, 1.4, kit::colors(this).muted), _stack);
    _failure->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    _stack->addWidget(_failure);
    _chart->setParent(_stack);
    _stack->addWidget(_chart);
    layout->addWidget(_stack);
    // One fixed height for all three pages, so the card does not jump when the chart replaces the
    // spinner.
    setFixedHeight(height);
}

void ChartArea::showLoading()
{
    _stack->setCurrentIndex(0);
}

void ChartArea::showFailure(const QString &message)
{
    _failure->setText(message);
    _stack->setCurrentIndex(1);
}

void ChartArea::showChart()
{
    _stack->setCurrentWidget(_chart);
}

bool ChartArea::isLoading() const
{
    return _stack->currentIndex() == 0;
}

bool ChartArea::isShowingFailure() const
{
    return _stack->currentIndex() == 1;
}

bool ChartArea::isShowingChart() const
{
    return _stack->currentWidget() == _chart;
}

QString ChartArea::failureText() const
{
    // The message stays in its label after the page changes, so it is reported only while it is on
    // view.
    return isShowingFailure() ? _failure->text() : QString();
}

// ---- ChartEmptyState ----

ChartEmptyState::ChartEmptyState(MaterialIcon icon, QWidget *parent) : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->addStretch(1);
    const KitColors k = kit::colors(this);
    column->addWidget(new MaterialIconView(icon, 36, kit::faded(k.muted, 0.45), this), 0, Qt::AlignHCenter);
    _text = new VText(QString(), kit::textStyle(AppTypeSize::small + 1, 500, 1.4, k.muted), this);
    _text->setAlignment(Qt::AlignHCenter);
    column->addWidget(_text);
    column->addStretch(1);
}

void ChartEmptyState::setText(const QString &text)
{
    _text->setText(text);
}

QString ChartEmptyState::text() const
{
    return _text->text();
}

// ---- OneOf ----

OneOf::OneOf(QWidget *parent) : QWidget(parent)
{
    columnIn(this);
}

void OneOf::add(QWidget *widget)
{
    widget->setParent(this);
    // An explicit hide is needed: a child that was never hidden by a call would appear along with
    // its parent, next to the body that is meant to show. A widget added after showOnly() thus
    // stays hidden until it is chosen.
    widget->setVisible(false);
    layout()->addWidget(widget);
    _widgets << widget;
}

// Hides every body but the given one. A null pointer or a widget that was never added hides them
// all, while current() still returns what was passed.
void OneOf::showOnly(QWidget *widget)
{
    _current = widget;
    for (QWidget *w : _widgets)
        w->setVisible(w == widget);
}

// ---- ViewAllLink ----

ViewAllLink::ViewAllLink(std::function<void()> onTap, QWidget *parent) : VTapArea(std::move(onTap), parent)
{
    // The link reads as one even before its action is given.
    setCursor(Qt::PointingHandCursor);
    auto *row = rowIn(this, {}, 2);
    _label = new VText(QString(), kit::textStyle(AppTypeSize::small, 600, 1.3, AppColors::primary), this);
    row->addWidget(_label, 0, Qt::AlignVCenter);
    row->addWidget(new VIcon(VIconData::chevLeft, 14, AppColors::primary, this), 0, Qt::AlignVCenter);
}

void ViewAllLink::setLabel(const QString &label)
{
    _label->setText(label);
}

QString ViewAllLink::label() const
{
    return _label->text();
}

} // namespace velmora
