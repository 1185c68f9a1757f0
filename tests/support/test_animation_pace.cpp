#include "support/test_animation_pace.h"

#include <QAnimationDriver>
#include <QBasicTimer>
#include <QCoreApplication>
#include <QTimerEvent>

namespace velmora::test {

namespace {

constexpr int kStepMs = 50;

// Steps the animations on a timer of its own; the time they read is the driver's own, since it
// started, as with Qt's driver.
class PacedAnimationDriver final : public QAnimationDriver {
public:
    using QAnimationDriver::QAnimationDriver;
    // The application deletes its children, this driver among them, after its event dispatcher,
    // and Qt stops the driver only a turn of the loop after the last animation ends. A driver still
    // running then hands its run to Qt's own, whose timer cannot start without a dispatcher: a
    // warning as the program quits, after the results, in the log of every test that animated last.
    ~PacedAnimationDriver() override
    {
        if (isRunning())
            stop();
    }

protected:
    void start() override
    {
        _step.start(kStepMs, Qt::PreciseTimer, this);
        QAnimationDriver::start();
    }
    void stop() override
    {
        _step.stop();
        QAnimationDriver::stop();
    }
    void timerEvent(QTimerEvent *event) override
    {
        if (event->timerId() == _step.timerId())
            advance();
        else
            QAnimationDriver::timerEvent(event);
    }

private:
    QBasicTimer _step;
};

} // namespace

void paceTestAnimations()
{
    (new PacedAnimationDriver(QCoreApplication::instance()))->install();
}

} // namespace velmora::test
