/*
 * Builds the parts of a filter sheet and keeps their colours and wording current. The header,
 * footer and accordion rows create their children in the constructor, then call a private refresh
 * method that runs again when the theme, palette, layout direction or match count calls for it.
 * State enters through setters and leaves through the callbacks given at construction: a tap on a
 * row only runs its callback, and the row opens or closes when its owner calls setExpanded. The
 * badge capsule, the chevron and the divider are painted by the parent widget, placed from the
 * geometry its layout has worked out.
 */
#include "shared/filters/ui/filter_sheet_frame.h"
#include "core/theme/app_metrics.h"

#include "core/theme/app_fonts.h"
#include "core/utils/while_alive.h"
#include "shared/extensions/responsive_context.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/kit_motion.h"
#include "shared/widgets/outlined_box_paint.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_icon_button.h"
#include "shared/widgets/v_kit_support.h"
#include "shared/widgets/v_text.h"

#include <QEasingCurve>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>
#include <QVBoxLayout>

namespace velmora {

namespace {

// The grip bar at the top of a sheet, as the kit's bottom sheet draws it.
class DragHandle : public QWidget {
public:
    explicit DragHandle(QWidget *parent) : QWidget(parent) { setFixedHeight(20); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(kit::withOpacity(ResponsiveContext(this).theme()->colorScheme.onSurfaceVariant, 0.4));
        // Centred sideways, so in a sheet 400 px wide the grip starts at x = 184. Its 4 px of
        // height leave 8 px above and below within the 20 px strip.
        p.drawRoundedRect(QRectF((width() - 32) / 2.0, 8, 32, 4), AppCorner::grip, AppCorner::grip);
    }
};

// The accordion row's side margin, its icon tile and the gap after it: where the title starts.
constexpr int kRowPad = 12;
constexpr int kTileSize = 32;
// 12 + 32 + 12 = 56 px. The last 12 repeats the spacing of the accordion header's row layout, so
// the two must change together or the divider no longer starts under the title.
constexpr int kTitleIndent = kRowPad + kTileSize + 12;

} // namespace

// ---- icon tile ----

FilterIconTile::FilterIconTile(MaterialIcon icon, std::optional<QColor> color, int size, QWidget *parent)
    : QWidget(parent), _icon(icon), _color(color)
{
    setFixedSize(size, size);
    // Lets a press on the tile reach the widget underneath, which in an accordion row is the
    // tappable header.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    kit::followTheme(this);
}

void FilterIconTile::paintEvent(QPaintEvent *)
{
    // The fallback is looked up at each paint, so a tile without its own colour follows a theme
    // change, while a given colour stays as it is.
    const QColor c = _color.value_or(kit::colors(this).primary);
    QPainter p(this);
    // The inner call fills the tile while the arguments are being evaluated, so the background is
    // down before the icon is drawn over it. A 32 px tile passes 19.2 as the icon size.
    MaterialIcon::paint(p, kit::fillIconTile(p, rect(), AppCorner::chip, kit::withOpacity(c, 0.12), width() * 0.6), _icon, c);
}

// ---- header ----

FilterSheetHeader::FilterSheetHeader(QString title, int activeCount, std::function<void()> onClose, QWidget *parent)
    : QWidget(parent), _count(activeCount)
{
    auto *column = columnIn(this, QMargins(16, 0, 8, 8), 4);
    column->addWidget(new DragHandle(this));
    auto *line = rowIn(nullptr, {}, 10);
    line->addWidget(new FilterIconTile(MaterialIcon::tune, std::nullopt, kTileSize, this));
    _title = new VText(title, kit::textStyle(17, 700, 1.35, kit::colors(this).text), this);
    _title->setMaxLines(1);
    _title->setElide(true);
    line->addWidget(_title, 0, Qt::AlignVCenter);
    _badge = new QLabel(this);
    _badge->setObjectName(QStringLiteral("activeCountBadge"));
    _badge->setAlignment(Qt::AlignCenter);
    _badge->setFont(AppFonts::mono(12, 600));
    _badge->setMinimumWidth(22);
    line->addWidget(_badge);
    line->addStretch(1);
    // The wrapper tests onClose because calling an empty std::function throws.
    _close = new VIconButton(VIconData::close, [onClose] {
        if (onClose)
            onClose();
    }, {.variant = VButtonVariant::ghost}, this);
    line->addWidget(_close);
    column->addLayout(line);
    setActiveCount(activeCount);
    // Writes to the title, the badge and the close button, so it has to come after all three are
    // created.
    _retranslate();
    kit::followTheme(this, [this] { _retranslate(); });
}

void FilterSheetHeader::setActiveCount(int count)
{
    _count = count;
    _badge->setText(QString::number(count));
    _badge->setVisible(count >= 1);
}

void FilterSheetHeader::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The layout direction also selects the language, so the tooltip has to be fetched again when
    // it flips.
    if (event->type() == QEvent::LayoutDirectionChange)
        _retranslate();
}

// A parent paints before its children, so the capsule drawn here lies under the label's digits.
void FilterSheetHeader::paintEvent(QPaintEvent *)
{
    // The badge: a small capsule in the primary colour.
    if (!_badge->isVisible())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(kit::colors(this).primary);
    // The label is a direct child, so its geometry is already in this widget's coordinates. The
    // box grows 4 px at each side and loses 1 px at top and bottom: a 22 by 18 label gives a 30 by
    // 16 capsule with a corner radius of 8.
    const QRectF box = QRectF(_badge->geometry()).adjusted(-4, 1, 4, -1);
    p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
}

// Besides the tooltip it sets the title and badge colours again, because the text style and the
// palette hold fixed colours that a theme change would leave stale. The title's text is the
// caller's and is not translated here.
void FilterSheetHeader::_retranslate()
{
    const KitColors k = kit::colors(this);
    _close->setTooltip(sheetText(this, "Close", "إغلاق"));
    _title->setTextStyle(_title->textStyle().withColor(k.text));
    QPalette pal = _badge->palette();
    pal.setColor(QPalette::WindowText, k.onAccent);
    _badge->setPalette(pal);
}

// ---- footer ----

FilterSheetFooter::FilterSheetFooter(std::function<void()> onReset, std::function<void()> onApply,
                                     FilterCountSource matchCount, QWidget *parent)
    : QWidget(parent)
{
    auto *row = rowIn(this, QMargins(16, 10, 16, 16), 12);
    // Stays empty when there is no reset action, so the button receives no handler at all instead
    // of one that does nothing. Apply, in contrast, always gets a handler, which tests onApply
    // itself.
    std::function<void()> reset;
    if (onReset)
        reset = [onReset] { onReset(); };
    _reset = new VButton(QString(), reset, {.variant = VButtonVariant::outlined, .expanded = true}, this);
    _reset->setObjectName(QStringLiteral("filterReset"));
    _apply = new VButton(QString(), [onApply] {
        if (onApply)
            onApply();
    }, {.variant = VButtonVariant::primary, .expanded = true}, this);
    _apply->setObjectName(QStringLiteral("filterApply"));
    // Stretch 1 to 2: a footer 344 px wide has 300 px left after margins and spacing, about 100
    // for Reset and 200 for Apply.
    row->addWidget(_reset, 1);
    row->addWidget(_apply, 2);
    _retranslate();
    kit::followTheme(this);
    // Subscribing comes last because a count may arrive during the call, and setMatchCount writes
    // to both buttons. The member keeps the subscription for the footer's lifetime.
    if (matchCount) {
        _subscription = matchCount(whileAlive(this, [this](int count) { setMatchCount(count); }));
    }
}

// Passing no value takes the number off the Apply label again.
void FilterSheetFooter::setMatchCount(std::optional<int> count)
{
    _countValue = count;
    _retranslate();
}

void FilterSheetFooter::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LayoutDirectionChange)
        _retranslate();
}

void FilterSheetFooter::_retranslate()
{
    _reset->setLabel(sheetText(this, "Reset", "إعادة"));
    const QString apply = sheetText(this, "Apply", "تطبيق");
    // Tests whether a count is present, not whether it is above zero: 12 reads "Apply (12)", 0
    // reads "Apply (0)", and no count reads "Apply".
    _apply->setLabel(_countValue ? QString(apply + QStringLiteral(" (") + QString::number(*_countValue) + QLatin1Char(')'))
                                 : apply);
}

// ---- grouped card ----

FilterGroupedCard::FilterGroupedCard(const QList<QWidget *> &rows, QWidget *parent)
    : VCard(new QWidget, {.padding = QMargins(1, 1, 1, 1)}, parent)
{
    _rows = new QVBoxLayout(child());
    _rows->setContentsMargins(0, 0, 0, 0);
    _rows->setSpacing(0);
    for (auto *r : rows)
        addRow(r);
}

// The card's inner widget becomes the row's parent and so its owner. Rows appear in the order they
// are added, and the pointer must not be null.
void FilterGroupedCard::addRow(QWidget *row)
{
    row->setParent(child());
    _rows->addWidget(row);
}

// ---- accordion row ----

FilterAccordionRow::FilterAccordionRow(MaterialIcon icon, std::optional<QColor> iconColor, QString title, QString summary,
                                       bool expanded, std::function<void()> onTap, QWidget *body, bool last,
                                       QWidget *parent)
    : QWidget(parent), _expanded(expanded), _last(last), _turn(expanded ? 1 : 0), _onTap(std::move(onTap))
{
    auto *column = columnIn(this);

    _header = new QWidget(this);
    _header->setObjectName(QStringLiteral("accordionHeader"));
    _header->setCursor(Qt::PointingHandCursor);
    // The header is a plain QWidget without a class of its own, so its mouse releases are handled
    // in this row's eventFilter.
    _header->installEventFilter(this);
    auto *line = rowIn(_header, QMargins(kRowPad, 10, kRowPad, 10), 12);
    line->addWidget(new FilterIconTile(icon, iconColor, kTileSize, _header));
    _title = new VText(title, kit::textStyle(14, 600, 1.4, kit::colors(this).text), _header);
    _title->setMaxLines(1);
    line->addWidget(_title, 0, Qt::AlignVCenter);
    _summary = new QLabel(_header);
    _summary->setObjectName(QStringLiteral("summary"));
    _summary->setAlignment(Qt::AlignVCenter | Qt::AlignTrailing);
    // Ignoring the text's width keeps a long summary from widening the row; the label takes the
    // space left over by the title and the chevron.
    _summary->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    _summary->setFont(AppFonts::font(AppFonts::family, 13, 400));
    line->addWidget(_summary, 1);
    // The chevron is painted by the row, turned by the animation.
    _chevronBox = new QWidget(_header);
    _chevronBox->setFixedSize(20, 20);
    _chevronBox->setAttribute(Qt::WA_TransparentForMouseEvents);
    line->addWidget(_chevronBox);
    column->addWidget(_header);

    _bodyBox = new QWidget(this);
    auto *bodyLayout = new QVBoxLayout(_bodyBox);
    // Lined up with the title.
    bodyLayout->setContentsMargins(kTitleIndent, 0, kRowPad, 12);
    if (body)
        bodyLayout->addWidget(body);
    // Set directly, so a row created open appears at full height without an animation.
    _bodyBox->setVisible(expanded);
    column->addWidget(_bodyBox);

    _chevronAnim = kit::repaintingTween(this, chevronMs, _turn);
    _heightAnim = new QVariantAnimation(this);
    _heightAnim->setDuration(expandMs);
    _heightAnim->setEasingCurve(QEasingCurve::OutCubic);
    connect(_heightAnim, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &v) { _bodyBox->setMaximumHeight(v.toInt()); });
    // Lifting the cap lets an open editor grow later without being clipped. Visibility follows
    // _expanded, so after closing the box is hidden and takes no room in the column.
    connect(_heightAnim, &QVariantAnimation::finished, this, [this] {
        _bodyBox->setMaximumHeight(QWIDGETSIZE_MAX);
        _bodyBox->setVisible(_expanded);
    });
    setSummary(summary);
    _restyle();
    kit::followTheme(this, [this] { _restyle(); });
}

void FilterAccordionRow::_restyle()
{
    const KitColors k = kit::colors(this);
    _title->setTextStyle(_title->textStyle().withColor(k.text));
    QPalette pal = _summary->palette();
    pal.setColor(QPalette::WindowText, k.muted);
    _summary->setPalette(pal);
}

void FilterAccordionRow::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The palettes set by _restyle belong to the child widgets, so they do not send this event
    // back to the row and cause a loop.
    if (event->type() == QEvent::PaletteChange)
        _restyle();
}

void FilterAccordionRow::setSummary(const QString &summary)
{
    _summary->setText(summary);
    // The label may be too narrow for the whole summary, so the tooltip carries the full text.
    _summary->setToolTip(summary);
}

QString FilterAccordionRow::summary() const
{
    return _summary->text();
}

// Runs two animations side by side, the chevron's turn and a moving cap on the body's height.
// Opening a body 200 px high moves the cap from 0 to 200; closing moves it back to 0, after which
// the finished handler hides the box. Asking for the present state does nothing.
void FilterAccordionRow::setExpanded(bool expanded)
{
    if (expanded == _expanded)
        return;
    _expanded = expanded;
    // Starts from the present turn, so a change of mind halfway turns the chevron back from where
    // it stands.
    kit::animateFromTo(_chevronAnim, _turn, expanded ? 1.0 : 0.0);
    const int full = _bodyBox->sizeHint().height();
    // stop() does not emit finished, so an interrupted run cannot lift the cap or change
    // visibility in the middle of the new one.
    _heightAnim->stop();
    _heightAnim->setStartValue(expanded ? 0 : _bodyBox->height());
    _heightAnim->setEndValue(expanded ? full : 0);
    // When opening, the cap is 0 before the box is shown, which keeps the body from flashing at
    // full height.
    _bodyBox->setMaximumHeight(expanded ? 0 : _bodyBox->height());
    _bodyBox->setVisible(true);
    _heightAnim->start();
}

bool FilterAccordionRow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == _header && event->type() == QEvent::MouseButtonRelease) {
        auto *e = static_cast<QMouseEvent *>(event);
        // A release goes to the widget that was pressed even if the pointer has left it, so the
        // position check lets the user cancel by dragging off the header.
        if (e->button() == Qt::LeftButton && _header->rect().contains(e->position().toPoint()) && _onTap)
            _onTap();
        // Releases of other mouse buttons on the header are consumed too, without running the tap
        // action.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void FilterAccordionRow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const KitColors k = kit::colors(this);
    // The chevron turns a quarter while open; it points toward the reading end when closed.
    {
        // The box's geometry is relative to the header, so the header's position is added to get
        // row coordinates. The box only reserves the space; neither it nor the header paints over
        // the chevron.
        const QRectF g = _chevronBox->geometry().translated(_header->pos());
        p.save();
        p.translate(g.center());
        // Left to right, the angle goes from 0 (right) to 90 (down). Right to left, it goes from
        // 180 (left) to -90 + 180 = 90, so an open row points down in both. Drawing around the
        // translated origin turns the icon about its own centre.
        p.rotate((sheetIsRtl(this) ? -90.0 : 90.0) * _turn + (sheetIsRtl(this) ? 180.0 : 0.0));
        MaterialIcon::paint(p, QRectF(-g.width() / 2, -g.height() / 2, g.width(), g.height()), MaterialIcon::chevronRight,
                            k.muted);
        p.restore();
    }
    if (!_last) {
        p.setPen(QPen(k.border, 1));
        // Half a pixel up puts the 1 px pen exactly on the last pixel row: at height 52 the line
        // covers 51 to 52.
        const qreal y = height() - 0.5;
        if (sheetIsRtl(this))
            p.drawLine(QPointF(0, y), QPointF(width() - kTitleIndent, y));
        else
            p.drawLine(QPointF(kTitleIndent, y), QPointF(width(), y));
    }
}

// ---- section label ----

FilterSectionLabel::FilterSectionLabel(QString text, QWidget *parent) : QWidget(parent), _text(std::move(text))
{
    setFont(AppFonts::font(AppFonts::family, 12, 700));
    // The caption takes whatever width the layout gives it and elides to that, while its height
    // stays fixed at the size hint.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    kit::followTheme(this);
}

QSize FilterSectionLabel::sizeHint() const
{
    const QFontMetrics fm(font());
    return {fm.horizontalAdvance(_text), fm.height() + 4};
}

void FilterSectionLabel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setFont(font());
    p.setPen(kit::colors(this).muted);
    const QFontMetrics fm(font());
    p.drawText(rect(), Qt::AlignVCenter | Qt::AlignLeading, fm.elidedText(_text, Qt::ElideRight, width()));
}

} // namespace velmora
