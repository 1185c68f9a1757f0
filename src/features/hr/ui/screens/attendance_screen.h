#pragma once

// Records each employee's attendance for a day and shows a month's counts per employee: the daily
// view, one card per employee with five status chips and check-in or check-out, and the monthly
// summary, one card per employee with five counts; the date selector above both.

#include "core/db/tables/contacts_table.h"
#include "features/hr/providers/attendance_actions.h"
#include "shared/widgets/adaptive_item_grid.h"

#include <QWidget>

#include <vector>

class QStackedWidget;

namespace velmora {

class AttendanceDateSelector;
class HrStateView;
class ListViewModeAction;
class PageAppBar;
class ProviderScope;
class VEmptyState;
class VIconButton;

// One employee on the selected day.
struct EmployeeDay {
    Contact employee;
    AttendanceCardState state;
};

// One employee in the counted month.
struct EmployeeMonth {
    Contact employee;
    int month = 0;
    int year = 0;
};

// What both views are: one card per employee under the loading, failure and "no employees" faces.
class EmployeeCardsView : public QWidget {
    Q_OBJECT
public:
    HrStateView *states() const { return _states; }
    void retranslate();

protected:
    EmployeeCardsView(const QString &name, QWidget *parent);
    // Puts the view's grid under the faces.
    void _place(QWidget *grid);
    // Shows the employees now and whenever they, `a` or `b` change.
    template <typename A, typename B> void _follow(const A &a, const B &b);
    // The employees are in, and there are some. Not pure: a change met while the view is being
    // destroyed reaches this one.
    virtual void _show(ProviderScope &, const std::vector<Contact> &) {}

    HrStateView *_states = nullptr;
    VEmptyState *_empty = nullptr;

private:
    void _refresh();
};

class DailyAttendanceView : public EmployeeCardsView {
    Q_OBJECT
public:
    explicit DailyAttendanceView(QWidget *parent = nullptr);

    AdaptiveItemGrid<EmployeeDay> *grid() const { return _grid; }

private:
    void _show(ProviderScope &scope, const std::vector<Contact> &employees) override;

    AdaptiveItemGrid<EmployeeDay> *_grid;
};

class MonthlySummaryView : public EmployeeCardsView {
    Q_OBJECT
public:
    explicit MonthlySummaryView(QWidget *parent = nullptr);

    AdaptiveItemGrid<EmployeeMonth> *list() const { return _list; }

private:
    void _show(ProviderScope &scope, const std::vector<Contact> &employees) override;

    AdaptiveItemGrid<EmployeeMonth> *_list;
};

class AttendanceScreen : public QWidget {
    Q_OBJECT
public:
    explicit AttendanceScreen(QWidget *parent = nullptr);

    PageAppBar *appBar() const { return _bar; }
    ListViewModeAction *modeAction() const { return _modeAction; }
    VIconButton *viewToggle() const { return _toggle; }
    AttendanceDateSelector *dateSelector() const { return _selector; }
    // Each view is built the first time it is shown; null before that.
    DailyAttendanceView *dailyView() const { return _daily; }
    MonthlySummaryView *monthlyView() const { return _monthly; }
    bool isMonthlyShown() const;

private:
    void _refresh();
    void _retranslate();

    PageAppBar *_bar;
    ListViewModeAction *_modeAction;
    VIconButton *_toggle;
    AttendanceDateSelector *_selector;
    QStackedWidget *_views;
    DailyAttendanceView *_daily = nullptr;
    MonthlySummaryView *_monthly = nullptr;
};

} // namespace velmora
