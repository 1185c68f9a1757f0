#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <any>
#include <coroutine>
#include <memory>
#include <optional>

class QVariantAnimation;

namespace velmora {

// How a modal layer ended: with a result, or without one (dismissed).
struct VModalOutcome {
    bool finished = false;
    std::any result;
    std::coroutine_handle<> waiter; // resumed from the event loop once finished
};

// Waits for a modal layer to finish without a nested event loop. Bind it to a named local before
// co_await (GCC 12 and temporaries in co_await).
struct VModalAwaiter {
    std::shared_ptr<VModalOutcome> outcome;
    bool await_ready() const noexcept { return outcome->finished; }
    void await_suspend(std::coroutine_handle<> handle) noexcept { outcome->waiter = handle; }
    void await_resume() const noexcept {}
};

// A modal layer over a window: a barrier over the whole window that holds input back from what is
// under it, and one content widget on top, placed and animated by the kind of layer (a dialog, a
// bottom sheet). It ends once, with a result or dismissed: tapping the barrier or pressing Escape
// dismisses it when it is dismissible. The result can be awaited; the layer animates out and goes
// away by itself. Tab moves through the content only.
//
// The content ends its layer with a result:
//     VModalLayer::of(this)->finish(SaveFilterResult{name, icon, colour});
class VModalLayer : public QWidget {
    Q_OBJECT
public:
    // The dimmed backdrop dialogs and sheets share: black at 54 %.
    static QColor defaultBarrier();

    ~VModalLayer() override;

    // The layer a widget sits in, or null.
    static VModalLayer *of(const QWidget *widget);
    // The result of the layer `content` sits in, as awaitResult gives it; none when it sits in
    // none (a factory that opened nothing).
    template <typename T> static QCoro::Task<std::optional<T>> resultOf(const QWidget *content)
    {
        VModalLayer *layer = of(content);
        if (!layer)
            co_return std::nullopt;
        auto waiting = layer->awaitResult<T>();
        co_return co_await waiting;
    }

    QWidget *content() const { return _content; }
    bool isDismissible() const { return _dismissible; }
    QColor barrierColor() const { return _barrier; }
    // Ends the layer with a result; only the first end counts.
    void finish(std::any result);
    // Ends the layer without a result.
    void dismiss();
    bool isFinished() const { return _outcome->finished; }
    const std::any &result() const { return _outcome->result; }
    // The result as T, or none when the layer was dismissed (or ended with another type).
    template <typename T> QCoro::Task<std::optional<T>> awaitResult() { return waitForResult<T>(_outcome); }
    // 0 while hidden, 1 when fully shown; it runs back to 0 after the end.
    qreal progress() const { return _progress; }

    template <typename T> static QCoro::Task<std::optional<T>> waitForResult(std::shared_ptr<VModalOutcome> outcome)
    {
        VModalAwaiter awaiter{outcome};
        co_await awaiter;
        if (const T *value = std::any_cast<T>(&outcome->result))
            co_return *value;
        co_return std::nullopt;
    }

Q_SIGNALS:
    // Once, when the layer ends; the result is readable then.
    void finished();

protected:
    struct Style {
        QColor barrier;
        bool dismissible = true;
        int enterMs = 150;
        int exitMs = 150;
    };
    VModalLayer(QWidget *content, const Style &style);
    // Inserts the layer into the window of `context` and starts showing it. Call once, at the end
    // of the factory that made the layer.
    void openIn(QWidget *context);
    // The style of a layer whose options name its barrier (none: the default one) and whether it
    // may be dismissed.
    template <typename Options> static Style styleOf(const Options &options, int enterMs, int exitMs)
    {
        return Style{options.barrier.value_or(defaultBarrier()), options.dismissible, enterMs, exitMs};
    }
    // A factory's end: the layer it made, opened over the window of `context`.
    template <typename Layer> static Layer *opened(Layer *layer, QWidget *context)
    {
        layer->openIn(context);
        return layer;
    }

    // Where the content sits at progress `t` inside the window's area.
    virtual QRect contentGeometry(const QRect &area, qreal t) const = 0;
    // The content's opacity at progress `t`.
    virtual qreal contentOpacity(qreal t) const { return t; }
    // Paints the surface under the content (the dialog's card, the sheet), already at the
    // content's opacity.
    virtual void paintSurface(QPainter &painter, const QRect &contentRect) = 0;

    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void _setProgress(qreal t);
    void _place();
    void _end(std::any result);
    QList<QWidget *> _focusable() const;

    QPointer<QWidget> _content;
    QColor _barrier;
    bool _dismissible;
    int _exitMs;
    qreal _progress = 0;
    bool _pressOnBarrier = false;
    QVariantAnimation *_animation;
    QPointer<QWidget> _previousFocus;
    std::shared_ptr<VModalOutcome> _outcome = std::make_shared<VModalOutcome>();
};

} // namespace velmora
