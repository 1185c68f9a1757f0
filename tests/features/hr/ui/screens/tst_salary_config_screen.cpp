// The salary configuration screen offscreen on a temporary database: the cards' figures, the add
// and edit dialog with its checks (a missing employee among them), the refusal of a second
// configuration for one employee, and deleting after a confirmation.
#include "core/router/ui/page_app_bar.h"
#include "features/hr/ui/screens/salary_config_screen.h"
#include "features/hr/ui/widgets/hr_widgets.h"
#include "features/hr/ui/widgets/salary_widgets.h"
#include "shared/widgets/v_empty_state.h"
#include "shared/widgets/v_status_badge.h"
#include "shared/widgets/v_text.h"
#include "shared/widgets/v_text_field.h"
#include "../hr_screen_support.h"
#include "support/test_main.h"
#include "support/ui/box_bevel.h"

#include <QComboBox>
#include <QMenu>
#include <QTest>

using namespace velmora;
using test::HrScreenSession;
using test::settle;

namespace {

// Goes to /hr/salaries and, when cards are expected, spins the event loop until the grid has built
// exactly that many. A timeout is not reported here: the screen comes back either way, and the
// caller's own checks have to show it. Passing 0 skips the wait, for tests that start without a
// configuration or do not look at the cards.
SalaryConfigScreen *openScreen(HrScreenSession &s, int cards)
{
    auto *screen = s.open<SalaryConfigScreen>(QStringLiteral("/hr/salaries"));
    if (screen && cards > 0)
        QTest::qWaitFor([&] { return screen->grid()->builtIndexes().size() == size_t(cards); });
    return screen;
}

// Gives null while there is no SalaryCard at that index, so the call can be polled until a card
// turns up.
SalaryCard *cardOf(SalaryConfigScreen *screen, int index)
{
    return qobject_cast<SalaryCard *>(screen->grid()->itemWidget(index));
}

// The lambda assigns while it polls, so the pointer holds the result of the last search: the
// dialog, or null once the wait has run out. The settling afterwards lets pending events run
// before a caller reads fields or clicks.
SalaryFormDialog *openDialog(HrScreenSession &s)
{
    SalaryFormDialog *dialog = nullptr;
    QTest::qWaitFor([&] { return (dialog = s.session.window()->findChild<SalaryFormDialog *>()) != nullptr; });
    settle();
    return dialog;
}

// The screen with its cards built, and the add dialog opened from its add button: none when the
// screen did not open.
SalaryFormDialog *openAddDialog(HrScreenSession &s, int cards = 0)
{
    SalaryConfigScreen *screen = openScreen(s, cards);
    if (!screen)
        return nullptr;
    QTest::mouseClick(screen->addButton(), Qt::LeftButton);
    return openDialog(s);
}

// Waits for the dialog to be gone from the window's object tree, not merely hidden, and gives
// false if it is still there when the wait ends.
bool dialogClosed(HrScreenSession &s)
{
    return QTest::qWaitFor([&] { return s.session.window()->findChild<SalaryFormDialog *>() == nullptr; });
}

// The contact must already be in the list: findData gives -1 for an unknown id and the picker
// would end up with no selection. Callers therefore wait for the picker to be shown or filled
// first.
void pickEmployee(SalaryFormDialog *dialog, const QString &contactId)
{
    QComboBox *picker = dialog->employeePicker();
    const int index = picker->findData(contactId);
    picker->setCurrentIndex(index);
    // setCurrentIndex does not emit activated, which Qt keeps for a choice made by the user, so
    // the signal is sent by hand to make the pick look like one.
    Q_EMIT picker->activated(index);
}

// The values come in the order of the card's columns: base, allowances, deductions, then the net
// amount, which is why last() reads the net.
QStringList figures(SalaryCard *card)
{
    QStringList out;
    for (InfoColumn *column : card->columns())
        out << column->value();
    return out;
}

} // namespace

// Each test builds its own HrScreenSession and adds its employees and salaries before it opens the
// screen, so no rows, toasts or dialogs carry over from one test or data row to the next.
class SalaryConfigScreenTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cardsShowTheirFigures_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("frequency");
        QTest::addColumn<bool>("active");
        QTest::addColumn<QString>("frequencyText");
        QTest::addColumn<QString>("badge");
        QTest::newRow("monthly, active") << "en" << "monthly" << true << "Monthly" << "Active";
        QTest::newRow("bi-weekly") << "en" << "biweekly" << true << "Bi-weekly" << "Active";
        QTest::newRow("bi-weekly in Arabic") << "ar" << "biweekly" << true << "نصف شهري" << "نشط";
        QTest::newRow("weekly, inactive") << "en" << "weekly" << false << "Weekly" << "Inactive";
        // A stored frequency outside the known ones must not leave the card blank or show the raw
        // word; it falls back to the monthly text.
        QTest::newRow("a frequency of its own reads monthly") << "en" << "quarterly" << true << "Monthly" << "Active";
    }
    void cardsShowTheirFigures()
    {
        QFETCH(QString, language);
        QFETCH(QString, frequency);
        QFETCH(bool, active);
        QFETCH(QString, frequencyText);
        QFETCH(QString, badge);
        HrScreenSession s({.language = language});
        s.addEmployee(QStringLiteral("c-1"), QStringLiteral("Amal"));
        // The three amounts are base, allowances and deductions, in that order.
        s.addSalary(QStringLiteral("s-1"), QStringLiteral("c-1"), 1000, 200, 300, frequency, active);
        auto *screen = openScreen(s, 1);
        QVERIFY(screen);
        SalaryCard *card = cardOf(screen, 0);
        QCOMPARE(card->frequencyText(), frequencyText);
        QCOMPARE(card->badge()->label(), badge);
        // The expected variant is looked up through badgeVariantFor, so the test fixes which
        // status an active or inactive salary maps to and not the look chosen for that status.
        QCOMPARE(card->badge()->variant(), badgeVariantFor(active ? VBadgeStatus::completed : VBadgeStatus::cancelled));
        // The net is base plus allowances minus deductions: 1000 + 200 - 300 = 900. The grouping
        // and the two decimals are the same for the Arabic row, which shares this expectation.
        QCOMPARE(figures(card), (QStringList{"1,000.00", "200.00", "300.00", "900.00"}));
    }

    // Each row breaks one field and expects an empty error on the other, so a message placed on
    // the wrong field fails too. An empty base is reported as missing, while a negative or
    // unreadable one gets the number message; "12a" must not pass as 12.
    void formChecks_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("allowances");
        QTest::addColumn<QString>("baseError");
        QTest::addColumn<QString>("allowancesError");
        QTest::newRow("no base salary") << "en" << "" << "0" << "This field is required" << "";
        QTest::newRow("no base salary, Arabic") << "ar" << "" << "0" << "هذا الحقل مطلوب" << "";
        QTest::newRow("a negative base salary") << "en" << "-5" << "0" << "Must be a valid number (>= 0)" << "";
        QTest::newRow("a base salary that is no number") << "en" << "12a" << "0" << "Must be a valid number (>= 0)" << "";
        QTest::newRow("negative allowances") << "en" << "1000" << "-1" << "" << "Must be a valid number (>= 0)";
        QTest::newRow("negative allowances, Arabic") << "ar" << "1000" << "-1" << "" << "يجب أن يكون رقماً صالحاً (>= 0)";
    }
    void formChecks()
    {
        QFETCH(QString, language);
        QFETCH(QString, base);
        QFETCH(QString, allowances);
        QFETCH(QString, baseError);
        QFETCH(QString, allowancesError);
        HrScreenSession s({.language = language});
        s.addEmployee(QStringLiteral("c-1"), QStringLiteral("Amal"));
        SalaryFormDialog *dialog = openAddDialog(s);
        QVERIFY(dialog);
        // isVisibleTo asks whether the picker is shown within the dialog. The wait has to come
        // before pickEmployee, which looks the contact up in the picker's items.
        QTRY_VERIFY(dialog->employeePicker()->isVisibleTo(dialog));
        // With an employee chosen, a missing employee cannot be what stops the save, so the
        // refusal comes from the amounts alone.
        pickEmployee(dialog, QStringLiteral("c-1"));
        dialog->baseSalaryField()->setText(base);
        dialog->allowancesField()->setText(allowances);
        QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
        settle(2);
        // A field without an error holds no value, which value_or turns into the empty string used
        // in the data rows.
        QCOMPARE(dialog->baseSalaryField()->errorText().value_or(QString()), baseError);
        QCOMPARE(dialog->allowancesField()->errorText().value_or(QString()), allowancesError);
        QCOMPARE(s.count(QStringLiteral("employee_salaries")), 0);
        // A refused save must leave nothing to synchronise either. The count covers the whole
        // table, so adding the employee above must not queue an entry.
        QCOMPARE(s.count(QStringLiteral("sync_queue")), 0);
        QVERIFY(s.session.window()->findChild<SalaryFormDialog *>());
    }

    // The employee and frequency boxes are the app's rounded boxes alone: no platform drop-down
    // paints its bevel, a dark strip, inside a box's end.
    void formBoxesDrawNoPlatformBevel_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("English") << "en";
        QTest::newRow("Arabic") << "ar";
    }
    void formBoxesDrawNoPlatformBevel()
    {
        QFETCH(QString, language);
        HrScreenSession s({.language = language});
        s.addEmployee(QStringLiteral("c-1"), QStringLiteral("Amal"));
        SalaryFormDialog *dialog = openAddDialog(s);
        QVERIFY(dialog);
        QTRY_VERIFY(dialog->employeePicker()->isVisibleTo(dialog));
        // The helper returns text, and an empty one means no dark pixel was found. Comparing
        // strings makes a failure print what the helper reported. Both languages are run because
        // the layout direction changes which end of the box is which.
        for (QComboBox *box : {dialog->employeePicker(), dialog->frequencyPicker()})
            QCOMPARE(test::darkPixelAtBoxEnd(box), QString());
    }

    void anEmptyAllowanceIsSavedAsZero()
    {
        HrScreenSession s;
        s.addEmployee(QStringLiteral("c-1"), QStringLiteral("Amal"));
        // The second employee is there so that picking c-2 shows the choice itself is saved, not
        // just the first entry of the list.
        s.addEmployee(QStringLiteral("c-2"), QStringLiteral("Bilal"));
        auto *screen = openScreen(s, 0);
        QTest::mouseClick(screen->addButton(), Qt::LeftButton);
        SalaryFormDialog *dialog = openDialog(s);
        QCOMPARE(dialog->title(), QStringLiteral("Add Salary"));
        QCOMPARE(dialog->allowancesField()->text(), QStringLiteral("0"));
        QTRY_COMPARE(dialog->employeePicker()->count(), 2);
        pickEmployee(dialog, QStringLiteral("c-2"));
        dialog->baseSalaryField()->setText(QStringLiteral("1500.5"));
        // Clears the "0" the field starts with, so the save has to deal with empty text; unlike an
        // empty base salary, it counts as zero and raises no error.
        dialog->allowancesField()->setText(QString());
        dialog->deductionsField()->setText(QStringLiteral("25"));
        dialog->frequencyPicker()->setCurrentIndex(2);
        // Sent by hand for the same reason as in pickEmployee. Index 2 is the bi-weekly entry, as
        // the stored value checked below confirms.
        Q_EMIT dialog->frequencyPicker()->activated(2);
        QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
        QVERIFY(dialogClosed(s));
        QCOMPARE(s.toasts(), QStringList{QStringLiteral("Salary configuration saved successfully")});
        const auto rows = s.rows(QStringLiteral("SELECT * FROM employee_salaries"));
        QCOMPARE(rows.size(), size_t(1));
        QCOMPARE(rows[0].read<QString>(u"contact_id"), QStringLiteral("c-2"));
        QCOMPARE(rows[0].read<double>(u"base_salary"), 1500.5);
        QCOMPARE(rows[0].read<double>(u"allowances"), 0.0);
        QCOMPARE(rows[0].read<double>(u"deductions"), 25.0);
        QCOMPARE(rows[0].read<QString>(u"payment_frequency"), QStringLiteral("biweekly"));
        // The screen was opened before any salary existed, so the card can only come from the list
        // refreshing after the save; it is polled because that may take a few turns of the event
        // loop.
        QTRY_VERIFY(cardOf(screen, 0));
        // 1500.5 + 0 - 25 = 1475.5, shown with grouping and two decimals.
        QCOMPARE(figures(cardOf(screen, 0)).last(), QStringLiteral("1,475.50"));
    }

    void aSecondConfigurationKeepsTheDialogOpen_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("message");
        QTest::newRow("English") << "en" << "Salary configuration already exists for this employee";
        QTest::newRow("Arabic") << "ar" << "يوجد إعداد راتب مسبق لهذا الموظف";
    }
    void aSecondConfigurationKeepsTheDialogOpen()
    {
        QFETCH(QString, language);
        QFETCH(QString, message);
        HrScreenSession s({.language = language});
        s.addEmployee(QStringLiteral("c-1"), QStringLiteral("Amal"));
        s.addSalary(QStringLiteral("s-1"), QStringLiteral("c-1"), 1000, 0, 0);
        SalaryFormDialog *dialog = openAddDialog(s, 1);
        // An employee who already has a configuration is still offered in the picker, so the
        // duplicate is refused when saving and not by leaving the name out.
        QTRY_COMPARE(dialog->employeePicker()->count(), 1);
        pickEmployee(dialog, QStringLiteral("c-1"));
        dialog->baseSalaryField()->setText(QStringLiteral("2000"));
        QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
        QTRY_COMPARE(s.toasts(), QStringList{message});
        // Compares the pointer, so a dialog that was closed and opened again would not pass.
        QVERIFY(s.session.window()->findChild<SalaryFormDialog *>() == dialog);
        // After the refusal the form must be usable again: the saving state is over, the button
        // can be pressed and the typed amount is kept for another try.
        QVERIFY(!dialog->isSaving());
        QVERIFY(dialog->saveButton()->canPress());
        QCOMPARE(dialog->baseSalaryField()->text(), QStringLiteral("2000"));
        QCOMPARE(s.count(QStringLiteral("employee_salaries")), 1);
    }

    // Saving a new configuration needs an employee, also when the list had none to offer.
    void noEmployeeChosen_data()
    {
        QTest::addColumn<bool>("withEmployees");
        QTest::addColumn<QString>("status");
        QTest::newRow("none picked") << true << "";
        QTest::newRow("no employees to pick") << false << "No employees found";
    }
    void noEmployeeChosen()
    {
        QFETCH(bool, withEmployees);
        QFETCH(QString, status);
        HrScreenSession s;
        if (withEmployees)
            s.addEmployee(QStringLiteral("c-1"), QStringLiteral("Amal"));
        SalaryFormDialog *dialog = openAddDialog(s);
        // The status text is read just after this, and it says there are no employees only once
        // the load has finished.
        QTRY_VERIFY(!dialog->isEmployeeListLoading());
        QCOMPARE(dialog->employeeStatusText(), status);
        // A valid base salary leaves the missing employee as the one reason to refuse.
        dialog->baseSalaryField()->setText(QStringLiteral("1000"));
        QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
        settle(2);
        QCOMPARE(dialog->employeeError(), QStringLiteral("This field is required"));
        // The missing employee is reported beside the field, not as a toast, unlike a duplicate
        // configuration.
        QCOMPARE(s.toasts(), QStringList());
        QCOMPARE(s.count(QStringLiteral("employee_salaries")), 0);
        QVERIFY(s.session.window()->findChild<SalaryFormDialog *>());
    }

    void editShowsTheStoredAmountsWithoutThePicker()
    {
        HrScreenSession s;
        s.addEmployee(QStringLiteral("c-1"), QStringLiteral("Amal"));
        s.addSalary(QStringLiteral("s-1"), QStringLiteral("c-1"), 1500, 200, 50, QStringLiteral("weekly"));
        auto *screen = openScreen(s, 1);
        // The click goes to the HrCard inside the SalaryCard, at a fixed point near its top left
        // corner instead of the default centre.
        QTest::mouseClick(cardOf(screen, 0)->findChild<HrCard *>(), Qt::LeftButton, {}, QPoint(40, 20));
        SalaryFormDialog *dialog = openDialog(s);
        QVERIFY(dialog);
        QCOMPARE(dialog->title(), QStringLiteral("Edit Salary"));
        // Editing has no picker at all, so callers must expect null here; the configuration stays
        // with its employee.
        QVERIFY(!dialog->employeePicker());
        // The fields show two decimals but no grouping, "1500.00" where a card would show
        // "1,500.00".
        QCOMPARE(dialog->baseSalaryField()->text(), QStringLiteral("1500.00"));
        QCOMPARE(dialog->allowancesField()->text(), QStringLiteral("200.00"));
        QCOMPARE(dialog->deductionsField()->text(), QStringLiteral("50.00"));
        QCOMPARE(dialog->frequencyPicker()->currentData().toString(), QStringLiteral("weekly"));
        dialog->baseSalaryField()->setText(QStringLiteral("1600"));
        QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
        QVERIFY(dialogClosed(s));
        const auto rows = s.rows(QStringLiteral("SELECT * FROM employee_salaries"));
        // Still one row, so the edit updated the stored configuration and did not add a second.
        // Allowances were not touched in the form and must survive the trip through the text
        // "200.00" unchanged.
        QCOMPARE(rows.size(), size_t(1));
        QCOMPARE(rows[0].read<double>(u"base_salary"), 1600.0);
        QCOMPARE(rows[0].read<double>(u"allowances"), 200.0);
        QCOMPARE(rows[0].read<QString>(u"contact_id"), QStringLiteral("c-1"));
    }

    void deleteAsksFirst_data()
    {
        QTest::addColumn<bool>("confirm");
        QTest::newRow("confirmed") << true;
        QTest::newRow("cancelled") << false;
    }
    void deleteAsksFirst()
    {
        QFETCH(bool, confirm);
        HrScreenSession s;
        s.addEmployee(QStringLiteral("c-1"), QStringLiteral("Amal"));
        s.addSalary(QStringLiteral("s-1"), QStringLiteral("c-1"), 1500, 0, 0);
        auto *screen = openScreen(s, 1);
        // The delete entry is found by position, the second in the card's menu, and is triggered
        // without opening the menu. Adding or reordering entries there means changing this index.
        cardOf(screen, 0)->menu()->actions().at(1)->trigger();
        VConfirmDialog *ask = nullptr;
        // The inner parentheses hold an assignment that is repeated on each poll, so ask points to
        // the dialog as soon as it exists.
        QTRY_VERIFY((ask = s.confirmation()));
        QCOMPARE(ask->headingText()->text(), QStringLiteral("Delete"));
        QCOMPARE(ask->bodyText()->text(), QStringLiteral("Are you sure you want to delete this salary configuration?"));
        QCOMPARE(ask->confirmButton()->variant(), VButtonVariant::danger);
        QVERIFY(s.answer(confirm));
        if (confirm) {
            QTRY_COMPARE(s.toasts(), QStringList{QStringLiteral("Salary configuration deleted")});
            QTRY_COMPARE(screen->states()->state(), HrStateView::State::empty);
        } else {
            // A cancelled delete gives no signal to wait for, so a few rounds of events are let
            // through before checking that nothing happened.
            settle(3);
            QCOMPARE(s.toasts(), QStringList());
        }
        QCOMPARE(s.count(QStringLiteral("employee_salaries")), confirm ? 0 : 1);
    }

    void theEmptyStateOpensTheAddDialog()
    {
        HrScreenSession s;
        auto *screen = openScreen(s, 0);
        // The empty state shows only after the load has found no rows, so the test waits for it
        // before using its button.
        QTRY_COMPARE(screen->states()->state(), HrStateView::State::empty);
        QCOMPARE(screen->emptyState()->titleText()->text(), QStringLiteral("No salary configurations found"));
        QVERIFY(screen->emptyState()->actionButton());
        QCOMPARE(screen->emptyState()->actionButton()->label(), QStringLiteral("Add Salary"));
        QTest::mouseClick(screen->emptyState()->actionButton(), Qt::LeftButton);
        SalaryFormDialog *dialog = openDialog(s);
        QVERIFY(dialog);
        QVERIFY(!dialog->isEditing());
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
    // Takes pictures of the screen and of the add dialog without comparing them to anything; the
    // checks only make sure that both opened.
    void screenshots()
    {
        QFETCH(QString, language);
        QFETCH(int, width);
        HrScreenSession s({.language = language, .width = width, .height = 800});
        s.addEmployee(QStringLiteral("c-1"), QStringLiteral("Amal Hassan"));
        s.addEmployee(QStringLiteral("c-2"), QStringLiteral("Bilal Omar"));
        s.addEmployee(QStringLiteral("c-3"), QStringLiteral("Dina Saleh"));
        s.addSalary(QStringLiteral("s-1"), QStringLiteral("c-1"), 4500, 750, 120);
        s.addSalary(QStringLiteral("s-2"), QStringLiteral("c-2"), 3200, 0, 0, QStringLiteral("biweekly"), false);
        s.addSalary(QStringLiteral("s-3"), QStringLiteral("c-3"), 12500, 1500, 900, QStringLiteral("weekly"));
        auto *screen = openScreen(s, 3);
        QVERIFY(screen);
        // Widths below 600 are named as phone, so English at 400 gives "salaries-en-phone" and
        // "salary-dialog-en-phone".
        const QString suffix = language + (width < 600 ? QStringLiteral("-phone") : QStringLiteral("-tablet"));
        s.session.screenshot(QStringLiteral("salaries-") + suffix);
        QTest::mouseClick(screen->addButton(), Qt::LeftButton);
        SalaryFormDialog *dialog = openDialog(s);
        QVERIFY(dialog);
        QTest::qWait(250);
        s.session.screenshot(QStringLiteral("salary-dialog-") + suffix);
    }
};

// The .moc file is included below because the Q_OBJECT class is defined in a source file; without
// it the class's meta-object code would be missing.
VELMORA_TEST_MAIN(SalaryConfigScreenTest)
#include "tst_salary_config_screen.moc"
