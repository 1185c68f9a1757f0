#include "features/purchase/ui/widgets/po_form_parts.h"

#include "features/contacts/data/contact_repository.h"
#include "features/vouchers/ui/widgets/contact_picker_sheet.h"
#include "shared/extensions/responsive_context.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_dialog.h"
#include "shared/widgets/v_text.h"

#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace velmora {

PurchaseDateDialog::PurchaseDateDialog(QDate initial, QDate first, QDate last, QString helpText, bool rtl, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("purchaseDateDialog"));
    setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
    const ResponsiveContext ctx(this);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 12);
    column->setSpacing(10);
    column->addWidget(new VText(helpText, ctx.textTheme().labelLarge.withColor(ctx.theme()->kit.muted), this));
    _calendar = new QCalendarWidget(this);
    _calendar->setObjectName(QStringLiteral("purchaseDateCalendar"));
    // Before the date: the locale moves the first day of the week, and a day selected before would
    // stay highlighted in its old cell, under another date.
    _calendar->setLocale(QLocale(rtl ? QLocale::Arabic : QLocale::English, QLocale::AnyTerritory));
    if (last < first)
        last = first;
    _calendar->setDateRange(first, last);
    // An order date moved past the expected day asks for a day before the first one offered.
    _calendar->setSelectedDate(std::clamp(initial, first, last));
    _calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    _calendar->setGridVisible(false);
    connect(_calendar, &QCalendarWidget::activated, this, [this](QDate) { confirm(); });
    column->addWidget(_calendar);
    auto *actions = new QHBoxLayout;
    actions->setSpacing(10);
    actions->addStretch(1);
    actions->addWidget(new VButton(rtl ? QStringLiteral("إلغاء") : QStringLiteral("Cancel"),
                                   [this] {
                                       if (VModalLayer *layer = VModalLayer::of(this))
                                           layer->dismiss();
                                   },
                                   {.variant = VButtonVariant::ghost}, this));
    auto *ok = new VButton(rtl ? QStringLiteral("موافق") : QStringLiteral("OK"), [this] { confirm(); }, {}, this);
    ok->setObjectName(QStringLiteral("purchaseDateConfirm"));
    actions->addWidget(ok);
    column->addLayout(actions);
}

QCoro::Task<std::optional<QDate>> PurchaseDateDialog::show(QWidget *context, QDate initial, QDate first, QDate last, QString helpText)
{
    auto *content = new PurchaseDateDialog(initial, first, last, std::move(helpText), ResponsiveContext(context).isRtl());
    VDialog *dialog = VDialog::open(context, content, {.maxWidth = 420});
    auto waiting = dialog->awaitResult<QDate>();
    co_return co_await waiting;
}

void PurchaseDateDialog::confirm()
{
    if (VModalLayer *layer = VModalLayer::of(this))
        layer->finish(_calendar->selectedDate());
}

QCoro::Task<std::optional<Contact>> pickPurchaseSupplier(QWidget *context)
{
    const ResponsiveContext ctx(context);
    auto picking = ContactPickerSheet::show(context, ContactType::supplier,
                                            {ctx.text(QStringLiteral("Select Supplier"), QStringLiteral("اختر مورد")),
                                             ctx.text(QStringLiteral("No suppliers found"), QStringLiteral("لا يوجد موردون"))});
    co_return co_await picking;
}

} // namespace velmora
