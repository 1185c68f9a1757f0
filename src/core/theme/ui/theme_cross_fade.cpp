/*
 * Lays a picture of a window over it as a child widget and fades it out by lowering the opacity
 * that paintEvent() draws with. The picture is taken inside cover(), so that call must come before
 * the look changes. An event filter on the window keeps the cover above children added later and
 * removes it on a resize.
 */
#include "core/theme/ui/theme_cross_fade.h"

#include "shared/widgets/kit_motion.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QVariantAnimation>

namespace velmora {

void ThemeCrossFade::coverWindows()
{
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (window->isVisible() && !window->size().isEmpty())
            cover(window);
    }
}

ThemeCrossFade *ThemeCrossFade::cover(QWidget *window)
{
    // A window still fading from an earlier change is pictured as it shows now, cover and all;
    // the old cover goes.
    QPixmap picture = window->grab();
    for (auto *old : window->findChildren<ThemeCrossFade *>(QString(), Qt::FindDirectChildrenOnly))
        old->deleteLater();
    return new ThemeCrossFade(window, std::move(picture));
}

ThemeCrossFade::ThemeCrossFade(QWidget *window, QPixmap picture)
    : QWidget(window), _picture(std::move(picture)), _fade(kit::repaintingTween(this, durationMs, _opacity))
{
    setObjectName(QStringLiteral("themeCrossFade"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    setGeometry(window->rect());
    window->installEventFilter(this);
    _fade->setStartValue(1.0);
    _fade->setEndValue(0.0);
    _fade->setEasingCurve(QEasingCurve::InOutQuad);
    // Hiding uncovers the window at once, while deletion waits for the event loop because this
    // runs inside a signal of the animation.
    connect(_fade, &QVariantAnimation::finished, this, [this] {
        hide();
        deleteLater();
    });
    show();
    raise();
    _fade->start();
}

bool ThemeCrossFade::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget()) {
        if (event->type() == QEvent::Resize) {
            // stop() does not emit finished(), so the cover has to hide and delete itself here.
            _fade->stop();
            hide();
            deleteLater();
        } else if (event->type() == QEvent::ChildAdded && isVisible()) {
            // Whatever the window shows later stays under the picture until it has faded.
            raise();
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ThemeCrossFade::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setOpacity(_opacity);
    p.drawPixmap(rect(), _picture);
}

} // namespace velmora
