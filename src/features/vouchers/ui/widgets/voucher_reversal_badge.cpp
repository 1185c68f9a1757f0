/*
 * Draws the reversal label as a pill in one of two sizes. The constructor hands over an empty
 * label, and _restyle fills in text, tints and icon from the current language and brightness
 * whenever the theme hook calls it.
 */
#include "features/vouchers/ui/widgets/voucher_reversal_badge.h"

#include "core/theme/app_metrics.h"
#include "core/theme/voucher_colors.h"
#include "shared/extensions/responsive_context.h"
#include "shared/widgets/glyphs.h"
#include "shared/widgets/v_kit_support.h"

namespace velmora {

VoucherReversalBadge::VoucherReversalBadge(bool large, QWidget *parent) : LabelPill(QString(), {.fontHeight = true}, parent), _large(large)
{
    setObjectName(QStringLiteral("voucherReversalBadge"));
    kit::followTheme(this, [this] { _restyle(); });
}

void VoucherReversalBadge::_restyle()
{
    const ResponsiveContext ctx(this);
    const ToneColors &tone = VoucherColors::reversalLabel.of(ctx.theme()->brightness);
    const TextTheme &texts = ctx.theme()->textTheme;
    const QString label = ctx.text(QStringLiteral("Reversal Entry"), QStringLiteral("قيد عكس"));
    // Each branch builds a complete look, so fontHeight has to be named again in both. The small
    // pill names no padding and keeps the defaults of the look type.
    if (_large)
        setLabel(label, {.fill = tone.fill, .text = texts.labelMedium.withWeight(700).withColor(tone.foreground),
                         .radius = AppCorner::panel, .paddingH = 14, .paddingV = 6, .icon = Glyphs::swapVert, .iconSize = 16, .fontHeight = true});
    else
        setLabel(label, {.fill = tone.fill, .text = texts.labelSmall.withWeight(700).withColor(tone.foreground),
                         .radius = AppCorner::field, .icon = Glyphs::swapVert, .iconSize = 12, .fontHeight = true});
}

} // namespace velmora
