/*
 * Shows a voucher's type as a small pill. Text and tone both come from the shared type lookup, and
 * _restyle joins them with the theme's current brightness, so a type's look is changed in that
 * lookup and not here.
 */
#include "features/vouchers/ui/widgets/voucher_type_badge.h"

#include "core/db/ledger_values.h"
#include "core/theme/voucher_colors.h"
#include "shared/extensions/responsive_context.h"
#include "shared/widgets/v_kit_support.h"

namespace velmora {

VoucherLabelSpec voucherTypeBadgeSpec(const AppLocalizations &l10n, const QString &type)
{
    // Taking the address is sound because voucherTypeTone returns a reference to a namespace-level
    // tone, not to a temporary.
    return {voucherTypeLabel(l10n, type), &voucherTypeTone(type)};
}

VoucherTypeBadge::VoucherTypeBadge(QString type, QWidget *parent) : LabelPill(QString(), {.fontHeight = true}, parent), _type(std::move(type))
{
    setObjectName(QStringLiteral("voucherTypeBadge"));
    kit::followTheme(this, [this] { _restyle(); });
}

void VoucherTypeBadge::_restyle()
{
    const ResponsiveContext ctx(this);
    const VoucherLabelSpec spec = voucherTypeBadgeSpec(*ctx.l10n(), _type);
    const ToneColors &tone = spec.tone->of(ctx.theme()->brightness);
    setLabel(spec.label, {.fill = tone.fill, .text = ctx.theme()->textTheme.labelSmall.withWeight(600).withColor(tone.foreground), .fontHeight = true});
}

} // namespace velmora
