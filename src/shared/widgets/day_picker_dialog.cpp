#include "shared/widgets/day_picker_dialog.h"

#include "core/utils/while_alive.h"
#include "shared/extensions/responsive_context.h"
#include "shared/widgets/modal_cancel_button.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_dialog.h"
#include "shared/widgets/v_modal.h"
#include "shared/widgets/v_text.h"

#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QLocale>
#include <QVBoxLayout>

#include <algorithm>

namespace velmora {

DayPickerDialog::DayPickerDialog(QDate initial, QDate first, QDate last, const DayPickerOptions &options, QWidget *context,
                                 QWidget *parent)
    : QWidget(parent)
{
    setObjectName(options.name);
    const ResponsiveContext ctx(context);
    setLayoutDirection(ctx.isRtl() ? Qt::RightToLeft : Qt::LeftToRight);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 12);
    if (options.spacing >= 0)
        column->setSpacing(options.spacing);
    if (!options.caption.isEmpty())
        column->addWidget(new VText(options.caption, ctx.textTheme().labelLarge.withColor(ctx.theme()->kit.muted), this));
    _calendar = new QCalendarWidget(this);
    _calendar->setObjectName(options.calendarName);
    if (options.languageWeeks)
        _calendar->setLocale(QLocale(ctx.isRtl() ? QLocale::Arabic : QLocale::English, QLocale::AnyTerritory));
    _calendar->setGridVisible(false);
    _calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    _calendar->setDateRange(first, last);
    _calendar->setSelectedDate(std::clamp(initial, first, std::max(first, last)));
    connect(_calendar, &QCalendarWidget::activated, this, [this](QDate) { confirm(); });
    column->addWidget(_calendar);

    auto *buttons = new QHBoxLayout;
    if (options.spacing >= 0)
        buttons->setSpacing(options.spacing);
    buttons->addStretch(1);
    buttons->addWidget(modalCancelButton(this, ctx));
    auto *ok = new VButton(ctx.text(QStringLiteral("OK"), QStringLiteral("موافق")), whileAlive(this, [this] { confirm(); }),
                           {.variant = VButtonVariant::primary}, this);
    ok->setObjectName(options.okName);
    buttons->addWidget(ok);
    column->addLayout(buttons);
}

void DayPickerDialog::confirm()
{
    if (auto *layer = VModalLayer::of(this))
        layer->finish(_calendar->selectedDate());
}

QCoro::Task<std::optional<QDate>> pickDay(QWidget *context, QDate initial, QDate first, QDate last, DayPickerOptions options)
{
    auto *picker = new DayPickerDialog(initial, first, last, options, context);
    VDialog::open(context, picker, {.maxWidth = 420});
    auto answer = VModalLayer::of(picker)->awaitResult<QDate>();
    co_return co_await answer;
}

} // namespace velmora
