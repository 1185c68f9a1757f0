#pragma once

// How the order filter's stored values read in the filter sheet's section summaries and in the
// active chips above the list: one word per value in each language, and the stored value itself
// for one the list does not know.

#include <QString>
#include <QStringList>

#include <initializer_list>

namespace velmora {

struct OrderFilterWord {
    const char *value;
    const char *en;
    const char *ar;
};
using OrderFilterWords = std::initializer_list<OrderFilterWord>;

inline const OrderFilterWords kOrderPaymentWords{{"cash", "Cash", "نقدي"}, {"card", "Card", "بطاقة"}, {"bank_transfer", "Transfer", "تحويل"}};

inline QString orderFilterWord(const QString &value, bool rtl, OrderFilterWords words)
{
    for (const OrderFilterWord &w : words)
        if (value == QLatin1String(w.value))
            return QString::fromUtf8(rtl ? w.ar : w.en);
    return value;
}

// The values' words in their order, " · " between them.
inline QString orderFilterWords(const QStringList &values, bool rtl, OrderFilterWords words)
{
    QStringList out;
    for (const QString &v : values)
        out << orderFilterWord(v, rtl, words);
    return out.join(QStringLiteral(" · "));
}

} // namespace velmora
