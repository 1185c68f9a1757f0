/*
 * Starts a fake server, builds a session whose providers point at it, then writes the book into
 * that session's database with plain SQL. A test then opens a screen with go(), types into its
 * fields and reads the outcome back through rows(), openModals(), toasts() and toastKind(). The
 * database helpers find the database through the session's provider scope, so they work only once
 * the session exists. The number of decimals in written amounts is shared by the whole program,
 * which is why the destructor resets it.
 */
#pragma once

#include "features/vouchers/ui/widgets/amount_input_field.h"

// A signed-in session for the supplier payment screens' tests: the fake tenant with its supplier
// payment endpoints on 127.0.0.1, a connectivity switch, and a small book: three suppliers (Acme
// Trading owes 250.75, بيت التوريد is owed 30 back, one without a name) and a customer, the default
// cash, bank and petty-cash accounts (each may be left out) and the payables account.

#include "core/api/api_providers.h"
#include "core/db/database_test_support.h"
#include "core/platform/connectivity_monitor.h"
#include "core/platform/platform_providers.h"
#include "core/router/app_router.h"
#include "core/router/ui/router_view.h"
#include "core/utils/formatters.h"
#include "core/utils/money.h"
#include "features/currency/data/currency_repository.h"
#include "features/purchase/data/supplier_payment_repository.h"
#include "shared/widgets/v_modal.h"
#include "shared/widgets/v_text_field.h"
#include "shared/widgets/v_toast.h"
#include "support/fake_tenant.h"
#include "support/ui/session_fixture.h"
#include "support/ui/settle.h"

#include <QTest>

#include <memory>

namespace velmora::test {

class SupplierPaymentSession {
public:
    // Each account switch decides only whether that row is inserted; the payables account goes in
    // regardless, because the seeded journal lines post to it.
    struct Options {
        QString language = QStringLiteral("ar");
        bool online = true;
        bool cash = true;
        bool bank = true;
        bool pettyCash = true;
        int width = 1000;
        std::vector<ProviderOverride> overrides;
    };

    explicit SupplierPaymentSession(Options options)
    {
        QVERIFY(tenant.start());
        // Registered before the session is built, so a log request sent while it starts already
        // has an answer. The handler ignores the request and reports success whatever the body
        // holds.
        tenant.route("POST", QStringLiteral("/sync/log"), [](const RecordedRequest &) { return ScriptedResponse::json(200, Json{{"success", true}}); });
        // Set before the session is built, so its providers start from the wanted state. The
        // override below hands over this same object, so a test can go on or off line later
        // through monitor.
        monitor->setOnline(options.online);
        std::vector<ProviderOverride> overrides = std::move(options.overrides);
        overrides.push_back(apiSettingsProvider.overrideWithValue(tenant.apiSettings()));
        overrides.push_back(connectivityMonitorProvider.overrideWithValue(monitor));
        session = std::make_unique<SessionFixture>(SessionFixture::Options{
            .permissions = {ModulePermission::purchase, ModulePermission::dashboard},
            .language = options.language,
            .width = options.width,
            .height = 800,
            .overrides = std::move(overrides),
        });
        // sup-3 has neither a server id nor a name, and cus-1 is a customer only, so a list
        // limited to suppliers leaves it out.
        exec(QStringLiteral("INSERT INTO contacts (id, server_id, name, phone, is_supplier, is_customer) VALUES "
                            "('sup-1', '7', 'Acme Trading', '0770 123 4567', 1, 0), "
                            "('sup-2', '8', 'بيت التوريد', NULL, 1, 0), "
                            "('sup-3', NULL, '', NULL, 1, 0), "
                            "('cus-1', '9', 'Walk-in Buyer', NULL, 0, 1)"));
        exec(QStringLiteral("INSERT INTO accounts (id, server_id, code, name, name_ar, type, nature, default_for) VALUES "
                            "('acc-ap', '21', '2100', 'Payables', 'الموردون', 'liability', 'credit', 'accounts_payable')"));
        if (options.cash)
            addAccount(QStringLiteral("acc-cash"), QStringLiteral("1110"), QStringLiteral("Main Cash"), QStringLiteral("الصندوق الرئيسي"),
                       QStringLiteral("main_cash"));
        if (options.bank)
            addAccount(QStringLiteral("acc-bank"), QStringLiteral("1120"), QStringLiteral("Bank"), QStringLiteral("البنك"), QStringLiteral("bank"));
        // The petty-cash account has no Arabic name: nullopt is stored as NULL in name_ar, unlike
        // the other two.
        if (options.pettyCash)
            addAccount(QStringLiteral("acc-petty"), QStringLiteral("1130"), QStringLiteral("Petty Cash"), std::nullopt,
                       QStringLiteral("petty_cash"));
        // Payables grow by credit, so a balance is credit less debit: sup-1 gets 300.75 - 50 =
        // 250.75 owed to it, and sup-2 gets 0 - 30 = -30, a balance in our favour. sup-3 has no
        // lines at all.
        journal(QStringLiteral("v-1"), QStringLiteral("sup-1"), 0, 300.75);
        journal(QStringLiteral("v-2"), QStringLiteral("sup-1"), 50, 0);
        journal(QStringLiteral("v-3"), QStringLiteral("sup-2"), 30, 0);
    }

    // This body runs before the members are destroyed, so the session still exists when the scale
    // is reset.
    ~SupplierPaymentSession() { Formatters::setAmountDecimals(Money::kDefaultScale); }

    ProviderScope &scope() { return session->scope(); }
    // A base currency with that many places, loaded as a pull loads it; the program writes amounts
    // at two places again once the session ends.
    void basePlaces(int places)
    {
        exec(QStringLiteral("INSERT INTO currencies (id, currency_code, currency_symbol, exchange_rate, is_base, decimal_places) "
                            "VALUES ('base', 'CUR', 'C', 1, 1, ?)"),
             {qint64(places)});
        // Blocks until the load has finished, so the test's next line runs after it.
        QCoro::waitFor(scope().notifier(currencyRepositoryProvider)->_loadFromDb());
    }
    QWidget *window() { return session->window(); }
    AppRouter &router() { return session->router(); }
    std::shared_ptr<AppDatabase> db() { return scope().read(appDatabaseProvider); }
    // Names no table to the database, unlike write(), so use write() for a change that an open
    // screen has to pick up.
    void exec(const QString &sql, SqlArgs args = {}) { finish(db()->customStatement(sql, std::move(args))); }
    // A write the watched queries of the table see.
    void write(const QString &table, const QString &sql, SqlArgs args = {}) { result(db()->customUpdate(sql, std::move(args), {table})); }
    std::vector<QueryRow> rows(const QString &sql, SqlArgs args = {}) { return result(db()->customSelect(sql, std::move(args)).get()); }

    void addAccount(const QString &id, const QString &code, const QString &name, std::optional<QString> nameAr, const QString &role)
    {
        // The code also serves as the server id: the cash account has '1110' in both columns.
        exec(QStringLiteral("INSERT INTO accounts (id, server_id, code, name, name_ar, type, nature, default_for) "
                            "VALUES (?, ?, ?, ?, ?, 'asset', 'debit', ?)"),
             {id, code, code, name, nameAr, role});
    }
    // One approved line on the payables account for the supplier.
    void journal(const QString &id, const QString &supplier, double debit, double credit)
    {
        // The date is 0 for each voucher made here, so these vouchers can't be told apart by date.
        exec(QStringLiteral("INSERT INTO vouchers (id, voucher_number, type, status, contact_id, voucher_date) VALUES (?, ?, 'JV', 'approved', ?, 0)"),
             {id, QString(QStringLiteral("JV-") + id), supplier});
        // The line's id comes from the voucher's: 'v-1' gives line 'v-1-1' and number 'JV-v-1', so
        // pass a new id on each call. Only the payables side is written, with no opposite line to
        // balance it.
        exec(QStringLiteral("INSERT INTO voucher_items (id, voucher_id, account_id, account_name, debit, credit) "
                            "VALUES (?, ?, 'acc-ap', 'Payables', ?, ?)"),
             {QString(id + QStringLiteral("-1")), id, debit, credit});
    }

    void go(const QString &location)
    {
        session->go(location);
        settle(3);
    }
    void screenshot(const QString &name) const { session->screenshot(name); }
    // Once the dialog or sheet holding `content` has risen in.
    void screenshotShown(QWidget *content, const QString &name) const
    {
        VModalLayer *layer = VModalLayer::of(content);
        // Content outside a modal layer counts as fully risen and is captured at once. If the
        // layer doesn't reach 1.0 in time, the macro fails the test and returns before the
        // screenshot is taken.
        QTRY_COMPARE(layer ? layer->progress() : 1.0, 1.0);
        session->screenshot(name);
    }
    QWidget *currentScreen() const { return session->view()->currentScreen(); }
    // The dialogs and sheets of a kind still open (a closed one fades out before it goes).
    template <typename T> QList<T *> openModals() const
    {
        // T needs Q_OBJECT, since findChildren tells kinds apart by their meta-object. A widget of
        // that kind outside a modal layer is left out.
        QList<T *> out;
        for (T *w : session->window()->findChildren<T *>()) {
            VModalLayer *layer = VModalLayer::of(w);
            if (layer && !layer->isFinished())
                out << w;
        }
        return out;
    }
    QStringList toasts() const
    {
        QStringList out;
        for (VToast *t : session->window()->findChildren<VToast *>())
            out << t->message();
        return out;
    }
    std::optional<VToastKind> toastKind() const
    {
        const QList<VToast *> all = session->window()->findChildren<VToast *>();
        if (all.isEmpty())
            return std::nullopt;
        // The last in the same order toasts() uses, so it belongs to the last message there.
        return all.last()->options().kind;
    }
    static void type(VTextField *field, const QString &text)
    {
        // Emptied first so the new text replaces the old; the keys then go to the inner editor one
        // by one, as from a keyboard, so its input handling sees each character.
        field->setText(QString());
        QTest::keyClicks(field->editor(), text);
    }
    static void type(AmountInputField *field, const QString &text)
    {
        field->editor()->clear();
        QTest::keyClicks(field->editor(), text);
    }

    // Members are destroyed in reverse order, so the session goes first, while the monitor and the
    // server it uses are still there.
    FakeTenant tenant;
    std::shared_ptr<ConnectivityMonitor> monitor = std::make_shared<ConnectivityMonitor>();
    std::unique_ptr<SessionFixture> session;
};

} // namespace velmora::test
