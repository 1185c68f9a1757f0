#pragma once

// What moves in the kit's controls: the clock a looping picture is drawn from, and a fade.

#include <QtGlobal>

class QVariant;
class QVariantAnimation;
class QWidget;

namespace velmora::kit {

// A clock from 0 to 1 that takes `cycleMs` and starts over without end once started; `owner`
// owns it and is repainted at every tick. Start it while the owner shows, stop it when it hides.
QVariantAnimation *repaintingClock(QWidget *owner, int cycleMs);

// An animation `owner` owns, taking `ms`, that keeps `value` (a member of the owner, which it is
// drawn from) at the animation's current value and repaints the owner at every step.
QVariantAnimation *repaintingTween(QWidget *owner, int ms, qreal &value);

// Runs `animation` again, from `from` (where what it drives stands now) to `to`, in place of
// whatever it was running: a change of mind half way turns back from where it is.
void animateFromTo(QVariantAnimation *animation, const QVariant &from, const QVariant &to);

// Draws `widget` at `opacity` (0 to 1) through an opacity effect, which is dropped once the widget
// is whole again: drawing through the effect costs an off-screen pass, only needed while fading.
void fadeTo(QWidget *widget, qreal opacity);

} // namespace velmora::kit
