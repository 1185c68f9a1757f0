/*
 * Paints the kit's buttons and decides when they can be pressed. VButtonBody draws the surface,
 * the state tints, the splash and the outline, then hands the padded box to paintContent(). It
 * asks spec() and dims() at each paint, so a change of colour needs only a repaint, while a change
 * of size or label also needs updateGeometry(). VButton draws the label and icon, or the spinner,
 * and folds the action, the loading state and a disabling from outside into the one enabled state
 * through _applyEnabled().
 */
#include "shared/widgets/v_button.h"

#include "core/theme/app_theme.h"
#include "shared/widgets/kit_motion.h"
#include "shared/widgets/v_kit_support.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <cmath>
#include <iterator>

namespace velmora {

namespace {


// The tints stack: a button that is hovered and held down gets the hover tint, the pressed tint
// over it and the splash on top.
constexpr qreal kHoverOpacity = 0.08;
constexpr qreal kPressedOpacity = 0.15;
constexpr qreal kSplashOpacity = 0.25;
// A keyboard-focused button shows it the way a hovered one does, a little stronger.
constexpr qreal kFocusOpacity = 0.12;
constexpr qreal kDisabledOpacity = 0.5;

} // namespace

VButtonSpec VButtonSpec::resolve(VButtonVariant variant, std::optional<QColor> own, bool dark, bool iconButton)
{
    // What a button's own colour stands in for, look by look (in the order the looks are declared):
    // the surface and its outline, or the label; a red or amber icon button keeps its look's colours.
    enum class Own { unused, surface, label, surfaceUnlessIcon };
    // The colours are named by a pointer to member, so one constant table serves both the light
    // and the dark theme.
    struct Look {
        ButtonLookColors KitColors::*colors;
        Own own;
    };
    static constexpr Look kLooks[] = {
        {&KitColors::buttonPrimary, Own::surface},   {&KitColors::buttonInk, Own::unused},
        {&KitColors::buttonOutlined, Own::label},    {&KitColors::buttonOutlineAccent, Own::unused},
        {&KitColors::buttonGhost, Own::label},       {&KitColors::buttonDanger, Own::surfaceUnlessIcon},
        {&KitColors::buttonWarn, Own::surfaceUnlessIcon}};
    // The table is indexed by the variant's value, so its rows must keep the enum's order. This
    // catches a missing row as long as warn stays the last variant.
    static_assert(std::size(kLooks) == std::size_t(VButtonVariant::warn) + 1);

    const Look &look = kLooks[int(variant)];
    const ButtonLookColors &c = AppTheme::shared(dark ? Brightness::dark : Brightness::light).kit.*look.colors;
    VButtonSpec s{c.fill, c.tint, c.foreground, c.border};
    // A danger button given its own colour takes it for fill and border; a danger icon button
    // matches neither branch and keeps the theme's colours.
    if (own && (look.own == Own::surface || (look.own == Own::surfaceUnlessIcon && !iconButton)))
        s.fill = s.border = *own;
    else if (look.own == Own::label)
        s.foreground = own.value_or(s.foreground);
    return s;
}

VButtonDims VButtonDims::of(VButtonSize size)
{
    switch (size) {
    case VButtonSize::sm:
        return {10, 6, 8, 12, 14, 6, 30};
    case VButtonSize::md:
        return {16, 10, 10, 13, 16, 8, 40};
    case VButtonSize::lg:
        return {22, 14, 12, 14, 18, 10, 50};
    }
    return {};
}

VButtonDims VButtonDims::iconButton()
{
    return {0, 0, 10, 0, 18, 0, 36};
}

// ---------------------------------------------------------------------------------------------

VButtonBody::VButtonBody(QWidget *parent) : QAbstractButton(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    // Growth and fade are separate tweens because they start at different moments: growth at the
    // press, fade at the release. A button held down therefore keeps its splash at full strength.
    _grow = kit::repaintingTween(this, 225, _splashGrowth);
    _grow->setStartValue(0.0);
    _grow->setEndValue(1.0);
    _grow->setEasingCurve(QEasingCurve::OutCubic);
    _fade = kit::repaintingTween(this, 300, _splashOpacity);
    _fade->setStartValue(1.0);
    _fade->setEndValue(0.0);
    kit::followTheme(this);
    refreshCursor();
}

VButtonBody::~VButtonBody() = default;

void VButtonBody::refreshCursor()
{
    setCursor(isEnabled() ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

// The whole rectangle takes the press, including the corners outside the rounded surface.
bool VButtonBody::hitButton(const QPoint &pos) const
{
    return rect().contains(pos);
}

void VButtonBody::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const VButtonSpec s = spec();
    const VButtonDims d = dims();
    const bool disabledLook = showsDisabledLook() && !isEnabled();
    const QRectF box = QRectF(rect());
    // A pen 1 wide is centred on its path, so the outline runs half a pixel inside the box to stay
    // within it. Its radius shrinks by the same half, from 8 to 7.5 for example, to stay parallel
    // to the surface.
    const QRectF edge = box.adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath surface;
    surface.addRoundedRect(box, d.radius, d.radius);

    p.fillPath(surface, disabledLook ? kit::faded(s.fill, kDisabledOpacity) : s.fill);
    if (isEnabled()) {
        // The clip keeps the tints and the splash inside the rounded corners; restore() lifts it
        // before the outline and the content are drawn.
        p.save();
        p.setClipPath(surface);
        if (_hovered || underMouse())
            p.fillPath(surface, kit::withOpacity(s.tint, kHoverOpacity));
        if (_keyboardFocus && hasFocus())
            p.fillPath(surface, kit::withOpacity(s.tint, kFocusOpacity));
        if (isDown())
            p.fillPath(surface, kit::withOpacity(s.tint, kPressedOpacity));
        if (_splashOpacity > 0 && _splashGrowth > 0) {
            // The distance from the press to the farthest corner, so a fully grown splash covers
            // the button wherever it was pressed. In a 100 by 40 button pressed at (30, 10) it is
            // hypot(70, 30), about 76.
            const qreal reach = std::hypot(std::max(_splashCenter.x(), box.width() - _splashCenter.x()),
                                           std::max(_splashCenter.y(), box.height() - _splashCenter.y()));
            const qreal r = reach * _splashGrowth;
            p.setPen(Qt::NoPen);
            p.setBrush(kit::withOpacity(s.tint, kSplashOpacity * _splashOpacity));
            p.drawEllipse(_splashCenter, r, r);
        }
        p.restore();
    }
    if (s.border.alpha() > 0) {
        p.setPen(QPen(disabledLook ? kit::faded(s.border, kDisabledOpacity) : s.border, 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(edge, std::max<qreal>(0, d.radius - 0.5), std::max<qreal>(0, d.radius - 0.5));
    }
    const QRectF content = box.adjusted(d.paddingH, d.paddingV, -d.paddingH, -d.paddingV);
    paintContent(p, content, s);
}

void VButtonBody::enterEvent(QEnterEvent *event)
{
    _hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void VButtonBody::leaveEvent(QEvent *event)
{
    _hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void VButtonBody::mousePressEvent(QMouseEvent *event)
{
    QAbstractButton::mousePressEvent(event);
    if (event->button() == Qt::LeftButton && isEnabled() && hitButton(event->position().toPoint())) {
        _splashCenter = event->position();
        // A fade still running from the last press would go on lowering the new splash's opacity,
        // so it stops before the opacity goes back to 1.
        _fade->stop();
        _splashOpacity = 1;
        _splashGrowth = 0;
        _grow->start();
    }
}

void VButtonBody::mouseReleaseEvent(QMouseEvent *event)
{
    QAbstractButton::mouseReleaseEvent(event);
    // The base class has already run the click. If the action disabled the button, as by
    // setLoading(true), changeEvent() has set the opacity to 0 and no fade starts.
    if (_splashOpacity > 0)
        _fade->start();
}

void VButtonBody::keyPressEvent(QKeyEvent *event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier) {
        // click() bypasses the mouse handlers, so a key press starts no splash.
        if (isEnabled())
            click();
        event->accept();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void VButtonBody::focusInEvent(QFocusEvent *event)
{
    // A click gives focus too, but only focus that came by Tab or Backtab gets the tint. The
    // reason is known only during this event, so it is kept for paintEvent().
    _keyboardFocus = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    QAbstractButton::focusInEvent(event);
    update();
}

void VButtonBody::focusOutEvent(QFocusEvent *event)
{
    _keyboardFocus = false;
    QAbstractButton::focusOutEvent(event);
    update();
}

void VButtonBody::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::EnabledChange) {
        refreshCursor();
        if (!isEnabled()) {
            _hovered = false;
            _splashOpacity = 0;
        }
        update();
    }
    QAbstractButton::changeEvent(event);
}

// ---------------------------------------------------------------------------------------------

VButton::VButton(const QString &label, std::function<void()> onPressed, const VButtonOptions &options, QWidget *parent)
    : VButtonBody(parent), _onPressed(std::move(onPressed)), _options(options)
{
    setText(label);
    connect(this, &QAbstractButton::clicked, this, [this] {
        // A click can still be queued when the action went away or loading began.
        if (canPress())
            _onPressed();
    });
    _spin = kit::repaintingClock(this, 1333);
    _applyPolicy();
    // A button made without an action, or already loading, starts out disabled. Its spinner waits
    // for showEvent().
    _applyEnabled();
}

void VButton::setLabel(const QString &label)
{
    setText(label);
    updateGeometry();
    update();
}

void VButton::setOnPressed(std::function<void()> onPressed)
{
    _onPressed = std::move(onPressed);
    _applyEnabled();
}

void VButton::setLoading(bool loading)
{
    if (loading == _options.loading)
        return;
    _options.loading = loading;
    _applyEnabled();
    _refreshSpinner();
    // A loading button asks for the spinner's width instead of the label's, so the layout has to
    // measure it again.
    updateGeometry();
}

void VButton::setExpanded(bool expanded)
{
    _options.expanded = expanded;
    _applyPolicy();
}

void VButton::setVariant(VButtonVariant variant)
{
    _options.variant = variant;
    update();
}

void VButton::setButtonSize(VButtonSize size)
{
    _options.size = size;
    updateGeometry();
    update();
}

void VButton::setIcon(std::optional<MaterialIcon> icon)
{
    _options.icon = icon;
    updateGeometry();
    update();
}

void VButton::setDsIcon(std::optional<VIconData> icon)
{
    _options.dsIcon = icon;
    updateGeometry();
    update();
}

void VButton::setColor(std::optional<QColor> color)
{
    _options.color = color;
    update();
}

bool VButton::canPress() const
{
    return isEnabled() && _onPressed && !_options.loading;
}

void VButton::_applyEnabled()
{
    // setEnabled() sends EnabledChange before it returns, and the flag tells changeEvent() that
    // the button itself is the cause. Without it, the disabling for a load would be remembered as
    // one from outside and would outlast the load.
    _applying = true;
    setEnabled(_onPressed && !_options.loading && !_externallyDisabled);
    _applying = false;
    update();
}

void VButton::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::EnabledChange && !_applying) {
        // Someone called setEnabled: remember a disabling, and never let an enabling override a
        // missing action or a running load.
        _externallyDisabled = testAttribute(Qt::WA_ForceDisabled) && !isEnabled();
        if (isEnabled() && !(_onPressed && !_options.loading))
            _applyEnabled();
    }
    VButtonBody::changeEvent(event);
}

void VButton::_applyPolicy()
{
    // Maximum lets the button shrink below its size hint, eliding the label, but not grow past it;
    // Expanding also takes spare width.
    setSizePolicy(_options.expanded ? QSizePolicy::Expanding : QSizePolicy::Maximum, QSizePolicy::Fixed);
    updateGeometry();
}

void VButton::showEvent(QShowEvent *event)
{
    VButtonBody::showEvent(event);
    _refreshSpinner();
}

void VButton::hideEvent(QHideEvent *event)
{
    VButtonBody::hideEvent(event);
    _refreshSpinner();
}

void VButton::_refreshSpinner()
{
    // The clock runs only while there is a spinner to see, so a hidden loading button causes no
    // steady repaints.
    const bool run = _options.loading && isVisible();
    if (run && _spin->state() != QAbstractAnimation::Running)
        _spin->start();
    else if (!run)
        _spin->stop();
    update();
}

VButtonSpec VButton::spec() const
{
    return VButtonSpec::resolve(_options.variant, _options.color, kit::isDark(this));
}

VButtonDims VButton::dims() const
{
    return VButtonDims::of(_options.size);
}

QFont VButton::_labelFont() const
{
    // Measuring and drawing share this font, so the size asked for fits the text painted. The
    // colour is left empty because paintContent() sets the pen itself.
    return kit::fontOf(kit::textStyle(dims().fontSize, 600, 1.2, QColor()));
}

QSize VButton::sizeHint() const
{
    const VButtonDims d = dims();
    const QFontMetricsF fm(_labelFont());
    const qreal lineHeight = d.fontSize * 1.2;
    qreal w = 0, h = 0;
    if (_options.loading) {
        w = h = d.fontSize;
    } else {
        w = fm.horizontalAdvance(text()) + (_hasIcon() ? d.iconSize + d.gap : 0);
        h = std::max(lineHeight, _hasIcon() ? d.iconSize : 0);
    }
    // The least height wins over a low content: with a line of 15.6, an icon of 16, a vertical
    // padding of 10 and a least height of 40, the content needs 36 and the button asks for 40.
    return QSize(int(std::ceil(w + 2 * d.paddingH)), int(std::ceil(std::max(d.minHeight, h + 2 * d.paddingV))));
}

QSize VButton::minimumSizeHint() const
{
    const VButtonDims d = dims();
    const QFontMetricsF fm(_labelFont());
    // The narrowest button still has room for the icon and an ellipsis.
    const qreal w = _options.loading ? d.fontSize
                                      : (_hasIcon() ? d.iconSize + d.gap : 0) + fm.horizontalAdvance(QStringLiteral("…"));
    return QSize(int(std::ceil(w + 2 * d.paddingH)), sizeHint().height());
}

QString VButton::shownLabel() const
{
    const VButtonDims d = dims();
    // The same room as paintContent() leaves the label, so both elide alike. While loading, this
    // still returns the label although the spinner is drawn in its place.
    const qreal room = width() - 2 * d.paddingH - (_hasIcon() ? d.iconSize + d.gap : 0);
    return QFontMetricsF(_labelFont()).elidedText(text(), Qt::ElideRight, std::max<qreal>(0, room));
}

void VButton::paintContent(QPainter &p, const QRectF &content, const VButtonSpec &s)
{
    const VButtonDims d = dims();
    if (_options.loading) {
        const qreal side = d.fontSize;
        const QRectF box(content.center().x() - side / 2, content.center().y() - side / 2, side, side);
        const qreal t = _spin->currentValue().toReal();
        // As t goes from 0 to 1 the arc grows from 60 degrees to 260 at the middle and back to 60,
        // while its start makes two full turns. Both ends of the cycle look the same, so it
        // repeats without a jump.
        const qreal span = 60 + 200 * (0.5 - 0.5 * std::cos(2 * M_PI * t));
        const qreal start = -t * 720;
        p.setPen(QPen(s.foreground, 2, Qt::SolidLine, Qt::FlatCap));
        p.setBrush(Qt::NoBrush);
        // drawArc() counts in sixteenths of a degree and runs clockwise for negative values, so a
        // span of 60 is passed as -960. The inset of 1 is half the pen's width and keeps the
        // stroke inside the box.
        p.drawArc(box.adjusted(1, 1, -1, -1), int(start * 16), int(-span * 16));
        return;
    }
    const QFont font = _labelFont();
    const QFontMetricsF fm(font);
    const qreal iconPart = _hasIcon() ? d.iconSize + d.gap : 0;
    const qreal room = std::max<qreal>(0, content.width() - iconPart);
    const QString shown = fm.elidedText(text(), Qt::ElideRight, room);
    const qreal labelWidth = std::min(room, fm.horizontalAdvance(shown));
    const qreal total = iconPart + labelWidth;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // Icon and label are centred as one group. In a box 100 wide with an icon of 16, a gap of 8
    // and a label of 40, the group starts at 18; right to left, the label fills 18 to 58 and the
    // icon 66 to 82.
    qreal x = content.center().x() - total / 2;
    const qreal midY = content.center().y();

    // The icon leads the label: on the left, or on the right in a right-to-left layout.
    const qreal iconX = rtl ? x + labelWidth + d.gap : x;
    const qreal labelX = rtl ? x : x + iconPart;
    if (_hasIcon()) {
        const QRectF iconBox(iconX, midY - d.iconSize / 2, d.iconSize, d.iconSize);
        // When both kinds of icon are set, dsIcon is the one drawn.
        if (_options.dsIcon)
            VIconPainter::paint(p, iconBox, *_options.dsIcon, s.foreground);
        else
            MaterialIcon::paint(p, iconBox, *_options.icon, s.foreground);
    }
    const qreal lineHeight = d.fontSize * 1.2;
    const qreal top = midY - lineHeight / 2;
    p.setFont(font);
    p.setPen(s.foreground);
    p.setLayoutDirection(layoutDirection());
    // Drawing from a point places the text's baseline there, not its top, so the baseline's offset
    // within the line is added.
    p.drawText(QPointF(labelX, top + kit::baselineIn(fm, lineHeight)), shown);
}

} // namespace velmora
