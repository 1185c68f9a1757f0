/*
 * Supplies what a purchase form needs around its fields: a date dialog, a supplier picker and a
 * check that names the first thing missing. Both pickers open over the caller's context and
 * suspend until there is a result, so a caller awaits them and handles an empty optional. The
 * check takes plain flags and touches no widget.
 */
#include "features/purchase/ui/widgets/po_form_parts.h"

#include "features/contacts/data/contact_repository.h"
#include "features/vouchers/ui/widgets/contact_picker_sheet.h"
#include "shared/extensions/responsive_context.h"
#include "shared/widgets/v_dialog.h"

#include <algorithm>

namespace velmora {

// With first on 10 May and last on 5 May, std::max gives 10 May for the end as well, which leaves
// a range of one day.
PurchaseDateDialog::PurchaseDateDialog(QDate initial, QDate first, QDate last, QString caption, QWidget *context)
    // An order date moved past the expected day asks for a day before the first one offered: the
    // range closes on the first day then.
    : DayPickerDialog(initial, first, std::max(first, last),
                      {.name = QStringLiteral("purchaseDateDialog"),
                       .calendarName = QStringLiteral("purchaseDateCalendar"),
                       .okName = QStringLiteral("purchaseDateConfirm"),
                       .spacing = 10,
                       .languageWeeks = true,
                       .caption = std::move(caption)},
                      context)
{
}

QCoro::Task<std::optional<QDate>> PurchaseDateDialog::show(QWidget *context, QDate initial, QDate first, QDate last, QString caption)
{
    auto *content = new PurchaseDateDialog(initial, first, last, std::move(caption), context);
    auto waiting = VDialog::show<QDate>(context, content, {.maxWidth = 420});
    co_return co_await waiting;
}

QCoro::Task<std::optional<Contact>> pickPurchaseSupplier(QWidget *context)
{
    const ResponsiveContext ctx(context);
    auto picking = ContactPickerSheet::show(context, ContactType::supplier,
                                            {ctx.text(QStringLiteral("Select Supplier"), QStringLiteral("اختر مورد")),
                                             ctx.text(QStringLiteral("No suppliers found"), QStringLiteral("لا يوجد موردون"))});
    co_return co_await picking;
}

std::optional<QString> purchaseDraftGap(const ResponsiveContext &ctx, bool hasSupplier, bool hasLines)
{
    // With both missing only the supplier is named; the missing line is reported once a supplier
    // is set.
    if (!hasSupplier)
        return ctx.text(QStringLiteral("Select Supplier"), QStringLiteral("اختر مورد"));
    if (!hasLines)
        return ctx.text(QStringLiteral("Add Item"), QStringLiteral("إضافة عنصر"));
    return std::nullopt;
}

} // namespace velmora
