#pragma once

#include "core/router/app_router.h"
#include "shared/layouts/main_shell.h"

#include <QPointer>
#include <QWidget>

#include <map>
#include <memory>

class QStackedLayout;

namespace velmora {

class ScreenRegistry;

// Shows the router's top page. Pages of shell routes are shown inside the one navigation shell,
// which lives while any such page is on the stack; the others fill the view. Pages below the top
// stay built, so a pop returns to them as they were.
class RouterView : public QWidget {
    Q_OBJECT
public:
    explicit RouterView(std::shared_ptr<AppRouter> router, QWidget *parent = nullptr);
    RouterView(std::shared_ptr<AppRouter> router, ScreenRegistry &registry, QWidget *parent = nullptr);

    AppRouter *router() const { return _router.get(); }
    // The screen of the top page (inside the shell when it is a shell page).
    QWidget *currentScreen() const;
    MainShell *shell() const { return _shell; }

    // A back request (the back mouse button, Alt+Left, the Back key): the router pops a pushed page
    // when it can; otherwise the shell decides.
    void handleBackRequest();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void _sync();
    QWidget *_build(const RouterPage &page);

    std::shared_ptr<AppRouter> _router;
    ScreenRegistry &_registry;
    QStackedLayout *_stack;
    QPointer<MainShell> _shell;
    std::map<quint64, QPointer<QWidget>> _screens;
    bool _syncing = false;
    bool _dirty = false;
};

} // namespace velmora
