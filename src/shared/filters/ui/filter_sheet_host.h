#pragma once

// A modal layer over the window for the preset sheets: a dimmed barrier and the content either
// rising from the bottom with rounded top corners, or centred as a dialog. It ends once, with a
// result or dismissed (Escape or a tap on the barrier), and the result can be awaited without a
// nested event loop.

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <any>
#include <coroutine>
#include <memory>
#include <optional>

namespace velmora {

struct FilterSheetOutcome {
    bool finished = false;
    std::any result;
    std::coroutine_handle<> waiter;
};

struct FilterSheetAwaiter {
    std::shared_ptr<FilterSheetOutcome> outcome;
    bool await_ready() const noexcept { return outcome->finished; }
    void await_suspend(std::coroutine_handle<> handle) noexcept { outcome->waiter = handle; }
    void await_resume() const noexcept {}
};

class FilterSheetHost : public QWidget {
    Q_OBJECT
public:
    enum class Placement { bottomSheet, dialog };

    // heightFactor: the sheet's height as a share of the window's (none: the content's own).
    static FilterSheetHost *open(QWidget *context, QWidget *content, Placement placement = Placement::bottomSheet,
                                 std::optional<qreal> heightFactor = std::nullopt);
    // The host a widget sits in, or null.
    static FilterSheetHost *of(const QWidget *widget);
    // A host that goes away unfinished (its window closed) ends as dismissed.
    ~FilterSheetHost() override;

    QWidget *content() const { return _content; }
    Placement placement() const { return _placement; }
    void finish(std::any result);
    void dismiss();
    bool isFinished() const { return _outcome->finished; }

    template <typename T> QCoro::Task<std::optional<T>> awaitResult() { return waitFor<T>(_outcome); }
    template <typename T> static QCoro::Task<std::optional<T>> waitFor(std::shared_ptr<FilterSheetOutcome> outcome)
    {
        FilterSheetAwaiter awaiter{outcome};
        co_await awaiter;
        if (const T *value = std::any_cast<T>(&outcome->result))
            co_return *value;
        co_return std::nullopt;
    }

Q_SIGNALS:
    void finished();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    FilterSheetHost(QWidget *window, QWidget *content, Placement placement, std::optional<qreal> heightFactor);
    void _place();
    void _end(std::any result);
    QRect _panelRect() const;

    QPointer<QWidget> _content;
    Placement _placement;
    std::optional<qreal> _heightFactor;
    std::shared_ptr<FilterSheetOutcome> _outcome = std::make_shared<FilterSheetOutcome>();
};

} // namespace velmora
