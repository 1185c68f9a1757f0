/*
 * Puts a currency screen under test between a scripted server and a seeded local database, and
 * hands the tests what they need to drive it. The constructor starts the tenant and scripts its
 * freshness answer, sets the connectivity, builds the fixture with its overrides, then inserts the
 * rows and has the repository read them; later steps use what earlier ones set up, so the order
 * matters. A test then calls go() and works on screen(), or reaches past the widgets through
 * scope(), repository() and currency(). The destructor waits for the repository's writes before
 * the fixture goes.
 */
#pragma once

// A signed-in session for the currency screen's tests: the fake tenant with its currency endpoints
// on 127.0.0.1, a connectivity switch, and four currencies in the table: the base IQD, USD at 13000
// (the server's 1000), EUR at 14000 that never reached the server, and an inactive TRY.

#include "core/db/database_test_support.h"
#include "core/platform/connectivity_monitor.h"
#include "core/platform/platform_providers.h"
#include "core/api/api_providers.h"
#include "core/router/ui/router_view.h"
#include "features/currency/ui/screens/currency_screen.h"
#include "shared/widgets/v_modal.h"
#include "features/currency/data/currency_repository.h"
#include "features/currency/providers/currency_screen_providers.h"
#include "features/currency/providers/rate_freshness_provider.h"
#include "support/fake_tenant.h"
#include "support/ui/session_fixture.h"
#include "support/ui/settle.h"

#include <QTest>

#include <memory>

namespace velmora::test {

// Two hours since the last update against a threshold of 24, and nothing stale. A replacement in
// Options must be valid JSON too, because the route dereferences the parsed result.
inline const char *const kFreshRates = R"({"threshold":24,"stale":0,"hours_since_last":2,"foreign_currencies":["USD"]})";

class CurrencySession {
public:
    struct Options {
        QString language = QStringLiteral("en");
        std::optional<qint64> roleId = 1;
        bool online = true;
        QByteArray freshness = kFreshRates;
        int width = 1100;
    };

    explicit CurrencySession(Options options)
    {
        QVERIFY(tenant.start());
        tenant.store(QStringLiteral("currencies")).create({{"currency_code", "USD"}, {"name", "Dollar"}, {"exchange_rate", 13000}});
        // The handler stays in the tenant after the constructor has returned, so it captures its
        // own copy of the body and not the options.
        const QByteArray body = options.freshness;
        tenant.route("GET", QStringLiteral("/currency/rate-freshness"),
                     [body](const RecordedRequest &) { return ScriptedResponse::json(200, *parseJson(body)); });
        monitor->setOnline(options.online);
        // The app gets the same monitor object the tests hold, so a later setOnline() reaches the
        // open screen. The rate reminder is replaced by a coroutine that ends at once, which keeps
        // it out of the tests.
        session = std::make_unique<SessionFixture>(SessionFixture::Options{
            .roleId = options.roleId,
            .permissions = {ModulePermission::currency, ModulePermission::dashboard},
            .language = options.language,
            .width = options.width,
            .height = 760,
            .overrides = {apiSettingsProvider.overrideWithValue(tenant.apiSettings()),
                          connectivityMonitorProvider.overrideWithValue(monitor),
                          rateReminderProvider.overrideWithValue([](QString) -> QCoro::Task<void> { co_return; })},
        });
        auto db = scope().read(appDatabaseProvider);
        finish(db->customStatement(QStringLiteral(
            "INSERT INTO currencies (id, server_id, currency_code, currency_symbol, name, name_ar, exchange_rate, is_base, "
            "decimal_places, active, synced) VALUES "
            "('cur-iqd', '1', 'IQD', 'د.ع', 'Dinar', 'دينار', 1, 1, 0, 1, 1), "
            "('cur-usd', '1000', 'USD', '$', 'Dollar', 'دولار', 13000, 0, 2, 1, 1), "
            "('cur-eur', NULL, 'EUR', '€', 'Euro', 'يورو', 14000, 0, 2, 1, 0), "
            "('cur-try', NULL, 'TRY', '₺', 'Lira', 'ليرة', 400, 0, 2, 0, 0)")));
        // The rows went in by plain SQL, behind the repository's back, so its list has to be read
        // again.
        finish(repository()->_loadFromDb());
    }

    ~CurrencySession()
    {
        // There is no session when the tenant failed to start, since QVERIFY then left the
        // constructor early.
        if (session)
            finish(repository()->persisted());
    }

    ProviderScope &scope() { return session->scope(); }
    QWidget *window() { return session->window(); }
    std::shared_ptr<CurrencyRepository> repository() { return scope().notifier(currencyRepositoryProvider); }
    // Searches the repository's list, not the table, and returns a copy. An inactive currency is
    // found as well; an unknown id gives nullopt.
    std::optional<CurrencyItem> currency(const QString &id)
    {
        for (const CurrencyItem &c : scope().read(currencyRepositoryProvider))
            if (c.id == id)
                return c;
        return std::nullopt;
    }
    int asked() const { return int(tenant.requestsTo(QStringLiteral("/api/v1/currency/rate-freshness")).size()); }
    void go(const QString &location)
    {
        session->go(location);
        settle(3);
    }
    void screenshot(const QString &name) const { session->screenshot(name); }
    // Once the dialog or sheet holding `content` has risen in.
    void screenshotShown(QWidget *content, const QString &name) const
    {
        // Content outside a modal layer counts as fully risen, so the picture is taken at once.
        VModalLayer *layer = VModalLayer::of(content);
        QTRY_COMPARE(layer ? layer->progress() : 1.0, 1.0);
        session->screenshot(name);
    }
    CurrencyScreen *screen() const { return qobject_cast<CurrencyScreen *>(session->view()->currentScreen()); }
    // The dialogs and sheets of a kind still open (a closed one fades out before it goes).
    template <typename T> QList<T *> openModals() const
    {
        QList<T *> out;
        for (T *w : session->window()->findChildren<T *>()) {
            VModalLayer *layer = VModalLayer::of(w);
            if (layer && !layer->isFinished())
                out << w;
        }
        return out;
    }

    FakeTenant tenant;
    std::shared_ptr<ConnectivityMonitor> monitor = std::make_shared<ConnectivityMonitor>();
    // Declared last and so destroyed first, while the tenant and the monitor it was built on still
    // exist.
    std::unique_ptr<SessionFixture> session;
};

} // namespace velmora::test
