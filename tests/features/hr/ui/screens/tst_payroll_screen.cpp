// The payroll list offscreen on a temporary database: the cards' period, badge and total, the
// generate dialog's choices, a generation that opens the new payroll, and the refusals.
#include "core/router/app_router.h"
#include "features/hr/ui/screens/payroll_screen.h"
#include "features/hr/ui/widgets/hr_widgets.h"
#include "features/hr/ui/widgets/payroll_widgets.h"
#include "shared/widgets/v_empty_state.h"
#include "shared/widgets/v_modal.h"
#include "shared/widgets/v_status_badge.h"
#include "shared/widgets/v_text.h"
#include "../hr_screen_support.h"
#include "support/ui/box_bevel.h"
#include "support/test_main.h"

#include <QComboBox>
#include <QTest>

using namespace velmora;
using test::HrScreenSession;
using test::settle;

namespace {

// Opens the payroll list and waits until exactly `cards` cards are built. With 0 it does not wait,
// so a test of the empty list has to retry its own first check.
PayrollScreen *openScreen(HrScreenSession &s, int cards)
{
    auto *screen = s.open<PayrollScreen>(QStringLiteral("/hr/payroll"));
    if (screen && cards > 0)
        QTest::qWaitFor([&] { return screen->grid()->builtIndexes().size() == size_t(cards); });
    return screen;
}

// Clicks the generate button and waits for the dialog, which is searched for from the window down
// and not inside the screen. Returns null if none turned up in time.
GeneratePayrollDialog *openDialog(HrScreenSession &s, PayrollScreen *screen)
{
    QTest::mouseClick(screen->generateButton(), Qt::LeftButton);
    GeneratePayrollDialog *dialog = nullptr;
    // The lambda stores the pointer and tests it in one step, so the last lookup is what gets
    // returned.
    QTest::qWaitFor([&] { return (dialog = s.session.window()->findChild<GeneratePayrollDialog *>()) != nullptr; });
    settle();
    return dialog;
}

// Picks the entry whose data is `value`, as a user would. setCurrentIndex does not emit activated,
// which Qt keeps for choices made by the user, so the signal is sent by hand for code that listens
// to it. The value must be in the box: findData gives -1 otherwise, and that clears the selection.
void choose(QComboBox *box, int value)
{
    const int index = box->findData(value);
    box->setCurrentIndex(index);
    Q_EMIT box->activated(index);
}

// Stores one employee with a salary of 3000, the least these tests need for a generation to go
// through.
void addActiveSalary(HrScreenSession &s)
{
    s.addEmployee(QStringLiteral("c-1"), QStringLiteral("Amal"));
    s.addSalary(QStringLiteral("s-1"), QStringLiteral("c-1"), 3000, 0, 0);
}

} // namespace

// Exercises the payroll list and its generate dialog from the click to the stored row. A test
// fills the database first, opens the list, then opens the dialog and either generates, cancels or
// is refused. The outcome is read from the route, the payrolls table and the snack bars. Left
// untouched, the dialog is set to January 2026, and the refusal for an existing payroll is built
// on that preset.
class PayrollScreenTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void theDialogStartsAtThisMonth()
    {
        HrScreenSession s;
        auto *screen = openScreen(s, 0);
        GeneratePayrollDialog *dialog = openDialog(s, screen);
        QVERIFY(dialog);
        QStringList years;
        for (int i = 0; i < dialog->yearPicker()->count(); ++i)
            years << dialog->yearPicker()->itemText(i);
        // The years reach two to either side of the preset one: 2026 gives 2024 to 2028.
        QCOMPARE(years, (QStringList{"2024", "2025", "2026", "2027", "2028"}));
        QCOMPARE(dialog->yearPicker()->currentData().toInt(), 2026);
        QCOMPARE(dialog->monthPicker()->count(), 12);
        // Months are numbered from 1 in the data while the entries count from 0, so January is
        // entry 0 with data 1.
        QCOMPARE(dialog->monthPicker()->currentData().toInt(), 1);
        // The month names of the language shown.
        QCOMPARE(dialog->monthPicker()->itemText(0), QStringLiteral("January"));
        QCOMPARE(dialog->monthPicker()->itemText(11), QStringLiteral("December"));
    }

    // The period boxes are the app's rounded boxes alone: no platform drop-down paints its bevel, a
    // dark edge, along a box's end, in either direction.
    void periodPickersDrawNoPlatformBevel_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("English") << "en";
        QTest::newRow("Arabic") << "ar";
    }
    void periodPickersDrawNoPlatformBevel()
    {
        QFETCH(QString, language);
        HrScreenSession s({.language = language, .width = 1100, .height = 800});
        auto *screen = openScreen(s, 0);
        GeneratePayrollDialog *dialog = openDialog(s, screen);
        QVERIFY(dialog);
        // The helper's QString is compared, not a yes or no, so a failure prints what it returned
        // for that box.
        for (QComboBox *box : {dialog->monthPicker(), dialog->yearPicker()})
            QCOMPARE(test::darkPixelAtBoxEnd(box), QString());
    }

    void generatingOpensTheNewPayroll()
    {
        HrScreenSession s;
        addActiveSalary(s);
        auto *screen = openScreen(s, 0);
        GeneratePayrollDialog *dialog = openDialog(s, screen);
        // March 2025 differs from the preset in both month and year, so the stored row proves that
        // both choices were used.
        choose(dialog->monthPicker(), 3);
        choose(dialog->yearPicker(), 2025);
        QTest::mouseClick(dialog->generateButton(), Qt::LeftButton);
        // The new payroll's id is not known beforehand. Only the start of the route is awaited,
        // and the whole route is compared once the row has been read.
        QTRY_VERIFY(s.session.router().currentLocation().startsWith(QStringLiteral("/hr/payroll/")));
        const auto rows = s.rows(QStringLiteral("SELECT * FROM payrolls"));
        // This also guards rows[0] below.
        QCOMPARE(rows.size(), size_t(1));
        QCOMPARE(rows[0].read<qint64>(u"month"), 3);
        QCOMPARE(rows[0].read<qint64>(u"year"), 2025);
        QCOMPARE(s.session.router().currentLocation(), QStringLiteral("/hr/payroll/") + rows[0].read<QString>(u"id"));
        QCOMPARE(s.toasts(), QStringList{QStringLiteral("Payroll generated successfully")});
        // Pushed on top of the list.
        QCOMPARE(s.session.router().pages().size(), 2);
    }

    void refusalsAreTold_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("existing");
        QTest::addColumn<QString>("message");
        QTest::newRow("a payroll of the month exists")
            << "en" << true << "Payroll already exists for this period";
        QTest::newRow("a payroll of the month exists, Arabic") << "ar" << true << "يوجد كشف رواتب مسبق لهذه الفترة";
        // This refusal is expected with the exception's name in front, unlike the one for an
        // existing period.
        QTest::newRow("no active configuration")
            << "en" << false << "PayrollValidationException: No active salary configurations found";
    }
    void refusalsAreTold()
    {
        QFETCH(QString, language);
        QFETCH(bool, existing);
        QFETCH(QString, message);
        HrScreenSession s({.language = language});
        if (existing) {
            // With an active salary in place, the existing payroll is the only ground left for
            // refusing.
            addActiveSalary(s);
            // January 2026 is the period the dialog starts at, so generating without touching the
            // pickers runs into this payroll.
            s.addPayroll(QStringLiteral("p-1"), 1, 2026, QStringLiteral("paid"));
        }
        auto *screen = openScreen(s, existing ? 1 : 0);
        GeneratePayrollDialog *dialog = openDialog(s, screen);
        QTest::mouseClick(dialog->generateButton(), Qt::LeftButton);
        QTRY_COMPARE(s.toasts(), QStringList{message});
        QCOMPARE(s.session.router().currentLocation(), QStringLiteral("/hr/payroll"));
        // A refusal leaves the table as it was: one payroll where one existed, none otherwise.
        QCOMPARE(s.count(QStringLiteral("payrolls")), existing ? 1 : 0);
    }

    void cancellingGeneratesNothing_data()
    {
        QTest::addColumn<bool>("escape");
        QTest::newRow("Cancel") << false;
        QTest::newRow("dismissed") << true;
    }
    void cancellingGeneratesNothing()
    {
        QFETCH(bool, escape);
        HrScreenSession s;
        // A generation would succeed with this salary, so an empty table afterwards shows that
        // none was started.
        addActiveSalary(s);
        auto *screen = openScreen(s, 0);
        GeneratePayrollDialog *dialog = openDialog(s, screen);
        // The dismissed row calls the modal layer directly; no key press is sent.
        if (escape)
            VModalLayer::of(dialog)->dismiss();
        else
            QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
        // The dialog is looked up anew on each try and its old pointer is not used, since closing
        // may have destroyed it.
        QTRY_VERIFY(!s.session.window()->findChild<GeneratePayrollDialog *>());
        settle(2);
        QCOMPARE(s.count(QStringLiteral("payrolls")), 0);
        QCOMPARE(s.toasts(), QStringList());
    }

    void cardsShowPeriodBadgeAndTotal_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("badge");
        // The badge status travels as an int and is cast back before badgeVariantFor turns it into
        // the expected variant.
        QTest::addColumn<int>("look");
        QTest::newRow("approved") << "en" << "approved" << "Approved" << int(VBadgeStatus::approved);
        QTest::newRow("paid") << "en" << "paid" << "Paid" << int(VBadgeStatus::completed);
        QTest::newRow("draft") << "en" << "draft" << "Draft" << int(VBadgeStatus::draft);
        // A status the app does not know must fall back to the draft badge, in both label and
        // look.
        QTest::newRow("a status of the server's own") << "en" << "processing" << "Draft" << int(VBadgeStatus::draft);
        QTest::newRow("paid, Arabic") << "ar" << "paid" << "مدفوع" << int(VBadgeStatus::completed);
    }
    void cardsShowPeriodBadgeAndTotal()
    {
        QFETCH(QString, language);
        QFETCH(QString, status);
        QFETCH(QString, badge);
        QFETCH(int, look);
        HrScreenSession s({.language = language});
        s.addPayroll(QStringLiteral("p-1"), 3, 2026, status, 1234.5);
        auto *screen = openScreen(s, 1);
        auto *card = qobject_cast<PayrollCard *>(screen->grid()->itemWidget(0));
        QVERIFY(card);
        QCOMPARE(card->periodText(), language == u"en" ? QStringLiteral("March 2026") : QStringLiteral("مارس 2026"));
        QCOMPARE(card->badge()->label(), badge);
        QCOMPARE(card->badge()->variant(), badgeVariantFor(VBadgeStatus(look)));
        QCOMPARE(card->totalText(), QStringLiteral("1,234.50"));
    }

    void newestPeriodFirstAndATapOpensIt()
    {
        HrScreenSession s;
        // The older payroll is stored first and has the higher month number, so neither the order
        // of insertion nor sorting by month alone would pass: the year has to count before the
        // month.
        s.addPayroll(QStringLiteral("p-old"), 12, 2025, QStringLiteral("paid"));
        s.addPayroll(QStringLiteral("p-new"), 1, 2026, QStringLiteral("draft"));
        auto *screen = openScreen(s, 2);
        auto *first = qobject_cast<PayrollCard *>(screen->grid()->itemWidget(0));
        QCOMPARE(first->payroll().id, QStringLiteral("p-new"));
        // The second card is p-old, and the click is sent to the HrCard inside it.
        QTest::mouseClick(screen->grid()->itemWidget(1)->findChild<HrCard *>(), Qt::LeftButton, {}, QPoint(30, 20));
        QTRY_COMPARE(s.session.router().currentLocation(), QStringLiteral("/hr/payroll/p-old"));
    }

    void theEmptyStateOpensTheSameDialog()
    {
        HrScreenSession s;
        auto *screen = openScreen(s, 0);
        // Retried because openScreen does not wait when no cards are expected.
        QTRY_COMPARE(screen->states()->state(), HrStateView::State::empty);
        QCOMPARE(screen->emptyState()->titleText()->text(), QStringLiteral("No payrolls found"));
        QVERIFY(screen->emptyState()->actionButton());
        QTest::mouseClick(screen->emptyState()->actionButton(), Qt::LeftButton);
        QTRY_VERIFY(s.session.window()->findChild<GeneratePayrollDialog *>());
    }

    void screenshots_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("width");
        QTest::newRow("en tablet") << "en" << 1100;
        QTest::newRow("ar tablet") << "ar" << 1100;
        QTest::newRow("en phone") << "en" << 400;
        QTest::newRow("ar phone") << "ar" << 400;
    }
    void screenshots()
    {
        QFETCH(QString, language);
        QFETCH(int, width);
        HrScreenSession s({.language = language, .width = width, .height = 800});
        // One payroll in each status, so the picture shows the three badges together.
        s.addPayroll(QStringLiteral("p-1"), 1, 2026, QStringLiteral("draft"), 18250);
        s.addPayroll(QStringLiteral("p-2"), 12, 2025, QStringLiteral("approved"), 17900.5);
        s.addPayroll(QStringLiteral("p-3"), 11, 2025, QStringLiteral("paid"), 17600);
        auto *screen = openScreen(s, 3);
        QVERIFY(screen);
        const QString suffix = language + (width < 600 ? QStringLiteral("-phone") : QStringLiteral("-tablet"));
        s.session.screenshot(QStringLiteral("payrolls-") + suffix);
        // The list has to be captured before this, as the dialog opens over the same window.
        openDialog(s, screen);
        // Gives the dialog another quarter of a second on screen before its picture is taken.
        QTest::qWait(250);
        s.session.screenshot(QStringLiteral("payroll-generate-") + suffix);
    }
};

VELMORA_TEST_MAIN(PayrollScreenTest)
#include "tst_payroll_screen.moc"
