/*
 * Keeps the stack of shown pages and runs each navigation through the redirect before matching it
 * against AppRoutes. go and push both build their page in _pageFor, change _pages and then emit
 * pagesChanged; the named variants first turn a route name into a location and hand it to these
 * two. A page shares a PageCompletion with the coroutine waiting in push, which resumes when the
 * page is popped, replaced or dropped with the router. redirectLocation holds the access rules
 * that routerProvider installs as the redirect.
 */
#include "core/router/app_router.h"

#include "core/platform/debug_log.h"
#include "core/router/route_permissions.h"

#include <QCoroSignal>

namespace velmora {

namespace {

const QString kComponent = QStringLiteral("Router");
// Enough for any chain the rules can make ("/orders" → "/dashboard" → "/login").
constexpr int kMaxRedirects = 5;

// Exemption waives only the permission lookup: redirectLocation tests for a signed-in user first,
// so "/dashboard" is exempt and still leads to "/login" without one.
bool isExempt(const QString &path)
{
    static const QStringList exact{
        QStringLiteral("/"),         QStringLiteral("/splash"),        QStringLiteral("/onboarding"),
        QStringLiteral("/language-picker"), QStringLiteral("/login"), QStringLiteral("/register"),
        QStringLiteral("/dashboard"), QStringLiteral("/settings"),     QStringLiteral("/profile"),
        QStringLiteral("/notifications"), QStringLiteral("/scanner"),  QStringLiteral("/more"),
    };
    // Plain text tests: "/settings-backup" passes as well.
    return exact.contains(path) || path.startsWith(QLatin1String("/settings")) ||
           path.startsWith(QLatin1String("/notifications"));
}

} // namespace

void PageCompletion::complete(std::optional<QVariant> result)
{
    if (_done)
        return;
    // Set before the signal goes out, so a receiver that calls complete again returns early and
    // the first result stands.
    _done = true;
    _result = std::move(result);
    Q_EMIT completed();
}

AppRouter::AppRouter(Redirect redirect, QObject *parent) : QObject(parent), _redirect(std::move(redirect)) {}

AppRouter::~AppRouter()
{
    // Whoever still awaits a pushed page learns that it closed without a value.
    const auto pages = std::exchange(_pages, {});
    for (const RouterPage &p : pages)
        p.completion->complete(std::nullopt);
}

std::shared_ptr<AppRouter> AppRouter::of(const QObject *object)
{
    if (auto *scope = ProviderScope::of(object))
        return scope->read(routerProvider);
    return nullptr;
}

void AppRouter::start()
{
    if (_pages.isEmpty())
        go(QStringLiteral("/"));
}

QString AppRouter::currentLocation() const
{
    return _pages.isEmpty() ? QString() : _pages.last().location;
}

QString AppRouter::currentPath() const
{
    return _pages.isEmpty() ? QString() : AppRoutes::pathOf(_pages.last().location);
}

// Follows the redirect until it returns none, normalizing each hop. The last of the kMaxRedirects
// calls must return none, so a chain of four hops still passes while a fifth fills *error. A
// redirect that answers with the location it was given also runs into this limit; it has to return
// none to let a location pass.
QString AppRouter::_redirected(const QString &location, QString *error) const
{
    QString current = AppRoutes::normalizeLocation(location);
    if (!_redirect)
        return current;
    for (int i = 0; i < kMaxRedirects; ++i) {
        const std::optional<QString> next = _redirect(current);
        if (!next)
            return current;
        current = AppRoutes::normalizeLocation(*next);
    }
    *error = QStringLiteral("redirect loop detected for location: ") + location;
    return current;
}

// Does not touch _pages; the caller places the page. The extra stays with the page after a
// redirect, so the screen redirected to receives what was meant for the first one.
RouterPage AppRouter::_pageFor(const QString &location, QVariant extra)
{
    RouterPage page;
    page.id = _nextId++;
    page.completion = std::make_shared<PageCompletion>();
    page.extra = extra;
    QString error;
    page.location = _redirected(location, &error);
    // After a redirect loop no match is tried, which leaves page.match empty and shows the error
    // instead of the location where the loop happened to stop.
    if (error.isEmpty())
        page.match = AppRoutes::match(page.location, std::move(extra));
    if (!page.match)
        page.error = error.isEmpty() ? QString(QStringLiteral("no routes for location: ") + page.location) : error;
    return page;
}

void AppRouter::go(QString location, QVariant extra)
{
    RouterPage page = _pageFor(location, std::move(extra));
    const auto previous = std::exchange(_pages, {page});
    Q_EMIT pagesChanged();
    // Replaced pages close without a value, after the new page stands, so that an awaiting caller
    // already sees the new location.
    for (const RouterPage &p : previous)
        p.completion->complete(std::nullopt);
}

// The parameters are taken by value because the coroutine outlives the call. The local completion
// keeps the object alive after the page has left the stack. A receiver of pagesChanged may close
// the page at once, and its signal would then have passed before the wait began; hence the isDone
// test.
QCoro::Task<std::optional<QVariant>> AppRouter::push(QString location, QVariant extra)
{
    RouterPage page = _pageFor(location, std::move(extra));
    std::shared_ptr<PageCompletion> completion = page.completion;
    _pages.append(std::move(page));
    Q_EMIT pagesChanged();
    // From here on `this` may go away; only the completion is touched.
    if (!completion->isDone()) {
        auto closed = qCoro(completion.get(), &PageCompletion::completed);
        co_await closed;
    }
    co_return completion->result();
}

// True means that the name gave a location and go ran; the redirect may still have led to another
// page.
bool AppRouter::goNamed(const QString &name, const QMap<QString, QString> &pathParameters,
                        const QList<std::pair<QString, QString>> &queryParameters, QVariant extra)
{
    const std::optional<QString> location = AppRoutes::namedLocation(name, pathParameters, queryParameters);
    if (!location) {
        debugLog(kComponent, QStringLiteral("no route named \"") + name + QStringLiteral("\" with those parameters"));
        return false;
    }
    go(*location, std::move(extra));
    return true;
}

QCoro::Task<std::optional<QVariant>> AppRouter::pushNamed(QString name, QMap<QString, QString> pathParameters,
                                                          QList<std::pair<QString, QString>> queryParameters,
                                                          QVariant extra)
{
    const std::optional<QString> location = AppRoutes::namedLocation(name, pathParameters, queryParameters);
    if (!location) {
        debugLog(kComponent, QStringLiteral("no route named \"") + name + QStringLiteral("\" with those parameters"));
        co_return std::nullopt;
    }
    auto task = push(*location, std::move(extra));
    co_return co_await task;
}

bool AppRouter::pop(std::optional<QVariant> result)
{
    if (!canPop())
        return false;
    // The page is taken off and announced before its completion settles, so the code resumed in
    // push finds the page below on top.
    const RouterPage top = _pages.takeLast();
    Q_EMIT pagesChanged();
    top.completion->complete(std::move(result));
    return true;
}

// The order of the tests matters: sign-in for shell routes, then exemption, then permission. With
// nobody signed in "/orders" gives "/login"; signed in without the required right it would give
// "/dashboard", which is exempt and so ends the chain.
std::optional<QString> redirectLocation(const QString &location, const AuthState &auth,
                                        const CurrentUserProfile &profile)
{
    const QString path = AppRoutes::pathOf(location);
    const std::optional<RouteMatch> match = AppRoutes::match(path);
    const bool signedIn = !auth.isLoading && auth.isSignedIn();
    if (match && match->route->insideShell && !signedIn)
        return QStringLiteral("/login");
    if (isExempt(path))
        return std::nullopt;
    const std::optional<ModulePermission> required = RoutePermissions::requiredPermissionFor(path);
    if (!required || !signedIn)
        return std::nullopt;
    if (!profile.hasPermission(*required))
        return QStringLiteral("/dashboard");
    return std::nullopt;
}

std::optional<QString> appRedirect(ProviderScope &scope, const QString &location)
{
    return redirectLocation(location, scope.read(authStateProvider), scope.read(currentUserProfileProvider));
}

} // namespace velmora
