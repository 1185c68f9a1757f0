#pragma once

// A signed-in session on the dashboard over a temporary database, with a manual clock at a
// Wednesday afternoon in Berlin and an engine that only counts the cycles asked for: what the
// dashboard's screen and card tests share.

#include "core/db/app_database.h"
#include "core/db/database_test_support.h"
#include "core/platform/clock.h"
#include "core/platform/task_group.h"
#include "core/router/ui/router_view.h"
#include "core/sync/engine/sync_providers.h"
#include "features/dashboard/ui/screens/dashboard_screen.h"
#include "support/ui/session_fixture.h"
#include "support/ui/settle.h"

#include <QCoroTask>
#include <QDateTime>

#include <memory>
#include <optional>

namespace velmora::test {

inline QDateTime berlin(int y, int m, int d, int h = 0, int min = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, min), Qt::LocalTime);
}

// Counts the cycles asked for; the cycle itself does nothing.
class DashboardCountingEngine : public SyncEngine {
public:
    DashboardCountingEngine() : SyncEngine(Services{.sessionTasks = std::make_shared<TaskGroup>()}) {}
    int fullSyncs = 0;
    QCoro::Task<void> fullSync() override
    {
        ++fullSyncs;
        co_return;
    }
};

// A signed-in session on the dashboard with the clock at a Wednesday afternoon.
struct DashboardSession {
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(berlin(2026, 3, 11, 14, 30).toUTC());
    std::shared_ptr<DashboardCountingEngine> engine = std::make_shared<DashboardCountingEngine>();
    std::unique_ptr<SessionFixture> f;
    int rows = 0;

    explicit DashboardSession(const QString &language = QStringLiteral("en"), int width = 1000, int height = 760)
    {
        f = std::make_unique<SessionFixture>(SessionFixture::Options{
            .language = language,
            .width = width,
            .height = height,
            .overrides = {clockProvider.overrideWithValue(std::shared_ptr<Clock>(clock)),
                          syncEngineProvider.overrideWithValue(std::shared_ptr<SyncEngine>(engine))}});
    }
    void open()
    {
        f->go(QStringLiteral("/dashboard"));
        settle();
    }
    DashboardScreen *screen() const { return qobject_cast<DashboardScreen *>(f->view()->currentScreen()); }
    std::shared_ptr<AppDatabase> db() const { return f->scope().read(appDatabaseProvider); }
    void exec(const QString &sql, SqlArgs args) const { test::finish(db()->customStatement(sql, std::move(args))); }
    QString next(const char *prefix) { return QString::fromLatin1(prefix) + QString::number(++rows); }

    QString order(double amount, const QDateTime &created, const QString &status = QStringLiteral("completed"))
    {
        const QString id = next("ord-");
        exec(QStringLiteral("INSERT INTO orders (id, order_amount, order_status, created_at) VALUES (?, ?, ?, ?)"),
             {id, amount, status, created});
        return id;
    }
    void line(const QString &orderId, const QString &productId, double quantity, double price)
    {
        exec(QStringLiteral("INSERT INTO order_items (id, order_id, product_id, product_name, quantity, price, tax, discount) "
                            "VALUES (?, ?, ?, 'line', ?, ?, 0, 0)"),
             {next("l-"), orderId, productId, quantity, price});
    }
    QString product(const QString &name, double quantity, std::optional<QDateTime> expiry = std::nullopt)
    {
        const QString id = next("p-");
        exec(QStringLiteral("INSERT INTO products (id, name, selling_price, quantity, active, expiry_date) VALUES (?, ?, 1, ?, 1, ?)"),
             {id, name, quantity, expiry ? SqlValue(*expiry) : SqlValue()});
        return id;
    }
    // A week of sales, the stock warnings and a few statuses: every card has something to show.
    void fill()
    {
        const double week[] = {420, 380, 510, 460, 300, 620, 0};
        for (int d = 0; d < 7; ++d) {
            if (week[d] > 0)
                order(week[d], berlin(2026, 3, 4 + d, 11));
        }
        const QString beans = product(QStringLiteral("Espresso beans"), 500);
        const QString cups = product(QStringLiteral("Paper cups"), 7.5);
        const QString a = order(180, berlin(2026, 3, 11, 9, 15));
        line(a, beans, 2, 60);
        line(a, cups, 12, 5);
        order(95.5, berlin(2026, 3, 11, 10, 40), QStringLiteral("pending"));
        order(260, berlin(2026, 3, 11, 12, 5));
        order(40, berlin(2026, 3, 11, 13, 20), QStringLiteral("cancelled"));
        order(1250, berlin(2026, 3, 9, 16), QStringLiteral("processing"));
        order(150, berlin(2026, 3, 10, 9, 30));
        order(230, berlin(2026, 3, 10, 15, 10));
        product(QStringLiteral("Oat milk"), 2);
        product(QStringLiteral("Vanilla syrup"), 12, berlin(2026, 3, 14));
        product(QStringLiteral("Fresh cream"), 4, berlin(2026, 3, 9));
    }
    // Runs the refresh to its end: the 300 ms wait is on the manual clock.
    void refresh()
    {
        auto task = screen()->_refresh();
        settle();
        clock->advance(std::chrono::milliseconds(DashboardScreen::kRefreshWaitMs));
        QCoro::waitFor(std::move(task));
        settle();
    }
};

} // namespace velmora::test
