/*
 * Makes animations that repaint their owner, and fades widgets. The clock and the tween are
 * returned unstarted; animateFromTo gives a tween its ends and starts it.
 */
#include "shared/widgets/kit_motion.h"

#include <QGraphicsOpacityEffect>
#include <QVariantAnimation>
#include <QWidget>

namespace velmora::kit {

QVariantAnimation *repaintingClock(QWidget *owner, int cycleMs)
{
    auto *clock = new QVariantAnimation(owner);
    clock->setStartValue(0.0);
    clock->setEndValue(1.0);
    clock->setDuration(cycleMs);
    // Loops until stopped, going from 0 to 1 each cycle.
    clock->setLoopCount(-1);
    QObject::connect(clock, &QVariantAnimation::valueChanged, owner, [owner] { owner->update(); });
    return clock;
}

QVariantAnimation *repaintingTween(QWidget *owner, int ms, qreal &value)
{
    auto *tween = new QVariantAnimation(owner);
    tween->setDuration(ms);
    // Writes through the reference on each step, so `value` must live as long as the owner, as a
    // member of it does.
    QObject::connect(tween, &QVariantAnimation::valueChanged, owner, [owner, &value](const QVariant &v) {
        value = v.toReal();
        owner->update();
    });
    return tween;
}

void animateFromTo(QVariantAnimation *animation, const QVariant &from, const QVariant &to)
{
    // start() does nothing on a running animation, so it is stopped first to begin again from
    // `from`.
    animation->stop();
    animation->setStartValue(from);
    animation->setEndValue(to);
    animation->start();
}

void fadeTo(QWidget *widget, qreal opacity)
{
    if (opacity < 1) {
        auto *effect = qobject_cast<QGraphicsOpacityEffect *>(widget->graphicsEffect());
        if (!effect) {
            effect = new QGraphicsOpacityEffect(widget);
            widget->setGraphicsEffect(effect);
        }
        effect->setOpacity(opacity);
    } else if (widget->graphicsEffect()) {
        // Removing the effect deletes it and spares the widget offscreen drawing at full opacity.
        widget->setGraphicsEffect(nullptr);
    }
}

} // namespace velmora::kit
