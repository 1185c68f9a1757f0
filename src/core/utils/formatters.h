#pragma once

#include <QDateTime>
#include <QString>

namespace velmora {

// Display formats of amounts and dates. The user interface language never changes them: amounts are
// always grouped with "," and use "." for decimals, dates are always written with Western digits.
struct AmountOptions {
    int decimals = 2;
    QString symbol; // placed directly before the first digit, after a minus sign
};

class Formatters {
public:

    // "1,234.50"; amount(-5, {.symbol = "$"}) is "-$5.00".
    static QString amount(double value, const AmountOptions &options = {});
    // "yyyy/MM/dd" in the value's own time zone.
    static QString date(const QDateTime &value);
    // "yyyy/MM/dd HH:mm" in the value's own time zone.
    static QString dateTime(const QDateTime &value);
    // prefix + "1.5M", "-1.5K" or "999"; no grouping.
    static QString compactAmount(const QString &prefix, double value);
};

} // namespace velmora
