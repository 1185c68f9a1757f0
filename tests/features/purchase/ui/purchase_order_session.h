/*
 * Runs the program signed in but offline for one test, with helpers to add rows, move between
 * screens and read what the window shows. The constructor starts the tenant, sets the monitor
 * offline, builds the session around both, and then writes the catalogue through the session's own
 * database. Rows added by write reach queries that are already watching, those added by exec do
 * not. The sheet helpers look modal layers up in the session's window, so they work once go has
 * opened a screen.
 */
#pragma once

// A signed-in session for the purchase order screens' tests, offline against the fake tenant on
// 127.0.0.1 (the stores queue what they would send), with a small catalogue: a plain product at
// 50.00 taxed at 15 %, one with two variants (one holding 7.9 in stock), one bought in pieces,
// boxes and dozens, and two suppliers.

#include "core/api/api_providers.h"
#include "core/db/database_test_support.h"
#include "core/platform/connectivity_monitor.h"
#include "core/platform/platform_providers.h"
#include "core/router/app_router.h"
#include "core/router/ui/router_view.h"
#include "shared/widgets/v_modal.h"
#include "shared/widgets/v_text_field.h"
#include "shared/widgets/v_toast.h"
#include "support/fake_tenant.h"
#include "support/ui/session_fixture.h"
#include "support/ui/settle.h"

#include <QTest>

#include <memory>

namespace velmora::test {

class PurchaseOrderSession {
public:
    struct Options {
        QString language = QStringLiteral("en");
        int width = 1000;
        int height = 800;
    };

    explicit PurchaseOrderSession(Options options)
    {
        QVERIFY(tenant.start());
        tenant.route("POST", QStringLiteral("/sync/log"), [](const RecordedRequest &) { return ScriptedResponse::json(200, Json{{"success", true}}); });
        // Comes before the session, so the program never starts out online.
        monitor->setOnline(false);
        session = std::make_unique<SessionFixture>(SessionFixture::Options{
            .permissions = {ModulePermission::purchase, ModulePermission::dashboard},
            .language = options.language,
            .width = options.width,
            .height = options.height,
            .overrides = {apiSettingsProvider.overrideWithValue(tenant.apiSettings()), connectivityMonitorProvider.overrideWithValue(monitor)},
        });
        // sup-2 has neither a server id nor a phone, so a test can use a supplier with both
        // missing.
        exec(QStringLiteral("INSERT INTO contacts (id, server_id, name, phone, is_supplier, is_customer) VALUES "
                            "('sup-1', '7', 'Acme Trading', '0770 123 4567', 1, 0), "
                            "('sup-2', NULL, 'بيت التوريد', NULL, 1, 0)"));
        // The dozen has no Arabic name, which leaves an Arabic session one unit without a
        // translation.
        exec(QStringLiteral("INSERT INTO units (id, name, name_ar) VALUES ('u-piece', 'Piece', 'قطعة'), ('u-box', 'Box', 'صندوق'), "
                            "('u-dozen', 'Dozen', NULL)"));
        // The stock and price of p-units are counted in pieces, its own unit. No conversion
        // factors for boxes or dozens are written here.
        exec(QStringLiteral("INSERT INTO products (id, name, code, selling_price, purchase_price, quantity, tax, has_variants, "
                            "multi_unit_enabled, unit_id) VALUES "
                            "('p-plain', 'Green Tea', 'GT-1', 80, 50, 12, 15, 0, 0, NULL), "
                            "('p-var', 'Cotton Shirt', 'CS-1', 30, 20, 10, 5, 1, 0, NULL), "
                            "('p-units', 'Water Bottle', 'WB-1', 2, 1.5, 240, 0, 0, 1, 'u-piece')"));
        // Prices and taxes differ from those of p-var (22 and 24 against 20, 10 and 0 against 5),
        // so a line shows whether it took the variant's figures or the product's.
        exec(QStringLiteral("INSERT INTO product_variants (id, product_id, name, purchase_price, quantity, tax, sort_order) VALUES "
                            "('v-red', 'p-var', 'Red', 22, 7.9, 10, 1), ('v-blue', 'p-var', 'Blue', 24, 3, 0, 2)"));
    }

    ProviderScope &scope() { return session->scope(); }
    QWidget *window() { return session->window(); }
    AppRouter &router() { return session->router(); }
    std::shared_ptr<AppDatabase> db() { return scope().read(appDatabaseProvider); }
    // Names no changed table, so it suits rows written before a screen watches them.
    void exec(const QString &sql, SqlArgs args = {}) { finish(db()->customStatement(sql, std::move(args))); }
    // A write the watched queries of the table see.
    void write(const QString &table, const QString &sql, SqlArgs args = {}) { result(db()->customUpdate(sql, std::move(args), {table})); }
    std::vector<QueryRow> rows(const QString &sql, SqlArgs args = {}) { return result(db()->customSelect(sql, std::move(args)).get()); }

    void go(const QString &location)
    {
        session->go(location);
        settle(3);
    }
    void screenshot(const QString &name) const { session->screenshot(name); }
    // The sheet must have finished rising before the picture is taken; content without a modal
    // layer is taken as it is.
    void screenshotShown(QWidget *content, const QString &name) const
    {
        VModalLayer *layer = VModalLayer::of(content);
        QTRY_COMPARE(layer ? layer->progress() : 1.0, 1.0);
        session->screenshot(name);
    }
    QWidget *currentScreen() const { return session->view()->currentScreen(); }
    // Sheets that have been dismissed but not yet deleted are still found as children, hence the
    // check on the layer.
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
    QStringList toasts() const
    {
        QStringList out;
        for (VToast *t : session->window()->findChildren<VToast *>())
            out << t->message();
        return out;
    }
    // Clears the field and then sends real key presses, so the editor reacts as it does to a user.
    static void type(VTextField *field, const QString &text)
    {
        field->setText(QString());
        QTest::keyClicks(field->editor(), text);
    }

    // The session stands last and is destroyed first, while the tenant and the monitor it was
    // given are still there.
    FakeTenant tenant;
    std::shared_ptr<ConnectivityMonitor> monitor = std::make_shared<ConnectivityMonitor>();
    std::unique_ptr<SessionFixture> session;
};

} // namespace velmora::test
