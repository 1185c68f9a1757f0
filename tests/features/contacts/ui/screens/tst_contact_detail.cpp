// A contact's detail screen in a signed-in session: the header's badges and payment buttons, the
// balance box by sign and type, the offline freshness line on an injected clock, the export
// action waiting for both figures, an unknown id; the Statement tab's sorting, its purchase
// invoice taps and the date chip that reloads the whole statement; the Orders and Purchases tabs
// with their product filter.
#include "../contact_ui_fixture.h"
#include "core/platform/clock.h"
#include "core/platform/connectivity_monitor.h"
#include "core/platform/platform_providers.h"
#include "core/router/app_router.h"
#include "core/router/ui/page_app_bar.h"
#include "core/theme/contact_colors.h"
#include "core/utils/formatters.h"
#include "core/utils/money.h"
#include "features/contacts/providers/contact_statement_providers.h"
#include "features/contacts/ui/screens/contact_detail_screen.h"
#include "features/contacts/ui/widgets/contact_detail_tabs.h"
#include "features/contacts/ui/widgets/contact_statement_active_chips.h"
#include "features/contacts/ui/widgets/statement_entry_card.h"
#include "shared/widgets/shown_texts.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_icon_button.h"
#include "shared/widgets/v_text.h"
#include "shared/extensions/responsive_context.h"
#include "support/test_main.h"

#include <QScopeGuard>
#include <QScrollArea>
#include <QTabBar>
#include <QTest>
#include <QToolButton>

using namespace velmora;
using test::ContactUiFixture;

namespace {

// The year is fixed at 2024 and the time is local, because the screens' date texts are compared in
// local time. day(3, 1) is 1 March 2024 at 10:00; the default hour keeps a row well away from
// midnight.
QDateTime day(int month, int d, int hour = 10, int minute = 0)
{
    return QDateTime(QDate(2024, month, d), QTime(hour, minute), Qt::LocalTime);
}

// Goes to the contact's route and waits up to five seconds for the screen to leave its loading
// state, which ends in "contact" or "empty". The result is null when no detail screen is found, so
// callers check it first. A wait that runs out is not reported here and shows up in the caller's
// own checks. The balance and the statement may still be loading on return; settled() waits for
// those.
ContactDetailScreen *openDetail(ContactUiFixture &f, const QString &id)
{
    f.go(QStringLiteral("/contacts/detail/") + id);
    auto *screen = f.window()->findChild<ContactDetailScreen *>();
    if (screen)
        QTest::qWaitFor([screen] { return screen->stateName() != QStringLiteral("loading"); }, 5000);
    return screen;
}

// The balance and the statement ask the server too; a session torn down while they still wait
// would leave them running past it.
bool settled(ContactDetailScreen *screen)
{
    // Gives false when the time runs out, so callers wrap it in QVERIFY and a figure that never
    // arrives fails the test.
    return QTest::qWaitFor([screen] { return screen->figuresSettled(); }, 8000);
}

// The usual contact options with a connectivity monitor and a clock added. They go to a plain
// SessionFixture, as ContactUiFixture builds its options itself and takes none from outside. The
// caller keeps its pointer to the same clock.
test::SessionFixture::Options offlineOptions(std::shared_ptr<ManualClock> clock)
{
    auto options = test::contactUiOptions(QStringLiteral("en"), std::make_shared<test::RecordingShareSheet>(),
                                          std::make_shared<test::RecordingPrintDialog>());
    auto monitor = std::make_shared<ConnectivityMonitor>();
    // Set before the session is built, so that the session starts offline instead of changing over
    // while the screen loads.
    monitor->setOnline(false);
    options.overrides.push_back(connectivityMonitorProvider.overrideWithValue(monitor));
    options.overrides.push_back(clockProvider.overrideWithValue(std::shared_ptr<Clock>(clock)));
    return options;
}

// The texts of the labels of that name under the widget.
QStringList texts(QWidget *root, const QString &name)
{
    // The list follows the widget tree, which need not be the order on screen; a caller that
    // compares it as a whole sorts it first.
    QStringList out;
    for (VText *t : root->findChildren<VText *>(name))
        out << t->text();
    return out;
}

} // namespace

// Each test writes its rows, opens the contact by its route and compares what the screen and its
// tabs expose with those rows. Balances and statement lines are seeded as vouchers on the control
// accounts, while the filters live in providers keyed by the contact's id, or in one shared date
// range, and can be set from outside the widgets. Loading is asynchronous, so a state is polled
// with QTRY_ before its parts are read. Every test waits for settled() at some point after opening
// a contact, so that the balance and statement requests have ended.
class ContactDetailTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The balance is debit less credit on the control account, and its sign and the contact's type
    // choose the label. A debit of 50 reads as owed to us, in green; a credit of 30 gives -30,
    // shown as 30.00 without a sign, in red. A contact that is both customer and supplier gets the
    // supplier's wording, and a supplier with a debit of 12.5 owes us.
    void theBalanceBoxReadsTheSignAndTheType_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("customer");
        QTest::addColumn<bool>("supplier");
        QTest::addColumn<QString>("account");
        QTest::addColumn<double>("debit");
        QTest::addColumn<double>("credit");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<int>("colour"); // 0 grey, 1 green, -1 red
        QTest::newRow("settled") << "en" << true << false << "ar" << 0.0 << 0.0 << "Account Settled" << "0.00" << 0;
        QTest::newRow("customer owes") << "en" << true << false << "ar" << 50.0 << 0.0 << "Customer owes you" << "50.00" << 1;
        QTest::newRow("customer owes, Arabic") << "ar" << true << false << "ar" << 50.0 << 0.0 << "مستحق لك من العميل" << "50.00" << 1;
        QTest::newRow("both read as supplier") << "en" << true << true << "ap" << 0.0 << 30.0 << "You owe supplier" << "30.00" << -1;
        QTest::newRow("supplier in debt") << "en" << false << true << "ap" << 12.5 << 0.0 << "Supplier owes you" << "12.50" << 1;
    }
    void theBalanceBoxReadsTheSignAndTheType()
    {
        QFETCH(QString, language);
        QFETCH(bool, customer);
        QFETCH(bool, supplier);
        QFETCH(QString, account);
        QFETCH(double, debit);
        QFETCH(double, credit);
        QFETCH(QString, label);
        QFETCH(QString, amount);
        QFETCH(int, colour);
        ContactUiFixture f(language);
        f.addChart();
        f.addContact(QStringLiteral("c1"), QStringLiteral("nadia"), customer, supplier);
        // addContact() leaves the balance column at 0, so the amounts expected here can only come
        // from the voucher. The row with two zeros gets no voucher and stands for a contact
        // without entries.
        if (debit > 0 || credit > 0)
            f.addVoucher(QStringLiteral("v1"), QStringLiteral("c1"), QStringLiteral("JV"), QStringLiteral("JV-1"), account, debit, credit,
                         day(3, 1));
        auto *screen = openDetail(f, QStringLiteral("c1"));
        QVERIFY(screen);
        QCOMPARE(screen->stateName(), QStringLiteral("contact"));
        QCOMPARE(screen->appBar()->title(), QStringLiteral("nadia"));
        // The name is stored in lower case, so the avatar has to raise its first letter.
        QCOMPARE(screen->avatarText(), QStringLiteral("N"));
        // The contact's own row is there before its balance is, so the label and the amount are
        // read only after this wait.
        QTRY_VERIFY(!screen->balanceLoading());
        QVERIFY(screen->showsBalance());
        QCOMPARE(screen->balanceLabelText(), label);
        QCOMPARE(screen->balanceAmountText(), amount);
        // Grey and green are fixed contact colours, while red is the error colour of the theme the
        // screen is using.
        const QColor expected = colour == 0 ? ContactColors::settled : colour > 0 ? ContactColors::owedToUs
                                                                                 : ResponsiveContext(screen).theme()->colorScheme.error;
        QCOMPARE(screen->balanceColor(), expected);
        // Both flags: both buttons, receive first.
        QCOMPARE(screen->receiveButton() != nullptr, customer);
        // A button that does not apply is absent, a null pointer, and not merely hidden.
        QCOMPARE(screen->makeButton() != nullptr, supplier);
        QTRY_VERIFY(screen->exportAction()->isEnabled());
        QVERIFY(settled(screen));
        f.screenshot(QStringLiteral("contact-detail-") + QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-')));
    }

    // Two contacts are opened in one session: first an employee, who gets no payment button, then
    // a customer, whose receive button has to hand the contact over to the voucher page.
    void anEmployeeHasNoPaymentsAndPaymentsCarryTheContact()
    {
        ContactUiFixture f;
        f.addContact(QStringLiteral("e1"), QStringLiteral("Omar"), false, false, true);
        // The phone is an empty string and not NULL, so the single detail text expected below
        // shows that a blank value is left out as well.
        f.write(QStringLiteral("UPDATE contacts SET phone = '', email = 'o@x.y' WHERE id = 'e1'"));
        auto *screen = openDetail(f, QStringLiteral("e1"));
        QVERIFY(screen);
        QCOMPARE(screen->badgeTexts(), QStringList{QStringLiteral("Employee")});
        QCOMPARE(screen->detailTexts(), QStringList{QStringLiteral("o@x.y")});
        QVERIFY(!screen->receiveButton() && !screen->makeButton());
        QTRY_VERIFY(!screen->balanceLoading());
        QCOMPARE(screen->balanceLabelText(), QStringLiteral("Account Settled"));
        // The employee's requests have to end before the session moves on to the next contact.
        QVERIFY(settled(screen));

        f.addContact(QStringLiteral("c1"), QStringLiteral("Sara"), true);
        screen = openDetail(f, QStringLiteral("c1"));
        QVERIFY(screen && screen->receiveButton());
        QVERIFY(settled(screen));
        screen->receiveButton()->click();
        QTRY_COMPARE(f.router().currentPath(), QStringLiteral("/vouchers/quick-receipt"));
        // The contact travels in the page's extra data and not in the path, so the path alone
        // would not show that it arrived.
        const QVariantMap extra = f.router().currentPage()->extra.toMap();
        QCOMPARE(extra.value(QStringLiteral("contactId")).toString(), QStringLiteral("c1"));
        QCOMPARE(extra.value(QStringLiteral("contactName")).toString(), QStringLiteral("Sara"));
    }

    // The tab pages fill the view below the tab bar as soon as the screen is shown, not once the
    // window is resized: also when the contact is opened again and its screen is built before it
    // has a size of its own.
    void theTabPagesFillTheViewFromTheStart()
    {
        ContactUiFixture f;
        f.addContact(QStringLiteral("c1"), QStringLiteral("Sara"), true);
        for (int opened = 0; opened < 2; ++opened) {
            // Leaving for the list first makes the second round open the contact again instead of
            // staying on the page already shown.
            f.go(QStringLiteral("/contacts"));
            auto *screen = openDetail(f, QStringLiteral("c1"));
            QVERIFY(screen);
            QVERIFY(settled(screen));
            auto *scroll = screen->findChild<QScrollArea *>(QStringLiteral("contactDetailScroll"));
            // The lower bound keeps the comparison below from passing on a viewport that was never
            // laid out.
            QVERIFY(scroll && scroll->viewport()->height() > 400);
            QWidget *pages = screen->statementTab()->parentWidget();
            // The pages take what the tab bar leaves of the viewport: with 600 pixels and a bar of
            // 40 they would be 560 high. It is polled because the layout may need another turn of
            // the event loop.
            QTRY_COMPARE(pages->height(), scroll->viewport()->height() - screen->tabBar()->sizeHint().height());
        }
    }

    // An id without a row must end in the empty state, with the general title in place of a name,
    // and not stay on loading.
    void anUnknownIdFindsNoContact()
    {
        ContactUiFixture f(QStringLiteral("ar"));
        auto *screen = openDetail(f, QStringLiteral("nobody"));
        QVERIFY(screen);
        QCOMPARE(screen->stateName(), QStringLiteral("empty"));
        QCOMPARE(screen->appBar()->title(), QStringLiteral("تفاصيل جهة الاتصال"));
        // The export action is also disabled while the figures load, so the check below means
        // something only once they have settled.
        QVERIFY(settled(screen));
        QVERIFY(!screen->exportAction()->isEnabled());
    }

    // An approved receipt of the contact still waits to be sent: online, the box keeps the device's
    // figure and says what waits, rather than the server's closing balance that does not hold it.
    void whileWorkWaitsTheBoxKeepsTheLocalFigure()
    {
        ContactUiFixture f(QStringLiteral("en"));
        f.addChart();
        f.addContact(QStringLiteral("c1"), QStringLiteral("nadia"), true, false);
        // A credit of 333.335 makes the balance -333.335. The box drops the sign and rounds the
        // half up, which gives 333.34.
        f.addVoucher(QStringLiteral("v1"), QStringLiteral("c1"), QStringLiteral("RV"), QStringLiteral("RV-1"), QStringLiteral("ar"), 0.0,
                     333.335, day(3, 1));
        auto db = f.scope().read(appDatabaseProvider);
        // addVoucher() stores the voucher as synced, so the waiting count of 1 can come only from
        // this queue row.
        test::result(db->customUpdate(QStringLiteral("INSERT INTO sync_queue (entity_type, entity_id, operation, payload, endpoint, method) "
                                                     "VALUES ('voucher', 'v1', 'create', '{}', '/vouchers', 'POST')"),
                                      {}, {"sync_queue"}));
        auto *screen = openDetail(f, QStringLiteral("c1"));
        QVERIFY(screen);
        QTRY_VERIFY(!screen->balanceLoading());
        // Only after the requests have ended is it certain that no later answer will replace the
        // local figure.
        QVERIFY(settled(screen));
        QCOMPARE(screen->balanceAmountText(), QStringLiteral("333.34"));
        QCOMPARE(screen->waitingText(), QStringLiteral("Waiting to send: 1 — the balance on this device"));
        f.screenshot(QStringLiteral("contact-detail-waiting-to-send"));
    }

    // The clock stands at 5 March, 15:30. An update on 3 March is named by its date and time, one
    // at 14:30 on 5 March by "today" and the time.
    void offlineTheBalanceNamesItsAge_data()
    {
        QTest::addColumn<QDateTime>("updated");
        QTest::addColumn<QString>("line");
        QTest::newRow("an earlier day") << day(3, 3, 9, 5) << "Offline — last update: 03/03 09:05";
        QTest::newRow("today") << day(3, 5, 14, 30) << "Offline — last update: today 14:30";
    }
    void offlineTheBalanceNamesItsAge()
    {
        QFETCH(QDateTime, updated);
        QFETCH(QString, line);
        // The clock takes the moment in UTC, but the line has to come out in local time, as the
        // rows above give it.
        auto clock = std::make_shared<ManualClock>(day(3, 5, 15, 30).toUTC());
        test::SessionFixture session(offlineOptions(clock));
        auto db = session.scope().read(appDatabaseProvider);
        // The age of the balance is read from updated_at, which the fixture's addContact() does
        // not set, so the row is written by hand.
        test::result(db->customUpdate(QStringLiteral("INSERT INTO contacts (id, name, is_customer, updated_at) VALUES ('c1', 'Lina', 1, ?)"),
                                      {updated}, {"contacts"}));
        session.go(QStringLiteral("/contacts/detail/c1"));
        // openDetail() needs a ContactUiFixture, so the screen is looked up here and its text
        // polled until it has loaded.
        auto *screen = session.window()->findChild<ContactDetailScreen *>();
        QVERIFY(screen);
        QTRY_COMPARE(screen->freshnessText(), line);
        QVERIFY(settled(screen));
        session.screenshot(QStringLiteral("contact-detail-offline-") + QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-')));
    }

    // A purchase line whose description names a known invoice opens that invoice; otherwise the
    // line opens its own voucher. The second description has the number in lower case, which does
    // not match PI-00012, so that line has to lead to the voucher.
    void theStatementSortsAndOpensWhatALineNames()
    {
        ContactUiFixture f;
        f.addChart();
        f.addContact(QStringLiteral("s1"), QStringLiteral("Supplier One"), false, true);
        // Without this invoice the number in the descriptions would have nothing to resolve to,
        // and the first tap could not reach it.
        f.write(QStringLiteral("INSERT INTO purchase_invoices (id, invoice_number, supplier_id, total, invoice_date) VALUES ('inv-12', 'PI-00012', 's1', 50, ?)"),
                {day(3, 1)});
        f.addVoucher(QStringLiteral("pv-upper"), QStringLiteral("s1"), QStringLiteral("PURCHASE_PV"), QStringLiteral("PUR-1"), QStringLiteral("ap"),
                     0, 50, day(3, 1), QStringLiteral("Purchase # PI-00012 received"));
        f.addVoucher(QStringLiteral("pv-lower"), QStringLiteral("s1"), QStringLiteral("PURCHASE_PV"), QStringLiteral("PUR-2"), QStringLiteral("ap"),
                     0, 20, day(3, 2), QStringLiteral("Purchase #pi-00012 again"));
        f.addVoucher(QStringLiteral("pay"), QStringLiteral("s1"), QStringLiteral("PV"), QStringLiteral("PV-9"), QStringLiteral("ap"), 70, 0,
                     day(3, 3));
        auto *screen = openDetail(f, QStringLiteral("s1"));
        QVERIFY(screen);
        _StatementTab *tab = screen->statementTab();
        QTRY_COMPARE(tab->states()->face(), QStringLiteral("content"));
        QCOMPARE(tab->shownEntries().size(), size_t(3));
        QVERIFY(settled(screen));

        ContactStatementFilterState desc;
        // A sort order alone already counts as one active filter, on the button and as a chip.
        desc.sort = AmountSort::desc;
        tab->applyFilter(desc);
        QTRY_COMPARE(tab->filterButton()->count(), 1);
        // The amounts are 50, 20 and 70, so the payment comes first when the highest leads.
        QCOMPARE(tab->shownEntries().front().voucherNumber, QStringLiteral("PV-9"));
        QCOMPARE(tab->activeChips()->labels(), QStringList{QStringLiteral("Highest")});
        f.screenshot(QStringLiteral("contact-statement-en"));

        // Returns a copy, so the entry stays valid if the tab rebuilds its list. An unknown number
        // gives an empty entry, and the path check after it then fails.
        auto entryOf = [&](const QString &number) {
            for (const StatementEntry &e : tab->shownEntries())
                if (e.voucherNumber == number)
                    return e;
            return StatementEntry{};
        };
        tab->openEntry(entryOf(QStringLiteral("PUR-1")));
        QTRY_COMPARE(f.router().currentPath(), QStringLiteral("/purchase-invoices/inv-12"));
        f.router().pop();
        // The tab is used again below, so the detail page has to be on top before the next line is
        // opened.
        QTRY_COMPARE(f.router().currentPath(), QStringLiteral("/contacts/detail/s1"));
        tab->openEntry(entryOf(QStringLiteral("PUR-2")));
        QTRY_COMPARE(f.router().currentPath(), QStringLiteral("/vouchers/pv-lower"));
        f.router().pop();
        f.scope().notifier(contactStatementFilterProvider(QStringLiteral("s1")))->set({});
    }

    // A line's description reads in the language shown: the English the device wrote, or its
    // Arabic translation.
    void statementLinesReadInTheLanguageShown_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QStringList>("descriptions"); // the described line, then the one named by its type
        // The second voucher has no description, so its line is named by its type, RV. The Arabic
        // texts hold no-break spaces, which do not compare equal to plain ones.
        QTest::newRow("English") << "en" << QStringList{"Customer payment", "Receipt Voucher"};
        QTest::newRow("Arabic") << "ar" << QStringList{"دفعة\u00A0من\u00A0عميل", "سند\u00A0قبض"};
    }
    void statementLinesReadInTheLanguageShown()
    {
        QFETCH(QString, language);
        QFETCH(QStringList, descriptions);
        ContactUiFixture f(language);
        f.addChart();
        f.addContact(QStringLiteral("c1"), QStringLiteral("Customer One"), true, false);
        f.addVoucher(QStringLiteral("rv"), QStringLiteral("c1"), QStringLiteral("RV"), QStringLiteral("RV-7"), QStringLiteral("ar"), 0, 50,
                     day(3, 1), QStringLiteral("Customer payment"));
        // Left without a description, which addVoucher() stores as NULL and not as an empty text.
        f.addVoucher(QStringLiteral("rv2"), QStringLiteral("c1"), QStringLiteral("RV"), QStringLiteral("RV-8"), QStringLiteral("ar"), 0, 20,
                     day(3, 2));
        auto *screen = openDetail(f, QStringLiteral("c1"));
        QVERIFY(screen);
        _StatementTab *tab = screen->statementTab();
        QTRY_COMPARE(tab->states()->face(), QStringLiteral("content"));
        QVERIFY(settled(screen));
        QStringList shown;
        // The assignment sits inside the polled condition, so each try reads the labels afresh and
        // the last reading is kept for the comparison.
        QTRY_VERIFY((shown = texts(screen, QStringLiteral("statementDescription"))).size() == 2);
        // Both lists are sorted because the order of the labels is not what is tested here.
        shown.sort();
        descriptions.sort();
        QCOMPARE(shown, descriptions);
    }

    // The date range is held in two places, the tab's filter and the provider the statement is
    // loaded by. Removing the chip has to clear both, or the February voucher would stay out of
    // the list.
    void removingTheDateChipReloadsTheWholeStatement()
    {
        ContactUiFixture f;
        f.addChart();
        f.addContact(QStringLiteral("c1"), QStringLiteral("Hadi"), true);
        f.addVoucher(QStringLiteral("v-feb"), QStringLiteral("c1"), QStringLiteral("JV"), QStringLiteral("JV-FEB"), QStringLiteral("ar"), 10, 0,
                     day(2, 10));
        f.addVoucher(QStringLiteral("v-mar"), QStringLiteral("c1"), QStringLiteral("JV"), QStringLiteral("JV-MAR"), QStringLiteral("ar"), 20, 0,
                     day(3, 2));
        auto *screen = openDetail(f, QStringLiteral("c1"));
        QVERIFY(screen);
        _StatementTab *tab = screen->statementTab();
        QTRY_COMPARE(tab->shownEntries().size(), size_t(2));

        QVERIFY(settled(screen));

        // As the sheet applies a range: the filter and the statement's dates together.
        ContactStatementFilterState march;
        // From midnight on 1 March, hence the explicit hour 0, to the last second of 31 March. The
        // voucher of 2 March is inside, the one of 10 February is not.
        march.dateRange = DateRange{day(3, 1, 0), QDateTime(QDate(2024, 3, 31), QTime(23, 59, 59), Qt::LocalTime)};
        tab->applyFilter(march);
        QTRY_COMPARE(tab->shownEntries().size(), size_t(1));
        // Shows that the range reached the statement's own provider and did not only narrow the
        // lines already loaded.
        QVERIFY(f.scope().read(statementDateRangeProvider).has_value());

        const auto chips = tab->activeChips()->chips();
        QCOMPARE(chips.size(), 1);
        chips[0]->removeButton()->click();
        QTRY_VERIFY(!f.scope().read(statementDateRangeProvider).has_value());
        QTRY_COMPARE(tab->shownEntries().size(), size_t(2));
        // isHidden() reads the widget's own flag, so it does not turn true just because a parent
        // is not shown.
        QVERIFY(tab->activeChips()->isHidden());
        QVERIFY(settled(screen));
    }

    void ordersTabNarrowsToTheChosenProduct()
    {
        ContactUiFixture f;
        f.addContact(QStringLiteral("c1"), QStringLiteral("Rami"), true);
        f.write(QStringLiteral("INSERT INTO products (id, name, code, selling_price) VALUES ('p1', 'Tea', 'T-01', 5), ('p2', 'Rice', NULL, 3)"));
        // A long id, because the row's title takes only its first eight characters in upper case:
        // 6f1c2d3e becomes #6F1C2D3E.
        const QString withTea = QStringLiteral("6f1c2d3e-aaaa-4bbb-8ccc-1234abcd9876");
        f.write(QStringLiteral("INSERT INTO orders (id, order_amount, order_status, customer_id, created_at) VALUES (?, 25, 'completed', 'c1', ?), "
                               "('o-rice', 9, 'pending', 'c1', ?)"),
                {withTea, day(3, 2), day(3, 1)});
        f.write(QStringLiteral("INSERT INTO order_items (id, order_id, product_id, product_name, quantity, price) VALUES "
                               "('i1', ?, 'p1', 'Tea', 5, 5), ('i2', 'o-rice', 'p2', 'Rice', 3, 3)"),
                {withTea});
        auto *screen = openDetail(f, QStringLiteral("c1"));
        QVERIFY(screen);
        // Index 1 is the Orders tab; the purchases tests below use index 2.
        screen->tabBar()->setCurrentIndex(1);
        _OrdersTab *tab = screen->ordersTab();
        QTRY_COMPARE(tab->shownOrders().size(), size_t(2));
        QVERIFY(settled(screen));
        QCOMPARE(tab->filterBar()->pickButton()->label(), QStringLiteral("Filter by product"));
        QVERIFY(tab->rowFor(withTea));
        QVERIFY(tab->rowFor(withTea)->findChildren<VText *>().first()->text() == QStringLiteral("Order #6F1C2D3E"));

        // Set through the provider, as the tab follows the filter wherever the change comes from.
        // The rice order holds only p2 and drops out.
        f.scope().notifier(contactItemFilterProductIdsProvider(QStringLiteral("c1")))->set({QStringLiteral("p1")});
        QTRY_COMPARE(tab->shownOrders().size(), size_t(1));
        QCOMPARE(tab->shownOrders()[0].id, withTea);
        // The chip shows the product's name while the filter holds only its id, so the text is
        // polled until the name is there.
        QTRY_COMPARE(tab->filterBar()->chipText(), QStringLiteral("Tea"));
        QCOMPARE(tab->filterBar()->pickButton()->label(), QStringLiteral("Change product"));
        f.screenshot(QStringLiteral("contact-orders-en"));
        f.scope().notifier(contactItemFilterProductIdsProvider(QStringLiteral("c1")))->set({});
    }

    // Purchase orders, purchase invoices and approved purchase vouchers that name no invoice are
    // merged into one list. The rows are chosen so that each rule leaves something out: the limit
    // of 100 orders, the voucher that repeats an invoice, the plain payment and the draft.
    void purchasesTabCombinesItsThreeQueries()
    {
        ContactUiFixture f(QStringLiteral("ar"));
        f.addChart();
        f.addContact(QStringLiteral("s1"), QStringLiteral("مورد"), false, true);
        f.write(QStringLiteral("INSERT INTO products (id, name, selling_price) VALUES ('p1', 'Tea', 5)"));
        // 101 purchase orders: the oldest created is not listed, whatever its document date.
        for (int i = 0; i < 101; ++i) {
            // The ids are padded to three digits, po-000 to po-100, and created one minute apart.
            // po-000 is the oldest but carries the latest document date, so a limit applied by
            // document date would keep it and drop another.
            f.write(QStringLiteral("INSERT INTO purchase_orders (id, po_number, supplier_id, status, date, total_amount, created_at) "
                                   "VALUES (?, ?, 's1', 'sent', ?, 10, ?)"),
                    {QStringLiteral("po-%1").arg(i, 3, 10, QLatin1Char('0')), QStringLiteral("PO-%1").arg(i), i == 0 ? day(4, 1) : day(1, 1),
                     day(1, 1).addSecs(i * 60)});
        }
        f.write(QStringLiteral("INSERT INTO purchase_invoices (id, invoice_number, supplier_id, status, total, invoice_date) VALUES "
                               "('inv-1', 'PI-00012', 's1', 'paid', 75, ?)"),
                {day(3, 2)});
        f.write(QStringLiteral("INSERT INTO purchase_invoice_items (id, purchase_invoice_id, product_id, quantity, unit_price, total) "
                               "VALUES ('ii1', 'inv-1', 'p1', 1, 75, 75)"));
        // The description names PI-00012, so this voucher is the booking of the invoice above;
        // listing both would show the same purchase of 75 twice.
        f.addVoucher(QStringLiteral("v-named"), QStringLiteral("s1"), QStringLiteral("PURCHASE_PV"), QStringLiteral("PUR-1"), QStringLiteral("ap"),
                     0, 75, day(3, 2), QStringLiteral("For PI-00012"));
        f.addVoucher(QStringLiteral("v-free"), QStringLiteral("s1"), QStringLiteral("PURCHASE_PV"), QStringLiteral("PUR-2"), QStringLiteral("ap"),
                     0, 40, day(3, 3), QStringLiteral("Goods"));
        f.addVoucher(QStringLiteral("v-pv"), QStringLiteral("s1"), QStringLiteral("PV"), QStringLiteral("PV-3"), QStringLiteral("ap"), 40, 0,
                     day(3, 4));
        f.addVoucher(QStringLiteral("v-draft"), QStringLiteral("s1"), QStringLiteral("PURCHASE_PV"), QStringLiteral("PUR-4"),
                     QStringLiteral("ap"), 0, 5, day(3, 4), QString(), QStringLiteral("draft"));
        auto *screen = openDetail(f, QStringLiteral("s1"));
        QVERIFY(screen);
        screen->tabBar()->setCurrentIndex(2);
        _PurchaseOrdersTab *tab = screen->purchasesTab();
        QTRY_COMPARE(tab->states()->face(), QStringLiteral("content"));
        // 100 of the 101 orders, the one invoice and the one voucher that names no invoice.
        QCOMPARE(tab->shownEntries().size(), size_t(100 + 1 + 1));
        QVERIFY(settled(screen));
        QVERIFY(!tab->rowFor(QStringLiteral("po-000")));
        QVERIFY(tab->rowFor(QStringLiteral("po-100")));
        QVERIFY(!tab->rowFor(QStringLiteral("v-named")) && !tab->rowFor(QStringLiteral("v-pv")) && !tab->rowFor(QStringLiteral("v-draft")));
        QWidget *free = tab->rowFor(QStringLiteral("v-free"));
        QVERIFY(free && free->findChild<QWidget *>(QStringLiteral("purchaseFromJournal")));
        // 3 March is the latest date left in the list: the invoice is from 2 March, the listed
        // orders are from 1 January, and po-000 with its date in April is not among them.
        QCOMPARE(tab->shownEntries().front().id, QStringLiteral("v-free"));
        f.screenshot(QStringLiteral("contact-purchases-ar"));

        // A chosen product keeps the documents holding it, and no vouchers.
        f.scope().notifier(contactItemFilterProductIdsProvider(QStringLiteral("s1")))->set({QStringLiteral("p1")});
        // Only the invoice has an item row with p1. The orders were written without items, and the
        // voucher has no product to match.
        QTRY_COMPARE(tab->shownEntries().size(), size_t(1));
        QCOMPARE(tab->shownEntries()[0].id, QStringLiteral("inv-1"));
        // Copied before the filter is cleared, because the list is then rebuilt and its first
        // entry is another one.
        const ContactPurchaseEntry invoice = tab->shownEntries()[0];
        f.scope().notifier(contactItemFilterProductIdsProvider(QStringLiteral("s1")))->set({});

        tab->open(invoice);
        QTRY_COMPARE(f.router().currentPath(), QStringLiteral("/purchase-invoices/inv-1"));
    }

    // A purchase is written at the shop's places, as every other amount of the screen.
    void aPurchaseAmountKeepsTheShopsPlaces_data()
    {
        // The double nearest to 1.005 lies slightly below it, so rounding the binary value to two
        // places would give 1.00; the row expects 1.01, as the typed digits round. 12.5 without
        // places goes up to 13, where rounding halves to even would give 12.
        QTest::addColumn<int>("places");
        QTest::addColumn<double>("total");
        QTest::addColumn<QString>("shown");
        QTest::newRow("three places") << 3 << 1.005 << "1.005";
        QTest::newRow("two places, rounded as typed") << 2 << 1.005 << "1.01";
        QTest::newRow("no places") << 0 << 12.5 << "13";
    }
    void aPurchaseAmountKeepsTheShopsPlaces()
    {
        QFETCH(int, places);
        QFETCH(double, total);
        QFETCH(QString, shown);
        ContactUiFixture f;
        f.addContact(QStringLiteral("s1"), QStringLiteral("Sup"), false, true);
        f.write(QStringLiteral("INSERT INTO purchase_invoices (id, invoice_number, supplier_id, status, total, invoice_date) VALUES "
                               "('inv-1', 'PI-00012', 's1', 'paid', ?, ?)"),
                {total, day(3, 2)});
        // The number of places is shared by the whole process. The guard puts it back even when a
        // failed check returns early, so the tests that follow are not affected.
        const auto restore = qScopeGuard([] { Formatters::setAmountDecimals(Money::kDefaultScale); });
        // Set before the screen is opened, so the row's text is written with these places from the
        // start.
        Formatters::setAmountDecimals(places);
        auto *screen = openDetail(f, QStringLiteral("s1"));
        QVERIFY(screen);
        screen->tabBar()->setCurrentIndex(2);
        _PurchaseOrdersTab *tab = screen->purchasesTab();
        QTRY_COMPARE(tab->states()->face(), QStringLiteral("content"));
        QWidget *row = tab->rowFor(QStringLiteral("inv-1"));
        QVERIFY(row);
        // One text of the row has to equal the amount exactly, so 1.005 does not pass for 1.00. On
        // failure the message lists what the row did show.
        const QStringList texts = shownTextsIn(row);
        QVERIFY2(texts.contains(shown), qPrintable(texts.join(QStringLiteral(" | "))));
        QVERIFY(settled(screen));
    }

    void aFailingPurchasesQueryIsShownWithRetry()
    {
        ContactUiFixture f;
        f.addContact(QStringLiteral("s1"), QStringLiteral("Sup"), false, true);
        f.exec(QStringLiteral("ALTER TABLE purchase_orders RENAME TO purchase_orders_gone"));
        auto *screen = openDetail(f, QStringLiteral("s1"));
        QVERIFY(screen);
        // The tab is never made the current one; its query runs and fails all the same.
        _PurchaseOrdersTab *tab = screen->purchasesTab();
        QTRY_COMPARE(tab->states()->face(), QStringLiteral("error"));
        QVERIFY(settled(screen));
        QVERIFY(tab->states()->errorText().startsWith(QStringLiteral("Error: ")));
        // The table has to be back before the click, or the second run would fail in the same way.
        f.exec(QStringLiteral("ALTER TABLE purchase_orders_gone RENAME TO purchase_orders"));
        tab->states()->retryButton()->click();
        // No purchases were written, so a query that succeeds ends in the empty face and not in
        // content.
        QTRY_COMPARE(tab->states()->face(), QStringLiteral("empty"));
    }
};

// As the class is declared in this .cpp file, its meta-object code has to be included after it.
VELMORA_TEST_MAIN(ContactDetailTest)
#include "tst_contact_detail.moc"
