/*
 * Runs a screen against real tables while the time and the network state are fixed by the test. A
 * test seeds rows through the add methods, which go through exec so that watched queries hear of
 * the change, then opens a location and gets the screen back as the type it expects. After acting
 * on the widgets it reads the tables with rows and count, or looks in the window for toasts and
 * confirmations. The clock and the database are the same ones the screen uses, both reached
 * through the session's provider scope.
 */
#pragma once

// What the HR screen tests share: a signed-in session on a temporary database, offline, with a
// manual clock, the rows a test needs written straight to the tables (waking the screens' watched
// queries as a write of the program would), and the messages and confirmations the screens show.

#include "core/db/database_test_support.h"
#include "core/platform/clock.h"
#include "core/platform/connectivity_monitor.h"
#include "core/platform/platform_providers.h"
#include "core/platform/uuid.h"
#include "core/router/ui/router_view.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_confirm_dialog.h"
#include "shared/widgets/v_toast.h"
#include "support/ui/session_fixture.h"
#include "support/ui/settle.h"

#include <QTest>

#include <memory>
#include <optional>

namespace velmora::test {

class HrScreenSession {
public:
    // An aggregate, so a test names just the fields it changes, as in {.language = "ar"}, and the
    // others keep these defaults.
    struct Options {
        QString language = QStringLiteral("en");
        int width = 1000;
        int height = 760;
        // Local time.
        QDateTime now = QDateTime(QDate(2026, 1, 15), QTime(9, 30), Qt::LocalTime);
    };

    // The clock gets the instant in UTC while Options gives it in local time, so 09:30 here is
    // 09:30 on the screen in whichever zone the test runs.
    explicit HrScreenSession(Options options)
        : clock(std::make_shared<ManualClock>(options.now.toUTC()))
        , session({.language = options.language,
                   .width = options.width,
                   .height = options.height,
                   .overrides = {clockProvider.overrideWithValue(std::shared_ptr<Clock>(clock)),
                                 connectivityMonitorProvider.overrideWithValue(offline())}})
    {
    }
    // A separate constructor, because a default argument of Options{} would need the nested
    // struct's member initialisers before the enclosing class is complete, which common compilers
    // reject.
    HrScreenSession() : HrScreenSession(Options{}) {}

    std::shared_ptr<AppDatabase> db() { return session.scope().read(appDatabaseProvider); }
    ProviderScope &scope() { return session.scope(); }

    void exec(const QString &sql, SqlArgs args = {})
    {
        // The tables are listed whatever the statement touches. A write to a table outside this
        // list would not be announced to watched queries, so add the table here when a test needs
        // it.
        result(db()->customUpdate(sql, std::move(args),
                                  {"contacts", "attendances", "employee_salaries", "payrolls", "payroll_items", "sync_queue"}));
    }
    std::vector<QueryRow> rows(const QString &sql, SqlArgs args = {}) { return result(db()->customSelect(sql, std::move(args)).get()); }
    // The text is pasted after FROM, so it can carry a condition too, as in "attendances WHERE
    // status = 'present'".
    qint64 count(const QString &from)
    {
        return result(db()->customSelect(QStringLiteral("SELECT COUNT(*) AS n FROM ") + from).getSingle()).read<qint64>(u"n");
    }

    void addEmployee(const QString &id, const QString &name, std::optional<QString> phone = std::nullopt)
    {
        exec(QStringLiteral("INSERT INTO contacts (id, name, phone, is_employee) VALUES (?, ?, ?, 1)"),
             {id, name, phone ? SqlValue(*phone) : SqlValue()});
    }
    // The day is stored as the seconds of its local midnight, the same form the selected date has.
    // Nothing here looks for an existing record, so two calls for one day insert two rows.
    void addAttendance(const QString &contactId, QDate day, const QString &status, std::optional<QString> checkIn = std::nullopt,
                       std::optional<QString> checkOut = std::nullopt)
    {
        exec(QStringLiteral("INSERT INTO attendances (id, contact_id, date, status, check_in, check_out) VALUES (?, ?, ?, ?, ?, ?)"),
             {newUuidV4(), contactId, QDateTime(day, QTime(0, 0), Qt::LocalTime).toSecsSinceEpoch(), status,
              checkIn ? SqlValue(*checkIn) : SqlValue(), checkOut ? SqlValue(*checkOut) : SqlValue()});
    }
    void addSalary(const QString &id, const QString &contactId, double base, double allowances, double deductions,
                   const QString &frequency = QStringLiteral("monthly"), bool active = true)
    {
        exec(QStringLiteral("INSERT INTO employee_salaries (id, contact_id, base_salary, allowances, deductions, payment_frequency, active) "
                            "VALUES (?, ?, ?, ?, ?, ?, ?)"),
             {id, contactId, base, allowances, deductions, frequency, active ? 1 : 0});
    }
    void addPayroll(const QString &id, int month, int year, const QString &status, double total = 0)
    {
        // The reference is built from year and padded month: month 3 of 2026 gives PAY-2026-03.
        exec(QStringLiteral("INSERT INTO payrolls (id, reference, month, year, status, total_amount) VALUES (?, ?, ?, ?, ?, ?)"),
             {id, QStringLiteral("PAY-%1-%2").arg(year).arg(month, 2, 10, QLatin1Char('0')), month, year, status, total});
    }
    // The net is stored as given and not worked out from the other amounts. The days come before
    // allowances and deductions in the parameters, but after them in the statement.
    void addItem(const QString &id, const QString &payrollId, const QString &contactId, double base, double net,
                 const QString &status = QStringLiteral("pending"), int worked = 0, int absent = 0, double allowances = 0,
                 double deductions = 0)
    {
        exec(QStringLiteral("INSERT INTO payroll_items (id, payroll_id, contact_id, base_salary, allowances, deductions, days_worked, "
                            "days_absent, net_salary, status) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
             {id, payrollId, contactId, base, allowances, deductions, worked, absent, net, status});
    }

    // Returns null when the location leads to a screen of another type, so callers check the
    // result before using it.
    template <typename S> S *open(const QString &location)
    {
        session.go(location);
        return qobject_cast<S *>(session.view()->currentScreen());
    }
    template <typename S> S *current() const { return qobject_cast<S *>(session.view()->currentScreen()); }

    QStringList toasts() const
    {
        QStringList out;
        for (auto *t : session.window()->findChildren<VToast *>())
            out << t->message();
        return out;
    }
    VConfirmDialog *confirmation() const { return session.window()->findChild<VConfirmDialog *>(); }
    // Answers the open confirmation; false when none is open.
    bool answer(bool confirm)
    {
        VConfirmDialog *dialog = nullptr;
        // With no dialog, false comes back only after the whole default wait has passed.
        if (!QTest::qWaitFor([&] { return (dialog = confirmation()) != nullptr; }))
            return false;
        QTest::mouseClick(confirm ? dialog->confirmButton() : dialog->cancelButton(), Qt::LeftButton);
        settle(2);
        return true;
    }

    // Must stay declared before session: members are initialised in this order, and the session's
    // overrides copy this pointer.
    std::shared_ptr<ManualClock> clock;
    SessionFixture session;

private:
    // Static because it is called while the session member is still being constructed.
    static std::shared_ptr<ConnectivityMonitor> offline()
    {
        auto monitor = std::make_shared<ConnectivityMonitor>();
        monitor->setOnline(false);
        return monitor;
    }
};

} // namespace velmora::test
