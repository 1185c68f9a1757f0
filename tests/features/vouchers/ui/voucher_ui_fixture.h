/*
 * Seeds a test database with raw inserts and raises the user interface that reads it, either a
 * whole session or a bare window on its own provider scope. Both fixtures finish their setup in
 * the constructor, so a test can write rows straight away and then wait for the widgets to catch
 * up. Their table helpers share the database of the scope, which is how a write reaches the
 * queries behind a widget. Teardown order counts: the session ends before its tenant, and the
 * window goes before the database and the scope it reads.
 */
#pragma once

// What the voucher widget and screen tests share: rows written straight to the tables a voucher
// screen reads (each write wakes the watching queries, as a write of the program would), and a
// window bound to a scope over a migrated database for tests of one widget.

#include "../../../core/db/database_test_support.h"
#include "core/db/app_database.h"
#include "core/l10n/locale_provider.h"
#include "core/platform/provider_scope.h"
#include "core/theme/ui/app_appearance.h"
#include "core/router/ui/router_view.h"
#include "shared/widgets/v_modal.h"
#include "shared/widgets/v_toast.h"
#include "core/api/api_providers.h"
#include "core/platform/connectivity_monitor.h"
#include "core/platform/platform_providers.h"
#include "core/sync/engine/sync_providers.h"
#include "support/fake_tenant.h"
#include "support/fake_tenant_handles.h"
#include "support/migrated_database.h"
#include "support/recording_pull.h"
#include "support/test_environment.h"
#include "support/ui/session_fixture.h"

#include <QDateTime>
#include <QTest>
#include <QWidget>

#include <memory>
#include <optional>

namespace velmora::test {

// The defaults describe an active, non-parent asset account, so a test names only what differs. An
// unset optional is stored as NULL, which is not the same as an empty text: a nameAr of "" is a
// name that happens to be blank. Designated initializers must keep the order of declaration.
struct AccountRow {
    QString id;
    QString code;
    QString name;
    QString type = QStringLiteral("asset");
    std::optional<QString> nameAr;
    std::optional<QString> defaultFor;
    bool isParent = false;
    bool active = true;
    qint64 createdAt = 1'700'000'000;
    std::optional<QString> serverId;
};

struct VoucherRow {
    QString id;
    QString number;
    QString type = QStringLiteral("JV");
    QString status = QStringLiteral("draft");
    // Read in the machine's local time zone, so the stored seconds differ between zones while the
    // local date and hour stay the same.
    QDateTime date = QDateTime(QDate(2026, 3, 7), QTime(10, 0));
    double total = 0.0;
    std::optional<QString> description;
    std::optional<QString> reverseOf;
    std::optional<QString> reversedBy;
    bool synced = true;
};

class VoucherTables {
public:
    explicit VoucherTables(std::shared_ptr<AppDatabase> db) : _db(std::move(db)) {}

    // The list of tables decides which watching queries run again. It names all six whatever the
    // SQL touches, so a write to one also wakes the readers of the others. A helper for a further
    // table has to add its name here.
    void exec(const QString &sql, SqlArgs args = {}) const
    {
        result(_db->customUpdate(sql, std::move(args),
                                 {"accounts", "currencies", "cost_centers", "vouchers", "voucher_items", "contacts"}));
    }
    std::vector<QueryRow> rows(const QString &sql, SqlArgs args = {}) const { return result(_db->customSelect(sql, std::move(args)).get()); }

    // The nature is 'debit' and synced is 1 whatever the type, so a test that depends on either
    // column has to change it with exec() afterwards. Ten arguments fill the twelve columns, since
    // those two are literals.
    void account(const AccountRow &a) const
    {
        const auto opt = [](const std::optional<QString> &v) { return v ? SqlValue(*v) : SqlValue(); };
        exec(QStringLiteral("INSERT INTO accounts (id, code, name, name_ar, type, nature, default_for, is_parent, active, "
                            "created_at, server_id, synced) VALUES (?, ?, ?, ?, ?, 'debit', ?, ?, ?, ?, ?, 1)"),
             {a.id, a.code, a.name, opt(a.nameAr), a.type, opt(a.defaultFor), qint64(a.isParent), qint64(a.active), a.createdAt,
              opt(a.serverId)});
    }
    // The rate is the worth of one unit in the base currency: at 3.75, an amount of 50 converts to
    // 187.50. Nothing here checks that just one row is the base; the caller sees to that.
    void currency(const QString &id, const QString &code, const QString &symbol, double rate, bool isBase, bool active = true) const
    {
        exec(QStringLiteral("INSERT INTO currencies (id, currency_code, currency_symbol, exchange_rate, is_base, active) "
                            "VALUES (?, ?, ?, ?, ?, ?)"),
             {id, code, symbol, rate, qint64(isBase), qint64(active)});
    }
    // The flag's column is is_active here, while accounts and currencies call theirs active.
    void costCenter(const QString &id, const QString &code, const QString &name, bool active = true) const
    {
        exec(QStringLiteral("INSERT INTO cost_centers (id, code, name, is_active) VALUES (?, ?, ?, ?)"), {id, code, name, qint64(active)});
    }
    void contact(const QString &id, const QString &name, bool customer, bool supplier, std::optional<QString> phone = std::nullopt) const
    {
        exec(QStringLiteral("INSERT INTO contacts (id, name, phone, is_customer, is_supplier) VALUES (?, ?, ?, ?, ?)"),
             {id, name, phone ? SqlValue(*phone) : SqlValue(), qint64(customer), qint64(supplier)});
    }
    // One date fills both voucher_date and created_at, in whole seconds. The total is stored as
    // given, not summed from the items, and a reversal needs its link set on both vouchers, as
    // neither is derived from the other.
    void voucher(const VoucherRow &v) const
    {
        const auto opt = [](const std::optional<QString> &s) { return s ? SqlValue(*s) : SqlValue(); };
        exec(QStringLiteral("INSERT INTO vouchers (id, voucher_number, type, status, voucher_date, created_at, total_amount, "
                            "description, reverse_of_id, reversed_by_voucher_id, synced) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
             {v.id, v.number, v.type, v.status, v.date.toSecsSinceEpoch(), v.date.toSecsSinceEpoch(), v.total, opt(v.description),
              opt(v.reverseOf), opt(v.reversedBy), qint64(v.synced)});
    }
    // SQLite makes the id from 16 random bytes, 32 hex digits, so one voucher can hold several
    // lines on the same account. The account name is a copy kept on the line and need not match
    // the accounts table.
    void item(const QString &voucherId, const QString &accountId, const QString &accountName, double debit, double credit,
              std::optional<QString> description = std::nullopt) const
    {
        exec(QStringLiteral("INSERT INTO voucher_items (id, voucher_id, account_id, account_name, debit, credit, description) "
                            "VALUES (lower(hex(randomblob(16))), ?, ?, ?, ?, ?, ?)"),
             {voucherId, accountId, accountName, debit, credit, description ? SqlValue(*description) : SqlValue()});
    }

private:
    std::shared_ptr<AppDatabase> _db;
};

// The chart the voucher forms start from: cash, bank and petty cash, one receivable and one
// payable, a revenue and an expense leaf, each known to the server by the number in its code.
inline void addVoucherChart(const VoucherTables &t)
{
    t.account({.id = "cash", .code = "1101", .name = "Cash box", .nameAr = QStringLiteral("الصندوق"),
               .defaultFor = QStringLiteral("main_cash"), .serverId = QStringLiteral("11")});
    t.account({.id = "bank", .code = "1102", .name = "Bank", .nameAr = QStringLiteral("البنك"), .defaultFor = QStringLiteral("bank"),
               .serverId = QStringLiteral("12")});
    t.account({.id = "petty", .code = "1103", .name = "Petty cash", .nameAr = QStringLiteral("العهدة"),
               .defaultFor = QStringLiteral("petty_cash"), .serverId = QStringLiteral("13")});
    t.account({.id = "receivable", .code = "1201", .name = "Receivables", .nameAr = QStringLiteral("الذمم المدينة"),
               .defaultFor = QStringLiteral("accounts_receivable"), .serverId = QStringLiteral("14")});
    t.account({.id = "payable", .code = "2101", .name = "Payables", .type = "liability", .nameAr = QStringLiteral("الذمم الدائنة"),
               .defaultFor = QStringLiteral("accounts_payable"), .serverId = QStringLiteral("21")});
    // Sales and rent carry no default role, so their default_for stays NULL.
    t.account({.id = "sales", .code = "4101", .name = "Sales", .type = "revenue", .nameAr = QStringLiteral("المبيعات"),
               .serverId = QStringLiteral("41")});
    t.account({.id = "rent", .code = "5101", .name = "Rent", .type = "expense", .nameAr = QStringLiteral("الإيجار"),
               .serverId = QStringLiteral("51")});
}

// The signed-in shell over a fake tenant on 127.0.0.1 that holds vouchers (online), or over no
// tenant at all (offline). Pulls bring nothing down, so only what a test writes is stored.
struct VoucherSession {
    // Members are destroyed in reverse order, so the tenant, declared first, outlives the
    // endpoints that refer to it.
    FakeTenant tenant;
    FakeVoucherEndpoints endpoints{tenant};
    std::shared_ptr<ConnectivityMonitor> monitor = std::make_shared<ConnectivityMonitor>();
    std::unique_ptr<SessionFixture> f;

    VoucherSession(const QString &language, bool online, int width = 1000, int height = 760)
    {
        // Set before the session is built, so whatever reads the monitor at start finds the chosen
        // state.
        monitor->setOnline(online);
        std::vector<ProviderOverride> overrides{
            connectivityMonitorProvider.overrideWithValue(monitor),
            dataSyncServiceProvider.overrideWithValue(std::shared_ptr<PullService>(std::make_shared<RecordingPull>())),
        };
        if (online) {
            if (!tenant.start())
                qFatal("the fake tenant did not start");
            // Answers a posted sync log with success whatever its body holds.
            tenant.route("POST", QStringLiteral("/sync/log"),
                         [](const RecordedRequest &) { return ScriptedResponse::json(200, Json{{"success", true}}); });
            overrides.push_back(apiSettingsProvider.overrideWithValue(tenant.apiSettings()));
        }
        // Built last because it takes over the finished list of overrides, which online includes
        // the tenant's settings.
        f = std::make_unique<SessionFixture>(
            SessionFixture::Options{.language = language, .width = width, .height = height, .overrides = std::move(overrides)});
    }
    ~VoucherSession()
    {
        f.reset();
    }
    ProviderScope &scope() const { return f->scope(); }
    std::shared_ptr<AppDatabase> db() const { return scope().read(appDatabaseProvider); }
    VoucherTables tables() const { return VoucherTables(db()); }
    // Null when the current screen is of another type, so a test can also tell by it where
    // navigation led.
    template <typename T> T *screen() const { return qobject_cast<T *>(f->view()->currentScreen()); }
    // The open modal content of that type, once it shows.
    template <typename T> T *openModal() const
    {
        // Runs the event loop until a match turns up and stays null if the wait times out, so
        // callers check the result. A dismissed sheet can still be a child of the window, hence
        // the test for a finished layer; of several open matches the last one found wins.
        T *found = nullptr;
        (void)QTest::qWaitFor([&] {
            for (T *candidate : f->window()->findChildren<T *>()) {
                VModalLayer *layer = VModalLayer::of(candidate);
                if (layer && !layer->isFinished())
                    found = candidate;
            }
            return found != nullptr;
        });
        return found;
    }
    // The newest toast's message; empty when none shows.
    QString toast() const
    {
        const auto toasts = f->window()->findChildren<VToast *>();
        return toasts.isEmpty() ? QString() : toasts.last()->message();
    }
};

// A scope over a migrated database, in a language, with a window bound to it.
struct VoucherWidgetFixture {
    TestEnvironment env;
    std::unique_ptr<ProviderScope> scope;
    std::unique_ptr<QWidget> window;

    explicit VoucherWidgetFixture(const QString &language = QStringLiteral("en"), std::vector<ProviderOverride> overrides = {})
    {
        // The database copy and the stored language both have to be in place before the scope
        // exists, since its providers read them.
        copyMigratedDatabase();
        QCoro::waitFor(env.preferences().setString(QStringLiteral("locale"), language));
        scope = std::make_unique<ProviderScope>(std::move(overrides));
        // The language loads asynchronously; a widget built before that could show its texts in
        // another one.
        if (!QTest::qWaitFor([this] { return scope->notifier(localeProvider)->isLoaded(); }))
            qFatal("the language did not load");
        window = std::make_unique<QWidget>();
        scope->bind(window.get());
        new AppAppearance(*scope, window.get());
        window->resize(600, 800);
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get()))
            qFatal("the window was not shown");
    }
    ~VoucherWidgetFixture()
    {
        // Widgets go first, so none of them reads a provider while the database closes. Closing
        // needs db(), which reads through the scope, so the scope is disposed last.
        window.reset();
        // Deletes what was handed to deleteLater() now; otherwise those objects would still be
        // alive when the database closes.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoro::waitFor(db()->close());
        scope->disposeAll();
    }
    std::shared_ptr<AppDatabase> db() const { return scope->read(appDatabaseProvider); }
    VoucherTables tables() const { return VoucherTables(db()); }

    // The open modal content of that type, once it shows.
    template <typename T> T *openModal() const
    {
        T *found = nullptr;
        (void)QTest::qWaitFor([&] {
            for (T *candidate : window->findChildren<T *>()) {
                VModalLayer *layer = VModalLayer::of(candidate);
                if (layer && !layer->isFinished())
                    found = candidate;
            }
            return found != nullptr;
        });
        return found;
    }
};

} // namespace velmora::test
