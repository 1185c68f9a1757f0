/*
 * Builds the attendance screen: a date selector above a stack holding a daily and a monthly view,
 * each with one card per employee. The chosen day, month, year and view mode live in providers,
 * not in the widgets. The toggle and the selector change them through AttendanceActions, and
 * watches on the providers then redraw the screen and its views. Both views share a base class
 * that waits for the employee list before it calls the subclass's _show(). A view's constructor
 * has to create its grid, then call _place(), then _follow().
 */
#include "features/hr/ui/screens/attendance_screen.h"

#include "core/l10n/locale_provider.h"
#include "core/platform/provider_scope.h"
#include "core/router/ui/page_app_bar.h"
#include "core/router/ui/screen_registry.h"
#include "core/utils/while_alive.h"
#include "features/hr/providers/hr_providers.h"
#include "features/hr/ui/widgets/attendance_cards.h"
#include "features/hr/ui/widgets/attendance_date_selector.h"
#include "features/hr/ui/widgets/hr_page_parts.h"
#include "features/hr/ui/widgets/hr_widgets.h"
#include "shared/extensions/responsive_context.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/list_view_mode_action.h"
#include "shared/widgets/v_empty_state.h"
#include "shared/widgets/v_icon_button.h"
#include "shared/widgets/v_text.h"

#include <QHBoxLayout>
#include <QHash>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace velmora {

namespace {

// Constructing this object registers the route, so it is needed although nothing else here uses
// it.
const ScreenRegistration attendanceRoutes{
    {"/hr/attendance", [](const RouteMatch &) -> QWidget * { return new AttendanceScreen; }},
};

// The monthly summary is a plain list: its key has no view-mode button, so it stays a list.
const QString kMonthlyListKey = QStringLiteral("attendance_monthly");

// The changed value is ignored: refresh reads what it needs from the scope, so one callback can
// serve several providers. With no scope above the owner, nothing is watched.
template <typename P> void watchAndRefresh(QWidget *owner, const P &provider, std::function<void()> refresh)
{
    if (auto *scope = ProviderScope::of(owner))
        scope->watch(owner, provider, [refresh](const typename P::Value &) { refresh(); });
}

QString noEmployees(const QWidget *widget)
{
    return ResponsiveContext(widget).text(QStringLiteral("No employees found"), QStringLiteral("لا يوجد موظفون"));
}

QMarginsF listPadding(const QWidget *widget)
{
    const qreal inset = ResponsiveContext(widget).contentPadding();
    // The order is left, top, right, bottom: the top stays at 8 while the other three follow the
    // content padding.
    return {inset, 8, inset, inset};
}

} // namespace

EmployeeCardsView::EmployeeCardsView(const QString &name, QWidget *parent) : QWidget(parent)
{
    setObjectName(name);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

void EmployeeCardsView::_place(QWidget *grid)
{
    // The empty face comes first because HrStateView takes it when built. Both pointers are used
    // without a null check later, so this has to run before any refresh or retranslation.
    _empty = new VEmptyState(noEmployees(this), {.icon = MaterialIcon::people, .tone = VEmptyTone::neutral});
    _states = new HrStateView(grid, _empty, {}, this);
    layout()->addWidget(_states);
}

// Call this from the subclass's constructor body, after its grid is placed. The closing _refresh()
// can reach the virtual _show() at once; called from the base constructor, it would find only the
// empty version. The template is defined in this .cpp, so views defined elsewhere cannot
// instantiate it.
template <typename A, typename B> void EmployeeCardsView::_follow(const A &a, const B &b)
{
    auto refresh = whileAlive(this, [this] {
        _refresh();
    });
    watchAndRefresh(this, employeeListProvider, refresh);
    watchAndRefresh(this, a, refresh);
    watchAndRefresh(this, b, refresh);
    _refresh();
}

void EmployeeCardsView::_refresh()
{
    auto *scope = ProviderScope::of(this);
    if (!scope)
        return;
    const auto employees = scope->read(employeeListProvider);
    // The employee data is dereferenced only after hrListReady() returns true. Otherwise _show()
    // is not called and the grid keeps its earlier items.
    if (hrListReady(_states, employees))
        _show(*scope, *employees.data);
}

void EmployeeCardsView::retranslate()
{
    _empty->titleText()->setText(noEmployees(this));
    _states->retranslate();
}

DailyAttendanceView::DailyAttendanceView(QWidget *parent) : EmployeeCardsView(QStringLiteral("dailyAttendanceView"), parent)
{
    _grid = new AdaptiveItemGrid<EmployeeDay>(
        QStringLiteral("attendance"), {},
        [](const EmployeeDay &day, QWidget *parent) -> QWidget * { return new EmployeeAttendanceCard(day.employee, day.state, parent); },
        listPadding(this));
    _grid->setObjectName(QStringLiteral("attendanceGrid"));
    // The tiles are fitted to a sample card with a name, a status and a check-in time, so no
    // loaded employee is needed for it.
    fitGridTilesToCards(_grid, [](QWidget *parent) -> QWidget * {
        Contact sample;
        sample.name = QStringLiteral("M");
        return new EmployeeAttendanceCard(sample, {.status = QStringLiteral("present"), .checkIn = QStringLiteral("09:00")}, parent);
    });
    _place(_grid);
    _follow(attendanceByDateProvider, attendanceDateProvider);
}

void DailyAttendanceView::_show(ProviderScope &scope, const std::vector<Contact> &employees)
{
    const auto records = scope.read(attendanceByDateProvider);
    // The employees have arrived by now, but the day's records are a separate stream with its own
    // loading and failure states. Both are ruled out before the data is dereferenced below.
    if (records.isLoading())
        return _states->showLoading();
    if (records.error)
        return _states->showFailure(*records.error);

    // A later record of an employee stands over an earlier one.
    QHash<QString, const Attendance *> byContact;
    // The map points into records rather than copying, so records has to outlive it.
    for (const AttendanceWithEmployee &row : *records.data)
        byContact.insert(row.attendance.contactId, &row.attendance);
    const QDateTime day = scope.read(attendanceDateProvider);
    std::vector<EmployeeDay> days;
    days.reserve(employees.size());
    for (const Contact &employee : employees) {
        AttendanceCardState state{.contactId = employee.id, .day = day};
        // value() gives null for an employee without a record, whose card then keeps the default
        // status and times. Three employees with two records between them still make three cards.
        if (const Attendance *record = byContact.value(employee.id)) {
            state.status = record->status;
            state.checkIn = record->checkIn;
            state.checkOut = record->checkOut;
        }
        days.push_back({employee, std::move(state)});
    }
    _grid->setItems(std::move(days));
    _states->showContent();
}

MonthlySummaryView::MonthlySummaryView(QWidget *parent) : EmployeeCardsView(QStringLiteral("monthlySummaryView"), parent)
{
    _list = new AdaptiveItemGrid<EmployeeMonth>(
        kMonthlyListKey, {},
        [](const EmployeeMonth &m, QWidget *parent) -> QWidget * {
            return new EmployeeMonthlySummaryCard(m.employee, m.month, m.year, parent);
        },
        listPadding(this));
    _list->setObjectName(QStringLiteral("attendanceMonthlyList"));
    _place(_list);
    _follow(attendanceMonthProvider, attendanceYearProvider);
}

void MonthlySummaryView::_show(ProviderScope &scope, const std::vector<Contact> &employees)
{
    // No attendance is read here: each row carries only the employee, the month and the year,
    // which are passed on to its card.
    const int month = scope.read(attendanceMonthProvider);
    const int year = scope.read(attendanceYearProvider);
    std::vector<EmployeeMonth> rows;
    rows.reserve(employees.size());
    for (const Contact &employee : employees)
        rows.push_back({employee, month, year});
    _list->setItems(std::move(rows));
    _states->showContent();
}

AttendanceScreen::AttendanceScreen(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("attendance"));
    setAutoFillBackground(true);
    auto *layout = columnIn(this);
    _bar = new PageAppBar(QString(), this);
    // Both actions sit together at the bar's end.
    auto *actions = new QWidget(_bar);
    auto *actionRow = rowIn(actions, {}, 4);
    // This shares the "attendance" key with the daily grid, while the monthly list has a key of
    // its own. Changing the key in one place only would separate the button from its grid.
    _modeAction = new ListViewModeAction(QStringLiteral("attendance"),
                                         {ListViewMode::list, ListViewMode::grid2, ListViewMode::grid3, ListViewMode::compact}, actions);
    actionRow->addWidget(_modeAction);
    _toggle = new VIconButton(VIconData::chart, [this] {
        if (auto *scope = ProviderScope::of(this))
            AttendanceActions::toggleView(*scope);
    }, {}, actions);
    _toggle->setObjectName(QStringLiteral("attendanceViewToggle"));
    actionRow->addWidget(_toggle);
    _bar->addTrailing(actions);
    layout->addWidget(_bar);

    _selector = new AttendanceDateSelector([this](QDateTime date) {
        if (auto *scope = ProviderScope::of(this))
            AttendanceActions::selectDate(*scope, std::move(date));
    }, this);
    layout->addWidget(_selector);

    // A view is built when first shown: each one reads and lays out every employee.
    _views = new QStackedWidget(this);
    layout->addWidget(_views, 1);

    // The watches start once the widgets that _refresh() touches exist. Month and year are not
    // watched here because the monthly view follows them itself.
    watchAndRefresh(this, attendanceViewModeProvider, whileAlive(this, [this] {
        _refresh();
    }));
    watchAndRefresh(this, attendanceDateProvider, whileAlive(this, [this] {
        _refresh();
    }));
    followHrBackground(this);
    ResponsiveContext::watchL10n(this, whileAlive(this, [this](const AppLocalizations &) {
        _retranslate();
    }));
    _refresh();
}

bool AttendanceScreen::isMonthlyShown() const
{
    // The null check matters: before any view is built, currentWidget() is null too, and the
    // comparison alone would be true.
    return _monthly && _views->currentWidget() == _monthly;
}

void AttendanceScreen::_retranslate()
{
    const ResponsiveContext ctx(this);
    _bar->setTitle(ctx.text(QStringLiteral("Attendance"), QStringLiteral("الحضور")));
    if (_daily)
        _daily->retranslate();
    if (_monthly)
        _monthly->retranslate();
    // The toggle's tooltip is worded in _refresh(), so a language change has to run it as well.
    _refresh();
}

void AttendanceScreen::_refresh()
{
    auto *scope = ProviderScope::of(this);
    if (!scope)
        return;
    const bool monthly = scope->read(attendanceViewModeProvider) == AttendanceViewMode::monthly;
    const ResponsiveContext ctx(this);
    // The icon and tooltip name the view a press leads to, not the one on show: in monthly mode
    // they offer the daily view.
    _toggle->setIcon(monthly ? VIconData::calendar : VIconData::chart);
    _toggle->setTooltip(monthly ? ctx.text(QStringLiteral("Daily View"), QStringLiteral("عرض يومي"))
                                : ctx.text(QStringLiteral("Monthly Summary"), QStringLiteral("ملخص شهري")));
    _selector->setDate(scope->read(attendanceDateProvider), monthly);
    // The pointer is set while the view is added, so the later calls find it and build no second
    // one. A view stays in the stack after a switch and keeps following its providers while
    // hidden.
    if (monthly && !_monthly)
        _views->addWidget(_monthly = new MonthlySummaryView(_views));
    if (!monthly && !_daily)
        _views->addWidget(_daily = new DailyAttendanceView(_views));
    // The two views are unrelated pointer types to the conditional operator, so one is cast to
    // their common base.
    _views->setCurrentWidget(monthly ? static_cast<QWidget *>(_monthly) : _daily);
}

} // namespace velmora
