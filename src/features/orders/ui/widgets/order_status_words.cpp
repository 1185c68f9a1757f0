/*
 * Turns a stored status or a return state into the English or Arabic word to show, using a small
 * fixed table for the statuses.
 */
#include "features/orders/ui/widgets/order_status_words.h"

namespace velmora {

QString orderStatusWord(const QString &status, bool english)
{
    struct Word {
        const char *status, *en, *ar;
    };
    static const Word words[] = {
        {"pending", "Pending", "قيد الانتظار"},   {"confirmed", "Confirmed", "مؤكد"}, {"processing", "Processing", "قيد المعالجة"},
        {"delivered", "Delivered", "تم التسليم"}, {"completed", "Completed", "مكتمل"}, {"partial", "Partial", "جزئي"},
        {"draft", "Draft", "مسودة"},              {"cancelled", "Cancelled", "ملغي"}, {"refunded", "Refund", "استرجاع"},
    };
    // The table's keys are lower case, so "Delivered" and "DELIVERED" both find "delivered"; a new
    // key must be lower case too.
    const QString s = status.toLower();
    for (const Word &w : words) {
        if (s == QLatin1String(w.status))
            return QString::fromUtf8(english ? w.en : w.ar);
    }
    // Gives back the argument and not the lowered copy, so "OnHold" stays "OnHold".
    return status;
}

QString orderReturnWord(bool full, bool english)
{
    if (full)
        return english ? QStringLiteral("Fully returned") : QStringLiteral("مرتجع كامل");
    return english ? QStringLiteral("Partially returned") : QStringLiteral("مرتجع جزئي");
}

} // namespace velmora
