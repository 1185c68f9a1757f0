/*
 * Builds the column of full-width buttons that suits a voucher's state, once, in the constructor.
 * The reversal flags are tested first and the status second, and a button that does not apply is
 * never created, so its pointer stays null for the accessors and shownLabels(). Nothing is updated
 * afterwards: a changed status or loading flag needs a new widget.
 */
#include "features/vouchers/ui/widgets/voucher_action_buttons.h"

#include "core/db/ledger_values.h"
#include "core/theme/voucher_colors.h"
#include "shared/extensions/responsive_context.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/glyphs.h"
#include "shared/widgets/material_icon.h"
#include "features/vouchers/ui/widgets/voucher_ui_support.h"
#include "shared/widgets/v_button.h"

#include <QVBoxLayout>

namespace velmora {

VoucherActionButtons::VoucherActionButtons(QString status, bool isLoading, bool isReversed, bool isReversal, Actions actions,
                                           QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("voucherActionButtons"));
    const ResponsiveContext ctx(parent ? parent : this);
    auto *column = columnIn(this, {}, 10);
    // This test outranks the status: an approved voucher that is already reversed gets no Reverse
    // button. The column exists by now, so the widget is merely empty.
    if (isReversed || isReversal)
        return;
    if (status == VoucherStatus::draft) {
        // While an action runs the buttons are disabled; the approval shows its spinner.
        _approve = new VButton(ctx.text(QStringLiteral("Approve"), QStringLiteral("اعتماد")), isLoading ? std::function<void()>() : actions.onApprove,
                               {.variant = VButtonVariant::primary, .size = VButtonSize::lg, .loading = isLoading, .expanded = true,
                                .icon = MaterialIcon::checkCircle, .color = VoucherColors::green},
                               this);
        _approve->setObjectName(QStringLiteral("voucherApprove"));
        column->addWidget(_approve);
        // Delete has no loading option of its own; it only loses its handler while an action runs.
        _delete = new VButton(ctx.text(QStringLiteral("Delete"), QStringLiteral("حذف")), isLoading ? std::function<void()>() : actions.onDelete,
                              {.variant = VButtonVariant::outlined, .size = VButtonSize::lg, .expanded = true,
                               .icon = MaterialIcon::deleteOutline, .color = ctx.theme()->colorScheme.error},
                              this);
        _delete->setObjectName(QStringLiteral("voucherDelete"));
        column->addWidget(_delete);
    } else if (status == VoucherStatus::approved) {
        // An approved voucher has this one button, so it carries the spinner itself.
        _reverse = new VButton(ctx.text(QStringLiteral("Reverse"), QStringLiteral("عكس")), isLoading ? std::function<void()>() : actions.onReverse,
                               {.variant = VButtonVariant::outlined, .size = VButtonSize::lg, .loading = isLoading, .expanded = true,
                                .icon = Glyphs::undo, .color = VoucherColors::amber},
                               this);
        _reverse->setObjectName(QStringLiteral("voucherReverse"));
        column->addWidget(_reverse);
    }
}

QStringList VoucherActionButtons::shownLabels() const
{
    // The order is fixed and null buttons are skipped: a draft gives the approval and the
    // deletion, an approved voucher the reversal alone, and anything else an empty list.
    QStringList out;
    for (VButton *b : {_approve, _delete, _reverse})
        if (b)
            out << b->label();
    return out;
}

} // namespace velmora
