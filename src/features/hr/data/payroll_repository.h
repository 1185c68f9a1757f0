#pragma once

// The monthly payroll runs: generated from the active salary configurations and the month's
// attendance, approved, and paid item by item or all at once. Every step is stored with its
// outbound queue entry in one transaction; nothing is sent from here, and no voucher is booked on
// the device for a payroll.

#include "core/db/app_database.h"
#include "core/db/query_executor.h"
#include "core/db/repository_sources.h"
#include "core/db/sourced_repository.h"
#include "core/db/tables/payrolls_table.h"
#include "core/platform/clock.h"
#include "core/platform/provider_scope.h"
#include "core/utils/money.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace velmora {

class SyncQueueDao;

struct PayrollItemWithEmployee {
    PayrollItem item;
    QString employeeName;

    bool operator==(const PayrollItemWithEmployee &) const = default;
};

// A refused step; what() is "PayrollValidationException: " + the message.
class PayrollValidationException : public std::runtime_error {
public:
    explicit PayrollValidationException(QString message);
    const QString &message() const { return _message; }

    static inline const QString alreadyExists = QStringLiteral("Payroll already exists for this period");
    static inline const QString noActiveSalaries = QStringLiteral("No active salary configurations found");
    static inline const QString notFound = QStringLiteral("Payroll not found");
    static inline const QString notDraft = QStringLiteral("Only draft payrolls can be approved");
    static inline const QString invalidMonth = QStringLiteral("The payroll month must be between 1 and 12");
    // %1: the employee's name (the contact id when the contact is missing).
    static inline const QString netNotComputable = QStringLiteral("The net salary of %1 cannot be computed");
    static inline const QString totalOutOfRange = QStringLiteral("The payroll total is out of range");

private:
    QString _message;
};

// What days absent take off a month's base: a thirtieth of the base per day, whatever the month's
// length, rounded once to the base's scale. The thirtieth is taken before the days multiply it, so
// no salary a shop can hold overflows on the way. MoneyRangeError when the deduction itself cannot
// be held.
Money payrollAbsenceDeduction(Money baseSalary, int daysAbsent);
// The net pay of one month: base + allowances − deductions − the absence deduction, never below 0,
// exact at the finest of the amounts' scales (the payroll reads them at the currency's). A payroll's
// total is then the exact sum of what its items store. MoneyRangeError when an amount on the way
// cannot be held.
Money payrollNetSalary(Money baseSalary, Money allowances, Money deductions, int daysAbsent);

class PayrollRepository : public SourcedRepository {
public:
    // The places of the base currency, in which salaries are paid; none given: two.
    using ScaleReader = std::function<int()>;

    PayrollRepository(DatabaseReader database, QueueReader queue, std::shared_ptr<Clock> clock, ScaleReader baseScale = {});
    virtual ~PayrollRepository() = default;

    // A draft payroll of the month with one pending item per active configuration, its net worked
    // out at the base currency's scale, queued for the server. Refused, writing nothing, when the
    // month has a payroll (whatever its status), no configuration is active, an employee's net
    // cannot be computed (named in the refusal; never stored as 0) or the total cannot be held.
    // Yields the payroll's local id.
    QCoro::Task<QString> generatePayroll(int month, int year);
    // Draft to approved, queued. Refused for an unknown id and for a payroll that is not a draft.
    QCoro::Task<void> approvePayroll(QString payrollId);
    // The item paid, and its payroll with it once no item is pending; the payment is queued. An
    // item the server has not given an id yet is queued all the same: the sync engine holds the
    // entry back until the pull brings the id. An unknown id changes nothing.
    QCoro::Task<void> markItemPaid(QString itemId);
    // Every item of the payroll paid, and the payroll; a payment queued per item, in item order.
    QCoro::Task<void> markAllPaid(QString payrollId);

    // Newest period first; delivered now and after every change of payrolls.
    [[nodiscard]] WatchSubscription watchAll(std::function<void(std::vector<Payroll>)> onRows,
                                             WatchErrorHandler onError = {}) const;
    // The payroll's items by the employee's name; items whose contact is missing are left out.
    // Delivered now and after every change of payroll_items or contacts.
    [[nodiscard]] WatchSubscription watchItems(QString payrollId, std::function<void(std::vector<PayrollItemWithEmployee>)> onRows,
                                               WatchErrorHandler onError = {}) const;
    QCoro::Task<std::optional<Payroll>> getById(QString payrollId) const;
    QCoro::Task<std::optional<PayrollItem>> getPayrollItem(QString payrollId, QString contactId) const;

private:
    ScaleReader _baseScale;
};

std::shared_ptr<PayrollRepository> makePayrollRepository(Ref &ref);

inline const Provider<std::shared_ptr<PayrollRepository>> payrollRepositoryProvider{"payrollRepositoryProvider",
                                                                                   &makePayrollRepository};

} // namespace velmora
