#include "features/vouchers/ui/widgets/voucher_card.h"

#include "core/theme/app_metrics.h"
#include "core/theme/voucher_colors.h"
#include "core/utils/formatters.h"
#include "features/vouchers/ui/widgets/voucher_reversal_badge.h"
#include "features/vouchers/ui/widgets/voucher_status_badge.h"
#include "features/vouchers/ui/widgets/voucher_type_badge.h"
#include "features/vouchers/utils/voucher_description_l10n.h"
#include "shared/extensions/responsive_context.h"
#include "shared/filters/ui/flow_layout.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/v_card.h"
#include "shared/widgets/v_kit_support.h"
#include "shared/widgets/v_text.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace velmora {

namespace {

constexpr int kTile = 44;

} // namespace

VoucherSyncChip::VoucherSyncChip(bool synced, QWidget *parent) : QWidget(parent), _synced(synced)
{
    setObjectName(QStringLiteral("voucherSyncChip"));
    const ResponsiveContext ctx(parent ? parent : this);
    const QColor colour = synced ? VoucherColors::synced : VoucherColors::unsynced;
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(3);
    row->addWidget(new MaterialIconView(synced ? VoucherIcons::cloudDone : MaterialIcon::cloudOff, 13, colour, this));
    _text = new VText(synced ? QStringLiteral("متزامن") : QStringLiteral("لم تتم المزامنة"),
                      ctx.theme()->textTheme.labelSmall.withWeight(600).withColor(colour), this);
    row->addWidget(_text);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QString VoucherSyncChip::text() const
{
    return _text->text();
}

VoucherCard::VoucherCard(Voucher voucher, std::function<void()> onTap, std::function<void()> onResync, QWidget *parent)
    : QWidget(parent), _voucher(std::move(voucher)), _onTap(std::move(onTap))
{
    setObjectName(QStringLiteral("voucherCard"));
    const ResponsiveContext ctx(parent ? parent : this);
    const KitColors k = ctx.theme()->kit;
    const TextTheme &texts = ctx.theme()->textTheme;
    const bool isReversed = _voucher.reversedAt.has_value() || _voucher.reversedByVoucherId.has_value();
    const bool isReversal = _voucher.reverseOfId.has_value();

    auto *body = new QWidget;
    auto *row = new QHBoxLayout(body);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);

    const QColor colour = voucherTypeColor(_voucher.type);
    auto *tile = new OutlinedBox({.fill = kit::withOpacity(colour, 0.15), .radius = AppCorner::card}, body);
    tile->setFixedSize(kTile, kTile);
    tile->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *tileLayout = new QVBoxLayout(tile);
    tileLayout->setContentsMargins(0, 0, 0, 0);
    tileLayout->addWidget(new MaterialIconView(voucherTypeIcon(_voucher.type), 22, colour, tile), 0, Qt::AlignCenter);
    row->addWidget(tile, 0, Qt::AlignTop);

    auto *middle = new QVBoxLayout;
    middle->setSpacing(5);
    auto *top = new QHBoxLayout;
    top->setSpacing(8);
    _number = oneLine(new VText(_voucher.voucherNumber, kit::textStyle(texts.bodyMedium.fontSize, 700, 1.3, k.text, 0, true), body));
    _number->setObjectName(QStringLiteral("voucherNumber"));
    top->addWidget(_number, 1);
    top->addWidget(new VoucherTypeBadge(_voucher.type, body));
    middle->addLayout(top);

    auto *marksHolder = new QWidget(body);
    auto *marks = new FlowLayout(marksHolder, 6);
    auto *date = new VText(Formatters::date(_voucher.voucherDate), texts.bodySmall.withColor(k.muted), marksHolder);
    marks->addWidget(date);
    _statusBadge = new VoucherStatusBadge(_voucher.status, false, isReversed, marksHolder);
    marks->addWidget(_statusBadge);
    if (isReversal) {
        _reversalBadge = new VoucherReversalBadge(false, marksHolder);
        marks->addWidget(_reversalBadge);
    }
    _sync = new VoucherSyncChip(_voucher.synced, marksHolder);
    marks->addWidget(_sync);
    middle->addWidget(marksHolder);

    const QString description = localizeVoucherDescription(*ctx.l10n(), _voucher.description);
    if (!description.isEmpty()) {
        _description = oneLine(new VText(description, texts.bodySmall.withColor(k.muted), body));
        middle->addWidget(_description);
    }
    middle->addStretch(1);
    row->addLayout(middle, 1);

    auto *end = new QVBoxLayout;
    end->setSpacing(4);
    _amount = new VText(Formatters::amount(_voucher.totalAmount), texts.titleSmall.withWeight(700).withColor(k.text), body);
    _amount->setObjectName(QStringLiteral("voucherAmount"));
    _amount->setLayoutDirection(Qt::LeftToRight);
    // An amount is read whole: in a narrow tile the number gives way, not the amount.
    _amount->setMaxLines(1);
    end->addWidget(_amount, 0, Qt::AlignTrailing);
    if (!_voucher.synced) {
        _resync = new TapArea(std::move(onResync), body);
        _resync->setObjectName(QStringLiteral("voucherResync"));
        _resync->setToolTip(QStringLiteral("إعادة المزامنة"));
        _resync->setFixedSize(30, 30);
        auto *resyncLayout = new QVBoxLayout(_resync);
        resyncLayout->setContentsMargins(0, 0, 0, 0);
        resyncLayout->addWidget(new MaterialIconView(VoucherIcons::syncProblem, 20, VoucherColors::unsynced, _resync), 0, Qt::AlignCenter);
        end->addWidget(_resync, 0, Qt::AlignTrailing);
    }
    end->addStretch(1);
    row->addLayout(end);

    QPointer<VoucherCard> self(this);
    _card = new VCard(body, {.padding = QMargins(14, 12, 14, 12), .onTap = [self] {
                                 if (self)
                                     self->tap();
                             }},
                      this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(_card);
}

QString VoucherCard::numberText() const
{
    return _number->text();
}

QString VoucherCard::amountText() const
{
    return _amount->text();
}

QString VoucherCard::descriptionText() const
{
    return _description ? _description->text() : QString();
}

QColor VoucherCard::tileColor() const
{
    return voucherTypeColor(_voucher.type);
}

void VoucherCard::tap()
{
    if (auto action = _onTap)
        action();
}

} // namespace velmora
