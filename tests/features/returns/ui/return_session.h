/*
 * Starts the app's session with the connectivity monitor already offline, then seeds contacts and
 * products through the same database the screens read. A test stores its invoices or orders first,
 * calls open() to route to a form, and takes the form from the router view as the current screen.
 * Dialogs, sheets and toasts are found by searching the window's children, so the lookups reflect
 * what is on the window at that moment. Writes by a form are checked with count() and single(),
 * which query that database directly.
 */
#pragma once

// A signed-in, offline session for the return forms' tests: a supplier and a customer, two products
// and writers of the purchase invoices and sales the forms start from. Offline, a saved return is
// queued, so no test depends on a server.

#include "core/db/database_test_support.h"
#include "core/platform/connectivity_monitor.h"
#include "core/platform/platform_providers.h"
#include "core/router/app_router.h"
#include "core/router/ui/router_view.h"
#include "core/platform/uuid.h"
#include "features/returns/ui/screens/create_purchase_return_screen.h"
#include "features/returns/ui/screens/create_sales_return_screen.h"
#include "shared/widgets/v_modal.h"
#include "shared/widgets/v_toast.h"
#include "support/ui/session_fixture.h"
#include "support/ui/settle.h"

#include <QTest>

#include <memory>

namespace velmora::test {

class ReturnSession {
public:
    // Fixed ids let a test compare a form's partyId() or a line's productId with the seeded row.
    // The `inline` keeps the definitions in this header.
    static inline const QString kSupplier = QStringLiteral("5c000000-0000-4000-8000-000000000001");
    static inline const QString kCustomer = QStringLiteral("5c000000-0000-4000-8000-000000000002");
    static inline const QString kWidget = QStringLiteral("aa000000-0000-4000-8000-000000000001");
    static inline const QString kBolt = QStringLiteral("bb000000-0000-4000-8000-000000000001");

    // `overrides` come first: a test's own tenant address, say.
    explicit ReturnSession(QString language = QStringLiteral("en"), int width = 1000, std::vector<ProviderOverride> overrides = {})
    {
        // Offline before the fixture is built, so code that reads the monitor while the session
        // starts finds it offline too.
        monitor->setOnline(false);
        overrides.push_back(connectivityMonitorProvider.overrideWithValue(monitor));
        // Designated initialisers have to follow the order in which Options declares its members.
        // `language` and `overrides` are moved from here and must not be read further down.
        session = std::make_unique<SessionFixture>(SessionFixture::Options{
            .roleId = 1,
            .permissions = {ModulePermission::returns, ModulePermission::dashboard},
            .language = std::move(language),
            .width = width,
            .height = 760,
            .overrides = std::move(overrides),
        });
        // One flag per contact: the supplier picker has exactly one row to show and the customer
        // picker the other.
        exec(QStringLiteral("INSERT INTO contacts (id, name, is_customer, is_supplier) VALUES (?, 'Nile Traders', 0, 1), "
                            "(?, 'Sara Khalil', 1, 0)"),
             {kSupplier, kCustomer});
        // The tests assert on these figures. Purchase returns start at purchase_price (Widget
        // 12.5), sales returns at selling_price (Widget 15), and the approval test follows
        // Widget's stock from 40 to 35.
        exec(QStringLiteral("INSERT INTO products (id, name, code, selling_price, purchase_price, quantity) VALUES "
                            "(?, 'Widget', 'W-100', 15, 12.5, 40), (?, 'Bolt', 'B-7', 2, 0.75, 500)"),
             {kWidget, kBolt});
    }

    ProviderScope &scope() { return session->scope(); }
    QWidget *window() const { return session->window(); }
    void exec(const QString &sql, SqlArgs args = {})
    {
        // The same set of tables is named whatever the statement touches, so a test need not say
        // which ones its SQL changes.
        result(scope().read(appDatabaseProvider)->customUpdate(sql, std::move(args),
                                                               {"contacts", "products", "purchase_invoices", "orders", "sales_returns",
                                                                "purchase_returns"}));
    }
    // `from` is pasted after FROM, so it may carry a condition: "purchase_returns WHERE status =
    // 'draft'" counts the drafts. Nothing is bound, so values have to be written into the text.
    qint64 count(const QString &from)
    {
        return result(scope().read(appDatabaseProvider)->customSelect(QStringLiteral("SELECT COUNT(*) AS n FROM ") + from).getSingle())
            .read<qint64>(u"n");
    }
    // For a query that yields one row, such as a SELECT on a table holding a single return.
    QueryRow single(const QString &sql)
    {
        return result(scope().read(appDatabaseProvider)->customSelect(sql).getSingle());
    }

    // A purchase invoice of the supplier with these lines (product, quantity, price).
    void addInvoice(const QString &id, const QString &number, const std::vector<std::tuple<QString, double, double>> &lines,
                    const QString &returnStatus = QStringLiteral("none"))
    {
        // Lines of 5 at 12.5 and 8 at 0.75 give 62.5 + 6 = 68.5.
        double total = 0;
        for (const auto &[product, quantity, price] : lines)
            total += quantity * price;
        // The invoice goes in before its items, which refer to its id. `returnStatus` is stored as
        // given, without any return behind it.
        exec(QStringLiteral("INSERT INTO purchase_invoices (id, invoice_number, supplier_id, status, total, return_status, invoice_date) "
                            "VALUES (?, ?, ?, 'approved', ?, ?, ?)"),
             {id, number, kSupplier, total, returnStatus, QDateTime(QDate(2024, 2, 10), QTime(9, 0))});
        // A new id per line lets the same product stand on an invoice twice.
        for (const auto &[product, quantity, price] : lines)
            exec(QStringLiteral("INSERT INTO purchase_invoice_items (id, purchase_invoice_id, product_id, quantity, unit_price, total) "
                                "VALUES (?, ?, ?, ?, ?, ?)"),
                 {newUuidV4(), id, product, quantity, price, quantity * price});
    }
    // A sale to the customer with these lines (product, quantity, price).
    void addOrder(const QString &id, const std::vector<std::tuple<QString, double, double>> &lines,
                  const QString &returnStatus = QStringLiteral("none"))
    {
        // Lines of 5 at 15 and 4 at 2 give 83, the amount the order picker's test expects.
        double total = 0;
        for (const auto &[product, quantity, price] : lines)
            total += quantity * price;
        // Status and creation time are not set here; a test that needs a completed sale updates
        // them afterwards.
        exec(QStringLiteral("INSERT INTO orders (id, order_amount, customer_id, return_status) VALUES (?, ?, ?, ?)"),
             {id, total, kCustomer, returnStatus});
        // The name 'Sold item' and the purchase price 1 differ from the product's own, so a test
        // can tell that a form took them from the sale's line.
        for (const auto &[product, quantity, price] : lines)
            exec(QStringLiteral("INSERT INTO order_items (id, order_id, product_id, product_name, quantity, price, purchase_price) "
                                "VALUES (?, ?, ?, 'Sold item', ?, ?, 1)"),
                 {newUuidV4(), id, product, quantity, price});
    }

    // Opens a form; with a source document named in the navigation's extra map when given.
    void open(const QString &location, const QString &extraKey = {}, const QString &extraId = {})
    {
        // Without a key the route gets an invalid QVariant, that is, no extra at all.
        session->router().go(location, extraKey.isEmpty() ? QVariant() : QVariant(QVariantMap{{extraKey, extraId}}));
        // A preload may still be running after this, so tests wait for its lines or toast with the
        // QTRY macros.
        settle(4);
    }
    // Null when another kind of screen is current, for example after a save has closed the form.
    CreatePurchaseReturnScreen *purchaseScreen() const
    {
        return qobject_cast<CreatePurchaseReturnScreen *>(session->view()->currentScreen());
    }
    CreateSalesReturnScreen *salesScreen() const { return qobject_cast<CreateSalesReturnScreen *>(session->view()->currentScreen()); }
    template <typename T> T *screen() const { return qobject_cast<T *>(session->view()->currentScreen()); }
    QString location() const { return session->router().currentLocation(); }

    // The messages of the toasts still shown.
    QStringList toasts() const
    {
        QStringList out;
        for (VToast *t : window()->findChildren<VToast *>())
            out << t->message();
        return out;
    }
    // Needed before a later toast is checked, so that an earlier message cannot satisfy the check.
    void clearToasts() const { VToast::removeAll(window()); }
    // The dialog or sheet of a kind still open (a closed one fades out before it goes).
    template <typename T> T *openModal() const
    {
        // Skips a widget outside any modal layer and one whose layer has finished, so a dialog
        // still fading out does not pass for an open one.
        for (T *w : window()->findChildren<T *>()) {
            VModalLayer *layer = VModalLayer::of(w);
            if (layer && !layer->isFinished())
                return w;
        }
        return nullptr;
    }
    // Once the dialog or sheet holding `content` has risen in.
    void screenshotShown(QWidget *content, const QString &name) const
    {
        // Content without a layer counts as fully shown. On a timeout the macro returns from this
        // helper alone: no screenshot is taken and the test is marked failed, but the caller goes
        // on.
        VModalLayer *layer = VModalLayer::of(content);
        QTRY_COMPARE(layer ? layer->progress() : 1.0, 1.0);
        session->screenshot(name);
    }
    void screenshot(const QString &name) const { session->screenshot(name); }

    // Declared before `session`, so it is destroyed after it and outlives whatever the session
    // built on it.
    std::shared_ptr<ConnectivityMonitor> monitor = std::make_shared<ConnectivityMonitor>();
    std::unique_ptr<SessionFixture> session;
};

} // namespace velmora::test
