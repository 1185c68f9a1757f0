// HR: the tenant's users (handed to the user code, never stored), the salary set-up of each
// employee and the attendance records. Employees are contacts here, so a salary or attendance
// record whose contact is not on the device yet is skipped rather than stored unlinked, and the
// cursor stays below it so that the next pull asks for it again. An attendance record whose
// employee never arrives is given up after a few pulls, or it would hold its cursor for good. Each
// list is one request of up to 500 rows, written row by row; a failed request is logged and ends
// the pull without an error.
#include "core/sync/pull/frames/master_data_pull_frame.h"

#include "core/platform/debug_channel.h"
#include "core/platform/exception_text.h"

namespace velmora {

namespace {

constexpr int kHrPageSize = 500;
// Pulls an attendance record waits for its employee before the cursor passes it.
constexpr int kAttendanceTries = 5;

const DebugChannel log{QStringLiteral("DataSync")};

HttpQuery firstPage(const std::optional<QString> &cursor)
{
    HttpQuery query{{QStringLiteral("limit"), QString::number(kHrPageSize)}, {QStringLiteral("offset"), QStringLiteral("1")}};
    if (cursor)
        query.append({QStringLiteral("updated_since"), *cursor});
    return query;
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

// ---- salaries and attendance (core/sync/entities/salaries.sync, attendance.sync give the rest) ----

// The employee's contact goes into the row's note, for the columns.
QCoro::Task<MasterDataAdmit> admitSalary(Transaction tx, MasterDataRow *r)
{
    const std::optional<QString> employee = salaryEmployee(r->row);
    std::optional<QString> contact;
    if (employee) {
        IdCache &contacts = r->service.idCache(IdCacheKind::Contact);
        if (const auto known = contacts.constFind(*employee); known != contacts.constEnd()) {
            contact = *known;
        } else {
            auto look = EntityPullService::_localIdByServerId(tx, QStringLiteral("contacts"), *employee);
            contact = co_await look;
            if (contact)
                contacts.insert(*employee, *contact);
        }
    }
    if (!r->localId && !contact) {
        debugLog(QStringLiteral("DataSync.syncSalaries"), QStringLiteral("skip ") + r->serverId + QStringLiteral(" — contact (server id=")
            + employee.value_or(QStringLiteral("null")) + QStringLiteral(") not found locally"));
        co_return employee ? MasterDataAdmit::HoldBack : MasterDataAdmit::Skip;
    }
    r->note = contact ? toJson(*contact) : Json();
    co_return MasterDataAdmit::Write;
}

void contactColumn(const MasterDataRow &r, Value<QString> &contactId)
{
    if (r.note.is_string())
        contactId = jsonString(r.note);
}

void salaryColumns(const MasterDataRow &r, EmployeeSalariesCompanion &c)
{
    contactColumn(r, c.contactId);
    c.active = EntityPullService::_str(r.row, "status") != std::optional<QString>(QStringLiteral("inactive"));
}

QCoro::Task<void> finishSalaries(MasterDataRun run)
{
    if (run.written.count == 0)
        log(QStringLiteral("salaries — no rows processed, keeping cursor at ") + run.cursor.value_or(QStringLiteral("null"))
            + QStringLiteral(" so FK-blocked items retry on next sync"));
    co_return;
}

const MasterDataHookRegistration<EmployeeSalariesTable> kSalaryHooks{
    "syncSalaries", {.admit = &admitSalary, .columns = &salaryColumns, .finish = &finishSalaries}};

QCoro::Task<MasterDataAdmit> admitAttendance(Transaction, MasterDataRow *r)
{
    const IdCache &contacts = r->service.idCache(IdCacheKind::Contact);
    const std::optional<QString> admin = referenceAt(r->row, "admin_id");
    std::optional<QString> contact;
    if (admin) {
        if (const auto known = contacts.constFind(*admin); known != contacts.constEnd())
            contact = *known;
    }
    if (r->localId || contact) {
        r->note = contact ? toJson(*contact) : Json();
        co_return MasterDataAdmit::Write;
    }
    if (r->service._countWait(QStringLiteral("attendance:") + r->serverId) < kAttendanceTries)
        co_return MasterDataAdmit::HoldBack;
    if (r->service._warnOnce(QStringLiteral("attendance_given_up:") + r->serverId))
        log(QStringLiteral("attendance ") + r->serverId + QStringLiteral(" given up — employee (server id=")
            + admin.value_or(QStringLiteral("null")) + QStringLiteral(") still not on the device after ") + QString::number(kAttendanceTries)
            + QStringLiteral(" pulls"));
    co_return MasterDataAdmit::Skip;
}

QCoro::Task<void> finishAttendance(MasterDataRun run)
{
    if (run.skipped > 0)
        log(QStringLiteral("attendance — ") + QString::number(run.skipped)
            + QStringLiteral(" rows skipped (contact FK not synced); cursor pinned for retry"));
    co_return;
}

const MasterDataHookRegistration<AttendancesTable> kAttendanceHooks{
    "syncAttendance",
    {.admit = &admitAttendance, .columns = [](const MasterDataRow &r, AttendancesCompanion &c) { contactColumn(r, c.contactId); },
     .finish = &finishAttendance}};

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

} // namespace velmora
