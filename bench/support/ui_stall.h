#pragma once

// What a user sees of a screen, measured on the UI thread of an offscreen window: the longest
// stall of the event loop (the longest time in which no key, paint or timer could be handled),
// the time to the first painted rows, and the heap a screen holds.
//
//     bench::StallMeter stalls;
//     stalls.start();
//     auto *screen = new SoldGoodsScreen(&window);     // the constructor's time counts too
//     bench::waitUntil([&] { return painted(); });
//     stalls.stop();
//     state.counters["stall_ms"] = stalls.longestMs();

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <malloc.h>

#include <algorithm>
#include <cstdlib>
#include <functional>

namespace velmora::bench {

// A timer of no interval fires on every pass of the event loop, so the longest time between two
// of its firings is the longest the loop was held. Starting it counts from the call: work done
// before the loop runs again (a screen's constructor) is a stall like any other.
class StallMeter : public QObject {
public:
    StallMeter()
    {
        _timer.setInterval(0);
        _timer.setTimerType(Qt::PreciseTimer);
        connect(&_timer, &QTimer::timeout, this, [this] { _tick(); });
    }
    void start()
    {
        _longest = 0;
        _over50 = 0;
        _clock.start();
        _last = 0;
        _timer.start();
    }
    void stop()
    {
        _tick();
        _timer.stop();
    }
    double longestMs() const { return _longest / 1e6; }
    // Stalls of more than 50 ms: each one a hitch a user notices.
    int stallsOver50Ms() const { return _over50; }

private:
    void _tick()
    {
        const qint64 now = _clock.nsecsElapsed();
        const qint64 gap = now - _last;
        _longest = std::max(_longest, gap);
        if (gap > 50'000'000)
            ++_over50;
        _last = now;
    }
    QTimer _timer;
    QElapsedTimer _clock;
    qint64 _last = 0;
    qint64 _longest = 0;
    int _over50 = 0;
};

// Counts the paints a widget receives.
class PaintCounter : public QObject {
public:
    // A widget found after it was first painted is asked to paint again, so that the count does
    // not wait on a paint that has already happened.
    explicit PaintCounter(QWidget *watched = nullptr) : _watched(watched)
    {
        if (_watched) {
            _watched->installEventFilter(this);
            _watched->update();
        }
    }
    ~PaintCounter() override
    {
        if (_watched)
            _watched->removeEventFilter(this);
    }
    int paints = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return QObject::eventFilter(watched, event);
    }

private:
    QPointer<QWidget> _watched; // may go before the counter
};

// Runs the event loop until `done` holds; false when it did not within the time.
inline bool waitUntil(const std::function<bool()> &done, int timeoutMs = 600'000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// Runs the event loop for a while, as a user pausing between keys lets it.
inline void idleFor(int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
}

// The bytes the heap has handed out and not taken back.
inline double heapMb()
{
    const struct mallinfo2 m = mallinfo2();
    return double(m.uordblks + m.hblkhd) / (1024.0 * 1024.0);
}

// The machine's load while the benchmark ran, which other programs share.
inline void reportLoad(benchmark::State &state)
{
    double load[1] = {0};
    if (getloadavg(load, 1) == 1)
        state.counters["load1"] = load[0];
}

} // namespace velmora::bench
