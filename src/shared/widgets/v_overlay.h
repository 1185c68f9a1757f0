#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

class QWidget;

namespace velmora {

// The layers above a window's content: toasts, dialogs and sheets. Each top-level window gets a
// host on first use. A layer covers the whole window and stays above the window's own children,
// newest on top. While a modal layer is open, input to the widgets of its window outside the
// topmost modal layer (keys, shortcuts, clicks, wheel) is held back.
class VOverlayHost : public QObject {
    Q_OBJECT
public:
    // The host of the context's top-level window.
    static VOverlayHost *of(QWidget *context);
    ~VOverlayHost() override;

    QWidget *window() const { return _window; }
    // Makes `layer` a child of the window covering it, above every layer so far, and shows it.
    void insert(QWidget *layer, bool modal);
    // Stops holding input back for a layer that is closing (it may stay visible while it animates).
    void release(QWidget *layer);
    QList<QWidget *> layers() const;
    // The topmost layer that holds input back, or null.
    QWidget *topModal() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit VOverlayHost(QWidget *window);
    void _restack();
    void _prune();
    void _releaseGuardIfIdle();

    struct Layer {
        QPointer<QWidget> widget;
        bool modal = false;
    };
    QWidget *_window;
    QList<Layer> _layers;
    bool _restacking = false;
};

} // namespace velmora
