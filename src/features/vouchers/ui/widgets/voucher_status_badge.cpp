/*
 * Turns a stored voucher status into a coloured pill. voucherStatusBadgeSpec is the pure part,
 * choosing text and tone from the status and the reversal flag. The widget keeps those inputs and
 * has _restyle work the spec out again whenever the theme hook calls it, so language and
 * brightness are read fresh each time.
 */
#include "features/vouchers/ui/widgets/voucher_status_badge.h"

#include "core/db/ledger_values.h"
#include "core/theme/app_metrics.h"
#include "core/theme/voucher_colors.h"
#include "shared/extensions/responsive_context.h"
#include "shared/widgets/v_kit_support.h"

namespace velmora {

VoucherLabelSpec voucherStatusBadgeSpec(const AppLocalizations &l10n, const QString &status, bool isReversed)
{
    const QString reversed = l10n.choose(QStringLiteral("Reversed"), QStringLiteral("معكوس"));
    // Must come before the plain cancelled test, which would otherwise win and label a reversed
    // original "Cancelled". The flag counts only together with this status: a draft passed with
    // isReversed still reads "Draft".
    if (status == VoucherStatus::cancelled && isReversed)
        return {reversed, &VoucherColors::slateLabel};
    if (status == VoucherStatus::draft)
        return {l10n.choose(QStringLiteral("Draft"), QStringLiteral("مسودة")), &VoucherColors::amberLabel};
    if (status == VoucherStatus::approved)
        return {l10n.choose(QStringLiteral("Approved"), QStringLiteral("معتمد")), &VoucherColors::greenLabel};
    if (status == VoucherStatus::cancelled)
        return {l10n.choose(QStringLiteral("Cancelled"), QStringLiteral("ملغي")), &VoucherColors::redLabel};
    if (status == VoucherStatus::reversed)
        return {reversed, &VoucherColors::slateLabel};
    // An unknown status is shown untranslated, so a new code stays visible on screen instead of
    // giving an empty pill.
    return {status, &VoucherColors::slateLabel};
}

VoucherStatusBadge::VoucherStatusBadge(QString status, bool large, bool isReversed, QWidget *parent)
    : LabelPill(QString(), {.fontHeight = true}, parent), _status(std::move(status)), _large(large), _reversed(isReversed)
{
    setObjectName(QStringLiteral("voucherStatusBadge"));
    kit::followTheme(this, [this] { _restyle(); });
}

void VoucherStatusBadge::_restyle()
{
    const ResponsiveContext ctx(this);
    const VoucherLabelSpec spec = voucherStatusBadgeSpec(*ctx.l10n(), _status, _reversed);
    // Dereferenced without a check because each return of voucherStatusBadgeSpec sets a tone. A
    // new branch there must set one too.
    const ToneColors &tone = spec.tone->of(ctx.theme()->brightness);
    const TextTheme &texts = ctx.theme()->textTheme;
    if (_large)
        setLabel(spec.label, {.fill = tone.fill, .text = texts.labelLarge.withWeight(600).withColor(tone.foreground),
                              .radius = AppCorner::panel, .paddingH = 16, .paddingV = 6, .fontHeight = true});
    else
        setLabel(spec.label, {.fill = tone.fill, .text = texts.labelSmall.withWeight(600).withColor(tone.foreground),
                              .radius = AppCorner::card, .fontHeight = true});
}

} // namespace velmora
