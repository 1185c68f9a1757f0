/*
 * Shows the attendance date between two step buttons and opens a calendar dialog to choose another
 * day. The selector does not move itself: a step or a pick is worked out by AttendanceActions and
 * handed to the callback, and the bar changes only when its owner calls setDate. Both setDate and
 * a change of layout direction end in _refresh, which redraws from the stored date and mode. The
 * picker gives its result to the modal layer around it, and pickDate, a coroutine waiting on that
 * dialog, then carries on.
 */
#include "features/hr/ui/widgets/attendance_date_selector.h"

#include "core/platform/clock.h"
#include "core/platform/provider_scope.h"
#include "core/utils/formatters.h"
#include "features/hr/providers/attendance_actions.h"
#include "features/hr/providers/hr_labels.h"
#include "shared/extensions/responsive_context.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_dialog.h"
#include "shared/widgets/v_icon_button.h"
#include "shared/widgets/v_kit_support.h"
#include "shared/widgets/v_tap_area.h"
#include "shared/widgets/v_text.h"

#include <QCalendarWidget>
#include <QEvent>
#include <QHBoxLayout>
#include <QLocale>
#include <QPointer>
#include <QVBoxLayout>

namespace velmora {

namespace {

const QDate kFirstDate(2020, 1, 1);
constexpr int kDaysAhead = 365;

} // namespace

AttendanceDateSelector::AttendanceDateSelector(std::function<void(QDateTime)> onDate, QWidget *parent)
    : QWidget(parent), _onDate(std::move(onDate))
{
    setObjectName(QStringLiteral("attendanceDateSelector"));
    auto *row = rowIn(this, QMargins(12, 8, 12, 8), 8);
    _previous = new VIconButton(VIconData::chevLeft, [this] { _step(-1); }, {}, this);
    _previous->setObjectName(QStringLiteral("attendancePrevious"));
    row->addWidget(_previous);
    _labelButton = new VTapArea([this] { pickDate(); }, this);
    _labelButton->setObjectName(QStringLiteral("attendanceDateLabel"));
    auto *labelRow = new QHBoxLayout(_labelButton);
    labelRow->setContentsMargins(0, 0, 0, 0);
    _label = new VText(QString(), ResponsiveContext(this).textTheme().titleMedium.withWeight(700), _labelButton);
    _label->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    labelRow->addWidget(_label);
    row->addWidget(_labelButton, 1);
    _next = new VIconButton(VIconData::chevRight, [this] { _step(1); }, {}, this);
    _next->setObjectName(QStringLiteral("attendanceNext"));
    row->addWidget(_next);
    // No date is set yet, so this first pass leaves the label blank and only settles the arrows.
    _refresh();
}

void AttendanceDateSelector::setDate(const QDateTime &date, bool monthly)
{
    _date = date;
    _monthly = monthly;
    _refresh();
}

QString AttendanceDateSelector::label() const
{
    return _label->text();
}

void AttendanceDateSelector::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LayoutDirectionChange)
        _refresh();
}

void AttendanceDateSelector::_refresh()
{
    // An invalid date leaves the label's last text in place; the arrows below are updated either
    // way.
    if (_date.isValid()) {
        // The month has to come from the local day: 22:00 UTC on 31 January is 02:00 on 1 February
        // at UTC+4, and the label must then name February.
        const QDate day = _date.toLocalTime().date();
        _label->setText(_monthly ? HrLabels::monthYear(day.year(), day.month(), ResponsiveContext(this).l10n()->isEnglish()) : Formatters::date(_date));
    }
    // The previous button points back along the reading direction.
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    _previous->setIcon(rtl ? VIconData::chevRight : VIconData::chevLeft);
    _next->setIcon(rtl ? VIconData::chevLeft : VIconData::chevRight);
}

// Leaves _date alone, so two clicks before the owner answers with setDate both start from the same
// date. Without a valid date or a callback a click does nothing.
void AttendanceDateSelector::_step(int direction)
{
    if (_date.isValid() && _onDate)
        _onDate(AttendanceActions::step(_date, _monthly, direction));
}

// Prefers the clock of the surrounding provider scope, so a replaced clock also moves the
// calendar's last day; outside a scope the system clock serves.
QDateTime AttendanceDateSelector::_now() const
{
    if (auto *scope = ProviderScope::of(this))
        return scope->read(clockProvider)->now().toLocalTime();
    return QDateTime::currentDateTime();
}

QCoro::Task<void> AttendanceDateSelector::pickDate()
{
    // The selector can be destroyed while the dialog is open, so after the wait its members are
    // reached only through this pointer.
    QPointer<AttendanceDateSelector> self(this);
    // Counted in days from today: on 10 March 2025 the last day offered is 10 March 2026.
    const QDate last = _now().date().addDays(kDaysAhead);
    auto *picker = new AttendanceDatePicker(_date.toLocalTime().date(), kFirstDate, last, this);
    picker->setLayoutDirection(layoutDirection());
    auto asking = VDialog::show<QDate>(this, picker, {.maxWidth = 420});
    const std::optional<QDate> picked = co_await asking;
    // The order matters: `self` is tested before the callback is read through it. An empty result
    // means the dialog ended without a date.
    if (!self || !picked || !picked->isValid() || !self->_onDate)
        co_return;
    self->_onDate(AttendanceActions::picked(*picked, self->_monthly));
}

AttendanceDatePicker::AttendanceDatePicker(QDate selected, QDate first, QDate last, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("attendanceDatePicker"));
    const ResponsiveContext ctx(this);
    auto *column = columnIn(this, QMargins(16, 16, 16, 12), 12);
    _calendar = new QCalendarWidget(this);
    _calendar->setObjectName(QStringLiteral("attendanceCalendar"));
    // Western digits and month names of the interface language, as the rest of the screen. The
    // locale comes first: it moves the first day of the week, and a day selected before would stay
    // highlighted in its old cell, under another date.
    _calendar->setLocale(ctx.l10n()->isEnglish() ? QLocale(QLocale::English) : QLocale(QLocale::Arabic, QLocale::UnitedArabEmirates));
    _calendar->setDateRange(first, last);
    _calendar->setSelectedDate(selected);
    _calendar->setGridVisible(false);
    _calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    column->addWidget(_calendar);
    // Qt sends `activated` for a double click or the Enter key; a single click only moves the
    // selection, which OK then confirms.
    connect(_calendar, &QCalendarWidget::activated, this, [this](QDate date) { _finish(date); });

    // Built without an owner widget; addLayout at the end hands the row to the column.
    auto *buttons = rowIn(nullptr, {}, 8);
    buttons->addStretch(1);
    _cancel = new VButton(ctx.text(QStringLiteral("Cancel"), QStringLiteral("إلغاء")), [this] { _finish(std::nullopt); },
                          {.variant = VButtonVariant::ghost}, this);
    _cancel->setObjectName(QStringLiteral("pickerCancel"));
    buttons->addWidget(_cancel);
    _ok = new VButton(ctx.text(QStringLiteral("OK"), QStringLiteral("موافق")), [this] { _finish(_calendar->selectedDate()); }, {},
                      this);
    _ok->setObjectName(QStringLiteral("pickerOk"));
    buttons->addWidget(_ok);
    column->addLayout(buttons);
}

// Every way out through the picker's own controls comes here, with no date standing for Cancel.
// Outside a modal layer there is nothing to end and the call has no effect.
void AttendanceDatePicker::_finish(std::optional<QDate> date)
{
    if (VModalLayer *layer = VModalLayer::of(this)) {
        if (date)
            layer->finish(*date);
        else
            layer->dismiss();
    }
}

} // namespace velmora
