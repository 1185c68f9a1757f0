/*
 * Shows a search field whose text lives in a controller, either the caller's or one the bar makes.
 * Typing goes from the line edit into the controller, and the controller's change signal comes
 * back to sync the edit, swap the clear button with a gap and restart the pause timer. When the
 * timer runs out, the current text goes to the signal and then to the callback. Focus events on
 * the inner edit drive a level from 0 to 1, from which the frame's colour and glow are painted.
 */
#include "shared/widgets/v_search_bar.h"

#include "core/l10n/app_localizations.h"
#include "core/platform/clock.h"
#include "shared/widgets/kit_motion.h"
#include "shared/extensions/responsive_context.h"
#include "shared/widgets/v_icons.h"
#include "shared/widgets/v_kit_support.h"
#include "shared/widgets/v_line_edit.h"

#include <QAbstractButton>
#include <QBoxLayout>
#include <QEvent>
#include <QPainter>
#include <QVariantAnimation>

#include <cmath>

namespace velmora {

namespace {

constexpr qreal kRadius = 10;
constexpr qreal kBorder = 1.5;
constexpr qreal kGlowSpread = 3;
constexpr qreal kGlowOpacity = 0.12;
constexpr qreal kPadV = 11;

TextStyle inputStyle(const KitColors &colors)
{
    return kit::textStyle(13, 400, 1.6, colors.text);
}

// Takes the clock from the options first, then from the provider scope, then falls back to the
// system clock. The scope is looked up from the parent because this runs in the bar's initializer
// list, before the bar is fully built.
std::shared_ptr<Clock> clockFor(const VSearchBarOptions &options, QWidget *parent)
{
    if (options.clock)
        return options.clock;
    if (auto *scope = ProviderScope::of(parent))
        return scope->read(clockProvider);
    return std::make_shared<SystemClock>();
}

} // namespace

namespace kit {

// The close icon in a round 36 by 36 touch target; it leaves the focus in the field.
class ClearButton : public QAbstractButton {
public:
    explicit ClearButton(QWidget *parent) : QAbstractButton(parent)
    {
        setFixedSize(36, 36);
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QPointF c = QRectF(rect()).center();
        // Pressed or hovered, a disc 32 across is painted behind the icon, inside the 36 pixel
        // target; a press makes it stronger, 0.12 against 0.08.
        if (isDown() || underMouse()) {
            p.setPen(Qt::NoPen);
            const QColor muted = colors(this).muted;
            p.setBrush(withOpacity(muted, isDown() ? 0.12 : 0.08));
            p.drawEllipse(c, 16, 16);
        }
        VIconPainter::paint(p, QRectF(c.x() - 8, c.y() - 8, 16, 16), VIconData::close, colors(this).muted);
    }
};

} // namespace kit

VSearchBar::VSearchBar(std::function<void(const QString &)> onChanged, const VSearchBarOptions &options, QWidget *parent)
    : QWidget(parent), _onChanged(std::move(onChanged)), _options(options),
      _pending(new ClockTimer(clockFor(options, parent), this))
{
    _controller = _options.controller;
    if (!_controller) {
        _controller = new VTextController({}, this);
        _ownController = true;
    }
    // From here on the controller is reached only through the QPointer, which turns null if the
    // screen deletes its controller first; a raw copy kept in the options would dangle.
    _options.controller = nullptr;
    _options.clock = nullptr; // the timer holds it
    _hasText = !_controller->text().isEmpty();

    // The clock's timers are precise: a coarse timer may fire up to 5% early, and the pause is a
    // promise to the user.
    _pending->setSingleShot(true);
    // The text is read when the timer fires, not when it starts, so the report carries the latest
    // text.
    connect(_pending, &ClockTimer::timeout, this, [this] { _report(text()); });

    auto *row = new QHBoxLayout(this);
    const int glow = int(kGlowSpread);
    // Leaves room inside the widget for the focus glow, which is painted 3 pixels beyond the
    // frame.
    row->setContentsMargins(glow, glow, glow, glow);
    row->setSpacing(0);
    row->addSpacing(12);
    _icon = new VIcon(VIconData::search, 18, kit::colors(this).muted, this);
    row->addWidget(_icon, 0, Qt::AlignVCenter);
    row->addSpacing(8);
    _edit = new kit::LineEdit(this);
    _edit->setFixedHeight(int(std::ceil(inputStyle(kit::colors(this)).lineHeight())));
    _edit->setText(_controller->text());
    // Focus lands on the inner edit and not on the bar, so the bar has to watch the edit's events
    // to animate its frame.
    _edit->installEventFilter(this);
    row->addWidget(_edit, 1, Qt::AlignVCenter);
    _clear = new kit::ClearButton(this);
    row->addWidget(_clear, 0, Qt::AlignVCenter);
    _endGap = new QWidget(this);
    // Stands in for the clear button while the field is empty, to keep the text 12 pixels off the
    // end of the row; just one of the two is shown at a time.
    _endGap->setFixedSize(12, 1);
    row->addWidget(_endGap);
    _clear->setVisible(_hasText);
    _endGap->setVisible(!_hasText);
    setFocusProxy(_edit);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    // textEdited fires for the user's edits but not for setText, so the sync in _controllerChanged
    // doesn't come back here and loop.
    connect(_edit, &QLineEdit::textEdited, this, [this](const QString &t) {
        if (_controller)
            _controller->setText(t);
    });
    connect(_controller, &VTextController::changed, this, [this] { _controllerChanged(); });
    connect(_clear, &QAbstractButton::clicked, this, [this] { clear(); });

    _focusAnimation = kit::repaintingTween(this, 150, _focusLevel);

    ResponsiveContext::watchL10n(this, [this](const AppLocalizations &) { _restyle(); });
    kit::followTheme(this, [this] { _restyle(); });
    _restyle();
}

VSearchBar::~VSearchBar()
{
    // A report still pending when the bar goes away is dropped.
    _pending->stop();
}

QString VSearchBar::text() const
{
    return _controller ? _controller->text() : QString();
}

bool VSearchBar::isClearButtonShown() const
{
    // Asks isHidden rather than isVisible, so the answer is right even before the bar itself is on
    // screen.
    return !_clear->isHidden();
}

QWidget *VSearchBar::editor() const
{
    return _edit;
}

QString VSearchBar::hint() const
{
    if (!_options.hint.isEmpty())
        return _options.hint;
    const auto table = AppLocalizations::of(this);
    return table ? table->choose(QStringLiteral("Search"), QStringLiteral("بحث")) : QStringLiteral("Search");
}

void VSearchBar::_restyle()
{
    const KitColors k = kit::colors(this);
    _edit->setLook(inputStyle(k), k.hint, k.primary);
    _edit->setHint(hint());
    update();
}

void VSearchBar::_controllerChanged()
{
    const QString t = text();
    // Text typed by the user is already in the edit; setting it again would move the cursor to the
    // end in the middle of an edit.
    if (_edit->text() != t)
        _edit->setText(t);
    const bool has = !t.isEmpty();
    if (has != _hasText) {
        _hasText = has;
        _clear->setVisible(has);
        _endGap->setVisible(!has);
    }
    // Starting a running timer begins the pause again, so with 300 ms, changes at 0, 100 and 200
    // ms give one report at about 500 ms.
    _pending->start(std::chrono::milliseconds(_options.debounceMs));
}

void VSearchBar::clear()
{
    if (_controller)
        _controller->clear();
    // Runs even if the field was already empty or the controller is gone, so a clear is always
    // reported at once.
    _report(QString());
}

void VSearchBar::_report(const QString &text)
{
    Q_EMIT changed(text);
    if (_onChanged)
        _onChanged(text);
}

QColor VSearchBar::borderColor() const
{
    const KitColors k = kit::colors(this);
    return kit::lerp(k.border, k.primary, _focusLevel);
}

QSize VSearchBar::sizeHint() const
{
    // The padding and the glow count on both sides: a line height of 20.8 gives 20.8 + 22 + 6 =
    // 48.8, rounded up to 49.
    const qreal h = inputStyle(kit::colors(this)).lineHeight() + 2 * kPadV + 2 * kGlowSpread;
    return QSize(240, int(std::ceil(h)));
}

QSize VSearchBar::minimumSizeHint() const
{
    return QSize(120, sizeHint().height());
}

void VSearchBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = QRectF(rect()).adjusted(kGlowSpread, kGlowSpread, -kGlowSpread, -kGlowSpread);
    if (_focusLevel > 0) {
        const QRectF glow = frame.adjusted(-kGlowSpread, -kGlowSpread, kGlowSpread, kGlowSpread);
        p.setPen(Qt::NoPen);
        p.setBrush(kit::withOpacity(kit::colors(this).primary, kGlowOpacity * _focusLevel));
        p.drawRoundedRect(glow, kRadius + kGlowSpread, kRadius + kGlowSpread);
    }
    // A pen is centred on its path, so the path moves in by half the border, 0.75, to keep the
    // stroke inside the frame; the radius shrinks by the same amount to 9.25. This is drawn after
    // the glow, so the card's fill covers the glow's middle and leaves a ring.
    const QRectF edge = frame.adjusted(kBorder / 2, kBorder / 2, -kBorder / 2, -kBorder / 2);
    p.setPen(QPen(borderColor(), kBorder));
    p.setBrush(kit::colors(this).card);
    p.drawRoundedRect(edge, kRadius - kBorder / 2, kRadius - kBorder / 2);
}

bool VSearchBar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == _edit && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        // Starts from the present level, so a focus change halfway through the fade turns back
        // without a jump.
        kit::animateFromTo(_focusAnimation, _focusLevel, event->type() == QEvent::FocusIn ? 1.0 : 0.0);
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace velmora
