#pragma once

// What the HR tests share: a database copied from a migrated file, a manual clock at 15:30 local
// time on 10 March 2026, the HR stores of the scope, and, when asked for, the fake tenant with its
// HR endpoints signed in through the real clients, with the real sync engine and pull service.
// Pushes are started by the tests, not by the engine's timer after an enqueue.

#include "../core/db/database_test_support.h"
#include "core/api/api_providers.h"
#include "core/auth/session_tasks.h"
#include "core/platform/clock.h"
#include "core/platform/platform_providers.h"
#include "core/platform/provider_scope.h"
#include "core/platform/uuid.h"
#include "core/sync/queue/sync_queue_dao.h"
#include "features/hr/data/attendance_repository.h"
#include "features/hr/data/payroll_repository.h"
#include "features/hr/data/salary_repository.h"
#include "support/fake_tenant.h"
#include "support/migrated_database.h"
#include "support/test_environment.h"

#include <QTest>

#include <memory>

namespace velmora::test {

class HrFixture {
public:
    static inline const QString kTenant = QStringLiteral("alpha.velmora.test");
    static QDateTime start() { return QDateTime(QDate(2026, 3, 10), QTime(15, 30), Qt::LocalTime); }

    // False, with the reason logged, when the database could not be copied or the tenant did not
    // start or sign in.
    bool open(bool withTenant = false)
    {
        env = std::make_unique<TestEnvironment>();
        if (!copyMigratedDatabase())
            return false;
        clock = std::make_shared<ManualClock>(start().toUTC());
        std::vector<ProviderOverride> overrides{clockProvider.overrideWithValue(std::shared_ptr<Clock>(clock))};
        if (withTenant) {
            tenant = std::make_unique<FakeTenant>();
            if (!tenant->start())
                return false;
            tenant->route("POST", QStringLiteral("/sync/log"),
                          [](const RecordedRequest &) { return ScriptedResponse::json(200, Json{{"success", true}}); });
            auto monitor = std::make_shared<ConnectivityMonitor>();
            monitor->setOnline(true);
            overrides.push_back(apiSettingsProvider.overrideWithValue(tenant->apiSettings()));
            overrides.push_back(connectivityMonitorProvider.overrideWithValue(monitor));
        }
        scope = std::make_unique<ProviderScope>(std::move(overrides));
        if (withTenant) {
            if (!QTest::qWaitFor([this] { return !scope->read(authStateProvider).isLoading; }))
                return false;
            finish(scope->notifier(authStateProvider)->setAuth(kTenant, QStringLiteral("tok-1")));
        }
        scope->read(syncQueueDaoProvider)->onEnqueued = nullptr;
        db = scope->read(appDatabaseProvider);
        attendance = scope->read(attendanceRepositoryProvider);
        salaries = scope->read(salaryRepositoryProvider);
        payrolls = scope->read(payrollRepositoryProvider);
        return true;
    }

    void close()
    {
        if (scope && scope->exists(appDatabaseProvider))
            QCoro::waitFor(scope->read(appDatabaseProvider)->close());
        attendance.reset();
        salaries.reset();
        payrolls.reset();
        db.reset();
        scope.reset();
        tenant.reset();
        env.reset();
    }

    // Wakes the watched queries of the HR tables, as a write of the program would.
    void exec(const QString &sql, SqlArgs args = {}) const
    {
        result(db->customUpdate(sql, std::move(args),
                                {"contacts", "attendances", "employee_salaries", "payrolls", "payroll_items", "sync_queue"}));
    }
    std::vector<QueryRow> rows(const QString &sql, SqlArgs args = {}) const
    {
        return result(db->customSelect(sql, std::move(args)).get());
    }
    QueryRow single(const QString &sql, SqlArgs args = {}) const { return result(db->customSelect(sql, std::move(args)).getSingle()); }
    qint64 count(const QString &from) const
    {
        return single(QStringLiteral("SELECT COUNT(*) AS n FROM ") + from).read<qint64>(u"n");
    }
    // The queue's entries, oldest first.
    std::vector<QueryRow> queue() const { return rows(QStringLiteral("SELECT * FROM sync_queue ORDER BY id")); }

    // An employee contact; a server id when given.
    void addEmployee(const QString &id, const QString &name, std::optional<QString> serverId = std::nullopt, bool employee = true) const
    {
        exec(QStringLiteral("INSERT INTO contacts (id, server_id, name, is_employee) VALUES (?, ?, ?, ?)"),
             {id, serverId ? SqlValue(*serverId) : SqlValue(), name, employee ? 1 : 0});
    }
    // An attendance record written straight to the table, at local midnight of the day.
    void addAttendance(const QString &contactId, QDate day, const QString &status) const
    {
        exec(QStringLiteral("INSERT INTO attendances (id, contact_id, date, status) VALUES (?, ?, ?, ?)"),
             {newUuidV4(), contactId, QDateTime(day, QTime(0, 0), Qt::LocalTime).toSecsSinceEpoch(), status});
    }

    std::unique_ptr<TestEnvironment> env;
    std::shared_ptr<ManualClock> clock;
    std::unique_ptr<FakeTenant> tenant;
    std::unique_ptr<ProviderScope> scope;
    std::shared_ptr<AppDatabase> db;
    std::shared_ptr<AttendanceRepository> attendance;
    std::shared_ptr<SalaryRepository> salaries;
    std::shared_ptr<PayrollRepository> payrolls;
};

} // namespace velmora::test
