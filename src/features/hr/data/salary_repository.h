#pragma once

// The salary configuration of each employee (at most one): base salary, allowances, deductions and
// payment frequency. Creates, changes and deletes are stored with their outbound queue entry in one
// transaction; nothing is sent from here. The payroll reads the active configurations itself.

#include "core/db/app_database.h"
#include "core/db/query_executor.h"
#include "core/db/repository_sources.h"
#include "core/db/sourced_repository.h"
#include "core/db/tables/employee_salaries_table.h"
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

struct SalaryWithEmployee {
    EmployeeSalary salary;
    QString employeeName;

    bool operator==(const SalaryWithEmployee &) const = default;
};

// A refused write; what() is "SalaryValidationException: " + the message.
class SalaryValidationException : public std::runtime_error {
public:
    explicit SalaryValidationException(QString message);
    const QString &message() const { return _message; }

    static inline const QString alreadyExists = QStringLiteral("Salary configuration already exists for this employee");
    static inline const QString beingSent =
        QStringLiteral("The salary configuration is being sent to the server; try again in a moment");

private:
    QString _message;
};

// The amounts and frequency of a configuration, stored as given.
struct SalaryTerms {
    Money baseSalary;
    Money allowances;
    Money deductions;
    QString paymentFrequency;
};

class SalaryRepository : public SourcedRepository {
public:
    SalaryRepository(DatabaseReader database, QueueReader queue, std::shared_ptr<Clock> clock);
    virtual ~SalaryRepository() = default;

    // Stores the employee's configuration, active, and queues its create. Refuses, writing nothing,
    // an employee who has one. Yields the new local id.
    QCoro::Task<QString> create(QString contactId, SalaryTerms terms);
    // Rewrites the amounts and frequency. While the server has no copy, the change is folded into
    // the queued create; otherwise (or while that create is being sent) an update is queued. Nothing
    // is queued for an id no row has.
    QCoro::Task<void> update(QString id, SalaryTerms terms);
    // Deletes the configuration. One the server has is deleted there too; of one it never had, the
    // queued create and updates go with it. Refused, deleting nothing, while that create is being
    // sent: the server may be storing it at that moment.
    QCoro::Task<void> remove(QString id);

    QCoro::Task<std::optional<EmployeeSalary>> getByEmployee(QString contactId) const;
    QCoro::Task<std::optional<EmployeeSalary>> getById(QString id) const;
    // Every configuration, active or not, by the employee's name; those whose contact is missing are
    // left out. Delivered now and after every change of employee_salaries or contacts.
    [[nodiscard]] WatchSubscription watchAll(std::function<void(std::vector<SalaryWithEmployee>)> onRows,
                                             WatchErrorHandler onError = {}) const;
};

std::shared_ptr<SalaryRepository> makeSalaryRepository(Ref &ref);

inline const Provider<std::shared_ptr<SalaryRepository>> salaryRepositoryProvider{"salaryRepositoryProvider",
                                                                                 &makeSalaryRepository};

} // namespace velmora
