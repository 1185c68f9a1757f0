#include "shared/widgets/v_overlay.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QSet>
#include <QWidget>

namespace velmora {

namespace {

// Holds input back from everything outside the topmost modal layer of a window. Installed on the
// application while any modal layer is open.
class ModalInputGuard : public QObject {
public:
    // Null once the application is gone.
    static ModalInputGuard *instance()
    {
        static QPointer<ModalInputGuard> guard;
        if (!guard && qApp)
            guard = new ModalInputGuard(qApp);
        return guard;
    }

    void add(VOverlayHost *host)
    {
        if (_hosts.isEmpty())
            qApp->installEventFilter(this);
        _hosts.insert(host);
    }
    void remove(VOverlayHost *host)
    {
        _hosts.remove(host);
        if (_hosts.isEmpty())
            qApp->removeEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
            break;
        default:
            return false;
        }
        // Shortcuts and actions are not widgets: they count as part of the widget that holds them.
        QWidget *target = nullptr;
        for (QObject *o = watched; o && !target; o = o->parent())
            target = qobject_cast<QWidget *>(o);
        if (!target)
            return false;
        QWidget *window = target->window();
        for (VOverlayHost *host : std::as_const(_hosts)) {
            if (host->window() != window)
                continue;
            QWidget *modal = host->topModal();
            if (!modal || modal == target || modal->isAncestorOf(target))
                return false;
            return true;
        }
        return false;
    }

private:
    explicit ModalInputGuard(QObject *parent) : QObject(parent) {}
    QSet<VOverlayHost *> _hosts;
};

} // namespace

VOverlayHost::VOverlayHost(QWidget *window) : QObject(window), _window(window)
{
    _window->installEventFilter(this);
}

VOverlayHost::~VOverlayHost()
{
    if (auto *guard = ModalInputGuard::instance())
        guard->remove(this);
}

VOverlayHost *VOverlayHost::of(QWidget *context)
{
    QWidget *window = context->window();
    if (auto *host = window->findChild<VOverlayHost *>(QString(), Qt::FindDirectChildrenOnly))
        return host;
    return new VOverlayHost(window);
}

void VOverlayHost::insert(QWidget *layer, bool modal)
{
    _prune();
    layer->setParent(_window);
    layer->setGeometry(_window->rect());
    _layers.append(Layer{layer, modal});
    connect(layer, &QObject::destroyed, this, [this] {
        _prune();
        _releaseGuardIfIdle();
    });
    if (modal) {
        if (auto *guard = ModalInputGuard::instance())
            guard->add(this);
    }
    _restack();
    layer->show();
}

void VOverlayHost::release(QWidget *layer)
{
    for (Layer &l : _layers)
        if (l.widget == layer)
            l.modal = false;
    _releaseGuardIfIdle();
}

void VOverlayHost::_releaseGuardIfIdle()
{
    if (topModal())
        return;
    if (auto *guard = ModalInputGuard::instance())
        guard->remove(this);
}

QList<QWidget *> VOverlayHost::layers() const
{
    QList<QWidget *> out;
    for (const Layer &l : _layers)
        if (l.widget)
            out << l.widget;
    return out;
}

QWidget *VOverlayHost::topModal() const
{
    for (auto it = _layers.crbegin(); it != _layers.crend(); ++it)
        if (it->widget && it->modal)
            return it->widget;
    return nullptr;
}

void VOverlayHost::_prune()
{
    _layers.removeIf([](const Layer &l) { return l.widget.isNull(); });
}

void VOverlayHost::_restack()
{
    _restacking = true;
    for (const Layer &l : std::as_const(_layers))
        if (l.widget)
            l.widget->raise();
    _restacking = false;
}

bool VOverlayHost::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == _window) {
        if (event->type() == QEvent::Resize) {
            for (const Layer &l : std::as_const(_layers))
                if (l.widget)
                    l.widget->setGeometry(_window->rect());
        } else if (event->type() == QEvent::ChildAdded && !_restacking) {
            // A widget added to the window later (a new screen) would cover the layers.
            auto *child = static_cast<QChildEvent *>(event)->child();
            if (child->isWidgetType()) {
                bool isLayer = false;
                for (const Layer &l : std::as_const(_layers))
                    isLayer = isLayer || l.widget == child;
                if (!isLayer)
                    _restack();
            }
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace velmora
