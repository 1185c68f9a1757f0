// The supplier payment form in a signed-in session against the fake tenant on 127.0.0.1: its texts
// in both languages, the default account it starts with, when Save may run, the balance panel, the
// supplier picker, the date picker, and what a save records and where it leads.
#include "core/l10n/locale_provider.h"
#include "core/platform/clock.h"
#include "core/router/ui/page_app_bar.h"
#include "core/theme/ledger_accents.h"
#include "core/utils/formatters.h"
#include "features/purchase/providers/supplier_payment_providers.h"
#include "features/purchase/ui/screens/supplier_payment_screen.h"
#include "features/purchase/ui/widgets/tap_box.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_chip.h"
#include "shared/widgets/v_icon_button.h"
#include "shared/widgets/v_search_bar.h"
#include "shared/widgets/v_text.h"
#include "../supplier_payment_session.h"
#include "support/test_main.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QLineEdit>
#include <QPromise>
#include <QTcpServer>

#include <memory>
#include <vector>

using namespace velmora;
using namespace velmora::test;

namespace {

QString textOf(QWidget *root, const char *name)
{
    auto *text = root ? root->findChild<VText *>(QLatin1String(name)) : nullptr;
    return text ? text->text() : QStringLiteral("<none>");
}

// The labels in the fixed order cash, bank, petty cash. A slot without a chip gives "-", so the
// list has three entries whichever accounts exist.
QStringList chipLabels(SupplierPaymentScreen *screen)
{
    QStringList out;
    for (auto slot : {SupplierPaymentScreen::cashSlot, SupplierPaymentScreen::bankSlot, SupplierPaymentScreen::pettyCashSlot})
        out << (screen->accountChip(slot) ? screen->accountChip(slot)->label() : QStringLiteral("-"));
    return out;
}

} // namespace

// Most tests reach the form through open() and fill it with chooseSupplier(), the session's type()
// and clicks. Tests about leaving the form push it on top of the dashboard instead, so that there
// is a page to go back to. A session given no language runs in Arabic, which is why many expected
// texts are Arabic. Balances, default accounts and saves arrive asynchronously, and checks that
// depend on them are retried.
class SupplierPaymentScreenTest : public QObject {
    Q_OBJECT

    static SupplierPaymentScreen *open(SupplierPaymentSession &s)
    {
        s.go(QStringLiteral("/supplier-payment"));
        // Null when another kind of screen is showing. The wait below looks at the cash slot
        // alone, so tests that depend on the petty cash slot wait for that one themselves.
        auto *screen = qobject_cast<SupplierPaymentScreen *>(s.currentScreen());
        // The default accounts are read after the first frame.
        if (screen)
            QTest::qWaitFor([screen] { return !screen->accountLoadingBar(SupplierPaymentScreen::cashSlot); });
        settle(2);
        return screen;
    }
    // Reads the button itself, as the user sees it. saveFollowsTheAmount checks that _canSave()
    // agrees with it.
    static bool saveEnabled(SupplierPaymentScreen *screen) { return screen->saveButton()->isEnabled(); }

private Q_SLOTS:
    void textsAndDefaultAccount_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("save");
        QTest::addColumn<QString>("hint");
        QTest::addColumn<QStringList>("chips");
        QTest::addColumn<QString>("accountLine");
        // The account line joins the account's number and its name, and the name follows the
        // language just as the chips do.
        QTest::newRow("Arabic: Arabic names, the petty cash without one keeps its name")
            << "ar" << "دفعة مورد" << "حفظ" << "اختر مورد" << QStringList{"الصندوق الرئيسي", "البنك", "Petty Cash"}
            << "1110 - الصندوق الرئيسي";
        QTest::newRow("English") << "en" << "Supplier Payment" << "Save" << "Select Supplier"
                                 << QStringList{"Main Cash", "Bank", "Petty Cash"} << "1110 - Main Cash";
    }
    void textsAndDefaultAccount()
    {
        QFETCH(QString, language);
        QFETCH(QString, title);
        QFETCH(QString, save);
        QFETCH(QString, hint);
        QFETCH(QStringList, chips);
        QFETCH(QString, accountLine);
        SupplierPaymentSession s({.language = language});
        // Taken before the form opens and moved back a second, so that a payment date cut to whole
        // seconds would still pass: opened at 10:00:05.4 and cut to 10:00:05, it is compared with
        // 10:00:04.4.
        const QDateTime before = s.scope().read(clockProvider)->now().toLocalTime().addSecs(-1);
        SupplierPaymentScreen *screen = open(s);
        QVERIFY(screen);
        QCOMPARE(screen->layoutDirection(), language == QLatin1String("ar") ? Qt::RightToLeft : Qt::LeftToRight);
        QCOMPARE(screen->appBar()->title(), title);
        QCOMPARE(screen->saveButton()->label(), save);
        QCOMPARE(screen->supplierText()->text(), hint);
        QCOMPARE(textOf(screen, "voucherTypeTagText"), QStringLiteral("PV"));
        QCOMPARE(chipLabels(screen), chips);
        // The cash account is chosen without a tap, and the chip and the account line have to
        // agree with it.
        QCOMPARE(screen->accountId(), QStringLiteral("acc-cash"));
        QVERIFY(screen->accountChip(SupplierPaymentScreen::cashSlot)->isSelected());
        QVERIFY(!screen->accountChip(SupplierPaymentScreen::bankSlot)->isSelected());
        QCOMPARE(screen->accountLine()->text(), accountLine);
        // The panel and the clear button belong to a chosen supplier, and there is none yet.
        QVERIFY(!screen->balancePanel());
        QVERIFY(!screen->clearSupplierButton());
        QVERIFY(!screen->approveImmediately());
        QVERIFY(!screen->approveSwitch()->isChecked());
        // The amount field does not take the focus when the form opens.
        QVERIFY(!screen->amountField()->editor()->hasFocus());
        // The date and time at which the form was opened.
        QVERIFY(screen->paymentDate() >= before && screen->paymentDate() <= before.addSecs(60));
        QCOMPARE(screen->dateText()->text(), Formatters::date(screen->paymentDate()));
        // The account and the date are already set, so what Save still lacks is a supplier and an
        // amount.
        QVERIFY(!saveEnabled(screen));
        s.screenshot(QStringLiteral("supplier-payment-opened-") + language);
    }

    void aLanguageChangeKeepsWhatWasEntered()
    {
        SupplierPaymentSession s({});
        SupplierPaymentScreen *screen = open(s);
        QVERIFY(screen);
        // Fills the fields, turns the switch on and moves the date while the form is in Arabic, so
        // that whatever is lost in the change of language shows up below.
        screen->chooseSupplier(QStringLiteral("sup-1"), QStringLiteral("Acme Trading"));
        SupplierPaymentSession::type(screen->amountField(), QStringLiteral("12.5"));
        SupplierPaymentSession::type(screen->narrationField(), QStringLiteral("March"));
        screen->approveSwitch()->click();
        screen->setPaymentDay(QDate(2026, 1, 2));
        // Waits until the new locale is set; the settling after it lets the open form take on the
        // new texts.
        QCoro::waitFor(s.scope().notifier(localeProvider)->setLocale(Locale(QStringLiteral("en"))));
        settle(3);
        QCOMPARE(screen->layoutDirection(), Qt::LeftToRight);
        QCOMPARE(screen->appBar()->title(), QStringLiteral("Supplier Payment"));
        QCOMPARE(screen->amountField()->text(), QStringLiteral("12.5"));
        QCOMPARE(screen->narrationField()->text(), QStringLiteral("March"));
        QCOMPARE(screen->supplierText()->text(), QStringLiteral("Acme Trading"));
        QVERIFY(screen->approveSwitch()->isChecked());
        // Choosing a day replaces the opening time with midnight of that day.
        QCOMPARE(screen->paymentDate(), QDateTime(QDate(2026, 1, 2), QTime(0, 0)));
        // The account stays the same and its name is read in the new language, whereas the
        // supplier's name is kept as it was passed in.
        QCOMPARE(screen->accountLine()->text(), QStringLiteral("1110 - Main Cash"));
        QTRY_COMPARE(textOf(screen->balancePanel(), "balanceTagText"), QStringLiteral("Owes"));
        QVERIFY(saveEnabled(screen));
    }

    void saveFollowsTheAmount_data()
    {
        // Typed and shown differ where the field refuses a character. The amount that counts for
        // Save is the one shown.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("enabled");
        // The first four rows leave no amount above zero, whether the field is empty, zero or not
        // yet a number.
        QTest::newRow("empty") << "" << "" << false;
        QTest::newRow("zero") << "0" << "0" << false;
        QTest::newRow("zero with decimals") << "0.00" << "0.00" << false;
        QTest::newRow("a point alone") << "." << "." << false;
        QTest::newRow("one fils") << "0.01" << "0.01" << true;
        // More than the 250.75 owed to sup-1: the balance does not limit the amount.
        QTest::newRow("more than owed") << "99999.5" << "99999.5" << true;
        // The third decimal is refused as it is typed and not rounded in, so 12.345 ends as 12.34.
        QTest::newRow("a third decimal is not taken") << "12.345" << "12.34" << true;
        // The second point is dropped and the typing goes on: 1.2 is followed by 3, which still
        // fits as the second decimal and gives 1.23.
        QTest::newRow("a second point is not taken") << "1.2.3" << "1.23" << true;
        // The minus and the letter are dropped and leave 7, so a negative amount cannot be typed.
        QTest::newRow("letters and signs are not taken") << "-7a" << "7" << true;
    }
    void saveFollowsTheAmount()
    {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(bool, enabled);
        SupplierPaymentSession s({});
        SupplierPaymentScreen *screen = open(s);
        QVERIFY(screen);
        // With a supplier chosen here and the cash account chosen by the form, the amount alone
        // decides whether Save is enabled.
        screen->chooseSupplier(QStringLiteral("sup-1"), QStringLiteral("Acme Trading"));
        SupplierPaymentSession::type(screen->amountField(), typed);
        QCOMPARE(screen->amountField()->text(), shown);
        QCOMPARE(saveEnabled(screen), enabled);
        QCOMPARE(screen->_canSave(), enabled);
    }

    void saveWantsASupplierAndAnAccount()
    {
        // The session leaves out the default cash account; bank and petty cash are still there.
        SupplierPaymentSession s({.cash = false});
        SupplierPaymentScreen *screen = open(s);
        QVERIFY(screen);
        // Without a default cash account nothing is chosen at first.
        QCOMPARE(screen->accountId(), QString());
        QVERIFY(!screen->accountLine());
        // The form does not fall back on another account. Cash has no chip, the bank shows its
        // Arabic name, and petty cash, which has none, shows its own.
        QCOMPARE(chipLabels(screen), (QStringList{"-", "البنك", "Petty Cash"}));
        SupplierPaymentSession::type(screen->amountField(), QStringLiteral("25"));
        screen->chooseSupplier(QStringLiteral("sup-1"), QStringLiteral("Acme Trading"));
        // Amount and supplier are given, so the missing account is what holds Save back.
        QVERIFY(!saveEnabled(screen));
        QTest::mouseClick(screen->accountChip(SupplierPaymentScreen::pettyCashSlot), Qt::LeftButton);
        QCOMPARE(screen->accountId(), QStringLiteral("acc-petty"));
        QVERIFY(screen->accountChip(SupplierPaymentScreen::pettyCashSlot)->isSelected());
        QCOMPARE(screen->accountLine()->text(), QStringLiteral("1130 - Petty Cash"));
        QVERIFY(saveEnabled(screen));
        // Tapping the chosen chip keeps it chosen.
        QTest::mouseClick(screen->accountChip(SupplierPaymentScreen::pettyCashSlot), Qt::LeftButton);
        QCOMPARE(screen->accountId(), QStringLiteral("acc-petty"));
        // Choosing another chip moves the choice: the bank becomes the account and petty cash is
        // no longer selected.
        QTest::mouseClick(screen->accountChip(SupplierPaymentScreen::bankSlot), Qt::LeftButton);
        QCOMPARE(screen->accountId(), QStringLiteral("acc-bank"));
        QVERIFY(!screen->accountChip(SupplierPaymentScreen::pettyCashSlot)->isSelected());
        // The amount and the account remain, which shows that Save also needs the supplier.
        screen->clearSupplier();
        QVERIFY(!saveEnabled(screen));
    }

    void noDefaultAccountsNoChips()
    {
        SupplierPaymentSession s({.cash = false, .bank = false, .pettyCash = false});
        SupplierPaymentScreen *screen = open(s);
        QVERIFY(screen);
        // open() waited for the cash slot. The petty cash slot has to finish too before an absent
        // chip means that there is no account.
        QTRY_VERIFY(!screen->accountLoadingBar(SupplierPaymentScreen::pettyCashSlot));
        QCOMPARE(chipLabels(screen), (QStringList{"-", "-", "-"}));
        // An empty slot holds no chip at all, not a disabled or blank one.
        QVERIFY(screen->findChildren<VChip *>().isEmpty());
        screen->chooseSupplier(QStringLiteral("sup-1"), QStringLiteral("Acme Trading"));
        SupplierPaymentSession::type(screen->amountField(), QStringLiteral("10"));
        // Supplier and amount are given, but there is no account to choose, so the form cannot be
        // saved.
        QVERIFY(!saveEnabled(screen));
    }

    // An account made inactive is not used by a form open on it, nor offered or preselected by a
    // form opened afterwards, though an earlier form read it as the default.
    void anInactiveAccountIsNeitherOfferedNorUsed()
    {
        SupplierPaymentSession s({.language = QStringLiteral("en")});
        SupplierPaymentScreen *screen = open(s);
        QVERIFY(screen);
        QCOMPARE(screen->accountId(), QStringLiteral("acc-cash"));
        screen->chooseSupplier(QStringLiteral("sup-1"), QStringLiteral("Acme Trading"));
        SupplierPaymentSession::type(screen->amountField(), QStringLiteral("10"));
        // The form is already open and has chosen acc-cash, so it does not learn of the change
        // until it saves.
        s.write(QStringLiteral("accounts"), QStringLiteral("UPDATE accounts SET active = 0 WHERE id = 'acc-cash'"));
        QTest::mouseClick(screen->saveButton(), Qt::LeftButton);
        QTRY_VERIFY(!s.toasts().isEmpty());
        // The toast and the end of saving are waited for separately, so that the tables are read
        // after the attempt is over.
        QTRY_VERIFY(!screen->isSaving());
        const QString toast = s.toasts().value(0);
        QVERIFY2(toast.startsWith(QStringLiteral("Failed to save voucher: ")) && toast.contains(QStringLiteral("Account is inactive: Main Cash")),
                 qPrintable(toast));
        // The account is refused before anything is kept: no payment, no queue entry and no
        // request to the server. A payment left in the queue would be sent later.
        QVERIFY(s.rows(QStringLiteral("SELECT id FROM supplier_payments")).empty());
        QVERIFY(s.rows(QStringLiteral("SELECT id FROM sync_queue")).empty());
        QVERIFY(s.tenant.requestsTo(QStringLiteral("/api/v1/purchase/payment/store")).isEmpty());

        // Leaves the route first, so that open() comes back to a new form and not to the one still
        // holding acc-cash.
        s.go(QStringLiteral("/supplier-dues"));
        screen = open(s);
        QVERIFY(screen);
        QTRY_VERIFY(!screen->accountLoadingBar(SupplierPaymentScreen::pettyCashSlot));
        QCOMPARE(chipLabels(screen), (QStringList{"-", "Bank", "Petty Cash"}));
        // Bank and petty cash are offered, but neither is chosen in place of the cash account.
        QCOMPARE(screen->accountId(), QString());
        QVERIFY(!screen->accountLine());
    }

    void balancePanel_data()
    {
        QTest::addColumn<QString>("supplier");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QColor>("accent");
        QTest::addColumn<QString>("tag");
        // The sign of the balance picks colour and tag: above zero is owed and red, zero or below
        // is settled and green. An overpayment of 30 is shown as 30, without a minus.
        QTest::newRow("owed: red") << "sup-1" << Formatters::amount(250.75) << LedgerAccents::owed << "مستحق";
        QTest::newRow("overpaid: its size, green") << "sup-2" << Formatters::amount(30) << LedgerAccents::settled << "مدفوع";
        QTest::newRow("nothing: green") << "sup-3" << Formatters::amount(0) << LedgerAccents::settled << "مدفوع";
    }
    void balancePanel()
    {
        QFETCH(QString, supplier);
        QFETCH(QString, amount);
        QFETCH(QColor, accent);
        QFETCH(QString, tag);
        SupplierPaymentSession s({});
        SupplierPaymentScreen *screen = open(s);
        QVERIFY(screen);
        // The balance is looked up by the id. The name is shown as passed in, so the same one
        // serves for the three suppliers.
        screen->chooseSupplier(supplier, QStringLiteral("Someone"));
        QTRY_COMPARE(textOf(screen->balancePanel(), "balanceAmount"), amount);
        // The panel's colour is read from its "accent" property, which spares the test from
        // comparing pixels.
        QCOMPARE(screen->balancePanel()->property("accent").value<QColor>(), accent);
        QCOMPARE(textOf(screen->balancePanel(), "balanceTagText"), tag);
        if (supplier == QLatin1String("sup-1"))
            s.screenshot(QStringLiteral("supplier-payment-owed-ar"));
    }

    void clearingAndChangingTheSupplier()
    {
        SupplierPaymentSession s({.language = QStringLiteral("en")});
        SupplierPaymentScreen *screen = open(s);
        QVERIFY(screen);
        screen->chooseSupplier(QStringLiteral("sup-1"), QStringLiteral("Acme Trading"));
        SupplierPaymentSession::type(screen->amountField(), QStringLiteral("40"));
        QTRY_COMPARE(textOf(screen->balancePanel(), "balanceTagText"), QStringLiteral("Owes"));
        QCOMPARE(screen->supplierText()->text(), QStringLiteral("Acme Trading"));
        QVERIFY(saveEnabled(screen));
        QVERIFY(screen->clearSupplierButton());
        QTest::mouseClick(screen->clearSupplierButton(), Qt::LeftButton);
        settle();
        // Clearing takes away the id and the name together, and with them the panel. The hint
        // comes back in the supplier box.
        QCOMPARE(screen->supplierId(), QString());
        QCOMPARE(screen->supplierName(), QString());
        QVERIFY(!screen->balancePanel());
        QCOMPARE(screen->supplierText()->text(), QStringLiteral("Select Supplier"));
        // The 40 typed before is still in the field; without a supplier it is not enough.
        QVERIFY(!saveEnabled(screen));
        // The panel has to show the new supplier's own balance, 30 and settled, and nothing of the
        // 250.75 owed to the one before.
        screen->chooseSupplier(QStringLiteral("sup-2"), QStringLiteral("بيت التوريد"));
        QTRY_COMPARE(textOf(screen->balancePanel(), "balanceTagText"), QStringLiteral("Paid"));
        QCOMPARE(textOf(screen->balancePanel(), "balanceAmount"), Formatters::amount(30));
    }

    void liveBalanceChangeIsShown()
    {
        SupplierPaymentSession s({});
        SupplierPaymentScreen *screen = open(s);
        QVERIFY(screen);
        screen->chooseSupplier(QStringLiteral("sup-1"), QStringLiteral("Acme Trading"));
        QTRY_COMPARE(textOf(screen->balancePanel(), "balanceAmount"), Formatters::amount(250.75));
        // The entry settles what sup-1 is owed: 250.75 - 250.75 = 0, and zero counts as paid.
        s.journal(QStringLiteral("v-9"), QStringLiteral("sup-1"), 250.75, 0);
        // Makes the provider read the journal again. The form follows by itself, without the
        // supplier being chosen a second time.
        s.scope().invalidate(supplierBalanceProvider(QStringLiteral("sup-1")));
        QTRY_COMPARE(textOf(screen->balancePanel(), "balanceAmount"), Formatters::amount(0));
        QCOMPARE(textOf(screen->balancePanel(), "balanceTagText"), QStringLiteral("مدفوع"));
    }

    void unreadableBalanceHidesThePanel()
    {
        // Replaces the balance provider with one whose reading fails, whichever supplier is asked
        // for.
        SupplierPaymentSession s({.overrides = {supplierBalanceProvider.overrideWith([](Ref &, const QString &) {
            return toFuture([]() -> QCoro::Task<double> {
                throw std::runtime_error("no journal");
                // Not reached, but needed: a lambda is a coroutine only if its body holds a co_
                // keyword. Without this line the exception would leave the call itself instead of
                // arriving through the future.
                co_return 0.0;
            }());
        })}});
        SupplierPaymentScreen *screen = open(s);
        QVERIFY(screen);
        screen->chooseSupplier(QStringLiteral("sup-1"), QStringLiteral("Acme Trading"));
        settle(3);
        // A failed reading shows no panel at all, rather than a zero that would look like a
        // settled account.
        QVERIFY(!screen->balancePanel());
        SupplierPaymentSession::type(screen->amountField(), QStringLiteral("5"));
        // The balance is there to inform; saving does not wait for it.
        QVERIFY(saveEnabled(screen));
    }

    void anOlderBalanceReadingAnsweringLastIsDropped()
    {
        // Each reading is held open until the test answers it, so two can be in flight at once.
        auto readings = std::make_shared<std::vector<std::shared_ptr<QPromise<double>>>>();
        // The override keeps a share in the list of readings, so the test and the provider work on
        // the same promises. The order in the list is the order in which the readings began.
        SupplierPaymentSession s({.overrides = {supplierBalanceProvider.overrideWith([readings](Ref &, const QString &) {
            // Shared because the list has to keep the promise alive after this call returns. A
            // QPromise destroyed before it is finished cancels its future.
            auto reading = std::make_shared<QPromise<double>>();
            reading->start();
            readings->push_back(reading);
            return reading->future();
        })}});
        const auto answer = [&readings](std::size_t index, double balance) {
            (*readings)[index]->addResult(balance);
            (*readings)[index]->finish();
        };
        SupplierPaymentScreen *screen = open(s);
        QVERIFY(screen);
        screen->chooseSupplier(QStringLiteral("sup-1"), QStringLiteral("Acme Trading"));
        QTRY_COMPARE(readings->size(), std::size_t(1));
        // Starts a second reading while the first is still unanswered, which is the overlap the
        // test needs.
        s.scope().invalidate(supplierBalanceProvider(QStringLiteral("sup-1")));
        QTRY_COMPARE(readings->size(), std::size_t(2));
        // The newer reading answers first and its 100 is shown.
        answer(1, 100);
        QTRY_COMPARE(textOf(screen->balancePanel(), "balanceAmount"), Formatters::amount(100));
        // Now the older one answers with 250.75. Shown, it would put an outdated balance over the
        // current one.
        answer(0, 250.75);
        // Gives the late answer time to arrive. Checked at once, the panel would still say 100
        // even if the form took the old value.
        settle(3);
        QCOMPARE(textOf(screen->balancePanel(), "balanceAmount"), Formatters::amount(100));
    }

    void supplierPicker()
    {
        SupplierPaymentSession s({});
        SupplierPaymentScreen *screen = open(s);
        QVERIFY(screen);
        screen->supplierBox()->tap();
        settle(2);
        QList<SupplierPickerSheet *> sheets = s.openModals<SupplierPickerSheet>();
        QCOMPARE(sheets.size(), 1);
        SupplierPickerSheet *sheet = sheets[0];
        // Loading has to end before the rows are compared, and the search field is to have the
        // focus without a tap.
        QTRY_VERIFY(!sheet->isLoading());
        QTRY_COMPARE(sheet->window()->focusWidget(), sheet->searchBar()->editor());
        // Suppliers only, by name; a supplier without a name shows "?".
        QStringList names;
        for (const Contact &c : sheet->suppliers())
            names << c.name;
        // The nameless supplier sorts first, then the Latin name, then the Arabic one. The contact
        // keeps its empty name; the "?" belongs to the row.
        QCOMPARE(names, (QStringList{"", "Acme Trading", "بيت التوريد"}));
        QCOMPARE(sheet->rows().size(), 3);
        QCOMPARE(textOf(sheet->rows()[1], "supplierRowPhone"), QStringLiteral("0770 123 4567"));
        QCOMPARE(textOf(sheet->rows()[2], "supplierRowPhone"), QStringLiteral("<none>"));
        s.screenshotShown(sheet, QStringLiteral("supplier-picker-ar"));

        QTest::keyClicks(sheet->searchBar()->editor(), QStringLiteral("zzz"));
        // Both conditions are needed, since a list can also be empty while a search is still
        // running.
        QTRY_VERIFY(!sheet->isLoading() && sheet->suppliers().empty());
        QVERIFY(sheet->emptyText());
        QCOMPARE(sheet->emptyText()->text(), QStringLiteral("لا يوجد موردون"));
        QVERIFY(sheet->emptyText()->isVisible());
        sheet->searchBar()->clear();
        // The digits match the phone number of sup-1 and no name, so the search covers phone
        // numbers as well.
        QTest::keyClicks(sheet->searchBar()->editor(), QStringLiteral("0770"));
        QTRY_COMPARE(sheet->suppliers().size(), size_t(1));
        QCOMPARE(sheet->suppliers()[0].id, QStringLiteral("sup-1"));
        // rows() and suppliers() share their order, so the first row is the supplier just checked.
        // Choosing it closes the sheet and fills the form.
        QTest::mouseClick(sheet->rows()[0], Qt::LeftButton);
        settle(2);
        QVERIFY(s.openModals<SupplierPickerSheet>().isEmpty());
        QCOMPARE(screen->supplierId(), QStringLiteral("sup-1"));
        QCOMPARE(screen->supplierText()->text(), QStringLiteral("Acme Trading"));
        QTRY_VERIFY(screen->balancePanel());

        // Closed without a choice: nothing changes.
        screen->supplierBox()->tap();
        settle(2);
        sheets = s.openModals<SupplierPickerSheet>();
        QCOMPARE(sheets.size(), 1);
        // Dismissing the layer closes the sheet without a choice, and the earlier supplier has to
        // stay.
        VModalLayer::of(sheets[0])->dismiss();
        settle(2);
        QCOMPARE(screen->supplierId(), QStringLiteral("sup-1"));
    }

    // A shop with thousands of suppliers: the picker holds a screenful of rows, and keys typed in a
    // burst, Arabic ones included, all reach the search, whose list is the one of the whole text.
    void aLongSupplierListKeepsUpWithTheKeys()
    {
        SupplierPaymentSession s({});
        // Writes 3000 suppliers in one statement. Every 300th has an Arabic name (300, 600 and so
        // on to 3000), which makes ten; the others are numbered in Latin letters.
        s.exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
                              "INSERT INTO contacts (id, name, phone, is_supplier) SELECT printf('bulk-%04d', i), "
                              "CASE WHEN i % 300 = 0 THEN printf('ريم العلي %d', i) ELSE printf('Supplier %04d', i) END, "
                              "printf('0790%06d', i), 1 FROM n"));
        SupplierPaymentScreen *screen = open(s);
        QVERIFY(screen);
        screen->supplierBox()->tap();
        settle(2);
        const QList<SupplierPickerSheet *> sheets = s.openModals<SupplierPickerSheet>();
        QCOMPARE(sheets.size(), 1);
        SupplierPickerSheet *sheet = sheets[0];
        // The 3000 written here and the three the session starts with.
        QTRY_COMPARE(sheet->suppliers().size(), size_t(3003));
        QTRY_VERIFY(!sheet->rows().isEmpty());
        // The list knows 3003 suppliers but builds widgets for about a screenful. One widget per
        // supplier would make opening and each search slow.
        QVERIFY2(sheet->rows().size() < 40, qPrintable(QString::number(sheet->rows().size()) + QStringLiteral(" rows built")));

        QWidget *editor = sheet->searchBar()->editor();
        const QString typed = QStringLiteral("ريم ال");
        // QTest::keyClicks() finds its keys through Latin-1, which has no Arabic letters. Each
        // character is therefore sent as the text of an unknown key, straight after the one
        // before.
        for (const QChar c : typed)
            QTest::sendKeyEvent(QTest::Click, editor, Qt::Key_unknown, QString(c), Qt::NoModifier);
        // No character may be lost while searches for the shorter texts are under way.
        QCOMPARE(sheet->searchBar()->text(), typed);
        // The ten Arabic names from the insert; the loop below checks each of them against the
        // whole text, not just its first letters.
        QTRY_COMPARE(sheet->suppliers().size(), size_t(10));
        for (const Contact &c : sheet->suppliers())
            QVERIFY2(c.name.startsWith(typed), qPrintable(c.name));
        QTRY_VERIFY(!sheet->rows().isEmpty());
        // The first row has to show the first supplier of the new list, not a name left over from
        // the long one.
        QCOMPARE(textOf(sheet->rows()[0], "supplierRowName"), sheet->suppliers()[0].name);

        sheet->searchBar()->clear();
        QTRY_COMPARE(sheet->suppliers().size(), size_t(3003));
        // Going back to the long list must not build a widget for each supplier either.
        QVERIFY(sheet->rows().size() < 40);
    }

    void datePicker()
    {
        SupplierPaymentSession s({.language = QStringLiteral("en")});
        SupplierPaymentScreen *screen = open(s);
        QVERIFY(screen);
        // Kept with its time of day, so that the check after dismissing also notices a date reset
        // to midnight.
        const QDateTime opened = screen->paymentDate();
        // Read from the app's own clock provider, so the upper limit below is worked out from the
        // same source of time.
        const QDate today = s.scope().read(clockProvider)->now().toLocalTime().date();
        QTest::mouseClick(screen->dateBox(), Qt::LeftButton);
        settle(2);
        QList<PaymentDatePicker *> pickers = s.openModals<PaymentDatePicker>();
        QCOMPARE(pickers.size(), 1);
        QCalendarWidget *calendar = pickers[0]->calendar();
        // Days can be chosen from 1 January 2020 up to 365 days from today, and the calendar
        // starts on the form's present date.
        QCOMPARE(calendar->minimumDate(), QDate(2020, 1, 1));
        QCOMPARE(calendar->maximumDate(), today.addDays(365));
        QCOMPARE(calendar->selectedDate(), opened.date());
        s.screenshotShown(pickers[0], QStringLiteral("supplier-payment-date-en"));
        // Dismissed: the date stays.
        VModalLayer::of(pickers[0])->dismiss();
        settle(2);
        QCOMPARE(screen->paymentDate(), opened);

        QTest::mouseClick(screen->dateBox(), Qt::LeftButton);
        settle(2);
        pickers = s.openModals<PaymentDatePicker>();
        QCOMPARE(pickers.size(), 1);
        // One day before the lower limit: the calendar moves it to the limit, so a day out of
        // range cannot be confirmed.
        pickers[0]->calendar()->setSelectedDate(QDate(2019, 12, 31));
        QCOMPARE(pickers[0]->calendar()->selectedDate(), QDate(2020, 1, 1));
        // A leap day within the range. It reaches the form only through confirm(), and does so as
        // midnight of that day.
        pickers[0]->calendar()->setSelectedDate(QDate(2024, 2, 29));
        pickers[0]->confirm();
        settle(2);
        QCOMPARE(screen->paymentDate(), QDateTime(QDate(2024, 2, 29), QTime(0, 0)));
        QCOMPARE(screen->dateText()->text(), Formatters::date(QDateTime(QDate(2024, 2, 29), QTime(0, 0))));
    }

    void approveSwitch()
    {
        SupplierPaymentSession s({});
        SupplierPaymentScreen *screen = open(s);
        QVERIFY(screen);
        auto *icon = screen->findChild<MaterialIconView *>(QStringLiteral("approveIcon"));
        QVERIFY(icon);
        // The icon must not have the settled colour at first, or the check after the click would
        // prove nothing.
        QVERIFY(icon->color() != LedgerAccents::settled);
        screen->approveSwitch()->click();
        QVERIFY(screen->approveImmediately());
        // The click has to change both the value that is saved and the icon's colour.
        QCOMPARE(icon->color(), LedgerAccents::settled);
        screen->approveSwitch()->click();
        QVERIFY(!screen->approveImmediately());
    }

    void saveRecordsACashPaymentAndGoesBack_data()
    {
        // A chip of -1 leaves the account the form chose itself. In the notes column "<null>"
        // stands for NULL, so that it can be told from an empty text.
        QTest::addColumn<bool>("reachable");
        QTest::addColumn<int>("chip");
        QTest::addColumn<QString>("narration");
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("notes");
        QTest::newRow("sent, no narration: no notes") << true << -1 << "" << "acc-cash" << "<null>";
        // The account changes but the payment method does not: this form records cash whichever
        // account pays.
        QTest::newRow("sent from the bank: still cash") << true << int(SupplierPaymentScreen::bankSlot) << "Rent March" << "acc-bank"
                                                        << "Rent March";
        // Three spaces are stored as typed, while an untouched field is stored as NULL.
        QTest::newRow("spaces are kept") << true << int(SupplierPaymentScreen::pettyCashSlot) << "   " << "acc-petty" << "   ";
        // An unreachable server does not fail the save. The payment is recorded here, marked
        // unsynced, and waits in the queue.
        QTest::newRow("server unreachable: queued, still a success") << false << -1 << "by hand" << "acc-cash" << "by hand";
    }
    void saveRecordsACashPaymentAndGoesBack()
    {
        QFETCH(bool, reachable);
        QFETCH(int, chip);
        QFETCH(QString, narration);
        QFETCH(QString, account);
        QFETCH(QString, notes);
        SupplierPaymentSession s({});
        // Puts a page underneath, which open() does not do, so that a successful save has
        // somewhere to go back to.
        s.go(QStringLiteral("/dashboard"));
        // The push is still running while the form is open, so its task is kept and finished after
        // the form has closed.
        auto pushing = s.router().push(QStringLiteral("/supplier-payment"));
        settle(3);
        auto *screen = qobject_cast<SupplierPaymentScreen *>(s.currentScreen());
        QVERIFY(screen);
        // The account arrives after the form does. A chip tapped before that could be overruled,
        // and Save would still be disabled.
        QTRY_COMPARE(screen->accountId(), QStringLiteral("acc-cash"));
        screen->chooseSupplier(QStringLiteral("sup-1"), QStringLiteral("Acme Trading"));
        if (chip >= 0)
            QTest::mouseClick(screen->accountChip(SupplierPaymentScreen::AccountSlot(chip)), Qt::LeftButton);
        SupplierPaymentSession::type(screen->amountField(), QStringLiteral("120.5"));
        if (!narration.isEmpty())
            SupplierPaymentSession::type(screen->narrationField(), narration);
        screen->setPaymentDay(QDate(2026, 3, 5));
        QVERIFY(saveEnabled(screen));
        // The tenant goes away after the form has loaded, so the send is what meets the missing
        // server.
        if (!reachable)
            s.tenant.goAway();
        QTest::mouseClick(screen->saveButton(), Qt::LeftButton);
        QTRY_COMPARE(s.router().currentPath(), QStringLiteral("/dashboard"));
        // Wraps the push in a task without a result, since what the form returns does not matter
        // here. Finishing it shows that going back has ended the push.
        test::finish([](auto task) -> QCoro::Task<void> { co_await task; }(std::move(pushing)));

        QCOMPARE(s.toasts(), QStringList{QStringLiteral("تم حفظ دفعة المورد بنجاح")});
        QCOMPARE(s.toastKind(), std::optional<VToastKind>(VToastKind::ok));
        const auto rows = s.rows(QStringLiteral("SELECT * FROM supplier_payments"));
        QCOMPARE(rows.size(), size_t(1));
        const QueryRow &row = rows[0];
        QCOMPARE(row.read<QString>(u"supplier_id"), QStringLiteral("sup-1"));
        QCOMPARE(row.read<QString>(u"payment_account_id"), account);
        QCOMPARE(row.read<double>(u"amount"), 120.5);
        QCOMPARE(row.read<QString>(u"payment_method"), QStringLiteral("cash"));
        // No invoice is attached, so the list later shows such a payment as a prepayment.
        QCOMPARE(row.readNullable<QString>(u"purchase_invoice_id"), std::nullopt);
        QCOMPARE(row.readNullable<QString>(u"notes").value_or(QStringLiteral("<null>")), notes);
        // The column holds seconds since the epoch, here for midnight local time on 5 March 2026,
        // as set by setPaymentDay().
        QCOMPARE(row.read<qint64>(u"payment_date"), QDateTime(QDate(2026, 3, 5), QTime(0, 0)).toSecsSinceEpoch());
        QCOMPARE(row.read<bool>(u"synced"), reachable);
        // The payment is sent exactly once, or not at all when the tenant has gone away.
        QCOMPARE(s.tenant.requestsTo(QStringLiteral("/api/v1/purchase/payment/store")).size(), reachable ? 1 : 0);
        // Finished entries are left out, so it does not matter whether a sent payment's entry is
        // removed or marked completed. An unsent one must leave exactly one.
        QCOMPARE(s.rows(QStringLiteral("SELECT id FROM sync_queue WHERE entity_type = 'supplier_payment' AND status <> 'completed'")).size(),
                 reachable ? size_t(0) : size_t(1));
    }

    void failedSaveKeepsTheForm()
    {
        SupplierPaymentSession s({.language = QStringLiteral("en")});
        SupplierPaymentScreen *screen = open(s);
        QVERIFY(screen);
        // Makes SQLite itself refuse the insert with a known message. The trigger is added after
        // the form has opened, so loading is not affected.
        s.exec(QStringLiteral("CREATE TRIGGER refuse_payments BEFORE INSERT ON supplier_payments BEGIN SELECT RAISE(ABORT, 'disk is full'); END"));
        screen->chooseSupplier(QStringLiteral("sup-1"), QStringLiteral("Acme Trading"));
        SupplierPaymentSession::type(screen->amountField(), QStringLiteral("10"));
        SupplierPaymentSession::type(screen->narrationField(), QStringLiteral("kept"));
        QTest::mouseClick(screen->saveButton(), Qt::LeftButton);
        QTRY_VERIFY(!s.toasts().isEmpty());
        // Waits for the attempt to be over, because Save stays disabled while it runs and is
        // checked below.
        QTRY_VERIFY(!screen->isSaving());
        const QString toast = s.toasts().value(0);
        // The database's own message follows the fixed opening, so the user learns the reason.
        QVERIFY2(toast.startsWith(QStringLiteral("Failed to save voucher: ")) && toast.contains(QStringLiteral("disk is full")), qPrintable(toast));
        QCOMPARE(s.toastKind(), std::optional<VToastKind>(VToastKind::danger));
        // The very same screen object, not a new form on the same route, which would have lost the
        // input.
        QCOMPARE(s.currentScreen(), static_cast<QWidget *>(screen));
        QCOMPARE(screen->amountField()->text(), QStringLiteral("10"));
        QCOMPARE(screen->narrationField()->text(), QStringLiteral("kept"));
        QCOMPARE(screen->supplierId(), QStringLiteral("sup-1"));
        // Nothing has to be typed again: the user can press Save a second time.
        QVERIFY(saveEnabled(screen));
        // The toast fades in. The screenshot waits until it is fully shown.
        QTRY_COMPARE(s.window()->findChildren<VToast *>().value(0)->appearance(), 1.0);
        s.screenshot(QStringLiteral("supplier-payment-failed-en"));
    }

    void leavingWhileSavingShowsNothing()
    {
        SupplierPaymentSession s({});
        s.go(QStringLiteral("/dashboard"));
        auto pushing = s.router().push(QStringLiteral("/supplier-payment"));
        settle(3);
        // A guarded pointer, because leaving the route destroys the form while its save is still
        // running.
        QPointer<SupplierPaymentScreen> screen = qobject_cast<SupplierPaymentScreen *>(s.currentScreen());
        QVERIFY(screen);
        QTRY_COMPARE(screen->accountId(), QStringLiteral("acc-cash"));
        screen->chooseSupplier(QStringLiteral("sup-1"), QStringLiteral("Acme Trading"));
        SupplierPaymentSession::type(screen->amountField(), QStringLiteral("7"));
        QTest::mouseClick(screen->saveButton(), Qt::LeftButton);
        // The click sets the flag before the save first waits for anything, and the disabled
        // button keeps a second tap from saving the payment twice.
        QVERIFY(screen->isSaving());
        QVERIFY(!screen->saveButton()->isEnabled());
        s.router().go(QStringLiteral("/supplier-dues"));
        // The form is gone before the save is checked, so whatever the save does from here on has
        // to manage without it.
        QTRY_VERIFY(!screen);
        // Leaving does not cancel the save: the payment is stored and reaches the server.
        QTRY_COMPARE(s.rows(QStringLiteral("SELECT id FROM supplier_payments WHERE synced = 1")).size(), size_t(1));
        // Gives a late toast or a late step back time to appear before the checks that there is
        // none.
        settle(3);
        QVERIFY(s.toasts().isEmpty());
        // On success the save normally goes back a page. Here that would take the user off a page
        // opened since.
        QCOMPARE(s.router().currentPath(), QStringLiteral("/supplier-dues"));
        // The form was left by go() and not by going back, and the push has to end in that case
        // too.
        test::finish([](auto task) -> QCoro::Task<void> { co_await task; }(std::move(pushing)));
    }
};

VELMORA_TEST_MAIN(SupplierPaymentScreenTest)
#include "tst_supplier_payment_screen.moc"
