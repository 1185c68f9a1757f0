/*
 * Shows a one-line banner that ties a voucher to its reversal or its original. The constructor
 * picks the linked id and hides the banner, then _load reads the linked voucher asynchronously and
 * passes the result to _show, which sets text, colours and tap and reveals it. A voucher without a
 * link, a missing provider scope or a failed read leaves the banner hidden. A read that succeeds
 * but finds nothing still shows it, without chevron or tap.
 */
#include "features/vouchers/ui/widgets/voucher_reversal_link_banner.h"

#include "core/platform/provider_scope.h"
#include "core/router/app_router.h"
#include "core/theme/app_metrics.h"
#include "core/theme/voucher_colors.h"
#include "features/vouchers/providers/voucher_providers.h"
#include "features/vouchers/ui/widgets/voucher_ui_support.h"
#include "shared/extensions/responsive_context.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/glyphs.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/outlined_box_paint.h"
#include "shared/widgets/v_kit_support.h"
#include "shared/widgets/v_text.h"

#include <QCoroFuture>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>

namespace velmora {

// With no stored voucher, an id of "3f2a9c71-04bd" gives "#3f2a9c71".
QString linkedVoucherName(const std::optional<Voucher> &linked, const QString &linkedId)
{
    if (linked)
        return linked->voucherNumber;
    return QStringLiteral("#") + linkedId.left(8);
}

VoucherReversalLinkBanner::VoucherReversalLinkBanner(Voucher voucher, QWidget *parent)
    : VTapArea({}, parent), _voucher(std::move(voucher))
{
    setObjectName(QStringLiteral("voucherReversalLinkBanner"));
    // The order matters if both ids are set: the voucher then counts as a reversal and links to
    // its original.
    if (_voucher.reverseOfId) {
        _linkedId = _voucher.reverseOfId;
        _isReversal = true;
    } else if (_voucher.reversedByVoucherId) {
        _linkedId = _voucher.reversedByVoucherId;
    }
    auto *row = rowIn(this, QMargins(14, 12, 14, 12), 10);
    _icon = new MaterialIconView(_isReversal ? Glyphs::undo : Glyphs::history, 20, {}, this);
    row->addWidget(_icon);
    _text = new VText(QString(), {}, this);
    row->addWidget(_text, 1);
    _chevron = new MaterialIconView(MaterialIcon::chevronRight, 20, {}, this);
    _chevron->hide();
    row->addWidget(_chevron);
    // Hidden before the load starts, so that no empty row appears while the voucher is being read.
    hide();
    if (_linkedId)
        _load();
}

QCoro::Task<void> VoucherReversalLinkBanner::_load()
{
    // The banner may be destroyed while the read is pending. After the co_await, members may be
    // reached only through this pointer once it has been checked.
    QPointer<VoucherReversalLinkBanner> self(this);
    auto *scope = ProviderScope::of(this);
    if (!scope)
        co_return;
    std::optional<Voucher> linked;
    try {
        // Held by the banner's own subscription while it loads, so the family member stays.
        QFuture<std::optional<Voucher>> future = scope->read(linkedVoucherProvider(*_linkedId));
        linked = co_await future;
    } catch (...) {
        co_return; // the banner stays hidden
    }
    if (self)
        self->_show(linked);
}

void VoucherReversalLinkBanner::_show(const std::optional<Voucher> &linked)
{
    // Stored before the tap is set, because the tap handler reads the id from _found and not from
    // the `linked` reference, which ends with this call.
    _found = linked;
    const ResponsiveContext ctx(this);
    const VoucherColors::BannerTone &tone =
        (_isReversal ? VoucherColors::reversalBanner : VoucherColors::reversedBanner).of(ctx.theme()->brightness);
    const QString prefix = _isReversal ? ctx.text(QStringLiteral("Reversal of "), QStringLiteral("عكس "))
                                       : ctx.text(QStringLiteral("Reversed by "), QStringLiteral("تم عكسه بواسطة "));
    _text->setText(prefix + linkedVoucherName(linked, *_linkedId));
    _text->setTextStyle(ctx.theme()->textTheme.bodyMedium.withWeight(600).withColor(tone.foreground));
    _icon->setColor(tone.foreground);
    _chevron->setColor(tone.foreground);
    _chevron->setIcon(ctx.isRtl() ? MaterialIcon(0xe5cb) : MaterialIcon::chevronRight);
    _chevron->setVisible(linked.has_value());
    // Only a voucher stored here opens.
    setOnTap(linked ? std::function<void()>([this] {
        if (auto router = AppRouter::of(this)) {
            // The push result is not awaited; the banner needs nothing back from the opened page.
            auto pushed = router->push(QStringLiteral("/vouchers/") + _found->id);
            Q_UNUSED(pushed);
        }
    })
                    : std::function<void()>());
    show();
    update();
}

QString VoucherReversalLinkBanner::text() const
{
    return _text->text();
}

bool VoucherReversalLinkBanner::hasChevron() const
{
    // isHidden tells whether the chevron itself was hidden. isVisible would also be false while a
    // parent is not on screen, whatever _show had decided.
    return !_chevron->isHidden();
}

void VoucherReversalLinkBanner::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The tone is looked up at each paint, so the background and border follow the brightness in
    // force at that moment.
    const VoucherColors::BannerTone &tone =
        (_isReversal ? VoucherColors::reversalBanner : VoucherColors::reversedBanner).of(kit::isDark(this) ? Brightness::dark : Brightness::light);
    kit::fillOutlinedBox(p, kit::hairlineBox(rect()), AppCorner::card, tone.background, tone.border);
}

} // namespace velmora
