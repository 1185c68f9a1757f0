/*
 * Shows one opening invoice as a tappable card: an avatar in the status colour, the number above
 * the date and sync mark, and a status badge at the end. The constructor builds the whole row from
 * the invoice it is given, and no method here rebuilds it, so the resync button and badge reflect
 * the state at construction. A press on the card and a direct call by other code both go through
 * tap().
 */
#include "features/opening_invoice/ui/widgets/opening_invoice_card.h"

#include "core/utils/while_alive.h"
#include "features/opening_invoice/ui/widgets/opening_invoice_widgets.h"
#include "shared/extensions/responsive_context.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/sync_state_mark.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/v_card.h"
#include "shared/widgets/v_icon_button.h"
#include "shared/widgets/v_kit_support.h"
#include "shared/widgets/v_mono_text.h"
#include "shared/widgets/v_text.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace velmora {

namespace {

// The round avatar of a card: a receipt in the status colour on a tint of it.
class StatusAvatar : public QWidget {
public:
    // The fixed square size keeps the avatar round: the ellipse fills the whole rect, so a layout
    // that stretched the widget would turn it into an oval.
    StatusAvatar(QColor colour, QWidget *parent) : QWidget(parent), _colour(std::move(colour)) { setFixedSize(40, 40); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(kit::withOpacity(_colour, 0.12));
        p.drawEllipse(rect());
        // An inset of 10 on each side leaves a 20 by 20 square for the receipt in the middle of
        // the 40 by 40 circle.
        MaterialIcon::paint(p, QRectF(rect()).adjusted(10, 10, -10, -10), MaterialIcon::receipt, _colour);
    }

private:
    QColor _colour;
};

} // namespace

OpeningInvoiceCard::OpeningInvoiceCard(OpeningInvoice invoice, QString date, std::function<void()> onTap,
                                       std::function<void()> onResync, QWidget *parent)
    : QWidget(parent), _invoice(std::move(invoice)), _onTap(std::move(onTap))
{
    setObjectName(QStringLiteral("openingInvoiceCard"));
    const ResponsiveContext ctx(parent ? parent : this);
    const KitColors &k = ctx.theme()->kit;
    const TextTheme texts = ctx.textTheme();
    auto *inner = new QWidget;
    auto *row = rowIn(inner, {}, 12);
    row->addWidget(new StatusAvatar(openingInvoiceStatusColor(_invoice.status, k), inner));
    // Made without a widget of its own; addLayout() below gives it to the row. Its labels are
    // created with `inner` as parent, so they already belong to the widget the row lays out.
    auto *middle = columnIn(nullptr, {}, 4);
    auto *number = new VMonoText(_invoice.inventoryNumber, {.size = VMonoSize::md, .fontWeight = 700, .maxLines = 1}, inner);
    number->setObjectName(QStringLiteral("openingCardNumber"));
    // From the row's start also in Arabic, where the number still reads left to right.
    number->setAlignment(ctx.isRtl() ? Qt::AlignRight : Qt::AlignLeft);
    middle->addWidget(number);
    auto *meta = rowIn(nullptr, {}, 10);
    meta->addWidget(new VText(date, texts.bodySmall.withColor(k.muted), inner));
    _mark = new SyncStateMark(_invoice.synced, {.name = QStringLiteral("openingSyncMark"), .stretch = true, .arabicOnly = true}, inner);
    meta->addWidget(_mark, 1);
    middle->addLayout(meta);
    row->addLayout(middle, 1);
    // The button is created only for an unsynced invoice. For a synced one `_resync` keeps its
    // null default and `onResync` is dropped unused.
    if (!_invoice.synced) {
        _resync = new VIconButton(VIconData::sync, std::move(onResync), {.tooltip = QStringLiteral("إعادة المزامنة"), .color = k.warn},
                                  inner);
        _resync->setObjectName(QStringLiteral("openingResync"));
        row->addWidget(_resync, 0, Qt::AlignVCenter);
    }
    row->addWidget(openingInvoiceStatusBadge(_invoice.status, inner), 0, Qt::AlignVCenter);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new VCard(inner, {.padding = QMargins(14, 12, 14, 12), .onTap = whileAlive(this, [this] { tap(); })},
                                this));
}

void OpeningInvoiceCard::tap()
{
    // Calling an empty std::function throws, so a card built without a handler ignores the tap.
    if (_onTap)
        _onTap();
}

} // namespace velmora
