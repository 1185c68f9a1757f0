// The dashboard driven offscreen inside the signed-in shell, on a temporary database and a manual
// clock in Berlin's time zone: its sections in order in both languages and sizes, the refresh that
// starts a cycle and recomputes at once, the sync card's recorded time, the stat cards' changes,
// the quick actions' columns, the stock alerts and the latest orders' badges.
#include "core/db/app_database.h"
#include "core/db/database_test_support.h"
#include "core/platform/clock.h"
#include "core/platform/preference_store.h"
#include "core/platform/task_group.h"
#include "core/router/ui/router_view.h"
#include "core/sync/engine/sync_providers.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_theme.h"
#include "core/theme/dashboard_colors.h"
#include "core/theme/theme_provider.h"
#include "features/dashboard/providers/dashboard_providers.h"
#include "features/dashboard/ui/screens/dashboard_screen.h"
#include "features/dashboard/ui/widgets/dashboard_parts.h"
#include "features/dashboard/ui/widgets/quick_actions.h"
#include "features/dashboard/ui/widgets/recent_orders_list.h"
#include "features/dashboard/ui/widgets/revenue_charts.h"
#include "features/dashboard/ui/widgets/stats_grid.h"
#include "features/dashboard/ui/widgets/stock_alerts.h"
#include "features/dashboard/ui/widgets/sync_status_bar.h"
#include "features/currency/ui/widgets/rate_freshness_banner.h"
#include "features/orders/ui/widgets/order_card.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_status_badge.h"
#include "shared/widgets/v_text.h"
#include "../dashboard_session.h"
#include "support/ui/session_fixture.h"
#include "support/ui/settle.h"
#include "support/test_main.h"

#include <QCoroTask>
#include <QTest>

#include <ctime>

using namespace velmora;
using test::SessionFixture;
using test::berlin;
using test::DashboardSession;

namespace {

QWidget *sectionAt(DashboardScreen *s, int i)
{
    return s->sections().at(i);
}

} // namespace

class DashboardScreenTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        // Every local day and hour below is Berlin's, whatever the machine's zone.
        qputenv("TZ", "Europe/Berlin");
        tzset();
    }

    void sectionsInBothLanguagesAndSizes_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("filled");
        QTest::newRow("English tablet") << "en" << 1100 << true;
        QTest::newRow("Arabic tablet") << "ar" << 1100 << true;
        QTest::newRow("English phone") << "en" << 400 << true;
        QTest::newRow("Arabic phone") << "ar" << 400 << true;
        QTest::newRow("English tablet, empty") << "en" << 1100 << false;
        QTest::newRow("Arabic phone, empty") << "ar" << 400 << false;
    }
    void sectionsInBothLanguagesAndSizes()
    {
        QFETCH(QString, language);
        QFETCH(int, width);
        QFETCH(bool, filled);
        DashboardSession s(language, width, 3600);
        if (filled)
            s.fill();
        s.open();
        DashboardScreen *d = s.screen();
        QVERIFY(d);
        const bool english = language == QLatin1String("en");
        QCOMPARE(d->titleText(), english ? QStringLiteral("Dashboard") : QStringLiteral("لوحة التحكم"));
        // The afternoon greeting and Wednesday, in the language shown.
        QCOMPARE(d->subtitleText(), english ? QStringLiteral("Good evening · Wednesday") : QStringLiteral("مساء الخير · الأربعاء"));
        QCOMPARE(d->layoutDirection(), english ? Qt::LeftToRight : Qt::RightToLeft);
        // One column, top to bottom, the banner directly beneath the sync card.
        const QList<QWidget *> sections = d->sections();
        QCOMPARE(sections.size(), 9);
        QCOMPARE(sectionAt(d, 0), d->syncStatusBar());
        QCOMPARE(sectionAt(d, 1), static_cast<QWidget *>(d->rateBanner()));
        // The banner takes no room while no rate needs a reminder.
        int top = -1;
        for (QWidget *section : sections) {
            if (!section->isVisible())
                continue;
            QVERIFY2(section->geometry().top() > top, qPrintable(section->objectName()));
            top = section->geometry().top();
        }
        QTRY_VERIFY(!d->statsGrid()->isLoading());
        QCOMPARE(d->statsGrid()->cards().size(), 4);
        QCOMPARE(d->statsGrid()->columns(), width >= 600 ? 4 : 2);
        QTRY_VERIFY(!d->recentOrders()->isLoading());
        QTRY_VERIFY(!d->lowStockAlert()->isLoading());
        QTRY_VERIFY(!d->expiryAlert()->isLoading());
        if (filled) {
            // The cancelled order is left out of today's count but listed among the latest.
            QCOMPARE(d->statsGrid()->cards().at(1)->valueText(), QStringLiteral("3"));
            QCOMPARE(d->recentOrders()->rows().size(), 5);
            QCOMPARE(d->lowStockAlert()->rows().size(), 3);
            QCOMPARE(d->expiryAlert()->rows().size(), 2);
        } else {
            QCOMPARE(d->statsGrid()->cards().at(0)->deltaText(), QString());
            QVERIFY(!d->statsGrid()->cards().at(0)->sparkline());
            QVERIFY(d->recentOrders()->showsEmptyState());
            QVERIFY(d->lowStockAlert()->showsAllClear());
            QVERIFY(d->expiryAlert()->showsAllClear());
        }
        test::settle();
        // The charts draw themselves in over a moment; a picture waits for the end.
        const bool pictures = qEnvironmentVariableIsSet("VELMORA_SCREENSHOT_DIR");
        if (pictures)
            QTest::qWait(1500);
        const QString name = QStringLiteral("dashboard-") + (filled ? QString() : QStringLiteral("empty-")) +
                             (width >= 600 ? QStringLiteral("tablet-") : QStringLiteral("phone-")) + language;
        s.f->screenshot(name + QStringLiteral("-day"));
        if (filled) {
            // The trend card's week view.
            s.f->scope().notifier(chartPeriodProvider)->set(1);
            test::settle();
            if (pictures)
                QTest::qWait(1500);
            s.f->screenshot(name + QStringLiteral("-week"));
            s.f->scope().notifier(dashboardChartTypeProvider)->set(1);
            test::settle();
            if (pictures)
                QTest::qWait(1500);
            s.f->screenshot(name + QStringLiteral("-month"));
        }
    }

    // A change of theme while the dashboard is open: the page's title, which stays in the bar
    // while the sections are made again, takes the new theme's text colour (it kept the light
    // theme's dark ink on the dark bar).
    void titlesFollowTheTheme()
    {
        DashboardSession s;
        s.open();
        DashboardScreen *d = s.screen();
        QVERIFY(d);
        auto *title = d->findChild<VText *>(QStringLiteral("dashboardTitle"));
        auto *greeting = d->findChild<VText *>(QStringLiteral("dashboardGreeting"));
        QVERIFY(title && greeting);
        for (const ThemeMode mode : {ThemeMode::dark, ThemeMode::light}) {
            QCoro::waitFor(s.f->scope().notifier(themeModeProvider)->setMode(mode));
            test::settle();
            const ThemeData theme = AppTheme::of(mode == ThemeMode::dark ? Brightness::dark : Brightness::light);
            QCOMPARE(title->textStyle().color, theme.textTheme.titleLarge.color);
            QCOMPARE(greeting->textStyle().color, AppColors::muted);
        }
    }

    // One refresh starts a cycle without waiting for it and recomputes the figures at once; the
    // chart choices are kept.
    void refreshStartsACycleAndRecomputes()
    {
        DashboardSession s;
        s.order(100, berlin(2026, 3, 11, 9));
        s.open();
        DashboardScreen *d = s.screen();
        QVERIFY(d);
        QTRY_VERIFY(!d->statsGrid()->isLoading());
        QCOMPARE(d->statsGrid()->cards().at(1)->valueText(), QStringLiteral("1"));
        s.f->scope().notifier(chartPeriodProvider)->set(1);
        s.order(50, berlin(2026, 3, 11, 10));
        test::settle();
        // The figures stay as computed until the refresh.
        QCOMPARE(d->statsGrid()->cards().at(1)->valueText(), QStringLiteral("1"));

        bool done = false;
        auto task = [](DashboardScreen *screen, bool *done) -> QCoro::Task<void> {
            co_await screen->_refresh();
            *done = true;
        }(d, &done);
        test::settle();
        QCOMPARE(s.engine->fullSyncs, 1);
        QTRY_COMPARE(d->statsGrid()->cards().at(1)->valueText(), QStringLiteral("2"));
        // It completes only when its wait ends.
        QVERIFY(!done);
        s.clock->advance(std::chrono::milliseconds(DashboardScreen::kRefreshWaitMs));
        QCoro::waitFor(std::move(task));
        QVERIFY(done);
        QCOMPARE(s.f->scope().read(chartPeriodProvider), 1);
        // A second refresh asks the engine again; the engine itself skips a cycle while one runs.
        s.refresh();
        QCOMPARE(s.engine->fullSyncs, 2);
    }

    void syncButtonStartsACycle()
    {
        DashboardSession s;
        s.open();
        SyncStatusBar *bar = s.screen()->syncStatusBar();
        QTRY_COMPARE(bar->subtitle(), QStringLiteral("Never synced"));
        QCOMPARE(bar->caption(), QStringLiteral("LAST SYNC"));
        QTest::mouseClick(bar->syncButton(), Qt::LeftButton);
        test::settle();
        QCOMPARE(s.engine->fullSyncs, 1);
    }

    // The end of a pull run is written down with the present moment when the run gives no time,
    // and the text moves on with the 30-second redraw.
    void syncCardRecordsTheEndOfAPullRun()
    {
        DashboardSession s;
        s.open();
        SyncStatusBar *bar = s.screen()->syncStatusBar();
        auto *state = s.f->scope().notifier(syncStateProvider).get();
        state->set(SyncState{.isSyncing = true, .phase = QStringLiteral("products"), .progress = 120});
        test::settle();
        QVERIFY(bar->isHighlighted());
        QCOMPARE(bar->caption(), QStringLiteral("SYNCING..."));
        QCOMPARE(bar->subtitle(), QStringLiteral("products"));
        QCOMPARE(bar->progressText(), QStringLiteral("120%"));
        QCOMPARE(bar->progressValue(), 1.0);

        const QDateTime end = s.clock->now();
        state->set(SyncState{.isSyncing = false, .error = QStringLiteral("offline")});
        test::settle();
        QVERIFY(!bar->isHighlighted());
        QCOMPARE(bar->recordedTime()->toMSecsSinceEpoch(), end.toMSecsSinceEpoch());
        QCOMPARE(bar->subtitle(), QStringLiteral("Just now"));
        const std::optional<qint64> stored = QCoro::waitFor(PreferenceStore::instance().getInt(SyncStatusBar::preferenceKey));
        QCOMPARE(stored, std::optional<qint64>(end.toMSecsSinceEpoch()));

        s.clock->advance(std::chrono::seconds(SyncStatusBar::kRedrawSeconds));
        test::settle();
        QCOMPARE(bar->subtitle(), QStringLiteral("Just now"));
        s.clock->advance(std::chrono::seconds(SyncStatusBar::kRedrawSeconds));
        test::settle();
        QCOMPARE(bar->subtitle(), QStringLiteral("1 min ago"));

        // A pull run that ends while the dashboard is not shown is not written down.
        s.f->go(QStringLiteral("/settings"));
        test::settle();
        state->set(SyncState{.isSyncing = true});
        state->set(SyncState{.isSyncing = false});
        test::settle();
        QCOMPARE(QCoro::waitFor(PreferenceStore::instance().getInt(SyncStatusBar::preferenceKey)), stored);
        // A new dashboard reads the time back.
        s.open();
        QTRY_COMPARE(s.screen()->syncStatusBar()->subtitle(), QStringLiteral("1 min ago"));
    }

    void statCardChanges_data()
    {
        QTest::addColumn<double>("delta"); // NaN: none
        QTest::addColumn<QList<double>>("series");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QColor>("deltaColour");
        QTest::addColumn<bool>("sparkline");
        QTest::addColumn<QColor>("lineColour");
        const QList<double> week{1, 2, 3, 0, 5, 6, 7};
        const QList<double> zeros(7, 0.0);
        QTest::newRow("rising") << 12.345 << week << QStringLiteral("▲ 12.3%") << DashboardColors::deltaUp
                                << true << AppColors::primary;
        QTest::newRow("falling, a half away from zero")
            << -7.25 << week << QStringLiteral("▼ 7.3%") << DashboardColors::deltaDown << true
            << DashboardColors::deltaDown;
        QTest::newRow("no change") << 0.0 << week << QString() << QColor() << true << AppColors::primary;
        QTest::newRow("a week of zeros") << 100.0 << zeros << QStringLiteral("▲ 100.0%")
                                         << DashboardColors::deltaUp << false << QColor();
        QTest::newRow("no change figure") << qQNaN() << week << QString() << QColor() << true << AppColors::primary;
    }
    void statCardChanges()
    {
        QFETCH(double, delta);
        QFETCH(QList<double>, series);
        QFETCH(QString, text);
        QFETCH(QColor, deltaColour);
        QFETCH(bool, sparkline);
        QFETCH(QColor, lineColour);
        StatCard card({VIconData::cash, VIconTileTone::accentSoft, QStringLiteral("Today's Sales"), QStringLiteral("12.00"),
                       std::nullopt, qIsNaN(delta) ? std::nullopt : std::optional<double>(delta),
                       std::vector<double>(series.begin(), series.end()), QStringLiteral("/orders")});
        QCOMPARE(card.deltaText(), text);
        QCOMPARE(card.deltaColor(), deltaColour);
        QCOMPARE(card.sparkline() != nullptr, sparkline);
        if (sparkline)
            QCOMPARE(card.sparkline()->color(), lineColour);
    }

    void quickActionColumnsFollowTheWidth_data()
    {
        QTest::addColumn<int>("available");
        QTest::addColumn<int>("columns");
        QTest::newRow("459") << 459 << 2;
        QTest::newRow("460") << 460 << 4;
    }
    void quickActionColumnsFollowTheWidth()
    {
        QFETCH(int, available);
        QFETCH(int, columns);
        DashboardSession s;
        auto *actions = new QuickActions(s.f->window());
        actions->show();
        QWidget *grid = actions->tiles().first()->parentWidget();
        // Widen the card until the width inside it is the one wanted.
        actions->resize(available + 100, 400);
        test::settle();
        actions->resize(actions->width() + available - grid->width(), 400);
        test::settle();
        QCOMPARE(grid->width(), available);
        QCOMPARE(actions->columns(), columns);
        QList<int> rowsOf;
        for (QuickActionTile *t : actions->tiles()) {
            if (!rowsOf.contains(t->y()))
                rowsOf << t->y();
        }
        QCOMPARE(rowsOf.size(), 4 / columns);
        QCOMPARE(actions->tiles().first()->action().keyLabel, QStringLiteral("F2"));
        QCOMPARE(actions->shortcuts().size(), 4);
    }

    // The tiles are those the role may open: a cashier who may sell but not post vouchers gets the
    // sale alone, and its voucher keys do nothing (a tap led to a second dashboard, unexplained).
    void quickActionsOfferWhatTheRoleMayOpen_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<QStringList>("keys");
        QTest::newRow("owner") << "owner" << QStringList{"F2", "F3", "F4", "F5"};
        QTest::newRow("cashier") << "cashier" << QStringList{"F2"};
        QTest::newRow("bookkeeper") << "bookkeeper" << QStringList{"F3", "F4", "F5"};
    }
    void quickActionsOfferWhatTheRoleMayOpen()
    {
        QFETCH(QString, role);
        QFETCH(QStringList, keys);
        using P = ModulePermission;
        const qint64 roleId = role == u"owner" ? 1 : 5;
        const QList<ModulePermission> permissions = role == u"cashier" ? QList<ModulePermission>{P::dashboard, P::pos, P::order}
                                                    : role == u"bookkeeper" ? QList<ModulePermission>{P::dashboard, P::voucher}
                                                                            : QList<ModulePermission>{};
        DashboardSession s;
        s.f->setProfile(roleId, permissions);
        s.open();
        QuickActions *actions = s.screen()->quickActions();
        QVERIFY(actions);
        QStringList shown;
        for (QuickActionTile *t : actions->tiles())
            shown << t->action().keyLabel;
        QCOMPARE(shown, keys);
        QCOMPARE(actions->shortcuts().size(), keys.size());
        // The voucher keys of a role without vouchers open nothing.
        if (!keys.contains(QStringLiteral("F3"))) {
            QTest::keyClick(s.f->window(), Qt::Key_F3);
            test::settle();
            QCOMPARE(s.f->router().currentPath(), QStringLiteral("/dashboard"));
            QCOMPARE(s.f->router().pages().size(), qsizetype(1));
        }
    }

    void stockAlertsCountAndCut()
    {
        DashboardSession s;
        // Eleven below 10 (the provider keeps ten), one at exactly 10.
        for (int i = 0; i < 11; ++i)
            s.product(QStringLiteral("Low ") + QString::number(i), i == 0 ? 3.0 : 9.5);
        s.product(QStringLiteral("Enough"), 10);
        // Nine expiring within the default 30 days: eight shown.
        for (int i = 0; i < 9; ++i)
            s.product(QStringLiteral("Soon ") + QString::number(i), 20, berlin(2026, 3, 12 + i * 2));
        s.open();
        LowStockAlert *low = s.screen()->lowStockAlert();
        ExpiryAlert *expiry = s.screen()->expiryAlert();
        QTRY_VERIFY(!low->isLoading());
        QTRY_VERIFY(!expiry->isLoading());
        QCOMPARE(low->rows().size(), 10);
        QCOMPARE(low->countBadge()->text(), QStringLiteral("10 items low on stock"));
        QVERIFY(low->countBadge()->isVisibleTo(low));
        QCOMPARE(low->rows().first()->name(), QStringLiteral("Low 0"));
        QCOMPARE(low->rows().first()->badge()->text(), QStringLiteral("3.0"));
        QVERIFY(low->rows().first()->isCritical());
        QCOMPARE(low->rows().last()->badge()->text(), QStringLiteral("9.5"));
        QVERIFY(!low->rows().last()->isCritical());

        QCOMPARE(expiry->rows().size(), ExpiryAlert::kShownRows);
        QCOMPARE(expiry->countBadge()->text(), QStringLiteral("9 expiring soon"));
        QCOMPARE(expiry->overflowText(), QStringLiteral("View All (+1)"));
        // Whole days from today's midnight: the 12th is one day off, the 18th seven, the 20th nine.
        QCOMPARE(expiry->rows().first()->badge()->text(), QStringLiteral("1 days left"));
        QVERIFY(expiry->rows().first()->isCritical());
        QCOMPARE(expiry->rows().at(3)->badge()->text(), QStringLiteral("7 days left"));
        QVERIFY(expiry->rows().at(3)->isCritical());
        QCOMPARE(expiry->rows().at(4)->badge()->text(), QStringLiteral("9 days left"));
        QVERIFY(!expiry->rows().at(4)->isCritical());
    }

    // A latest order reads as the order list reads it: the card's number and status word, in the
    // screen's language (the badge showed the stored key, "refunded", on both screens, and the
    // number the id's first ten characters, a number the list does not show).
    void latestOrdersReadAsTheOrderList_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("English") << "en";
        QTest::newRow("Arabic") << "ar";
    }
    void latestOrdersReadAsTheOrderList()
    {
        QFETCH(QString, language);
        DashboardSession s(language);
        const bool english = language == QLatin1String("en");
        const QString refund = QStringLiteral("1cca1c25-4a5b-4211-b42b-a0677bb88849");
        const QString sale = QStringLiteral("dafed824-5077-4619-bfd4-a9bae70f935c");
        s.exec(QStringLiteral("INSERT INTO orders (id, order_amount, order_status, created_at) VALUES (?, ?, ?, ?)"),
               {sale, 12.52, QStringLiteral("confirmed"), berlin(2026, 3, 11, 9)});
        s.exec(QStringLiteral("INSERT INTO orders (id, order_amount, order_status, created_at) VALUES (?, ?, ?, ?)"),
               {refund, -4.17, QStringLiteral("refunded"), berlin(2026, 3, 11, 10)});
        s.open();
        QTRY_VERIFY(!s.screen()->recentOrders()->isLoading());
        const QList<RecentOrderRow *> rows = s.screen()->recentOrders()->rows();
        QCOMPARE(rows.size(), 2);
        for (int i = 0; i < 2; ++i) {
            Order order;
            order.id = i == 0 ? refund : sale;
            order.orderStatus = i == 0 ? QStringLiteral("refunded") : QStringLiteral("confirmed");
            QCOMPARE(rows[i]->idText(), orderCardNumber(order));
            QCOMPARE(rows[i]->badge()->label(), OrderStatusBadge::labelOf(order.orderStatus, english));
        }
    }

    void recentOrderBadges_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<int>("variant");
        QTest::newRow("capitals") << "COMPLETED" << int(VBadgeVariant::ok);
        QTest::newRow("paid") << "paid" << int(VBadgeVariant::ok);
        QTest::newRow("processing") << "Processing" << int(VBadgeVariant::warn);
        QTest::newRow("refunded") << "refunded" << int(VBadgeVariant::danger);
        QTest::newRow("synced") << "synced" << int(VBadgeVariant::info);
        QTest::newRow("anything else") << "returned" << int(VBadgeVariant::def);
    }
    void recentOrderBadges()
    {
        QFETCH(QString, status);
        QFETCH(int, variant);
        QCOMPARE(int(RecentOrderRow::_variantFor(status)), variant);
    }
};

VELMORA_TEST_MAIN(DashboardScreenTest)
#include "tst_dashboard_screen.moc"
