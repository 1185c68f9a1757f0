#pragma once

#include "core/auth/current_user_profile.h"
#include "core/platform/provider_scope.h"
#include "support/test_environment.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

namespace velmora {
class AppRouter;
class RouterView;
}

namespace velmora::test {

// A signed-in (or signed-out) session in a fresh environment, with the router shown in a window of
// a given width: what a screen test of the shell needs.
class SessionFixture {
public:
    struct Options {
        bool signedIn = true;
        std::optional<qint64> roleId = 1; // none: no profile loaded
        QList<ModulePermission> permissions;
        QString language = QStringLiteral("en"); // empty: none chosen
        int width = 1000;
        int height = 760;
        std::vector<ProviderOverride> overrides;
    };

    explicit SessionFixture(Options options);
    ~SessionFixture();

    TestEnvironment &environment() { return _env; }
    ProviderScope &scope() { return *_scope; }
    AppRouter &router() const;
    RouterView *view() const { return _view; }
    QWidget *window() const { return _window.get(); }

    // Replaces the signed-in user's profile.
    void setProfile(std::optional<qint64> roleId, const QList<ModulePermission> &permissions);
    // Navigates with go and lets the screens settle.
    void go(const QString &location);
    // Saves a picture of the window when VELMORA_SCREENSHOT_DIR names a folder.
    void screenshot(const QString &name) const;

private:
    TestEnvironment _env;
    std::unique_ptr<ProviderScope> _scope;
    std::unique_ptr<QWidget> _window;
    RouterView *_view = nullptr;
};

// A picture of a widget under VELMORA_SCREENSHOT_DIR (nothing when it is not set).
void saveScreenshot(QWidget *widget, const QString &name);

} // namespace velmora::test
