// HR: the tenant's users (handed to the user code, never stored), the salary set-up of each
// employee and the attendance records. Employees are contacts here, so a salary or attendance
// record whose contact is not on the device yet is skipped rather than stored unlinked, and the
// cursor stays below it so that the next pull asks for it again. An attendance record whose
// employee never arrives is given up after a few pulls, or it would hold its cursor for good. Each
// list is one request of up to 500 rows, written row by row; a failed request is logged and ends
// the pull without an error.
#include "core/sync/pull/service/entity_pull_service.h"

#include "core/platform/debug_log.h"
#include "core/platform/exception_text.h"
#include "core/platform/uuid.h"

namespace velmora {

namespace {

constexpr int kHrPageSize = 500;
// Pulls an attendance record waits for its employee before the cursor passes it.
constexpr int kAttendanceTries = 5;

void log(const QString &message)
{
    debugLog(QStringLiteral("DataSync"), message);
}

HttpQuery firstPage(const std::optional<QString> &cursor)
{
    HttpQuery query{{QStringLiteral("limit"), QString::number(kHrPageSize)}, {QStringLiteral("offset"), QStringLiteral("1")}};
    if (cursor)
        query.append({QStringLiteral("updated_since"), *cursor});
    return query;
}

// The list under the first key that holds one; empty when none does.
std::vector<Json> listOf(const Json &body, std::initializer_list<const char *> keys)
{
    for (const char *key : keys) {
        if (std::optional<std::vector<Json>> rows = EntityPullService::_extractList(body, key))
            return std::move(*rows);
    }
    return {};
}

// A reference in text form; absent, empty and "null" are none.
std::optional<QString> referenceAt(const Json &object, const char *key)
{
    const auto it = object.find(key);
    if (it == object.end())
        return std::nullopt;
    const std::optional<QString> text = EntityPullService::_textForm(*it);
    if (!text || text->isEmpty() || *text == QLatin1String("null"))
        return std::nullopt;
    return text;
}

// The employee of a salary set-up: the nested employee's id, else "contact_id", else "admin_id".
std::optional<QString> salaryEmployee(const Json &row)
{
    const auto employee = row.find("employee");
    if (employee != row.end() && employee->is_object()) {
        if (std::optional<QString> id = referenceAt(*employee, "id"))
            return id;
    }
    if (std::optional<QString> contact = referenceAt(row, "contact_id"))
        return contact;
    return referenceAt(row, "admin_id");
}

} // namespace

QCoro::Task<void> EntityPullService::syncEmployeesIn(PullRun call)
{
    auto self = shared_from_this();
    HttpResponse answer;
    try {
        auto send = _get(QStringLiteral("/employee/list"), firstPage(std::nullopt), call);
        answer = co_await send;
    } catch (const HttpException &) {
        log(QStringLiteral("employee sync failed: ") + exceptionText(std::current_exception()));
        co_return;
    }
    if (!_answerIsObject(answer, QStringLiteral("/employee/list")))
        co_return;
    std::optional<std::vector<Json>> rows = _extractList(answer.data, "employees");
    if (!rows)
        rows = _extractList(answer.data, "data");
    if (!rows)
        co_return;
    const int count = int(rows->size());
    if (onEmployeesSynced)
        onEmployeesSynced(Json(std::move(*rows)));
    log(QStringLiteral("synced ") + QString::number(count) + QStringLiteral(" employees"));
}

QCoro::Task<void> EntityPullService::syncSalariesIn(PullRun call)
{
    auto self = shared_from_this();
    auto read = cursors()->get(QStringLiteral("salaries"));
    const std::optional<QString> cursor = co_await read;
    auto fill = _ensureIdCache(IdCacheKind::Contact);
    co_await fill;

    HttpResponse answer;
    try {
        auto send = _get(QStringLiteral("/hr/salary/list"), firstPage(cursor), call);
        answer = co_await send;
    } catch (const HttpException &) {
        log(QStringLiteral("salary sync failed: ") + exceptionText(std::current_exception()));
        co_return;
    }
    if (!_answerIsObject(answer, QStringLiteral("/hr/salary/list")))
        co_return;
    const std::vector<Json> rows = listOf(answer.data, {"salaries", "data"});

    std::shared_ptr<AppDatabase> database = db();
    EmployeeSalariesTable &salaries = database->employeeSalaries();
    IdCache &contacts = idCache(IdCacheKind::Contact);
    WrittenRows written;
    for (const Json &row : rows) {
        const QString serverId = _serverIdOf(row);
        const std::optional<QString> employee = salaryEmployee(row);
        std::optional<QString> contact;
        if (employee) {
            if (const auto known = contacts.constFind(*employee); known != contacts.constEnd()) {
                contact = *known;
            } else {
                auto look = _localIdByServerId(*database, QStringLiteral("contacts"), *employee);
                contact = co_await look;
                if (contact)
                    contacts.insert(*employee, *contact);
            }
        }
        auto find = _localIdByServerId(*database, QStringLiteral("employee_salaries"), serverId);
        const std::optional<QString> localId = co_await find;
        if (!localId && !contact) {
            debugLog(QStringLiteral("DataSync.syncSalaries"), QStringLiteral("skip ") + serverId + QStringLiteral(" — contact (server id=")
                + employee.value_or(QStringLiteral("null")) + QStringLiteral(") not found locally"));
            if (employee)
                written.holdBack(row);
            continue;
        }
        const QDateTime now = clock()->now().toLocalTime();
        EmployeeSalariesCompanion c;
        if (contact)
            c.contactId = *contact;
        std::optional<double> base = _double(row, "basic_salary");
        c.baseSalary = (base ? base : _double(row, "base_salary")).value_or(0.0);
        c.allowances = _double(row, "allowances").value_or(0.0);
        c.deductions = _double(row, "deductions").value_or(0.0);
        c.paymentFrequency = _str(row, "payment_frequency").value_or(QStringLiteral("monthly"));
        c.active = _str(row, "status") != std::optional<QString>(QStringLiteral("inactive"));
        c.synced = true;
        c.updatedAt = now;
        auto write = _writeMirror(*database, &salaries, localId, newUuidV4(), serverId, c, now);
        co_await write;
        written.add(row);
    }

    if (written.count == 0) {
        log(QStringLiteral("salaries — no rows processed, keeping cursor at ") + cursor.value_or(QStringLiteral("null"))
            + QStringLiteral(" so FK-blocked items retry on next sync"));
    } else if (written.advances()) {
        auto touch = cursors()->touch(QStringLiteral("salaries"), written.cursor());
        co_await touch;
    }
    const int stored = written.count;
    log(QStringLiteral("synced ") + QString::number(stored) + QLatin1Char('/') + QString::number(rows.size())
        + QStringLiteral(" salaries (delta=") + (cursor ? QStringLiteral("true") : QStringLiteral("false")) + QLatin1Char(')'));
}

QCoro::Task<void> EntityPullService::syncAttendanceIn(PullRun call)
{
    auto self = shared_from_this();
    auto fill = _ensureIdCache(IdCacheKind::Contact);
    co_await fill;
    auto read = cursors()->get(QStringLiteral("attendance"));
    const std::optional<QString> cursor = co_await read;

    HttpResponse answer;
    try {
        auto send = _get(QStringLiteral("/hr/attendance/list"), firstPage(cursor), call);
        answer = co_await send;
    } catch (const HttpException &) {
        log(QStringLiteral("attendance sync failed: ") + exceptionText(std::current_exception()));
        co_return;
    }
    if (!_answerIsObject(answer, QStringLiteral("/hr/attendance/list")))
        co_return;
    const std::vector<Json> rows = listOf(answer.data, {"attendance", "records", "data"});

    std::shared_ptr<AppDatabase> database = db();
    AttendancesTable &attendances = database->attendances();
    const IdCache &contacts = idCache(IdCacheKind::Contact);
    WrittenRows written;
    int skipped = 0;
    for (const Json &row : rows) {
        const QString serverId = _serverIdOf(row);
        std::optional<QString> contact;
        const std::optional<QString> admin = referenceAt(row, "admin_id");
        if (admin) {
            if (const auto known = contacts.constFind(*admin); known != contacts.constEnd())
                contact = *known;
        }
        auto find = _localIdByServerId(*database, QStringLiteral("attendances"), serverId);
        const std::optional<QString> localId = co_await find;
        const QDateTime now = clock()->now().toLocalTime();
        AttendancesCompanion c;
        if (contact)
            c.contactId = *contact;
        const auto day = row.find("date");
        c.date = (day == row.end() ? std::nullopt : _parseDate(*day)).value_or(now);
        c.status = _str(row, "status").value_or(QStringLiteral("present"));
        c.checkIn = _str(row, "check_in");
        c.checkOut = _str(row, "check_out");
        c.hoursWorked = _double(row, "hours_worked").value_or(0.0);
        c.notes = _str(row, "notes");
        c.synced = true;
        if (!localId && !contact) {
            ++skipped;
            if (_countWait(QStringLiteral("attendance:") + serverId) < kAttendanceTries) {
                written.holdBack(row);
            } else if (_warnOnce(QStringLiteral("attendance_given_up:") + serverId)) {
                log(QStringLiteral("attendance ") + serverId + QStringLiteral(" given up — employee (server id=")
                    + admin.value_or(QStringLiteral("null")) + QStringLiteral(") still not on the device after ")
                    + QString::number(kAttendanceTries) + QStringLiteral(" pulls"));
            }
            continue;
        }
        auto write = _writeMirror(*database, &attendances, localId, newUuidV4(), serverId, c, now);
        co_await write;
        written.add(row);
    }
    const int stored = written.count;

    if (skipped > 0)
        log(QStringLiteral("attendance — ") + QString::number(skipped)
            + QStringLiteral(" rows skipped (contact FK not synced); cursor pinned for retry"));
    if (written.advances()) {
        if (const std::optional<QString> next = written.cursor()) {
            auto touch = cursors()->touch(QStringLiteral("attendance"), next);
            co_await touch;
        }
    }
    log(QStringLiteral("synced ") + QString::number(stored) + QLatin1Char('/') + QString::number(rows.size())
        + QStringLiteral(" attendance records"));
}

} // namespace velmora
