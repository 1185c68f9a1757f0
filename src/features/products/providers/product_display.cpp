/*
 * Turns stored product figures into what the screens show: stock states, days to expiry, margins,
 * number texts, category subtrees and picture addresses. The functions keep no state and work only
 * on their arguments, with today's date passed in by the caller. The list and detail stock rules
 * differ only in the threshold they give to against, and the margin and quantity texts share the
 * rounding and sign handling of fixed.
 */
#include "features/products/providers/product_display.h"

#include "core/utils/formatters.h"

#include "core/db/row_support.h"
#include "core/platform/image_loader.h"

#include <QLocale>
#include <QSet>

#include <cmath>
#include <functional>

namespace velmora {

namespace {

// Out is tested first, so a threshold of 0 makes nothing low. With a threshold of 5, a quantity of
// 0 is out, 5 is low and 5.5 is in stock.
ProductStockState against(double quantity, double threshold)
{
    if (quantity <= 0)
        return ProductStockState::out;
    return quantity <= threshold ? ProductStockState::low : ProductStockState::inStock;
}

bool isWhole(double value)
{
    // Without the finite test an infinity would pass as whole, since truncating it gives the same
    // value.
    return std::isfinite(value) && value == std::trunc(value);
}

// -0.0 would otherwise be written "-0".
QString fixed(double value, int decimals)
{
    if (value == 0.0)
        value = 0.0;
    QString text = QString::number(value, 'f', decimals);
    // Catches small negatives that round to zero: -0.04 at one decimal gives "-0.0", nothing is
    // left once zeros and point are removed, and the sign goes. "-0.5" leaves a 5 and keeps it.
    if (text.startsWith(QLatin1Char('-')) && text.mid(1).remove(QLatin1Char('0')).remove(QLatin1Char('.')).isEmpty())
        text.remove(0, 1);
    return text;
}

} // namespace

ProductStockState ProductDisplay::listStockState(double quantity, qint64 reorderLevel, qint64 threshold)
{
    // A quantity of 4 with a reorder level of 3 is in stock even when the threshold is 10; with a
    // reorder level of 0 it is low.
    return against(quantity, double(reorderLevel > 0 ? reorderLevel : threshold));
}

ProductStockState ProductDisplay::detailStockState(double quantity, qint64 reorderLevel)
{
    return against(quantity, double(reorderLevel > 0 ? reorderLevel : 5));
}

ProductStockState ProductDisplay::variantStockState(double quantity, qint64 reorderLevel)
{
    if (quantity <= 0)
        return ProductStockState::out;
    if (reorderLevel >= 1 && quantity <= double(reorderLevel))
        return ProductStockState::low;
    return ProductStockState::inStock;
}

qint64 ProductDisplay::daysToExpiry(const QDateTime &expiry, const QDate &today)
{
    // The expiry is moved to local time before its date is taken, as a late UTC evening may
    // already be the next day here; today must be a local date too.
    return today.daysTo(expiry.toLocalTime().date());
}

std::optional<qint64> ProductDisplay::expiryBadgeDays(const QDateTime &expiry, const QDate &today)
{
    // QDate::daysTo gives 0 for an invalid date, which would read as expiring today.
    if (!expiry.isValid() || !today.isValid())
        return std::nullopt;
    const qint64 days = daysToExpiry(expiry, today);
    if (days > 30)
        return std::nullopt;
    return days;
}

double ProductDisplay::profitMargin(double sellingPrice, double purchasePrice)
{
    // Written as a negation so that NaN also ends here. Further down, a sale at 80 with a cost of
    // 100 gives -25.
    if (!(sellingPrice > 0))
        return 0.0;
    return (sellingPrice - purchasePrice) / sellingPrice * 100.0;
}

QString ProductDisplay::marginText(double margin)
{
    return fixed(margin, 1) + QLatin1Char('%');
}

QString ProductDisplay::plainDecimal(double value)
{
    // The places the number has, without the residue binary arithmetic leaves on a stock moved by
    // fractional quantities (62.166666666666664); a field that shows it and is saved unchanged
    // keeps every place typed.
    if (!std::isfinite(value))
        return dbText(value);
    QString text = Formatters::number(value);
    if (!text.contains(QLatin1Char('.')))
        text += QStringLiteral(".0");
    return text;
}

QString ProductDisplay::editableDecimals(double value)
{
    const QString shortest = QString::number(value, 'f', QLocale::FloatingPointShortest);
    const qsizetype point = shortest.indexOf(u'.');
    // "3.335" has three places after the point and is returned as it is; "12.5" has one and is
    // padded below to "12.50".
    if (point >= 0 && shortest.size() - point - 1 > 2)
        return shortest;
    return QString::number(value, 'f', 2);
}

QString ProductDisplay::quantityOneDecimal(double quantity)
{
    // Wholeness is judged before rounding, so 1.96 becomes "2.0" and not "2".
    return fixed(quantity, isWhole(quantity) ? 0 : 1);
}

QString ProductDisplay::quantityTwoDecimals(double quantity)
{
    return fixed(quantity, isWhole(quantity) ? 0 : 2);
}

qint64 ProductDisplay::truncated(double value)
{
    // Converting NaN or an infinity to an integer is undefined in C++.
    if (!std::isfinite(value))
        return 0;
    return qint64(std::trunc(value));
}

QString ProductDisplay::varianceText(double variance)
{
    // The plus is decided on the untruncated variance; a minus comes from the number itself, so
    // -2.7 gives "-2".
    return (variance >= 0 ? QStringLiteral("+") : QString()) + QString::number(truncated(variance));
}

QStringList ProductDisplay::collectDescendants(const QString &parentId, const std::vector<Category> &categories)
{
    QStringList out;
    // Starting with the parent keeps it out of the result even when a loop leads back to it; a
    // caller that wants it must add it.
    QSet<QString> seen{parentId};
    std::function<void(const QString &)> walk = [&](const QString &parent) {
        for (const Category &c : categories) {
            if (c.parentId != parent || seen.contains(c.id))
                continue;
            // Marked before descending, because a loop among the children would otherwise recurse
            // without end.
            seen.insert(c.id);
            out << c.id;
            walk(c.id);
        }
    };
    walk(parentId);
    return out;
}

std::optional<QString> ProductDisplay::pictureAddress(const std::optional<QString> &stored)
{
    // sourceOf only decides whether the address is usable; the text returned is the stored one,
    // trimmed.
    if (!stored || ImageLoader::sourceOf(*stored).isEmpty())
        return std::nullopt;
    return stored->trimmed();
}

} // namespace velmora
