// The wide layout's navigation, walked as a user would walk it: from the sidebar, every control a
// screen offers is pressed in turn, and every place it leads to is walked again. Every screen of the
// route table that the user's role allows is found this way, without the phone layout's More tab.
#include "core/db/database_test_support.h"
#include "core/router/app_router.h"
#include "core/router/app_routes.h"
#include "core/router/route_permissions.h"
#include "core/router/ui/router_view.h"
#include "core/sync/engine/sync_providers.h"
#include "shared/layouts/main_shell.h"
#include "shared/layouts/tablet_shell.h"
#include "shared/widgets/v_confirm_dialog.h"
#include "shared/widgets/v_loading_shimmer.h"
#include "shared/widgets/v_modal.h"
#include "support/ui/session_fixture.h"
#include "support/ui/settle.h"
#include "support/test_main.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QMap>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QSet>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <deque>

using namespace velmora;
using test::SessionFixture;
using test::settle;

namespace {

class IdleSyncEngine : public SyncEngine {
public:
    QCoro::Task<void> fullSync() override { co_return; }
};

// Whatever a press opened over the screen (a sheet, a dialog, a menu) is closed again.
void closeOverlays(QWidget *window)
{
    for (int round = 0; round < 6; ++round) {
        bool closed = false;
        for (VModalLayer *layer : window->findChildren<VModalLayer *>()) {
            if (!layer->isFinished()) {
                layer->dismiss();
                closed = true;
            }
        }
        for (QWidget *top : QApplication::topLevelWidgets()) {
            if (top != window && top->isVisible()) {
                top->close();
                closed = true;
            }
        }
        settle();
        if (!closed)
            return;
    }
}

bool pressable(QWidget *w)
{
    if (!w->isVisible() || !w->isEnabled() || qobject_cast<QScrollBar *>(w))
        return false;
    if (w->objectName() == QLatin1String("logoutTile"))
        return false;
    if (auto *button = qobject_cast<QAbstractButton *>(w))
        return !button->isCheckable() || w->testAttribute(Qt::WA_SetCursor);
    // The kit's tappable surfaces (tiles, cards, chips) show the pointing hand.
    return w->testAttribute(Qt::WA_SetCursor) && w->cursor().shape() == Qt::PointingHandCursor;
}

QList<QPointer<QWidget>> pressables(QWidget *root)
{
    QList<QPointer<QWidget>> out;
    if (!root)
        return out;
    for (QWidget *w : root->findChildren<QWidget *>()) {
        if (pressable(w))
            out.append(w);
    }
    return out;
}

QString patternOf(const QString &location)
{
    const std::optional<RouteMatch> match = AppRoutes::match(location);
    return match ? match->route->path : QString();
}

// The screens of the route table a user with every right opens on their own: those without a
// record to show. The module hub is the phone's own way in; the sidebar holds every tile of it.
QSet<QString> entryRoutes()
{
    QSet<QString> routes;
    for (const RouteDefinition &r : AppRoutes::insideShell()) {
        if (r.parameterNames().isEmpty() && r.path != QLatin1String("/more"))
            routes.insert(r.path);
    }
    return routes;
}

} // namespace

class WideNavigationTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void everyScreenIsFoundFromTheSidebar_data()
    {
        QTest::addColumn<qint64>("roleId");
        QTest::addColumn<QList<int>>("rights");
        QTest::newRow("every right") << qint64(1) << QList<int>{};
        QTest::newRow("a storekeeper") << qint64(5)
                                       << QList<int>{int(ModulePermission::stock), int(ModulePermission::stockTake),
                                                     int(ModulePermission::returns), int(ModulePermission::purchase)};
    }

    void everyScreenIsFoundFromTheSidebar()
    {
        QFETCH(qint64, roleId);
        QFETCH(QList<int>, rights);
        QList<ModulePermission> permissions;
        for (int right : rights)
            permissions << ModulePermission(right);
        SessionFixture f({.roleId = roleId,
                          .permissions = permissions,
                          .width = 1280,
                          .height = 800,
                          .overrides = {syncEngineProvider.overrideWithValue(std::make_shared<IdleSyncEngine>())}});
        // One record of each kind whose screen the phone alone led to: a draft return of each
        // side, a transfer between two warehouses, and a purchase order waiting for its goods
        // (whose goods receipt its detail screen opens).
        auto db = f.scope().read(appDatabaseProvider);
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        for (const QString &sql : {
                 QStringLiteral("INSERT INTO contacts (id, name, is_supplier) VALUES ('s-1', 'Al Noor Supplies', 1)"),
                 QStringLiteral("INSERT INTO warehouses (id, name, code) VALUES ('w-1', 'Main', 'W1'), ('w-2', 'Branch', 'W2')"),
                 QStringLiteral("INSERT INTO sales_returns (id, return_number, return_date, status) VALUES ('sr-1', 'SR-1', %1, 'draft')"),
                 QStringLiteral("INSERT INTO purchase_returns (id, return_number, return_date, status) VALUES ('pr-1', 'PR-1', %1, 'draft')"),
                 QStringLiteral("INSERT INTO stock_transfers (id, transfer_number, from_warehouse_id, to_warehouse_id, status, "
                                "transfer_date) VALUES ('t-1', 'TR-1', 'w-1', 'w-2', 'draft', %1)"),
                 QStringLiteral("INSERT INTO purchase_orders (id, po_number, supplier_id, status, date, total_amount, created_at) "
                                "VALUES ('po-1', 'PO-1', 's-1', 'approved', %1, 10, %1)"),
                 QStringLiteral("INSERT INTO products (id, name, selling_price) VALUES ('p-1', 'Tea', 5)"),
                 QStringLiteral("INSERT INTO purchase_order_items (id, purchase_order_id, product_id, quantity, unit_price, total) "
                                "VALUES ('poi-1', 'po-1', 'p-1', 2, 5, 10)"),
             })
            test::finish(db->customStatement(sql.arg(now)));
        f.go(QStringLiteral("/dashboard"));
        QVERIFY(f.view()->shell()->isTabletLayout());
        f.screenshot(QStringLiteral("wide-navigation-") + QString::fromUtf8(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-')));

        // Every place a press led to, by route pattern, with the first location that showed it.
        QMap<QString, QString> found;
        std::deque<QString> toWalk;
        QSet<QString> seenLocations;
        QStringList reached;
        connect(&f.router(), &AppRouter::pagesChanged, this, [&] { reached << f.router().currentLocation(); });
        // A press that opens a window of its own with a loop of its own (a file dialog) is answered
        // with a close, so the walk goes on.
        QTimer closer;
        closer.setInterval(50);
        connect(&closer, &QTimer::timeout, this, [&] {
            if (QWidget *modal = QApplication::activeModalWidget())
                modal->close();
            if (QWidget *popup = QApplication::activePopupWidget())
                popup->close();
        });

        // The walk waits on every screen while its shimmers and toasts animate, and each of their
        // steps, like each press, would repaint the window: the window paints once a screen has
        // loaded and once a press opened a sheet, so every screen and sheet the walk meets is still
        // drawn, without the frames between.
        f.window()->setUpdatesEnabled(false);
        auto paintOnce = [&] {
            f.window()->setUpdatesEnabled(true);
            f.window()->repaint();
            f.window()->setUpdatesEnabled(false);
        };

        auto visit = [&](const QString &location) {
            const QString pattern = patternOf(location);
            if (pattern.isEmpty() || found.contains(pattern))
                return;
            found.insert(pattern, location);
            toWalk.push_back(location);
        };

        auto openLayers = [&] {
            QList<VModalLayer *> open;
            for (VModalLayer *layer : f.window()->findChildren<VModalLayer *>())
                if (!layer->isFinished())
                    open << layer;
            return open;
        };
        // Runs one press (a click, or a menu's action), then notes where it led, and what it
        // opened over the screen.
        auto press = [&](const std::function<void()> &act) -> VModalLayer * {
            const QList<VModalLayer *> before = openLayers();
            reached.clear();
            closer.start();
            act();
            settle();
            closer.stop();
            for (const QString &l : reached)
                visit(l);
            for (VModalLayer *layer : openLayers()) {
                if (!before.contains(layer)) {
                    paintOnce();
                    return layer;
                }
            }
            return nullptr;
        };

        // Presses every control under the root that `reopen` brings up (a screen, a sidebar, a
        // sheet a press opened), one after the other; the screen is brought up afresh after a press
        // that led elsewhere or changed it. The controls of a sheet a press opened are pressed in
        // turn, one level deep, as are the actions of a button's menu.
        // `reopen(true)` builds the screen anew, `reopen(false)` only brings it back to the top.
        using Reopen = std::function<QWidget *(bool fresh)>;
        std::function<void(Reopen, int)> pressAll = [&](Reopen reopen, int depth) {
            QList<QPointer<QWidget>> controls = pressables(reopen(false));
            auto again = [&](bool anew) {
                closeOverlays(f.window());
                const QList<QPointer<QWidget>> fresh = pressables(reopen(anew));
                for (int j = 0; j < controls.size(); ++j)
                    controls[j] = j < fresh.size() ? fresh.at(j) : QPointer<QWidget>();
            };
            // From the last control to the first: the records of a list come after its filters, and a
            // filter pressed may hide them for the rest of the walk.
            for (int i = int(controls.size()) - 1; i >= 0; --i) {
                QPointer<QWidget> control = controls.at(i);
                if (!control || !pressable(control))
                    continue;
                auto menuOf = [](QWidget *w) -> QMenu * {
                    if (auto *tool = qobject_cast<QToolButton *>(w))
                        return tool->menu();
                    if (auto *push = qobject_cast<QPushButton *>(w))
                        return push->menu();
                    return nullptr;
                };
                if (QMenu *menu = menuOf(control)) {
                    const int count = int(menu->actions().size());
                    for (int k = 0; k < count; ++k) {
                        QMenu *current = controls.at(i) ? menuOf(controls.at(i)) : nullptr;
                        if (!current || k >= current->actions().size())
                            break;
                        QPointer<QAction> action = current->actions().at(k);
                        if (action->isSeparator() || !action->isEnabled() || action->menu())
                            continue;
                        press([action] {
                            if (action)
                                action->trigger();
                        });
                        again(false);
                    }
                    continue;
                }
                VModalLayer *opened =
                    press([control] { QTest::mouseClick(control, Qt::LeftButton, Qt::NoModifier, QRect(QPoint(), control->size()).center()); });
                // A question (delete? sign out?) is never answered yes: its sheet is only closed. A
                // sheet that offers where to go holds a handful of entries; one of many (a calendar,
                // a list of customers to choose from) leads nowhere and is not walked.
                const bool question = opened && opened->findChild<VConfirmDialog *>();
                const bool offersPlaces = opened && pressables(opened).size() <= 12;
                if (opened && !question && offersPlaces && depth < 1 && reached.isEmpty()) {
                    // The sheet stays open between its presses; once a press closed it, the press
                    // that opened it opens it again over the screen as it stands.
                    QPointer<VModalLayer> sheet = opened;
                    pressAll([&, i, sheet](bool fresh) mutable -> QWidget * {
                        if (!fresh && sheet && !sheet->isFinished())
                            return sheet;
                        closeOverlays(f.window());
                        const QList<QPointer<QWidget>> parentControls = pressables(reopen(false));
                        if (i >= parentControls.size() || !parentControls.at(i))
                            return nullptr;
                        sheet = press([w = parentControls.at(i)] {
                            if (w)
                                QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, QRect(QPoint(), w->size()).center());
                        });
                        return sheet;
                    }, depth + 1);
                }
                // A press that took controls away (a filter that hid the records) is undone by
                // building the screen anew.
                bool lost = false;
                for (int j = 0; j < i && !lost; ++j)
                    lost = !controls.at(j) || !controls.at(j)->isVisible();
                if (lost)
                    again(true);
                else if (opened || !reached.isEmpty() || !controls.at(i))
                    again(false);
                else
                    closeOverlays(f.window());
            }
        };
        // A screen's records come from the database thread a moment after it is built: its
        // controls are counted once they stop changing.
        auto waitStill = [&] {
            qsizetype last = -1;
            int still = 0;
            for (int i = 0; i < 200 && still < 2; ++i) {
                QTest::qWait(10);
                settle();
                QWidget *screen = f.view()->currentScreen();
                bool loading = false;
                for (VLoadingShimmer *shimmer : screen ? screen->findChildren<VLoadingShimmer *>() : QList<VLoadingShimmer *>())
                    loading = loading || shimmer->isVisible();
                const qsizetype now = loading ? -1 : pressables(screen).size();
                still = now >= 0 && now == last ? still + 1 : 0;
                last = now;
            }
            paintOnce();
        };
        auto screenAt = [&](const QString &location) {
            return [&, location](bool fresh) -> QWidget * {
                // A press that laid a page over the screen is undone by going back to it.
                if (f.router().pages().size() > 1 && f.router().pages().first().location == location) {
                    while (f.router().pages().size() > 1)
                        f.router().pop();
                    settle(2);
                }
                if (fresh || f.router().currentLocation() != location || f.router().pages().size() != 1) {
                    f.go(location);
                    waitStill();
                }
                return f.view()->currentScreen();
            };
        };

        QElapsedTimer clock;
        clock.start();
        QVERIFY(f.view()->shell()->findChild<TabletShell *>());
        visit(QStringLiteral("/dashboard"));
        pressAll([&](bool fresh) -> QWidget * {
            if (fresh || f.router().currentLocation() != QLatin1String("/dashboard")) {
                f.go(QStringLiteral("/dashboard"));
                settle(2);
            }
            auto *shell = f.view()->shell() ? f.view()->shell()->findChild<TabletShell *>() : nullptr;
            return shell ? shell->sidebar() : nullptr;
        }, 0);
        QVERIFY(found.size() > 1);

        while (!toWalk.empty()) {
            const QString location = toWalk.front();
            toWalk.pop_front();
            if (seenLocations.contains(location))
                continue;
            seenLocations.insert(location);
            f.go(location);
            waitStill();
            pressAll(screenAt(location), 0);
        }
        qInfo("walked %d screens in %lld ms", int(seenLocations.size()), qint64(clock.elapsed()));

        const CurrentUserProfile profile = f.scope().read(currentUserProfileProvider);
        // The settings and the reconciliation reached from them are open to every role, but only
        // a role holding the settings right is shown the way there.
        auto allowed = [&profile](const QString &route) {
            std::optional<ModulePermission> needed = RoutePermissions::requiredPermissionFor(route);
            if (route == QLatin1String("/settings") || route == QLatin1String("/reconciliation"))
                needed = ModulePermission::setting;
            return !needed || profile.hasPermission(*needed);
        };
        QSet<QString> expected = entryRoutes();
        expected.unite({QStringLiteral("/returns/sales/:id"), QStringLiteral("/returns/purchase/:id"),
                        QStringLiteral("/warehouses/transfers/:id"), QStringLiteral("/purchase-orders/:id"),
                        QStringLiteral("/purchase-orders/:id/grn/new")});
        QStringList missing;
        for (const QString &route : expected) {
            if (allowed(route) && !found.contains(route))
                missing << route;
        }
        missing.sort();
        QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("not found from the sidebar: ") + missing.join(QStringLiteral(", "))));
        QStringList forbidden;
        for (auto it = found.cbegin(); it != found.cend(); ++it) {
            if (AppRoutes::byPattern(it.key())->insideShell && !allowed(it.key()))
                forbidden << it.value();
        }
        QVERIFY2(forbidden.isEmpty(), qPrintable(QStringLiteral("shown without the right: ") + forbidden.join(QStringLiteral(", "))));
    }
};

VELMORA_TEST_MAIN(WideNavigationTest)
#include "tst_wide_navigation.moc"
