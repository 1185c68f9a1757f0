/*
 * Builds the date dialog and turns what is picked in it into a result the caller can await.
 * pickRange() and pickDate() each create a picker, show it through VDialog and wait; the picker
 * closes its own dialog through _finish(), which hands a value to the modal layer. pickFilter()
 * works on top of pickRange(), translating a report filter's timestamps to local days before the
 * dialog and back afterwards.
 */
#include "features/reports/ui/widgets/report_date_dialog.h"

#include "shared/extensions/responsive_context.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/day_picker_dialog.h"
#include "shared/widgets/modal_cancel_button.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_dialog.h"
#include "shared/widgets/v_text.h"

#include <QBoxLayout>
#include <QCalendarWidget>

namespace velmora {

ReportDatePicker::ReportDatePicker(bool range, QDate first, QDate last, QDate initialFrom, QDate initialTo, QWidget *parent)
    : QWidget(parent), _range(range)
{
    setObjectName(range ? QStringLiteral("reportRangePicker") : QStringLiteral("reportDatePicker"));
    // Set explicitly, so the picker keeps this direction even when it is later moved under another
    // parent.
    if (parent)
        setLayoutDirection(parent->layoutDirection());
    const ResponsiveContext ctx(this);
    const auto theme = ctx.theme();
    auto *column = columnIn(this, QMargins(16, 16, 16, 12), 12);

    // Brings the opening dates into order: the start into first..last, then the end into
    // start..last. With a last day of 10 May, a start of 1 June becomes 10 May and so does any
    // later end. An invalid end falls back to the start.
    const QDate from = qBound(first, initialFrom, last);
    const QDate to = qBound(from, initialTo.isValid() ? initialTo : from, last);
    auto *calendars = new QBoxLayout(ctx.isTablet() ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    calendars->setSpacing(16);
    const auto labelled = [&](const QString &title, QCalendarWidget *calendar) {
        auto *box = columnIn(nullptr, {}, 6);
        box->addWidget(new VText(title, theme->textTheme.titleSmall, this));
        box->addWidget(calendar);
        calendars->addLayout(box);
    };
    _from = _calendar(first, last, from);
    _from->setObjectName(QStringLiteral("reportFromCalendar"));
    if (range) {
        _to = _calendar(first, last, to);
        _to->setObjectName(QStringLiteral("reportToCalendar"));
        // The two calendars limit each other from the outset and after each selection, so the
        // start cannot pass the end. The limits are inclusive: choosing 5 March as the start still
        // allows 5 March as the end, a range of one day.
        _to->setMinimumDate(from);
        _from->setMaximumDate(to);
        connect(_from, &QCalendarWidget::selectionChanged, this, [this] { _to->setMinimumDate(_from->selectedDate()); });
        connect(_to, &QCalendarWidget::selectionChanged, this, [this] { _from->setMaximumDate(_to->selectedDate()); });
        labelled(ctx.text(QStringLiteral("From"), QStringLiteral("من")), _from);
        labelled(ctx.text(QStringLiteral("To"), QStringLiteral("إلى")), _to);
    } else {
        calendars->addWidget(_from);
        // Activating a day (a double click or Enter) accepts it without OK. Two calendars have no
        // such shortcut, since one activated day does not settle both ends.
        connect(_from, &QCalendarWidget::activated, this, [this](QDate) { _finish(true); });
    }
    column->addLayout(calendars);

    auto *buttons = rowIn(nullptr, {}, 8);
    buttons->addStretch(1);
    _cancel = modalCancelButton(this, ctx);
    _cancel->setObjectName(QStringLiteral("pickerCancel"));
    buttons->addWidget(_cancel);
    _ok = new VButton(ctx.text(QStringLiteral("OK"), QStringLiteral("موافق")), [this] { _finish(true); }, {}, this);
    _ok->setObjectName(QStringLiteral("pickerOk"));
    buttons->addWidget(_ok);
    column->addLayout(buttons);
}

QCalendarWidget *ReportDatePicker::_calendar(QDate first, QDate last, QDate selected)
{
    const ResponsiveContext ctx(this);
    auto *calendar = new QCalendarWidget(this);
    dressCalendar(calendar, ctx, true);
    calendar->setDateRange(first, last);
    calendar->setSelectedDate(selected);
    return calendar;
}

void ReportDatePicker::_finish(bool accepted)
{
    // Looked up when the picker finishes, because the constructor runs before the dialog is shown.
    // Outside a modal layer there is nothing to close and the call does nothing.
    VModalLayer *layer = VModalLayer::of(this);
    if (!layer)
        return;
    if (!accepted) {
        layer->dismiss();
        return;
    }
    // The value's type must match the one the dialog was shown for: ReportDateRangeChoice in
    // pickRange(), QDate in pickDate(). _to is null for a single day, so it is read only under
    // _range.
    if (_range)
        layer->finish(ReportDateRangeChoice{_from->selectedDate(), _to->selectedDate()});
    else
        layer->finish(_from->selectedDate());
}

QCoro::Task<std::optional<ReportDateRangeChoice>> ReportDatePicker::pickRange(QWidget *context, QDate first, QDate last,
                                                                              QDate initialFrom, QDate initialTo)
{
    auto *picker = new ReportDatePicker(true, first, last, initialFrom, initialTo, context);
    auto asking = VDialog::show<ReportDateRangeChoice>(context, picker, {.maxWidth = 760});
    co_return co_await asking;
}

QCoro::Task<std::optional<QDate>> ReportDatePicker::pickDate(QWidget *context, QDate first, QDate last, QDate initial)
{
    auto *picker = new ReportDatePicker(false, first, last, initial, initial, context);
    auto asking = VDialog::show<QDate>(context, picker, {.maxWidth = 420});
    co_return co_await asking;
}

QCoro::Task<std::optional<DateRangeFilter>> ReportDatePicker::pickFilter(QWidget *context, QDate first, QDate today,
                                                                          DateRangeFilter chosen, ReportRangeStart start)
{
    // For a today of 17 May 2024 this is 1 January 2024 with the year start and 1 May 2024 with
    // the month start. Each missing end of the chosen range falls back separately, so a filter
    // with only a start opens from that start to today.
    const QDate opening = start == ReportRangeStart::year ? QDate(today.year(), 1, 1) : QDate(today.year(), today.month(), 1);
    // Converted to local time before the date is taken: 22:30 UTC on 4 May is already 5 May in a
    // zone three hours ahead.
    const QDate from = chosen.from ? chosen.from->toLocalTime().date() : opening;
    const QDate to = chosen.to ? chosen.to->toLocalTime().date() : today;
    auto picking = pickRange(context, first, today, from, to);
    const std::optional<ReportDateRangeChoice> picked = co_await picking;
    if (!picked)
        co_return std::nullopt;
    // Both ends are the midnight that begins the picked day. Picking 3 to 5 May gives 3 May 00:00
    // and 5 May 00:00, so the end names the last day and is not the last moment of it.
    co_return DateRangeFilter{QDateTime(picked->from, QTime(0, 0), Qt::LocalTime), QDateTime(picked->to, QTime(0, 0), Qt::LocalTime)};
}

} // namespace velmora
