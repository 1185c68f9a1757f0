#pragma once

// What the HR screens share: the attendance view's selection, kept for the life of the scope so a
// reopened attendance screen shows the last day and month chosen, the live lists of employees,
// salary configurations, attendance of the chosen day, payrolls and the items of one payroll,
// which end when no screen watches them, and the one-time reads of a payroll and of a payslip.

#include "core/db/stream_notifier.h"
#include "core/db/watch_provider.h"
#include "core/platform/clock.h"
#include "core/platform/provider_scope.h"
#include "core/platform/state_controller.h"
#include "core/platform/state_provider.h"
#include "features/contacts/data/contact_repository.h"
#include "features/hr/data/attendance_repository.h"
#include "features/hr/data/payroll_repository.h"
#include "features/hr/data/salary_repository.h"
#include "features/hr/providers/payroll_figures.h"
#include "shared/filters/notifier_family.h"
#include "shared/filters/repository_streams.h"

#include <QCoroTask>

#include <QDateTime>
#include <QString>

#include <exception>
#include <vector>

namespace velmora {

namespace detail {
template <typename T>
QCoro::Task<void> deliverOnce(std::function<QCoro::Task<T>()> load, std::function<void(T)> onData, WatchErrorHandler onError)
{
    std::optional<T> value;
    try {
        auto loading = load();
        value = co_await loading;
    } catch (...) {
        onError(std::current_exception());
        co_return;
    }
    onData(std::move(*value));
}
} // namespace detail

// A read that runs once when its provider is built, shown like a stream that delivers once: loading
// until it completes, then its value or the text of its failure. Invalidating the provider reads
// again.
template <typename T> std::shared_ptr<StreamNotifier<T>> readOnceNotifier(std::function<QCoro::Task<T>()> load)
{
    return StreamNotifier<T>::create([load = std::move(load)](std::function<void(T)> onData, WatchErrorHandler onError) {
        detail::deliverOnce<T>(load, std::move(onData), std::move(onError));
        return WatchSubscription{};
    });
}

enum class AttendanceViewMode { daily, monthly };

inline const StateNotifierProvider<StateController<int>> attendanceYearProvider{
    "attendanceYearProvider",
    [](Ref &ref) { return std::make_shared<StateController<int>>(ref.read(clockProvider)->now().toLocalTime().date().year()); }};

inline const StateNotifierProvider<StateController<int>> attendanceMonthProvider{
    "attendanceMonthProvider",
    [](Ref &ref) { return std::make_shared<StateController<int>>(ref.read(clockProvider)->now().toLocalTime().date().month()); }};

// Today at local midnight until a screen picks another day.
inline const StateNotifierProvider<StateController<QDateTime>> attendanceDateProvider{
    "attendanceDateProvider", [](Ref &ref) {
        const QDate today = ref.read(clockProvider)->now().toLocalTime().date();
        return std::make_shared<StateController<QDateTime>>(QDateTime(today, QTime(0, 0), Qt::LocalTime));
    }};

inline const StateProvider<AttendanceViewMode> attendanceViewModeProvider{"attendanceViewModeProvider", AttendanceViewMode::daily};

using EmployeeListNotifier = StreamNotifier<std::vector<Contact>>;
using SalaryListNotifier = StreamNotifier<std::vector<SalaryWithEmployee>>;
using PayrollListNotifier = StreamNotifier<std::vector<Payroll>>;

// Contacts flagged as employees, by name.
inline const WatchProvider<ContactRepository, std::vector<Contact>> employeeListProvider{
    "employeeListProvider", contactRepositoryProvider, &ContactRepository::watchEmployees};

inline const WatchProvider<SalaryRepository, std::vector<SalaryWithEmployee>> salaryListProvider{
    "salaryListProvider", salaryRepositoryProvider, &SalaryRepository::watchAll};

// The records of the day attendanceDateProvider holds; a new day replaces the stream.
inline const RepositoryStream<std::vector<AttendanceWithEmployee>> attendanceByDateProvider{
    "attendanceByDateProvider", attendanceRepositoryProvider, attendanceDateProvider, &AttendanceRepository::watchByDate,
    ProviderLifetime::AutoDispose};

inline const WatchProvider<PayrollRepository, std::vector<Payroll>> payrollListProvider{
    "payrollListProvider", payrollRepositoryProvider, &PayrollRepository::watchAll};

// The items of one payroll, by its local id.
inline const RepositoryStreamFamily<std::vector<PayrollItemWithEmployee>> payrollItemsProvider{
    "payrollItemsProvider", payrollRepositoryProvider, &PayrollRepository::watchItems, ProviderLifetime::AutoDispose};

using PayrollDetailNotifier = StreamNotifier<std::optional<Payroll>>;
using PayslipDataNotifier = StreamNotifier<std::optional<PayslipData>>;

// One payroll by its local id, read once; the detail screen reads it again after each action.
inline const NotifierProviderFamily<PayrollDetailNotifier> payrollDetailProvider{
    "payrollDetailProvider",
    [](Ref &ref, QString payrollId) {
        auto repository = ref.watch(payrollRepositoryProvider);
        return readOnceNotifier<std::optional<Payroll>>([repository, payrollId] { return repository->getById(payrollId); });
    },
    ProviderLifetime::AutoDispose};

// Which payslip: an employee in a payroll.
struct PayslipKey {
    QString payrollId;
    QString contactId;

    // Local ids are UUIDs and hold no "/".
    QString familyKey() const { return payrollId + QLatin1Char('/') + contactId; }
};

inline const NotifierProviderFamily<PayslipDataNotifier, PayslipKey> payslipDataProvider{
    "payslipDataProvider",
    [](Ref &ref, PayslipKey key) {
        auto payrolls = ref.watch(payrollRepositoryProvider);
        auto contacts = ref.watch(contactRepositoryProvider);
        auto attendance = ref.watch(attendanceRepositoryProvider);
        return readOnceNotifier<std::optional<PayslipData>>([payrolls, contacts, attendance, key] {
            return loadPayslipData(payrolls, contacts, attendance, key.payrollId, key.contactId);
        });
    },
    ProviderLifetime::AutoDispose};

} // namespace velmora
