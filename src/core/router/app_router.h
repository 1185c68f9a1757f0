#pragma once

#include "core/auth/auth_state.h"
#include "core/auth/current_user_profile.h"
#include "core/platform/provider_scope.h"
#include "core/router/app_routes.h"

#include <QCoroTask>
#include <QObject>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>

namespace velmora {

// Settles once, with the value a pushed page closed with (or none).
class PageCompletion : public QObject {
    Q_OBJECT
public:
    bool isDone() const { return _done; }
    const std::optional<QVariant> &result() const { return _result; }
    void complete(std::optional<QVariant> result);

Q_SIGNALS:
    void completed();

private:
    bool _done = false;
    std::optional<QVariant> _result;
};

// One page of the navigation stack.
struct RouterPage {
    quint64 id = 0;
    QString location;                 // after the redirect, trailing "/" dropped
    std::optional<RouteMatch> match;  // none: no route matches (the page-not-found page)
    QString error;                    // why there is no match
    QVariant extra;
    std::shared_ptr<PageCompletion> completion;

    bool insideShell() const { return match && match->route->insideShell; }
};

// The program's navigation: a stack of pages, the top one shown. go() replaces the whole stack
// with one page; push() lays a page on top and resolves with what that page pops with. Every
// navigation, the first one included, passes the redirect first.
class AppRouter : public QObject {
    Q_OBJECT
public:
    // Gives the location to go to instead, or none to let the location pass.
    using Redirect = std::function<std::optional<QString>(const QString &location)>;

    explicit AppRouter(Redirect redirect = {}, QObject *parent = nullptr);
    ~AppRouter() override;

    // The router of an object's provider scope; null outside any scope.
    static std::shared_ptr<AppRouter> of(const QObject *object);

    // Opens the first location, "/", unless a page is already shown.
    void start();

    const QList<RouterPage> &pages() const { return _pages; }
    const RouterPage *currentPage() const { return _pages.isEmpty() ? nullptr : &_pages.last(); }
    QString currentLocation() const;
    // The current location's path, without its query.
    QString currentPath() const;

    void go(QString location, QVariant extra = {});
    QCoro::Task<std::optional<QVariant>> push(QString location, QVariant extra = {});
    // push() for a screen that closes with a T; any other value reads as none.
    template <typename T> QCoro::Task<std::optional<T>> pushFor(QString location, QVariant extra = {})
    {
        auto task = push(std::move(location), std::move(extra));
        std::optional<QVariant> value = co_await task;
        if (!value || !value->canConvert<T>())
            co_return std::nullopt;
        co_return value->value<T>();
    }

    // By route name, with path and query parameters. A name no route has, or a missing path
    // parameter, is a programming error: it is logged and nothing happens (push resolves to none).
    bool goNamed(const QString &name, const QMap<QString, QString> &pathParameters = {},
                 const QList<std::pair<QString, QString>> &queryParameters = {}, QVariant extra = {});
    QCoro::Task<std::optional<QVariant>> pushNamed(QString name, QMap<QString, QString> pathParameters = {},
                                                   QList<std::pair<QString, QString>> queryParameters = {},
                                                   QVariant extra = {});

    bool canPop() const { return _pages.size() > 1; }
    // Closes the top page with a result; false when it is the only page.
    bool pop(std::optional<QVariant> result = std::nullopt);

Q_SIGNALS:
    // The stack changed: a go, a push or a pop.
    void pagesChanged();

private:
    RouterPage _pageFor(const QString &location, QVariant extra);
    QString _redirected(const QString &location, QString *error) const;

    Redirect _redirect;
    QList<RouterPage> _pages;
    quint64 _nextId = 1;
};

// The redirect's rules, on the location's path alone:
// - a path of a shell route while nobody is signed in (or the saved sign-in is still being read)
//   leads to "/login": the signed-in screens are never shown to a stranger;
// - the exempt paths ("/", "/login", "/dashboard", "/settings…", …) pass;
// - a path that no module right guards passes;
// - nobody signed in: it passes (it is no shell route, so at most the page-not-found page shows);
// - signed in without the right (a profile that has not loaded yet grants none) leads to
//   "/dashboard".
std::optional<QString> redirectLocation(const QString &location, const AuthState &auth,
                                        const CurrentUserProfile &profile);

// The redirect reading the sign-in state and the profile of a scope, without watching them.
std::optional<QString> appRedirect(ProviderScope &scope, const QString &location);

// One router for the run. It watches nothing: a change of rights leaves the shown page in place
// and applies from the next navigation on.
inline const Provider<std::shared_ptr<AppRouter>> routerProvider{
    "routerProvider", [](Ref &ref) {
        auto auth = ref.reader(authStateProvider);
        auto profile = ref.reader(currentUserProfileProvider);
        return std::make_shared<AppRouter>(
            [auth, profile](const QString &location) { return redirectLocation(location, auth(), profile()); });
    }};

} // namespace velmora
