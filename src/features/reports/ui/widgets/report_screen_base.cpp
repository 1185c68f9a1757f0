/*
 * Gives report screens their frame, their colours and the controls of a date filter. Data runs one
 * way: a pick or a clear writes to the filter's notifier, and the strip changes only when the
 * screen passes the filter's value to showRange() or showDay(). Those calls also store what the
 * next picker opens on, so a screen that leaves them out would show and offer old dates. The scope
 * is looked up once; without it the look is not followed, picks and clears change nothing, and the
 * time and the amount scale use defaults.
 */
#include "features/reports/ui/widgets/report_screen_base.h"

#include "core/l10n/locale_provider.h"
#include "core/platform/clock.h"
#include "core/platform/provider_scope.h"
#include "core/theme/theme_provider.h"
#include "core/utils/money.h"
#include "core/utils/while_alive.h"
#include "features/currency/providers/currency_providers.h"
#include "features/reports/providers/report_frame_texts.h"
#include "features/reports/ui/widgets/report_widgets.h"
#include "shared/extensions/responsive_context.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_toast.h"

#include <QPointer>
#include <QVBoxLayout>

namespace velmora {

ReportScreenBase::ReportScreenBase(ReportFrame::Options options, QWidget *parent) : QWidget(parent), _scope(ProviderScope::of(this))
{
    // A child widget does not fill its background by default; with this set, the window colour
    // that followLook() puts into the palette is painted.
    setAutoFillBackground(true);
    auto *layout = columnIn(this);
    _frame = new ReportFrame(options, this);
    layout->addWidget(_frame);
}

// Leads to retranslate() and render(), which are pure virtual here, so it is for the derived
// screen to call once its widgets exist, not for this constructor.
void ReportScreenBase::followLook()
{
    if (!_scope)
        return;
    // Both watches share this one function. render() runs last, so the content is built after the
    // palette and the texts are up to date.
    const std::function<void()> again = whileAlive(this, [this] {
        QPalette pal = palette();
        pal.setColor(QPalette::Window, ResponsiveContext(this).theme()->kit.background);
        setPalette(pal);
        _frame->retranslate();
        retranslate();
        render();
    });
    _scope->watch(this, appLocalizationsProvider, [again](const std::shared_ptr<const AppLocalizations> &) { again(); });
    _scope->watch(this, appThemeProvider, [again](const std::shared_ptr<const ThemeData> &) { again(); });
}

void ReportScreenBase::tellPullFailed()
{
    VToast::show(this, ReportFrameTexts::pullFailed(!ResponsiveContext(this).l10n()->isEnglish()), {.durationMs = 4000, .kind = VToastKind::danger});
}

// Converted to local time because the pickers take today's date from it, and near midnight the UTC
// date can be another day.
QDateTime ReportScreenBase::now() const
{
    if (_scope)
        return _scope->read(clockProvider)->now().toLocalTime();
    return QDateTime::currentDateTime();
}

// Takes the decimal places of the base currency at the time of the call, or the default scale
// while no base currency is known.
int ReportScreenBase::amountScale() const
{
    if (!_scope)
        return Money::kDefaultScale;
    const std::optional<CurrencyItem> base = _scope->read(displayMoneyProvider).baseCurrency;
    return base ? Money::scaleFor(base->decimalPlaces) : Money::kDefaultScale;
}

void ReportScreenBase::addRangeActions(const RangeFilterProvider &filter, ReportRangeOptions options)
{
    // Only the address is kept, so the provider must outlive the screen; a temporary would leave
    // it dangling. The same holds for addDayActions().
    _rangeFilter = &filter;
    _rangeStart = options.start;
    _addDateActions(MaterialIcon::dateRange, QStringLiteral("reportDateRange"), whileAlive(this, [this] { _pickDateRange(); }),
                    options.clearable);
}

void ReportScreenBase::addDayActions(const DayFilterProvider &filter)
{
    _dayFilter = &filter;
    _addDateActions(MaterialIcon::calendarToday, QStringLiteral("reportAsOf"), whileAlive(this, [this] { _pickDate(); }), true);
}

// Ranges and days share the members set here, so a second call would replace the pointers to the
// first set of controls. The tooltips stay empty until _showDates() runs.
void ReportScreenBase::_addDateActions(MaterialIcon icon, const QString &name, std::function<void()> pick, bool clearable)
{
    _rangeButton = _frame->makeAction(icon, QString(), std::move(pick));
    _rangeButton->setObjectName(name);
    _frame->addAction(_rangeButton);
    if (clearable) {
        _clearButton = _frame->makeAction(MaterialIcon::clear, QString(), whileAlive(this, [this] { _clearDateFilter(); }));
        _clearButton->setObjectName(QStringLiteral("reportClearDates"));
        _frame->addAction(_clearButton);
    }
    _strip = new ReportFilterStrip(_frame);
    _frame->headerArea()->addWidget(_strip);
}

QCoro::Task<void> ReportScreenBase::_pickDateRange()
{
    // The screen can be destroyed while the dialog is open, so after the wait its members are
    // reached only through this pointer, once it is checked. A cancelled dialog leaves the filter
    // as it was.
    QPointer<ReportScreenBase> self(this);
    auto picking = ReportDatePicker::pickFilter(this, firstPickableDate(), now().date(), _shownRange, _rangeStart);
    const std::optional<DateRangeFilter> picked = co_await picking;
    if (!self || !picked || !self->_scope || !self->_rangeFilter)
        co_return;
    self->_scope->notifier(*self->_rangeFilter)->set(*picked);
}

QCoro::Task<void> ReportScreenBase::_pickDate()
{
    QPointer<ReportScreenBase> self(this);
    const QDate today = now().date();
    // Opens on the day last passed to showDay(), or on today when there is none.
    auto picking = ReportDatePicker::pickDate(this, firstPickableDate(), today, _shownDay ? _shownDay->toLocalTime().date() : today);
    const std::optional<QDate> picked = co_await picking;
    if (!self || !picked || !picked->isValid() || !self->_scope || !self->_dayFilter)
        co_return;
    // The day is stored as its local midnight: 5 May becomes 5 May 00:00, which the next picker
    // turns back into 5 May.
    self->_scope->notifier(*self->_dayFilter)->set(QDateTime(*picked, QTime(0, 0), Qt::LocalTime));
}

// Clearing goes through the filter like a pick does: an empty range or no day is set, and the
// strip is left for the screen's next showRange() or showDay().
void ReportScreenBase::_clearDateFilter()
{
    if (!_scope)
        return;
    if (_rangeFilter)
        _scope->notifier(*_rangeFilter)->set(DateRangeFilter{});
    if (_dayFilter)
        _scope->notifier(*_dayFilter)->set(std::nullopt);
}

void ReportScreenBase::showRange(const DateRangeFilter &range)
{
    _shownRange = range;
    const ResponsiveContext ctx(this);
    _showDates(ctx.text(QStringLiteral("Date Range"), QStringLiteral("نطاق التاريخ")), ReportText::range(ctx, range), !range.isEmpty());
}

void ReportScreenBase::showDay(const std::optional<QDateTime> &day)
{
    _shownDay = day;
    const ResponsiveContext ctx(this);
    // Without a day the text is just "As of: ", but it is not seen: day actions are added with a
    // clear button, and _showDates() then hides the strip.
    _showDates(ctx.text(QStringLiteral("As of Date"), QStringLiteral("التاريخ")),
               ctx.text(QStringLiteral("As of"), QStringLiteral("بتاريخ")) + QStringLiteral(": ") + (day ? ReportText::date(*day) : QString()),
               day.has_value());
}

// The button and the strip are made together, so one check covers both; a screen without date
// actions gets no further. Where a range cannot be cleared, the strip stays visible even with
// nothing chosen.
void ReportScreenBase::_showDates(const QString &tooltip, const QString &named, bool chosen)
{
    if (!_rangeButton)
        return;
    _rangeButton->setToolTip(tooltip);
    _strip->setText(named);
    // A strip that can be cleared names only what is chosen.
    if (_clearButton) {
        _clearButton->setToolTip(ResponsiveContext(this).text(QStringLiteral("Cancel"), QStringLiteral("إلغاء")));
        _clearButton->setVisible(chosen);
        _strip->setVisible(chosen);
    }
}

} // namespace velmora
