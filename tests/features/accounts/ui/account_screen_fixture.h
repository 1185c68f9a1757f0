/*
 * AccountSession stands up a signed-in window for one test: the constructor settles connectivity
 * and provider overrides, then builds the SessionFixture on top of them. Tests seed rows through
 * account() and line(), both of which go through change() so that watchers are told, then move
 * with open() and read back from the widgets or, through value(), from the tables. Seeding and
 * screens share the one database that the fixture's scope hands out. Screens and dialogs come back
 * as plain pointers into the fixture's window, so none may be used once the session is destroyed.
 */
#pragma once

// The signed-in shell for the chart-of-accounts screens: accounts and journal lines written straight
// to the tables (each write wakes the watched lists, as the store's writes do), the outbound queue,
// the open dialog and the last toast; online over a fake tenant on 127.0.0.1 that serves account
// statements, or offline over none.

#include "core/api/api_providers.h"
#include "core/db/app_database.h"
#include "core/db/database_test_support.h"
#include "core/platform/connectivity_monitor.h"
#include "core/platform/platform_providers.h"
#include "core/router/ui/router_view.h"
#include "core/sync/engine/sync_providers.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_confirm_dialog.h"
#include "shared/widgets/v_modal.h"
#include "shared/widgets/v_toast.h"
#include "support/fake_tenant_handles.h"
#include "support/fake_tenant.h"
#include "support/recording_pull.h"
#include "support/ui/session_fixture.h"
#include "support/ui/settle.h"

#include <QDateTime>
#include <QTest>

#include <memory>
#include <optional>

namespace velmora::test {

// An aggregate filled with designated initialisers, which C++ wants in declaration order, so
// moving a field breaks callers. The defaults describe an active, non-system leaf asset with zero
// balances; a test names only what differs.
struct ChartAccount {
    QString id;
    QString code;
    QString name;
    QString type = QStringLiteral("asset");
    QString nature = QStringLiteral("debit");
    std::optional<QString> nameAr;
    std::optional<QString> parentId;
    bool isParent = false;
    bool isSystem = false;
    bool active = true;
    // Written to current_balance as given. line() issues no update of it, so a test that needs
    // balance and journal lines to agree has to set both.
    double balance = 0;
    double opening = 0;
    std::optional<QString> defaultFor;
    std::optional<QString> serverId;
};

class AccountSession {
public:
    AccountSession(const QString &language, bool online = false, int width = 1000, int height = 760)
    {
        // Set before the fixture exists, so the first screen already starts with the wanted state.
        _monitor->setOnline(online);
        std::vector<ProviderOverride> overrides{
            connectivityMonitorProvider.overrideWithValue(_monitor),
            dataSyncServiceProvider.overrideWithValue(std::shared_ptr<PullService>(std::make_shared<RecordingPull>())),
        };
        // Offline, the tenant is never started and the API settings are not overridden.
        if (online) {
            if (!tenant.start())
                qFatal("the fake tenant did not start");
            tenant.route("POST", QStringLiteral("/sync/log"),
                         [](const RecordedRequest &) { return ScriptedResponse::json(200, Json{{"success", true}}); });
            overrides.push_back(apiSettingsProvider.overrideWithValue(tenant.apiSettings()));
        }
        // Built last because the overrides are handed over at construction; the list is moved from
        // and of no use afterwards.
        f = std::make_unique<SessionFixture>(
            SessionFixture::Options{.language = language, .width = width, .height = height, .overrides = std::move(overrides)});
        // Every push here would reach no one: the queue is only read.
        scope().read(syncQueueDaoProvider)->onEnqueued = nullptr;
    }
    // The body runs before any member is destroyed, so the fixture and its screens go while
    // tenant, statements and _monitor still exist.
    ~AccountSession() { f.reset(); }

    FakeTenant tenant;
    // Built from tenant, so it has to stay declared after it.
    FakeAccountEndpoints statements{tenant};
    std::unique_ptr<SessionFixture> f;

    ProviderScope &scope() const { return f->scope(); }
    std::shared_ptr<AppDatabase> db() const { return scope().read(appDatabaseProvider); }
    void change(const QString &sql, SqlArgs args = {}) const
    {
        // All three tables are named whichever one the SQL touches. A statement on a further table
        // would need it added here, or its watchers would not be woken.
        result(db()->customUpdate(sql, std::move(args), TableSet{QStringLiteral("accounts"), QStringLiteral("vouchers"),
                                                                QStringLiteral("voucher_items")}));
    }
    void account(const ChartAccount &a) const
    {
        const auto opt = [](const std::optional<QString> &v) { return v ? SqlValue(*v) : SqlValue(); };
        // Fourteen placeholders for fifteen columns: synced is a literal 1. The arguments must
        // keep the column order, and the flags go in as 0 or 1.
        change(QStringLiteral("INSERT INTO accounts (id, code, name, name_ar, type, nature, parent_id, is_parent, is_system, active, "
                              "current_balance, opening_balance, default_for, server_id, synced) "
                              "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 1)"),
               {a.id, a.code, a.name, opt(a.nameAr), a.type, a.nature, opt(a.parentId), qint64(a.isParent), qint64(a.isSystem),
                qint64(a.active), a.balance, a.opening, opt(a.defaultFor), opt(a.serverId)});
    }
    // An approved voucher with one line on the account (and its other side on "other").
    void line(const QString &voucherId, const QString &accountId, const QDateTime &date, double debit, double credit,
              const QString &type = QStringLiteral("JV"), const QString &status = QStringLiteral("approved")) const
    {
        // The larger side becomes the total: debit 0 and credit 250 give 250. The date is kept in
        // whole seconds, so milliseconds are lost.
        change(QStringLiteral("INSERT INTO vouchers (id, voucher_number, type, status, voucher_date, total_amount, description) "
                              "VALUES (?, ?, ?, ?, ?, ?, 'Monthly entry')"),
               {voucherId, QString(type + QStringLiteral("-") + voucherId), type, status, date.toSecsSinceEpoch(), std::max(debit, credit)});
        // Voucher and item ids both derive from voucherId ("v1" gives "v1-1"), so each call needs
        // its own.
        change(QStringLiteral("INSERT INTO voucher_items (id, voucher_id, account_id, account_name, debit, credit) "
                              "VALUES (?, ?, ?, 'A', ?, ?)"),
               {QString(voucherId + QStringLiteral("-1")), voucherId, accountId, debit, credit});
    }
    // The first column of the first row as text ("<null>" for NULL, "<none>" without a row).
    QString value(const QString &sql, SqlArgs args = {}) const
    {
        const auto rows = result(db()->customSelect(sql, std::move(args)).get());
        if (rows.empty())
            return QStringLiteral("<none>");
        const SqlValue &v = rows.front().at(0);
        if (v.isNull())
            return QStringLiteral("<null>");
        if (v.isInteger())
            return QString::number(v.integer());
        // QString::number keeps six significant digits by default, so 1234567.891 would read
        // "1.23457e+06"; compare large amounts some other way.
        if (v.isReal())
            return QString::number(v.real());
        return v.text();
    }

    // Null when the location led to a screen of another type.
    template <typename T> T *open(const QString &location)
    {
        f->go(location);
        settle(3);
        return current<T>();
    }
    template <typename T> T *current() const { return qobject_cast<T *>(f->view()->currentScreen()); }
    // The newest open child of type T of the window, once there is one (null after a wait).
    template <typename T> T *waitFor() const
    {
        T *found = nullptr;
        [[maybe_unused]] const bool shown = QTest::qWaitFor([&] {
            // No break on a match: the last candidate in child order wins. A dialog whose layer
            // has finished may still be in the tree and is passed over; one without a layer counts
            // as open.
            for (T *candidate : f->window()->findChildren<T *>()) {
                VModalLayer *layer = VModalLayer::of(candidate);
                if (!layer || !layer->isFinished())
                    found = candidate;
            }
            return found != nullptr;
        });
        return found;
    }
    // Answers the open confirmation dialog; false when none opened.
    bool answer(bool confirm) const
    {
        VConfirmDialog *dialog = waitFor<VConfirmDialog>();
        if (!dialog)
            return false;
        (confirm ? dialog->confirmButton() : dialog->cancelButton())->click();
        settle(2);
        return true;
    }
    // Looks once without waiting, which suits checks that nothing opened; answer() would sit out
    // the whole wait first. Unlike waitFor(), it needs a layer to count a dialog.
    bool dialogOpen() const
    {
        for (VConfirmDialog *d : f->window()->findChildren<VConfirmDialog *>()) {
            if (VModalLayer *layer = VModalLayer::of(d); layer && !layer->isFinished())
                return true;
        }
        return false;
    }
    QString toast() const
    {
        const auto toasts = f->window()->findChildren<VToast *>();
        return toasts.isEmpty() ? QString() : toasts.last()->message();
    }
    // toast() reads the last toast still in the window, so clear them before expecting the same
    // text a second time.
    void clearToasts() const { VToast::removeAll(f->window()); }

private:
    // Its initialiser runs before the constructor body, which is why setOnline() can be called
    // there although the member is declared last.
    std::shared_ptr<ConnectivityMonitor> _monitor = std::make_shared<ConnectivityMonitor>();
};

} // namespace velmora::test
