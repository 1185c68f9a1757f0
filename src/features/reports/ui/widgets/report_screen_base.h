#pragma once

// What every report screen does alike around its own figures: it is built on a ReportFrame, shows
// its texts again when the language or the theme changes, and tells of a failed pull with the one
// message for 4 seconds. A screen that can show the server's figures keeps a ReportSourceSwitch
// and draws through render(). A report whose figures follow a range or a day has its date action,
// its clear action and the strip naming what is chosen from here.

#include "core/platform/state_controller.h"
#include "features/reports/data/date_range_filter.h"
#include "features/reports/providers/report_source_switch.h"
#include "features/reports/ui/widgets/local_report_follower.h"
#include "features/reports/ui/widgets/report_date_dialog.h"
#include "features/reports/ui/widgets/report_frame.h"

#include <QCoroTask>
#include <QDate>
#include <QWidget>

#include <memory>
#include <optional>

namespace velmora {

class ProviderScope;
class ReportFilterStrip;
class VButton;

// The date range action of a report.
struct ReportRangeOptions {
    // Where the picker starts while no range is chosen; it ends today.
    ReportRangeStart start = ReportRangeStart::month;
    // With an action clearing the range; the strip shows only while a range is chosen.
    bool clearable = false;
};

class ReportScreenBase : public QWidget {
    Q_OBJECT
public:
    ReportFrame *frame() const { return _frame; }

    // The first day the date pickers offer.
    static QDate firstPickableDate() { return QDate(2020, 1, 1); }

    // The date action (a range, or the day of a report as of a day), its clear action and the
    // strip naming what is chosen; null where the report has none.
    VButton *rangeButton() const { return _rangeButton; }
    VButton *clearButton() const { return _clearButton; }
    ReportFilterStrip *rangeStrip() const { return _strip; }

    // The pickers open on what the strip names; a day or range picked becomes the filter's.
    QCoro::Task<void> _pickDateRange();
    QCoro::Task<void> _pickDate();
    void _clearDateFilter();

protected:
    ReportScreenBase(ReportFrame::Options options, QWidget *parent);

    using RangeFilterProvider = StateNotifierProvider<StateController<DateRangeFilter>>;
    using DayFilterProvider = StateNotifierProvider<StateController<std::optional<QDateTime>>>;

    // The range action of `filter` (and its clear action) before the frame's own actions, and the
    // strip naming the range.
    void addRangeActions(const RangeFilterProvider &filter, ReportRangeOptions options);
    // The day action of a report as of a day, its clear action and the strip naming the day.
    void addDayActions(const DayFilterProvider &filter);
    // The date actions' tooltips and the strip in the current language, for the range or the day
    // the filter holds.
    void showRange(const DateRangeFilter &range);
    void showDay(const std::optional<QDateTime> &day);

    // Watches the language and the theme; each change calls retranslate() and render().
    void followLook();
    virtual void retranslate() = 0;
    virtual void render() = 0;

    // Shows the failed pull's message.
    void tellPullFailed();
    // A widget of the content shown (the first of its type, or the one of that name), else null.
    template <typename W = QWidget> W *contentChild(const QString &name = QString()) const
    {
        QWidget *content = _frame->content();
        return content ? content->findChild<W *>(name) : nullptr;
    }
    // Local time, from the scope's clock.
    QDateTime now() const;
    // The places the server's amounts are read to.
    int amountScale() const;

    // Draws the switch's state: its server figures, or the local state, with the pull button's busy
    // state and the source strip. `build` makes the content of one set of figures.
    template <typename T>
    void renderSwitching(const ReportSourceSwitch<T> &source, const LocalReportState<T> &local,
                         const std::function<QWidget *(const T &)> &build, std::function<void()> retry)
    {
        _frame->setPulling(source.isPulling());
        _frame->setSource(source.source(), source.computedAt());
        if (const T *server = source.shownServerData()) {
            _frame->showContent(build(*server));
            return;
        }
        if (local.data)
            _frame->showContent(build(*local.data));
        else if (local.error)
            _frame->showError(*local.error, std::move(retry));
        else
            _frame->showLoading();
    }

    ProviderScope *_scope;
    ReportFrame *_frame;

private:
    void _addDateActions(MaterialIcon icon, const QString &name, std::function<void()> pick, bool clearable);
    void _showDates(const QString &tooltip, const QString &named, bool chosen);

    const RangeFilterProvider *_rangeFilter = nullptr;
    const DayFilterProvider *_dayFilter = nullptr;
    ReportRangeStart _rangeStart = ReportRangeStart::month;
    DateRangeFilter _shownRange;
    std::optional<QDateTime> _shownDay;
    VButton *_rangeButton = nullptr;
    VButton *_clearButton = nullptr;
    ReportFilterStrip *_strip = nullptr;
};

} // namespace velmora
