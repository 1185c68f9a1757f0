// Pictures of the filterable list screens at a desktop size in both languages, with a few rows
// each, for comparing how they look before and after a change to the frame they share. Only when
// VELMORA_SCREENSHOT_DIR names a folder; otherwise the test skips at once.
#include "core/auth/current_user_profile.h"
#include "core/db/app_database.h"
#include "core/db/database_test_support.h"
#include "support/test_main.h"
#include "support/ui/session_fixture.h"
#include "support/ui/settle.h"

#include <QTest>

using namespace velmora;
using namespace velmora::test;

// Each data row opens one screen in its own session, so a picture does not depend on the screen
// shown before it. The pictures themselves are not compared here.
class ListScreenPicturesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void listScreen_data()
    {
        QTest::addColumn<QString>("route");
        QTest::addColumn<QString>("name");
        // Pairs of a route and the base name of its picture. The names use underscores and no
        // hyphen, because the language is later split off at the last hyphen.
        const QList<std::pair<const char *, const char *>> screens{
            {"/orders", "order_list"},
            {"/purchase", "purchase_list"},
            {"/purchase-orders", "purchase_order_list"},
            {"/purchase-invoices", "purchase_invoice_list"},
            {"/supplier-payments", "supplier_payment_list"},
            {"/returns/sales", "return_list_sales"},
            {"/returns/purchase", "return_list_purchase"},
            {"/contacts", "contact_list"},
            {"/stock", "stock_list"},
            {"/warehouses/transfers", "stock_transfers"},
            {"/vouchers", "voucher_list"},
            {"/products", "product_list"},
            {"/opening-inventory", "opening_invoice_list"},
        };
        // 13 screens in 2 languages give 26 rows. A name such as "stock_list-ar" serves both as
        // the row name and as the name of the picture.
        for (const QString &language : {QStringLiteral("en"), QStringLiteral("ar")})
            for (const auto &[route, name] : screens)
                QTest::newRow(qPrintable(QString::fromLatin1(name) + QLatin1Char('-') + language))
                    << QString::fromLatin1(route) << QString(QString::fromLatin1(name) + QLatin1Char('-') + language);
    }
    void listScreen()
    {
        // Checked before the session is built, so a normal run does not pay for a session and its
        // database.
        if (qEnvironmentVariableIsEmpty("VELMORA_SCREENSHOT_DIR"))
            QSKIP("VELMORA_SCREENSHOT_DIR names no folder");
        QFETCH(QString, route);
        QFETCH(QString, name);
        // Takes the part after the last hyphen: "order_list-ar" gives "ar".
        const QString language = name.section(QLatin1Char('-'), -1);
        SessionFixture s({.permissions = allModulePermissions(), .language = language, .width = 1280, .height = 800});
        auto db = s.scope().read(appDatabaseProvider);
        // Contacts come first because the purchase order names the supplier 'c-1'. The second
        // contact has an Arabic name and no phone, so both scripts and an empty value appear in
        // the pictures.
        const QStringList seed{
            QStringLiteral("INSERT INTO contacts (id, server_id, name, phone, is_supplier, is_customer) VALUES "
                           "('c-1', '7', 'Acme Trading', '0770 123 4567', 1, 0), ('c-2', NULL, 'بيت التوريد', NULL, 0, 1)"),
            QStringLiteral("INSERT INTO products (id, name, code, selling_price, purchase_price, quantity) VALUES "
                           "('p-1', 'Green Tea', 'GT-1', 80, 50, 12), ('p-2', 'Water Bottle', 'WB-1', 2, 1.5, 240)"),
            QStringLiteral("INSERT INTO purchase_orders (id, po_number, supplier_id, status, date, total_amount) "
                           "VALUES ('po-1', 'PO-1', 'c-1', 'draft', 1700000000, 1250.5)"),
        };
        // The rows are written before the route is opened, so the screen finds them at its first
        // load.
        for (const QString &sql : seed)
            finish(db->customStatement(sql, {}));
        s.go(route);
        settle(6);
        // Events are still handled during this wait, so timers and late repaints can run before
        // the picture is taken.
        QTest::qWait(400);
        s.screenshot(name);
    }
};

VELMORA_TEST_MAIN(ListScreenPicturesTest)
#include "tst_list_screen_pictures.moc"
