#pragma once

// One attendance record per employee and day (employees are contacts), the month's counts of each
// status, and the records of one day. Every change is stored with its outbound queue entry in one
// transaction; nothing is sent from here.

#include "core/db/app_database.h"
#include "core/db/query_executor.h"
#include "core/db/repository_sources.h"
#include "core/db/sourced_repository.h"
#include "core/db/tables/employee_salaries_table.h"
#include "core/platform/clock.h"
#include "core/platform/provider_scope.h"

#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace velmora {

class SyncQueueDao;

struct AttendanceMonthSummary {
    int present = 0;
    int absent = 0;
    int late = 0;
    int halfDay = 0;
    int leave = 0;

    // Adds one record of the status; a status outside the five counts nowhere.
    void count(const QString &status);
    bool operator==(const AttendanceMonthSummary &) const = default;
};

struct AttendanceWithEmployee {
    Attendance attendance;

    bool operator==(const AttendanceWithEmployee &) const = default;
};

// What recordAttendance is given. `date` may be any time of the day; check-in, check-out and the
// hours are written as given, so a missing clock time clears the column and no hours mean 0.
struct AttendanceEntry {
    QString contactId;
    QDateTime date;
    QString status;
    std::optional<QString> checkIn;
    std::optional<QString> checkOut;
    double hoursWorked = 0.0;
};

class AttendanceRepository : public SourcedRepository {
public:
    AttendanceRepository(DatabaseReader database, QueueReader queue, std::shared_ptr<Clock> clock);
    virtual ~AttendanceRepository() = default;

    // Stores the employee's record of that day, a new one or the existing one changed, and queues
    // it ("create" the first time, "update" after). The lookup of the day's record, the write and
    // the entry are one transaction, so two quick calls for one day never make two records. Yields
    // the record's local id. Fails, writing nothing, when the day already holds two records.
    QCoro::Task<QString> recordAttendance(AttendanceEntry entry);

    // The employee's counts over the calendar month.
    QCoro::Task<AttendanceMonthSummary> getMonthSummary(QString contactId, int month, int year) const;
    // Every employee's counts over the calendar month, by contact id, on `executor`; an employee
    // without records is not listed.
    static QCoro::Task<QHash<QString, AttendanceMonthSummary>> monthSummaries(QueryExecutor executor, int month, int year);

    // The records of the day holding `date`, by the employee's name; records whose contact is
    // missing are left out. Delivered now and after every change of attendances or contacts.
    [[nodiscard]] WatchSubscription watchByDate(QDateTime date, std::function<void(std::vector<AttendanceWithEmployee>)> onRows,
                                                WatchErrorHandler onError = {}) const;
};

std::shared_ptr<AttendanceRepository> makeAttendanceRepository(Ref &ref);

inline const Provider<std::shared_ptr<AttendanceRepository>> attendanceRepositoryProvider{"attendanceRepositoryProvider",
                                                                                         &makeAttendanceRepository};

} // namespace velmora
