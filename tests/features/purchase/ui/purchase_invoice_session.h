/*
 * Brings up a whole signed-in program for one test and gives it short ways to write rows, read
 * them back and work the window. The constructor starts the fake tenant and scripts its routes,
 * builds the session with overrides that point at it, and writes the book last, because the
 * database is reached through the session's scope. Helpers built on write name the table they
 * change, so open screens follow; exec and orderLine name none and suit rows put in before a
 * screen reads them. The approval route and the test share approveAnswer, and pull stays in the
 * test's hands after the session has received it.
 */
#pragma once

// A signed-in session for the purchase invoice screens' tests: the fake tenant with its purchase
// endpoints on 127.0.0.1 (the invoice approval answered as each test scripts it), a pull that only
// records what it is asked, and a small book: two suppliers, two products with a variant, the
// default inventory and payables accounts.

#include "core/api/api_providers.h"
#include "core/db/database_test_support.h"
#include "core/platform/connectivity_monitor.h"
#include "core/platform/platform_providers.h"
#include "core/router/app_router.h"
#include "core/router/ui/router_view.h"
#include "core/utils/formatters.h"
#include "core/utils/money.h"
#include "features/currency/data/currency_repository.h"
#include "core/sync/pull/service/pull_service.h"
#include "shared/widgets/v_modal.h"
#include "shared/widgets/v_text_field.h"
#include "shared/widgets/v_toast.h"
#include "support/fake_tenant.h"
#include "support/recording_pull.h"
#include "support/ui/session_fixture.h"
#include "support/ui/settle.h"

#include <QTest>

#include <memory>

namespace velmora::test {

class PurchaseInvoiceSession {
public:
    // The rows of a test that names the book's rice in the program's language, the Arabic name set
    // on p-1 ("" for none).
    static void productNameRows()
    {
        // These calls fill the current data table, so this belongs inside a test's _data function.
        // The last row shows the fallback: without an Arabic name an Arabic session shows "Rice".
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("arabicName");
        QTest::addColumn<QString>("shown");
        QTest::newRow("English") << "en" << "أرز" << "Rice";
        QTest::newRow("Arabic") << "ar" << "أرز" << "أرز";
        QTest::newRow("Arabic, no Arabic name") << "ar" << "" << "Rice";
    }

    struct Options {
        QString language = QStringLiteral("en");
        int width = 1000;
        std::vector<ProviderOverride> overrides;
    };

    explicit PurchaseInvoiceSession(Options options)
    {
        QVERIFY(tenant.start());
        tenant.route("POST", QStringLiteral("/sync/log"), [](const RecordedRequest &) { return ScriptedResponse::json(200, Json{{"success", true}}); });
        // The answer is looked up at each request through `this`, so a test may change
        // approveAnswer at any time before the approval is sent. It also ties the route to this
        // object's address.
        tenant.route("POST", QStringLiteral("/purchase/invoice/approve"), [this](const RecordedRequest &) { return approveAnswer; });
        // Each reservation gets the same range and id. In the format, {n:05d} pads to five digits,
        // so number 7 reads PI-00007.
        tenant.route("POST", QStringLiteral("/number-pool/reserve"), [](const RecordedRequest &) {
            return ScriptedResponse::json(200, Json{{"reserved_range", {{"start", 1}, {"end", 50}}},
                                                    {"format", "PI-{n:05d}"},
                                                    {"reservation_id", "r-1"}});
        });
        // Set before the session is built, so the program is online from its first look.
        monitor->setOnline(true);
        // Only this member is moved out; the language and the width are still read from options
        // below.
        std::vector<ProviderOverride> overrides = std::move(options.overrides);
        overrides.push_back(apiSettingsProvider.overrideWithValue(tenant.apiSettings()));
        overrides.push_back(connectivityMonitorProvider.overrideWithValue(monitor));
        // The provider deals in the base type, hence the conversion; the test keeps the recording
        // type to ask what was pulled.
        overrides.push_back(dataSyncServiceProvider.overrideWithValue(std::shared_ptr<PullService>(pull)));
        session = std::make_unique<SessionFixture>(SessionFixture::Options{
            .permissions = {ModulePermission::purchase, ModulePermission::dashboard},
            .language = options.language,
            .width = options.width,
            .height = 800,
            .overrides = std::move(overrides),
        });
        exec(QStringLiteral("INSERT INTO contacts (id, server_id, name, phone, is_supplier) VALUES "
                            "('sup-1', '7', 'Acme Supplies', '0770 555', 1), ('sup-2', '8', 'بيت التوريد', NULL, 1)"));
        // Rice has a purchase price of 4 and a stock of 10, while Oil has 0 for both, which gives
        // tests a product with no known cost.
        exec(QStringLiteral("INSERT INTO products (id, name, server_id, selling_price, purchase_price, quantity) VALUES "
                            "('p-1', 'Rice', '101', 9, 4, 10), ('p-2', 'Oil', '102', 9, 0, 0)"));
        // Both variants belong to p-1 and cost 0 where the product costs 4, so a price shows which
        // of the two rows it was taken from.
        exec(QStringLiteral("INSERT INTO product_variants (id, product_id, name, server_id, purchase_price, quantity) VALUES "
                            "('v-1', 'p-1', 'Large', '201', 0, 0), ('v-empty', 'p-1', '', '202', 0, 0)"));
        exec(QStringLiteral("INSERT INTO accounts (id, code, name, type, nature, default_for, server_id) VALUES "
                            "('acc-inv', '1400', 'Inventory', 'asset', 'debit', 'inventory', '14'), "
                            "('acc-ap', '2100', 'Payables', 'liability', 'credit', 'accounts_payable', '21')"));
    }

    // The number of decimals is set through a static call and outlives the session. Without this,
    // a test that used basePlaces would change the amounts written in the tests after it.
    ~PurchaseInvoiceSession() { Formatters::setAmountDecimals(Money::kDefaultScale); }

    ProviderScope &scope() { return session->scope(); }
    // A base currency with that many places, loaded as a pull loads it; the program writes amounts
    // at two places again once the session ends.
    void basePlaces(int places)
    {
        exec(QStringLiteral("INSERT INTO currencies (id, currency_code, currency_symbol, exchange_rate, is_base, decimal_places) "
                            "VALUES ('base', 'CUR', 'C', 1, 1, ?)"),
             {qint64(places)});
        // The row alone changes nothing on screen: the repository has to load it. Waiting here
        // means a screen opened next already writes amounts with the new places.
        QCoro::waitFor(scope().notifier(currencyRepositoryProvider)->_loadFromDb());
    }
    QWidget *window() { return session->window(); }
    AppRouter &router() { return session->router(); }
    std::shared_ptr<AppDatabase> db() { return scope().read(appDatabaseProvider); }
    // Returns once the statement is done, but names no changed table, so a list that is already
    // watching does not follow it.
    void exec(const QString &sql, SqlArgs args = {}) { finish(db()->customStatement(sql, std::move(args))); }
    // A write the watched queries of the table see.
    void write(const QString &table, const QString &sql, SqlArgs args = {}) { result(db()->customUpdate(sql, std::move(args), {table})); }
    std::vector<QueryRow> rows(const QString &sql, SqlArgs args = {}) { return result(db()->customSelect(sql, std::move(args)).get()); }
    // Gives the first column of the first row. A missing row and a null value get texts of their
    // own, so a failed comparison tells which of them it met.
    QString text(const QString &sql, SqlArgs args = {})
    {
        const auto found = rows(sql, std::move(args));
        return found.empty() ? QStringLiteral("<none>") : found.front().at(0).isNull() ? QStringLiteral("<null>") : found.front().at(0).text();
    }

    // A negative subtotal stands for "same as the total": invoice(..., 110, 0) stores 110 for
    // both. Nothing checks that subtotal, tax and discount add up to the total, so a test that
    // sets them must pass figures that agree. The date is the same for every invoice written here.
    void invoice(const QString &id, const QString &number, const QString &status, double total, double paid,
                 const QString &returnStatus = QStringLiteral("none"), std::optional<QString> serverId = std::nullopt,
                 std::optional<QString> supplier = QStringLiteral("sup-1"), double subtotal = -1, double tax = 0, double discount = 0,
                 std::optional<QString> notes = std::nullopt, bool synced = true)
    {
        write(QStringLiteral("purchase_invoices"),
              QStringLiteral("INSERT INTO purchase_invoices (id, server_id, invoice_number, supplier_id, status, invoice_date, subtotal, tax_amount, "
                             "discount, total, paid_amount, notes, return_status, synced) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
              {id, serverId, number, supplier, status, QDateTime(QDate(2024, 3, 7), QTime(10, 0)), subtotal < 0 ? total : subtotal, tax, discount,
               total, paid, notes, returnStatus, synced});
    }
    // The total is quantity times price, 3 at 4 giving 12; tax and discount are not part of it.
    void line(const QString &id, const QString &invoice, const QString &product, std::optional<QString> variant, double quantity, double price)
    {
        write(QStringLiteral("purchase_invoice_items"),
              QStringLiteral("INSERT INTO purchase_invoice_items (id, purchase_invoice_id, product_id, variant_id, quantity, unit_price, total) "
                             "VALUES (?, ?, ?, ?, ?, ?, ?)"),
              {id, invoice, product, variant, quantity, price, quantity * price});
    }
    // The day serves twice: it is the day in March 2024 and the tail of the server id, so day 5
    // gives "95". Orders that need server ids of their own must therefore fall on different days,
    // between 1 and 31.
    void order(const QString &id, const QString &number, const QString &status, double total, const QString &supplier = QStringLiteral("sup-1"),
               int day = 1)
    {
        write(QStringLiteral("purchase_orders"),
              QStringLiteral("INSERT INTO purchase_orders (id, server_id, po_number, supplier_id, status, date, total_amount) VALUES (?, ?, ?, ?, ?, ?, ?)"),
              {id, QString(QStringLiteral("9") + QString::number(day)), number, supplier, status, QDateTime(QDate(2024, 3, day), QTime(9, 0)), total});
    }
    // Tax is an amount added on top: 2 at 50 with 15 is stored as 115. Received and invoiced
    // quantities start at 0, which leaves the whole line open.
    void orderLine(const QString &id, const QString &order, const QString &product, double quantity, double price, double tax,
                   double received = 0, double invoiced = 0)
    {
        exec(QStringLiteral("INSERT INTO purchase_order_items (id, purchase_order_id, product_id, quantity, unit_price, tax, total, "
                            "received_quantity, qty_invoiced) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
             {id, order, product, quantity, price, tax, quantity * price + tax, received, invoiced});
    }
    // Counts the rows kept for that endpoint whatever state they are in.
    int queued(const QString &endpoint)
    {
        return int(rows(QStringLiteral("SELECT id FROM sync_queue WHERE endpoint = ?"), {endpoint}).size());
    }
    // Paths are given as the routes above are written; the version prefix is added here.
    QList<RecordedRequest> sent(const QString &path) { return tenant.requestsTo(QStringLiteral("/api/v1") + path); }

    void go(const QString &location)
    {
        session->go(location);
        settle(3);
    }
    void screenshot(const QString &name) const { session->screenshot(name); }
    // Waits until the sheet has fully risen, so the picture does not catch it halfway. Content
    // outside a modal layer counts as risen at once.
    void screenshotShown(QWidget *content, const QString &name) const
    {
        VModalLayer *layer = VModalLayer::of(content);
        QTRY_COMPARE(layer ? layer->progress() : 1.0, 1.0);
        session->screenshot(name);
    }
    QWidget *currentScreen() const { return session->view()->currentScreen(); }
    // A dismissed sheet can still be among the window's children for a while, so those whose layer
    // has finished are left out.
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
    // Polls until a sheet of that kind is open and takes the last one found. It gives null when
    // none appears within qWaitFor's default five seconds, so the caller has to check.
    template <typename T> T *waitModal() const
    {
        T *found = nullptr;
        (void)QTest::qWaitFor([&] {
            const auto open = openModals<T>();
            found = open.isEmpty() ? nullptr : open.last();
            return found != nullptr;
        });
        return found;
    }
    QStringList toasts() const
    {
        QStringList out;
        for (VToast *t : session->window()->findChildren<VToast *>())
            out << t->message();
        return out;
    }
    // The field is emptied first, so the text replaces what stood there. The rest goes in as key
    // presses on the editor, which takes it through the same handling as a user's typing.
    static void type(VTextField *field, const QString &text)
    {
        field->setText(QString());
        QTest::keyClicks(field->editor(), text);
    }

    // Members are destroyed in reverse order, so the session at the end goes first, while the
    // tenant, the monitor, the pull and the scripted answer it works with still exist.
    FakeTenant tenant;
    std::shared_ptr<ConnectivityMonitor> monitor = std::make_shared<ConnectivityMonitor>();
    std::shared_ptr<RecordingPull> pull = std::make_shared<RecordingPull>();
    ScriptedResponse approveAnswer = ScriptedResponse::json(200, Json{{"success", true}});
    // Held by pointer because it can be built only after the tenant has started and the overrides
    // are gathered.
    std::unique_ptr<SessionFixture> session;
};

} // namespace velmora::test
