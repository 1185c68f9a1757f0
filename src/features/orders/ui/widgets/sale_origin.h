#pragma once

// Where a sale was made and how it was paid, as the order card and the order's detail show them:
// one icon and tone per source, its short name for the card's pill and its full name for the
// detail.

#include "core/theme/order_palette.h"
#include "shared/widgets/material_icon.h"

#include <QColor>
#include <QString>

namespace velmora {

struct SaleOrigin {
    MaterialIcon icon;
    QColor tone;
    QString shortEn, shortAr;
    QString en, ar;
};

// The source compared in any case; anything unknown counts as this program's till, which
// `terminal` names as the terminal itself.
inline SaleOrigin saleOrigin(const QString &source, bool terminal = false)
{
    const QString s = source.toLower();
    if (s == u"online_store" || s == u"online")
        return {MaterialIcon(0xe2bd), order_palette::sourceServer, QStringLiteral("Server"), QStringLiteral("السيرفر"),
                QStringLiteral("Server (online store)"), QStringLiteral("السيرفر (متجر إلكتروني)")};
    if (s == u"pos_mobile")
        return {MaterialIcon(0xe325), order_palette::sourceMobile, QStringLiteral("App · Mobile"), QStringLiteral("التطبيق · جوال"),
                QStringLiteral("App · Mobile"), QStringLiteral("التطبيق · جوال")};
    if (s == u"pos_web")
        return {MaterialIcon(0xe30a), order_palette::sourceWeb, QStringLiteral("App · Web"), QStringLiteral("التطبيق · ويب"),
                QStringLiteral("App · Web"), QStringLiteral("التطبيق · ويب")};
    return {MaterialIcon(0xf17e), order_palette::sourceApp, QStringLiteral("App"), QStringLiteral("التطبيق"),
            terminal ? QStringLiteral("App · POS terminal") : QStringLiteral("App · POS"), QStringLiteral("التطبيق · نقطة بيع")};
}

// Banknotes, a card, a bank or, for any other method, a receipt.
inline MaterialIcon salePaymentIcon(const QString &method)
{
    if (method == u"cash")
        return MaterialIcon(0xef63);
    if (method == u"card")
        return MaterialIcon::creditCard;
    if (method == u"bank_transfer")
        return MaterialIcon(0xe84f);
    return MaterialIcon::receipt;
}

} // namespace velmora
