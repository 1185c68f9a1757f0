/*
 * Shows a date in a tappable box and lets the user choose another in a modal day picker. A tap
 * starts pick(), which opens the dialog, suspends until it is answered and passes the chosen day
 * to the callback. The field does not take over that day itself: the shown date changes only
 * through setDate().
 */
#include "features/vouchers/ui/widgets/voucher_date_field.h"

#include "core/theme/app_metrics.h"
#include "core/utils/formatters.h"
#include "core/utils/while_alive.h"
#include "features/vouchers/ui/widgets/voucher_ui_support.h"
#include "shared/extensions/responsive_context.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/v_dialog.h"
#include "shared/widgets/v_kit_support.h"
#include "shared/widgets/v_modal.h"
#include "shared/widgets/v_text.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace velmora {

// The end is 365 days ahead rather than a calendar year, so when a leap day falls in between it
// comes one day before the same date next year.
VoucherDateRange voucherDateRange(const QDateTime &now)
{
    return {QDate(2020, 1, 1), now.date().addDays(365)};
}

VoucherDatePicker::VoucherDatePicker(QDate initial, VoucherDateRange range, QWidget *context)
    : DayPickerDialog(initial, range.first, range.last,
                      {.name = QStringLiteral("voucherDatePicker"),
                       .calendarName = QStringLiteral("voucherCalendar"),
                       .okName = QStringLiteral("voucherDateOk")},
                      context)
{
}

VoucherDatePicker *VoucherDatePicker::open(QWidget *context, QDate initial)
{
    // The range is worked out at each opening, so its end moves along with the current day.
    auto *content = new VoucherDatePicker(initial, voucherDateRange(QDateTime::currentDateTime()), context);
    VDialog::open(context, content, {.maxWidth = 420});
    return content;
}

QCoro::Task<std::optional<QDate>> VoucherDatePicker::show(QWidget *context, QDate initial)
{
    auto *content = open(context, initial);
    // The modal layer is looked up from the content, so open() has to have placed the content in a
    // dialog first.
    auto answer = VModalLayer::of(content)->awaitResult<QDate>();
    co_return co_await answer;
}

VoucherDateField::VoucherDateField(QString label, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("voucherDateField"));
    const ResponsiveContext ctx(parent ? parent : this);
    const KitColors k = ctx.theme()->kit;
    const TextTheme &texts = ctx.theme()->textTheme;
    auto *column = columnIn(this, {}, 4);
    // A form that titles the field itself passes no label: no caption takes room then.
    if (!label.isEmpty())
        column->addWidget(new VText(label, texts.labelMedium.withColor(k.muted), this));
    auto *box = new OutlinedBox({.fill = k.card, .border = k.border, .radius = AppCorner::card}, this);
    box->setOnTap(whileAlive(this, [this] {
        pick();
    }));
    box->setFixedHeight(48);
    auto *row = rowIn(box, QMargins(12, 0, 12, 0), 10);
    auto *icon = new MaterialIconView(MaterialIcon::calendarToday, 18, k.muted, box);
    // The icon and the text let presses through, so a tap on either reaches the box and opens the
    // picker.
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(icon);
    // Blank until the first setDate().
    _value = new VText(QString(), texts.bodyMedium.withColor(k.text), box);
    _value->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(_value, 1, Qt::AlignVCenter);
    column->addWidget(box);
}

// Keeps the whole date and time, though the picker starts from the day alone. Setting a date does
// not call the callback.
void VoucherDateField::setDate(const QDateTime &date)
{
    _date = date;
    _value->setText(Formatters::date(date));
}

QString VoucherDateField::shownText() const
{
    return _value->text();
}

QCoro::Task<void> VoucherDateField::pick()
{
    // The field may be destroyed while the dialog is open, so after the wait its members are
    // reached only through this pointer.
    QPointer<VoucherDateField> self(this);
    auto picking = VoucherDatePicker::show(this, _date.date());
    const std::optional<QDate> day = co_await picking;
    // The pointer is tested first because the callback is read through it. No answer means no day
    // was chosen, and the callback is then not called.
    if (!self || !day || !self->_onPicked)
        co_return;
    self->_onPicked(*day);
}

} // namespace velmora
