/*
 * Paints the animated brand screen and lends the splash controller a dialog, a snack bar and a
 * progress view. A timer only asks for repaints; paintEvent() works out each position, size and
 * colour from the time elapsed, so a late frame skips ahead and no animation state is kept between
 * frames. The controller is created early in the constructor but started last, when the view and
 * the clock are ready. The registration at the end binds the screen to the route "/".
 */
#include "features/splash/ui/splash_screen.h"

#include "core/backup/local_backup_providers.h"
#include "core/backup/ui/backup_progress_view.h"
#include "core/platform/provider_scope.h"
#include "core/router/app_router.h"
#include "core/router/ui/screen_registry.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_fonts.h"
#include "core/utils/while_alive.h"
#include "features/splash/splash_controller.h"
#include "shared/extensions/responsive_context.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_dialog.h"
#include "shared/widgets/v_text.h"
#include "shared/widgets/v_toast.h"

#include <QEasingCurve>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QVBoxLayout>

#include <cmath>
#include <numbers>

namespace velmora {

SplashScreen::SplashScreen(QWidget *parent) : SplashScreen(std::chrono::seconds(2), parent) {}

SplashScreen::SplashScreen(std::chrono::milliseconds minimumTime, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("splash"));
    QPointer<SplashScreen> guard(this);
    SplashController::Ui ui{[guard](QString details) -> QCoro::Task<bool> {
                                // The caller awaits a task, so even a destroyed screen has to give
                                // one: it finishes at once with false, the same answer as Cancel.
                                if (!guard)
                                    return []() -> QCoro::Task<bool> { co_return false; }();
                                return guard->_askRestore(std::move(details));
                            },
                            whileAlive(this, [this](QString message) { _showSnackBar(message); })};
    ProviderScope *scope = ProviderScope::of(this);
    _controller = new SplashController(scope, ui, minimumTime, {}, this);
    _restoreProgress = new BackupProgressView(scope, this);
    _restoreProgress->setObjectName(QStringLiteral("restoreProgress"));
    _restoreProgress->hide();
    // The provider reports on more than restores, so the operation is tested too; otherwise the
    // view would also appear for other backup work.
    scope->watch(this, backupProgressProvider, whileAlive(this, [this](const BackupProgress &p) {
        _restoreProgress->setVisible(p.operation == BackupProgress::Operation::restore && p.running);
    }));
    _placeRestoreProgress();
    _clock.start();
    // About 60 frames a second for the mark's animations.
    _frames.setInterval(16);
    // QWidget::update has several overloads; qOverload<>() picks the one without arguments.
    connect(&_frames, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    _frames.start();
    // Last on purpose: a restore started by the controller needs the progress view above.
    _controller->start();
}

SplashScreen::~SplashScreen() = default;

// The progress view lies in no layout, so each new size has to place it again by hand.
void SplashScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    _placeRestoreProgress();
}

// Under the progress ring, which ends 164 pixels below the middle.
void SplashScreen::_placeRestoreProgress()
{
    const QSize size = _restoreProgress->sizeHint();
    // Leaves 24 pixels free on each side: a screen 400 wide allows at most 352. Below 48 the inner
    // max gives 0 instead of a negative width.
    const int width = std::min(size.width(), std::max(0, this->width() - 48));
    // Its top at 184 below the middle leaves a gap of 20 under the ring.
    _restoreProgress->setGeometry((this->width() - width) / 2, height() / 2 + 184, width, size.height());
}

void SplashScreen::_showSnackBar(const QString &message)
{
    VToast::show(this, message);
}

// Builds the dialog, then waits for one of its buttons to finish the modal layer with a bool.
QCoro::Task<bool> SplashScreen::_askRestore(QString details)
{
    ResponsiveContext ctx(this);
    const ThemeData &theme = *ctx.theme();
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("restoreDialog"));
    auto *column = columnIn(content, QMargins(24, 24, 24, 16), 12);
    column->addWidget(new VText(ctx.text(QStringLiteral("Local Backup"), QStringLiteral("النسخ الاحتياطي المحلي")),
                                theme.dialogTheme.titleTextStyle, content));
    // The details bring their own leading line breaks, so they are joined without a separator;
    // empty details leave the bare question.
    column->addWidget(new VText(ctx.text(QStringLiteral("We found a local backup — restore it?"),
                                         QStringLiteral("وجدنا نسخة احتياطية محلية — استعادة؟")) +
                                    details,
                                theme.dialogTheme.contentTextStyle, content));
    auto *buttons = rowIn(nullptr, {}, 8);
    buttons->addStretch(1);
    // The layer is looked up at the press, not here, because the content is handed to VDialog only
    // further down.
    const std::function<void(bool)> answer = whileAlive(content, [content](bool yes) {
        if (auto *layer = VModalLayer::of(content))
            layer->finish(yes);
    });

    auto *cancel = new VButton(ctx.text(QStringLiteral("Cancel"), QStringLiteral("إلغاء")), [answer] { answer(false); },
                               {.variant = VButtonVariant::ghost}, content);
    cancel->setObjectName(QStringLiteral("cancel"));
    auto *restore = new VButton(ctx.text(QStringLiteral("Restore"), QStringLiteral("استعادة")), [answer] { answer(true); },
                                {.variant = VButtonVariant::primary}, content);
    restore->setObjectName(QStringLiteral("restore"));
    buttons->addWidget(cancel);
    buttons->addWidget(restore);
    column->addLayout(buttons);
    // Only its buttons answer it: a tap beside it or Escape does not.
    auto shown = VDialog::show<bool>(this, content, {.maxWidth = 440, .dismissible = false});
    const std::optional<bool> yes = co_await shown;
    // A dialog that closes without an answer counts as a refusal, so nothing is restored without a
    // press on Restore.
    co_return yes.value_or(false);
}

// Paints from back to front: gradient, glow, disc, mark, then the two lines of text and the ring.
// The order matters, since each layer covers the one before.
void SplashScreen::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal t = _clock.elapsed() / 1000.0;
    const QRectF r = rect();

    // The background gradient turns once every 8 seconds.
    const qreal theta = std::fmod(t / 8.0, 1.0) * 2 * std::numbers::pi;
    const QPointF c = r.center();
    // Half the diagonal reaches the corners at any angle, so the turning gradient never runs out
    // inside the screen: 800 by 600 gives 500.
    const qreal reach = std::hypot(r.width(), r.height()) / 2;
    const QPointF dir(std::cos(theta), std::sin(theta));
    QLinearGradient bg(c + dir * reach, c - dir * reach);
    const KitColors k = ResponsiveContext(this).theme()->kit;
    bg.setColorAt(0, k.splashTop);
    bg.setColorAt(0.5, k.splashMiddle);
    bg.setColorAt(1, k.splashBottom);
    p.fillRect(r, bg);

    // The mark: in after 200 ms over 1.2 s (elastic scale, fading in during the first half).
    const qreal logoT = std::clamp((t - 0.2) / 1.2, 0.0, 1.0);
    // The elastic curve overshoots 1 before it settles, so the mark grows from 0.3 to slightly
    // over its full size and springs back.
    const qreal scale = 0.3 + 0.7 * QEasingCurve(QEasingCurve::OutElastic).valueForProgress(logoT);
    // At t = 0.5, logoT is 0.25, doubled to 0.5, and the quadratic curve gives an opacity of 0.25.
    // From t = 0.8 on the mark is opaque.
    const qreal opacity = QEasingCurve(QEasingCurve::InQuad).valueForProgress(std::clamp(logoT * 2, 0.0, 1.0));
    // The glow pulses between 0.4 and 1 every 2 seconds, back and forth.
    const qreal phase = std::fmod(t / 2.0, 2.0);
    // Folds the rising phase into a triangle: at t = 3 the phase is 1.5, pulseT 0.5 and the pulse
    // 0.7.
    const qreal pulseT = phase < 1 ? phase : 2 - phase;
    const qreal pulse = 0.4 + 0.6 * QEasingCurve(QEasingCurve::InOutQuad).valueForProgress(pulseT);

    // Mark, gap, name, gap, tagline, gap and ring add up to 328. The steps of y below repeat these
    // numbers, and _placeRestoreProgress() relies on half the sum, so they must change together.
    const qreal blockHeight = 160 + 32 + 36 + 6 + 18 + 48 + 28;
    const qreal top = c.y() - blockHeight / 2;
    const QPointF markCentre(c.x(), top + 80);
    // The shift and the scale are for the mark alone; the texts below are placed in screen
    // coordinates again.
    p.save();
    p.setOpacity(opacity);
    p.translate(markCentre);
    p.scale(scale, scale);
    // Glow: the primary colour at 0.18 × pulse, blurred 60 and spread 20 times the pulse.
    const qreal glowRadius = 80 + (20 + 60) * pulse;
    QRadialGradient glow(QPointF(0, 0), glowRadius);
    QColor g = k.primary;
    g.setAlphaF(float(0.18 * pulse));
    // The glow keeps one strength up to the disc's edge and fades from there. At full pulse the
    // radius is 160 and this stop 0.5; at pulse 0.4 they are 112 and about 0.71.
    glow.setColorAt(80.0 / glowRadius, g);
    g.setAlphaF(0);
    glow.setColorAt(1, g);
    p.setPen(Qt::NoPen);
    p.setBrush(glow);
    p.drawEllipse(QPointF(0, 0), glowRadius, glowRadius);
    p.setBrush(k.splashLogo.fill);
    p.drawEllipse(QPointF(0, 0), 80, 80);
    // The brand image (120 by 120): the round mark with its letter.
    p.setBrush(k.primary);
    p.drawEllipse(QPointF(0, 0), 60, 60);
    p.setPen(k.onAccent);
    p.setFont(AppFonts::font(AppFonts::family, 60, 800));
    p.drawText(QRectF(-60, -60, 120, 120), Qt::AlignCenter, QStringLiteral("ف"));
    p.restore();

    // The restore above also undid the opacity, so it is set again for the texts and the ring to
    // fade in with the mark.
    p.setOpacity(opacity);
    qreal y = top + 160 + 32;
    p.setPen(k.splashLogo.foreground);
    p.setFont(AppFonts::font(AppFonts::family, 30, 900));
    p.drawText(QRectF(0, y, r.width(), 36), Qt::AlignCenter, QStringLiteral("Velmora"));
    y += 36 + 6;
    p.setPen(k.muted);
    p.setFont(AppFonts::font(AppFonts::family, 13, 500, 2));
    p.drawText(QRectF(0, y, r.width(), 18), Qt::AlignCenter, QStringLiteral("فيلمورا · نقطة البيع"));
    y += 18 + 48;
    // The small progress ring.
    const QRectF ring(c.x() - 14 + 1.2, y + 1.2, 28 - 2.4, 28 - 2.4);
    // The pen is centred on the path, and the rectangle is inset by half its width, so the stroke
    // stays within 28 pixels.
    p.setPen(QPen(AppColors::primary, 2.4, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    // QPainter counts angles in sixteenths of a degree. The start makes one turn a second, and the
    // negative values below draw clockwise.
    const int start = int(std::fmod(t * 360.0, 360.0) * 16);
    // The sine swings the arc's length between 90 and 270 degrees.
    const int span = int((90 + 180 * (0.5 + 0.5 * std::sin(t * 4))) * 16);
    p.drawArc(ring, -start, -span);
}

namespace {
const ScreenRegistration splashRoutes{
    {"/", [](const RouteMatch &) -> QWidget * { return new SplashScreen; }},
};
} // namespace

} // namespace velmora
