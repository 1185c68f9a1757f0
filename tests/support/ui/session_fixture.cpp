#include "support/ui/session_fixture.h"

#include "core/api/api_settings.h"
#include "core/auth/auth_state.h"
#include "core/db/app_database.h"
#include "core/l10n/locale_provider.h"
#include "core/router/app_router.h"
#include "core/router/ui/router_view.h"
#include "core/theme/ui/app_appearance.h"
#include "support/migrated_database.h"
#include "support/ui/settle.h"

#include <QDir>
#include <QFileInfo>
#include <QTest>
#include <QVBoxLayout>

namespace velmora::test {

namespace {
Json profileAnswer(std::optional<qint64> roleId, const QList<ModulePermission> &permissions)
{
    Json modules = Json::array();
    for (ModulePermission p : permissions)
        modules.push_back(modulePermissionKey(p).toStdString());
    Json answer{{"id", 7}, {"f_name", "Test"}, {"l_name", "User"}, {"email", "t@shop.example"}};
    if (roleId)
        answer["role_id"] = *roleId;
    answer["role"] = Json{{"modules", modules}};
    return answer;
}

// No test reaches another address, nor asks a name server for one: a session without a tenant of
// its own sends its tenant traffic to a closed port of 127.0.0.1, where it is refused at once, as
// it would be with no network.
ApiSettings refusedOnThisMachine()
{
    ApiSettings s;
    s.tenantBase = [](const QString &) -> QString { return QStringLiteral("http://127.0.0.1:1/api/v1"); };
    s.centralBase = QStringLiteral("http://127.0.0.1:1/api/central");
    return s;
}
} // namespace

SessionFixture::SessionFixture(Options options)
{
    // The first override of a provider wins: a test's own tenant address comes before this one.
    options.overrides.push_back(apiSettingsProvider.overrideWithValue(refusedOnThisMachine()));
    // Most sessions open the database; a copy of a made file spares each one the migration (should
    // the copy fail, the file is made at the first statement as usual).
    copyMigratedDatabase();
    if (!options.language.isEmpty())
        QCoro::waitFor(_env.preferences().setString(QStringLiteral("locale"), options.language));
    if (options.signedIn) {
        QCoro::waitFor(_env.secureStorage().write(QStringLiteral("auth_token"), QStringLiteral("tok")));
        QCoro::waitFor(_env.secureStorage().write(QStringLiteral("tenant_domain"), QStringLiteral("shop.velmora.example")));
    }
    _scope = std::make_unique<ProviderScope>(std::move(options.overrides));
    QTRY_VERIFY(!_scope->read(authStateProvider).isLoading);
    QTRY_VERIFY(_scope->notifier(localeProvider)->isLoaded());
    if (options.signedIn && options.roleId)
        setProfile(options.roleId, options.permissions);

    _window = std::make_unique<QWidget>();
    _scope->bind(_window.get());
    new AppAppearance(*_scope, _window.get());
    auto *layout = new QVBoxLayout(_window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    _view = new RouterView(_scope->read(routerProvider), _window.get());
    layout->addWidget(_view);
    _window->resize(options.width, options.height);
    _window->show();
    QVERIFY(QTest::qWaitForWindowExposed(_window.get()));
}

SessionFixture::~SessionFixture()
{
    _window.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The shell counts the outbound queue, so most sessions open the database: close it here and
    // wait, so that no database thread is still ending when the test program exits.
    QCoro::waitFor(_scope->read(appDatabaseProvider)->close());
    _scope->disposeAll();
}

AppRouter &SessionFixture::router() const
{
    return *_scope->read(routerProvider);
}

void SessionFixture::setProfile(std::optional<qint64> roleId, const QList<ModulePermission> &permissions)
{
    QCoro::waitFor(_scope->notifier(currentUserProfileProvider)->setFromApiResponse(profileAnswer(roleId, permissions)));
}

void SessionFixture::go(const QString &location)
{
    router().go(location);
    settle();
}

void SessionFixture::screenshot(const QString &name) const
{
    saveScreenshot(_window.get(), name);
}

void saveScreenshot(QWidget *widget, const QString &name)
{
    const QString dir = qEnvironmentVariable("VELMORA_SCREENSHOT_DIR");
    if (dir.isEmpty() || !widget)
        return;
    // A name may hold a folder ("dark-ar/shell-phone").
    const QString path = QDir(dir).filePath(name + QStringLiteral(".png"));
    QDir().mkpath(QFileInfo(path).absolutePath());
    QCoreApplication::processEvents();
    widget->grab().save(path);
}

} // namespace velmora::test
