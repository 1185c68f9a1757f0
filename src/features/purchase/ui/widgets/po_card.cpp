/*
 * Draws a purchase order as a card with a tinted status tile, the number beside a status badge,
 * the supplier, the date and the total. PoCard sets its texts while it is built, and afterwards
 * offers a change of the supplier line through setSupplierName, for a name that comes later than
 * the order. PoStatusBadge can stand alone in two sizes and goes through _restyle for its colours
 * and text, both at the start and when the theme changes.
 */
#include "features/purchase/ui/widgets/po_card.h"

#include "core/theme/purchase_order_colors.h"
#include "core/utils/formatters.h"
#include "core/utils/while_alive.h"
#include "shared/extensions/responsive_context.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/card_column.h"
#include "shared/widgets/v_mono_text.h"
#include "shared/widgets/v_text.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace velmora {

// Starts with an invalid fill and an empty label; the _restyle call at the end supplies both, so
// it has to follow the creation of _label.
PoStatusBadge::PoStatusBadge(QString status, bool large, QWidget *parent)
    : VFillBox(QColor(), large ? PurchaseOrderColors::badgeRadiusLarge : PurchaseOrderColors::badgeRadiusCompact, parent)
    , _status(std::move(status))
    , _large(large)
{
    setObjectName(QStringLiteral("poStatusBadge"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(large ? QMargins(14, 6, 14, 6) : QMargins(8, 2, 8, 2));
    _label = new VText(QString(), {}, this);
    layout->addWidget(_label);
    // Fixed in both directions, so a layout with spare room does not stretch the badge beyond its
    // text and margins.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    ResponsiveContext::watchTheme(this, whileAlive(this, [this](const ThemeData &) {
        _restyle();
    }));
    _restyle();
}

// An unknown status comes back unchanged, so it shows as its raw value in either language. Note
// that "received" reads as delivered.
QString PoStatusBadge::labelOf(const QString &status, bool rtl)
{
    // The Arabic literals need the UTF-8 conversion; the English ones are plain ASCII, for which
    // Latin-1 is enough.
    const auto pick = [rtl](const char *english, const char *arabic) -> QString {
        return rtl ? QString::fromUtf8(arabic) : QString::fromLatin1(english);
    };
    if (status == QLatin1String("draft"))
        return pick("Draft", "مسودة");
    if (status == QLatin1String("approved"))
        return pick("Approved", "معتمد");
    if (status == QLatin1String("received"))
        return pick("Delivered", "تم التسليم");
    if (status == QLatin1String("cancelled"))
        return pick("Cancelled", "ملغي");
    return status;
}

// Reads theme and direction afresh on each call, as the colours depend on light or dark and the
// label on the reading direction.
void PoStatusBadge::_restyle()
{
    const ResponsiveContext ctx(this);
    const auto theme = ctx.theme();
    const PurchaseOrderColors::BadgeColors colors = PurchaseOrderColors::badgeFor(_status, theme->isDark());
    setFill(colors.background);
    const TextStyle style = (_large ? theme->textTheme.labelLarge : theme->textTheme.labelSmall).withWeight(600).withColor(colors.text);
    _label->setTextStyle(style);
    _label->setText(labelOf(_status, ctx.isRtl()));
}

QString PoStatusBadge::text() const
{
    return _label->text();
}

QColor PoStatusBadge::textColor() const
{
    return _label->textStyle().color;
}

PoCard::PoCard(PurchaseOrder order, std::optional<QString> supplierName, std::function<void()> onTap, QWidget *parent)
    : QWidget(parent), _order(std::move(order))
{
    setObjectName(QStringLiteral("poCard"));
    const ResponsiveContext ctx(parent ? parent : this);
    const KitColors &k = ctx.theme()->kit;
    const TextTheme texts = ctx.textTheme();
    const CardRow shell = fillWithCardRow(this, 12, {.padding = QMargins(14, 12, 14, 12), .onTap = std::move(onTap)});
    _card = shell.card;
    QWidget *body = shell.body;
    QHBoxLayout *row = shell.row;
    // Read from _order, because the parameter has been moved from. The icon takes this colour in
    // full, the tile a fill derived from it.
    const QColor status = PurchaseOrderColors::forStatus(_order.status);
    auto *tile = new VFillBox(PurchaseOrderColors::tileOf(status), PurchaseOrderColors::tileRadius, body);
    tile->setFixedSize(44, 44);
    auto *tileLayout = new QVBoxLayout(tile);
    tileLayout->setContentsMargins(0, 0, 0, 0);
    tileLayout->addWidget(new MaterialIconView(MaterialIcon::receiptLong, 22, status, tile), 0, Qt::AlignCenter);
    row->addWidget(tile, 0, Qt::AlignVCenter);

    // Layouts made without a parent get their owner when they are added to an outer layout; the
    // labels have `body` as parent from the start.
    auto *middle = columnIn(nullptr, {}, 3);
    auto *top = rowIn(nullptr, {}, 8);
    auto *number = new VMonoText(_order.poNumber, {.size = VMonoSize::md, .fontWeight = 700}, body);
    number->setObjectName(QStringLiteral("poCardNumber"));
    number->setElide(true);
    // The number reads left to right, but like the lines below it starts by the icon: on the
    // right in Arabic.
    number->setAlignment(ctx.isRtl() ? Qt::AlignRight : Qt::AlignLeft);
    // The stretch and the eliding work together: a long number is cut short while the badge keeps
    // its width.
    top->addWidget(number, 1);
    _badge = new PoStatusBadge(_order.status, false, body);
    top->addWidget(_badge, 0, Qt::AlignVCenter);
    middle->addLayout(top);
    auto *supplierRow = rowIn(nullptr, {}, 4);
    supplierRow->addWidget(new MaterialIconView(MaterialIcon::store, 14, k.muted, body));
    // Created empty; the text is set at the end of the constructor through setSupplierName, so the
    // fallback rule stands in one place.
    _supplier = new VText(QString(), texts.bodySmall.withColor(k.muted), body);
    _supplier->setObjectName(QStringLiteral("poCardSupplier"));
    _supplier->setMaxLines(1);
    _supplier->setElide(true);
    supplierRow->addWidget(_supplier, 1);
    middle->addLayout(supplierRow);
    _date = new VText(Formatters::date(_order.date), texts.bodySmall.withColor(k.muted), body);
    _date->setObjectName(QStringLiteral("poCardDate"));
    middle->addWidget(_date);
    row->addLayout(middle, 1);

    _total = new VText(Formatters::amount(_order.totalAmount), texts.titleSmall.withWeight(700).withColor(k.text), body);
    _total->setObjectName(QStringLiteral("poCardTotal"));
    row->addWidget(_total, 0, Qt::AlignVCenter);

    setSupplierName(std::move(supplierName));
}

// Without a name the supplier's id is shown instead. A name that is present but empty is shown as
// empty, and does not fall back. Calling it again with none brings the id back.
void PoCard::setSupplierName(std::optional<QString> name)
{
    _supplier->setText(name ? *name : _order.supplierId);
}

QString PoCard::supplierText() const
{
    return _supplier->text();
}

QString PoCard::totalText() const
{
    return _total->text();
}

QString PoCard::dateText() const
{
    return _date->text();
}

// Gives the status colour itself, which the icon uses, and not the tileOf fill behind it.
QColor PoCard::tileColor() const
{
    return PurchaseOrderColors::forStatus(_order.status);
}

} // namespace velmora
