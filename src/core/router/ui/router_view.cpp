/*
 * Keeps the widgets in step with the router's page stack. A pagesChanged signal runs _sync, which
 * discards the screens of vanished pages, builds the top page's screen if it has none and brings
 * it forward, inside the shell or directly in the stacked layout. Screens are stored by page id,
 * not by route, so two pages of one route have separate screens. Back requests from keys and mouse
 * meet in handleBackRequest, which asks the router first.
 */
#include "core/router/ui/router_view.h"

#include "core/router/ui/not_found_screen.h"
#include "core/router/ui/placeholder_screen.h"
#include "core/router/ui/screen_registry.h"
#include "shared/layouts/main_shell.h"

#include <QApplication>
#include <QMouseEvent>
#include <QShortcut>
#include <QStackedLayout>

#include <set>

namespace velmora {

RouterView::RouterView(std::shared_ptr<AppRouter> router, QWidget *parent)
    : RouterView(std::move(router), ScreenRegistry::global(), parent)
{
}

RouterView::RouterView(std::shared_ptr<AppRouter> router, ScreenRegistry &registry, QWidget *parent)
    : QWidget(parent), _router(std::move(router)), _registry(registry)
{
    _stack = new QStackedLayout(this);
    _stack->setContentsMargins(0, 0, 0, 0);
    connect(_router.get(), &AppRouter::pagesChanged, this, &RouterView::_sync);
    // Mouse events go to the widget under the pointer, so the back button is caught for the whole
    // application and narrowed to this window in eventFilter.
    qApp->installEventFilter(this);
    for (const QKeySequence &keys : {QKeySequence(Qt::ALT | Qt::Key_Left), QKeySequence(Qt::Key_Back)}) {
        auto *shortcut = new QShortcut(keys, this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, &RouterView::handleBackRequest);
    }
    _sync();
}

QWidget *RouterView::currentScreen() const
{
    const RouterPage *top = _router->currentPage();
    if (!top)
        return nullptr;
    auto it = _screens.find(top->id);
    return it == _screens.end() ? nullptr : it->second.data();
}

QWidget *RouterView::_build(const RouterPage &page)
{
    if (!page.match)
        return new NotFoundScreen(page.error);
    // Falls through to the placeholder both when no factory is registered and when the factory
    // returns null, so the result is never null.
    if (ScreenFactory factory = _registry.factory(page.match->route->path)) {
        if (QWidget *screen = factory(*page.match))
            return screen;
    }
    return new PlaceholderScreen(*page.match);
}

void RouterView::_sync()
{
    // A screen built here may navigate at once; that change is applied after this one.
    if (_syncing) {
        // The running pass sees this flag at its end and goes round again with the router's newer
        // pages.
        _dirty = true;
        return;
    }
    _syncing = true;
    do {
        _dirty = false;
        // A copy of the list, so that top stays valid even if building a screen changes the
        // router's pages.
        const QList<RouterPage> pages = _router->pages();
        std::set<quint64> alive;
        bool anyShellPage = false;
        for (const RouterPage &p : pages) {
            alive.insert(p.id);
            anyShellPage = anyShellPage || p.insideShell();
        }
        // Pages gone from the stack go with their screens. Later, not now: the screen may be the
        // one whose button started this navigation.
        for (auto it = _screens.begin(); it != _screens.end();) {
            if (!alive.count(it->first)) {
                if (it->second) {
                    it->second->hide();
                    it->second->deleteLater();
                }
                it = _screens.erase(it);
            } else {
                ++it;
            }
        }
        if (!anyShellPage && _shell) {
            _shell->hide();
            _shell->deleteLater();
            // Cleared at once, although deletion is deferred, so that a later shell page gets a
            // new shell and not the one going away.
            _shell = nullptr;
        }
        const RouterPage *top = pages.isEmpty() ? nullptr : &pages.last();
        if (!top)
            break;
        QPointer<QWidget> &screen = _screens[top->id];
        // True for a page seen for the first time and also when its screen was destroyed
        // elsewhere, since the QPointer is then null.
        const bool fresh = !screen;
        if (fresh) {
            screen = _build(*top);
            screen->setProperty("routerPageId", QVariant::fromValue(top->id));
        }
        if (top->insideShell()) {
            if (!_shell) {
                _shell = new MainShell(this);
                _stack->addWidget(_shell);
            }
            _shell->showPage(screen);
            _stack->setCurrentWidget(_shell);
        } else {
            // A screen uncovered by a pop is already in the layout and must not be added twice.
            if (_stack->indexOf(screen) < 0)
                _stack->addWidget(screen);
            _stack->setCurrentWidget(screen);
        }
    } while (_dirty);
    _syncing = false;
}

void RouterView::handleBackRequest()
{
    if (_router->pop())
        return;
    const RouterPage *top = _router->currentPage();
    if (top && top->insideShell() && _shell)
        _shell->handleBackRequest();
}

bool RouterView::eventFilter(QObject *watched, QEvent *event)
{
    // The back button of the mouse, in this window.
    if (event->type() != QEvent::MouseButtonRelease || static_cast<QMouseEvent *>(event)->button() != Qt::BackButton)
        return QWidget::eventFilter(watched, event);
    auto *w = qobject_cast<QWidget *>(watched);
    // The filter sees events of all windows and also of non-widget objects such as the native
    // window, which the cast drops, so one release is not handled twice.
    if (w && w->window() == window() && isVisible()) {
        handleBackRequest();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace velmora
