/*
 * Puts a Qt calendar into a modal dialog and brings the chosen day back to a waiting coroutine.
 * pickDay builds the dialog, opens it and awaits its modal layer; OK and a day activated on the
 * calendar both go through confirm, which finishes that layer with the selected day. The
 * calendar's look, weeks and minimum size are set by dressCalendar, which the dialog's constructor
 * runs before it sets the range and the selection.
 */
#include "shared/widgets/day_picker_dialog.h"

#include "core/utils/while_alive.h"
#include "shared/extensions/responsive_context.h"
#include "shared/widgets/modal_cancel_button.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_dialog.h"
#include "shared/widgets/v_modal.h"
#include "shared/widgets/v_text.h"

#include <QCalendarWidget>
#include <QFontMetrics>
#include <QTextCharFormat>
#include <QHBoxLayout>
#include <QLocale>
#include <QVBoxLayout>

#include <algorithm>

namespace velmora {

void dressCalendar(QCalendarWidget *calendar, const ResponsiveContext &ctx, bool languageWeeks)
{
    const bool arabic = !ctx.l10n()->isEnglish();
    // Read ahead of setLocale, which replaces the first day of the week with the locale's own;
    // this value is put back when languageWeeks is off.
    const Qt::DayOfWeek before = calendar->firstDayOfWeek();
    // The Emirates' Arabic writes its numbers in Western digits, as the rest of the screen does.
    const QLocale locale = arabic ? QLocale(QLocale::Arabic, QLocale::UnitedArabEmirates) : QLocale(QLocale::English, QLocale::UnitedStates);
    calendar->setLocale(locale);
    calendar->setFirstDayOfWeek(languageWeeks ? (arabic ? Qt::Saturday : Qt::Sunday) : before);
    calendar->setGridVisible(false);
    calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    calendar->setFont(ctx.textTheme().bodyMedium.font());
    // The day names a size smaller, so the long Arabic ones fit a dialog's width whole.
    QTextCharFormat names = calendar->headerTextFormat();
    names.setFont(ctx.textTheme().labelSmall.font());
    calendar->setHeaderTextFormat(names);
    // Qt sizes the month for a font of its own: at the theme's, the sixth week fell out of view and
    // the longer Arabic day names were cut.
    const QFontMetrics metrics(calendar->font());
    const QFontMetrics nameMetrics(names.font());
    // A column must hold both a two-digit day number and the longest short day name, each measured
    // in the font it is drawn with.
    int widest = metrics.horizontalAdvance(QStringLiteral("00"));
    for (int day = 1; day <= 7; ++day)
        widest = std::max(widest, nameMetrics.horizontalAdvance(locale.dayName(day, QLocale::ShortFormat)));
    const int row = metrics.height() + 8;
    // Stays 0 when the calendar has no child of that name; the minimum height then leaves out the
    // month bar.
    int navigation = 0;
    if (const QWidget *bar = calendar->findChild<QWidget *>(QStringLiteral("qt_calendar_navigationbar")))
        navigation = bar->sizeHint().height();
    // Seven columns by seven rows, the rows being the day names and up to six weeks. With widest
    // 24, a font height of 18 (row 26) and a bar of 30, the minimum is 7 * 32 + 4 = 228 wide and
    // 30 + 182 + 4 = 216 high.
    calendar->setMinimumSize(7 * (widest + 8) + 4, navigation + 7 * row + 4);
}

DayPickerDialog::DayPickerDialog(QDate initial, QDate first, QDate last, const DayPickerOptions &options, QWidget *context,
                                 QWidget *parent)
    : QWidget(parent)
{
    setObjectName(options.name);
    const ResponsiveContext ctx(context);
    setLayoutDirection(ctx.isRtl() ? Qt::RightToLeft : Qt::LeftToRight);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(options.margins);
    if (options.spacing >= 0)
        column->setSpacing(options.spacing);
    if (!options.caption.isEmpty())
        column->addWidget(new VText(options.caption, ctx.textTheme().labelLarge.withColor(ctx.theme()->kit.muted), this));
    _calendar = new QCalendarWidget(this);
    _calendar->setObjectName(options.calendarName);
    dressCalendar(_calendar, ctx, options.languageWeeks);
    _calendar->setDateRange(first, last);
    // std::clamp needs its upper bound not below its lower one, hence the max: if last comes
    // before first, the selection is first. A null initial sorts before valid dates, so it becomes
    // first too.
    _calendar->setSelectedDate(std::clamp(initial, first, std::max(first, last)));
    // Enter or a double click on a day answers at once; a single click just moves the selection
    // and leaves the answer to OK.
    connect(_calendar, &QCalendarWidget::activated, this, [this](QDate) { confirm(); });
    column->addWidget(_calendar);

    auto *buttons = new QHBoxLayout;
    // A buttonSpacing of 0 counts as set. With spacing 12 and buttonSpacing -1 the buttons stand
    // 12 apart; with both negative the layout keeps its default.
    const int buttonSpacing = options.buttonSpacing >= 0 ? options.buttonSpacing : options.spacing;
    if (buttonSpacing >= 0)
        buttons->setSpacing(buttonSpacing);
    buttons->addStretch(1);
    _cancel = modalCancelButton(this, ctx);
    if (!options.cancelName.isEmpty())
        _cancel->setObjectName(options.cancelName);
    buttons->addWidget(_cancel);
    _ok = new VButton(ctx.text(QStringLiteral("OK"), QStringLiteral("موافق")), whileAlive(this, [this] { confirm(); }),
                      {.variant = VButtonVariant::primary}, this);
    _ok->setObjectName(options.okName);
    buttons->addWidget(_ok);
    column->addLayout(buttons);
}

// Does nothing while the dialog is in no modal layer. The result is a QDate, the type pickDay
// awaits, so the two must change together.
void DayPickerDialog::confirm()
{
    if (auto *layer = VModalLayer::of(this))
        layer->finish(_calendar->selectedDate());
}

QCoro::Task<std::optional<QDate>> pickDay(QWidget *context, QDate initial, QDate first, QDate last, DayPickerOptions options)
{
    auto *picker = new DayPickerDialog(initial, first, last, options, context);
    // Must come before the layer is looked up: the next statement uses the picker's layer without
    // a null check.
    VDialog::open(context, picker, {.maxWidth = 420});
    auto answer = VModalLayer::of(picker)->awaitResult<QDate>();
    co_return co_await answer;
}

} // namespace velmora
