#pragma once

// A signed-in session for the report screens' tests: the fake tenant with its report endpoints on
// 127.0.0.1, a connectivity switch, a user allowed the reports, and the rows of a small ledger and
// shop written straight to the tables.

#include "core/api/api_providers.h"
#include "core/db/database_test_support.h"
#include "core/platform/connectivity_monitor.h"
#include "core/platform/platform_providers.h"
#include "core/router/app_router.h"
#include "core/router/ui/router_view.h"
#include "features/reports/report_test_support.h"
#include "shared/widgets/v_toast.h"
#include "support/fake_tenant_handles.h"
#include "support/fake_tenant.h"
#include "support/ui/session_fixture.h"
#include "support/ui/settle.h"

#include <QTest>

#include <memory>

namespace velmora::test {

class ReportSession {
public:
    struct Options {
        QString language = QStringLiteral("en");
        bool online = true;
        int width = 1100;
        int height = 800;
    };

    explicit ReportSession(Options options)
    {
        QVERIFY(tenant.start());
        reports = std::make_unique<FakeReportEndpoints>(tenant);
        monitor->setOnline(options.online);
        session = std::make_unique<SessionFixture>(SessionFixture::Options{
            .permissions = {ModulePermission::report, ModulePermission::dashboard},
            .language = options.language,
            .width = options.width,
            .height = options.height,
            .overrides = {apiSettingsProvider.overrideWithValue(tenant.apiSettings()),
                          connectivityMonitorProvider.overrideWithValue(monitor)},
        });
        rows = std::make_unique<ReportRows>(scope().read(appDatabaseProvider));
    }

    ProviderScope &scope() { return session->scope(); }
    QWidget *window() const { return session->window(); }

    void go(const QString &location)
    {
        session->go(location);
        settle(3);
    }
    void screenshot(const QString &name) const { session->screenshot(name); }

    template <typename T> T *screen() const { return qobject_cast<T *>(session->view()->currentScreen()); }

    // The messages of the toasts on the window now.
    QStringList toasts() const
    {
        QStringList out;
        for (VToast *t : session->window()->findChildren<VToast *>())
            out << t->message();
        return out;
    }

    FakeTenant tenant;
    std::unique_ptr<FakeReportEndpoints> reports;
    std::shared_ptr<ConnectivityMonitor> monitor = std::make_shared<ConnectivityMonitor>();
    std::unique_ptr<SessionFixture> session;
    std::unique_ptr<ReportRows> rows;
};

} // namespace velmora::test
