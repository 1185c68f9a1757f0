/*
 * Shows a short message that floats over the bottom of a screen and removes itself after a set
 * time. show() retires the message in place, then creates, positions and raises the new one;
 * showError() goes the same way with the error colour. The bar is a direct child of the screen but
 * in none of its layouts, so it watches the screen's events and calls _place() to stay in
 * position. A bar on its way out carries the "leaving" property, which current() checks to pass
 * over it.
 */
#include "features/reconcile/ui/screens/reconcile_snack_bar.h"

#include "core/theme/app_metrics.h"
#include "core/theme/kit_colors.h"
#include "shared/extensions/responsive_context.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/v_kit_support.h"
#include "shared/widgets/v_text.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace velmora {

namespace {

constexpr int kMaxWidth = 560;
constexpr int kSideMargin = 16;
// Above the screen's bottom bar, when it has one.
constexpr int kBottomMargin = 16;
// A dynamic property read from the screen: the height in pixels to keep free at the bottom.
const char *const kBottomBarProperty = "reconcileSnackBottomInset";

} // namespace

ReconcileSnackBar *ReconcileSnackBar::showError(QWidget *screen, const QString &message)
{
    return show(screen, message, {.background = ResponsiveContext(screen).theme()->colorScheme.error});
}

ReconcileSnackBar *ReconcileSnackBar::current(const QWidget *screen)
{
    if (!screen)
        return nullptr;
    // Looks at direct children, so a bar that belongs to a screen nested inside this one is not
    // taken for its own. A replaced or expired bar stays a child until deleteLater() takes effect,
    // hence the check of "leaving".
    for (auto *bar : screen->findChildren<ReconcileSnackBar *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (!bar->property("leaving").toBool())
            return bar;
    }
    return nullptr;
}

ReconcileSnackBar *ReconcileSnackBar::show(QWidget *screen, const QString &message, const ReconcileSnackOptions &options)
{
    if (!screen)
        return nullptr;
    if (ReconcileSnackBar *old = current(screen)) {
        // Marked and hidden first, since the deletion itself waits for the event loop.
        old->setProperty("leaving", true);
        old->hide();
        old->deleteLater();
    }
    auto *bar = new ReconcileSnackBar(screen, message, options);
    bar->_place();
    // Qualified because the static show() of this class hides the one inherited from QWidget. The
    // bar is placed beforehand so that it appears in its final position.
    bar->QWidget::show();
    bar->raise();
    return bar;
}

ReconcileSnackBar::ReconcileSnackBar(QWidget *screen, const QString &message, const ReconcileSnackOptions &options)
    : QWidget(screen), _message(message), _options(options)
{
    setObjectName(QStringLiteral("reconcileSnackBar"));
    setAttribute(Qt::WA_StyledBackground, false);
    const ResponsiveContext ctx(this);
    const auto theme = ctx.theme();
    const KitColors k = kit::colors(this);
    // Text and icon share one ink: the accent's contrast colour on a background of the caller's
    // choice, the theme's snack bar text colour otherwise.
    const QColor ink = _options.background ? k.onAccent : theme->snackBarTheme.contentTextStyle.color;
    auto *row = rowIn(this, QMargins(16, 12, 16, 12), 10);
    if (_options.icon) {
        auto *icon = new QLabel(this);
        icon->setObjectName(QStringLiteral("snackIcon"));
        icon->setPixmap(_options.icon->toIcon(ink, 22).pixmap(22, 22));
        row->addWidget(icon, 0, Qt::AlignTop);
    }
    auto *column = columnIn(nullptr, {}, 2);
    TextStyle style = theme->snackBarTheme.contentTextStyle.withColor(ink);
    if (_options.bold)
        style = style.withWeight(700);
    _text = new VText(_message, style, this);
    column->addWidget(_text);
    if (!_options.detail.isEmpty()) {
        _detail = new VText(_options.detail, ctx.textTheme().bodySmall.withColor(ink), this);
        _detail->setObjectName(QStringLiteral("snackDetail"));
        column->addWidget(_detail);
    }
    row->addLayout(column, 1);
    // The position depends on the screen's size, and no layout moves this bar. Qt drops the filter
    // by itself when the bar is destroyed.
    screen->installEventFilter(this);
    _timer = new QTimer(this);
    _timer->setSingleShot(true);
    connect(_timer, &QTimer::timeout, this, [this] {
        setProperty("leaving", true);
        hide();
        deleteLater();
    });
    _timer->start(_options.durationMs);
}

QColor ReconcileSnackBar::background() const
{
    return _options.background.value_or(ResponsiveContext(this).theme()->snackBarTheme.backgroundColor);
}

void ReconcileSnackBar::_place()
{
    QWidget *screen = parentWidget();
    if (!screen)
        return;
    // At most 560 wide, with 16 pixels free on both sides: a screen 400 wide gives 368, one 1000
    // wide gives 560.
    const int width = std::min(kMaxWidth, std::max(0, screen->width() - 2 * kSideMargin));
    const int height = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width) : sizeHint().height();
    const int inset = screen->property(kBottomBarProperty).toInt();
    // Centred, and measured up from the bottom edge. On a 400 by 800 screen with an inset of 56, a
    // bar 48 high lands at x = 16, y = 800 - 56 - 16 - 48 = 680. An unset property reads as 0.
    setGeometry((screen->width() - width) / 2, screen->height() - inset - kBottomMargin - height, width, height);
}

bool ReconcileSnackBar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest))
        _place();
    // The event is observed and not consumed, so the screen still handles its own resize.
    return QWidget::eventFilter(watched, event);
}

void ReconcileSnackBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), AppCorner::card, AppCorner::card);
    p.fillPath(path, background());
}

} // namespace velmora
