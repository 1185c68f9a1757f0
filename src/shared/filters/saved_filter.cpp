/*
 * Keeps the fixed icon and colour choices, turns a preset's stored numbers into something drawable
 * and words the time since its last use. Icon lookups scan one static list by code point, and the
 * first entry of that list doubles as the fallback. So a preset always has an icon to draw, while
 * its colour may be absent.
 */
#include "shared/filters/saved_filter.h"

namespace velmora {

const QList<SavedFilterIcon> &savedFilterIconChoices()
{
    // Glyphs of the Material icon font of the same meaning.
    static const QList<SavedFilterIcon> choices{
        {0xF068, 0xE152, "filter"},          // filter_list
        {0xF01D1, 0xF06F, "star"},           // star_outline
        {0xF51A, 0xE8B5, "clock"},           // schedule
        {0xF58F, 0xE227, "money"},           // attach_money
        {0xF266, 0xEF63, "payments"},        // payments
        {0xF0254, 0xE8E5, "trendingUp"},     // trending_up
        {0xF0252, 0xE8E3, "trendingDown"},   // trending_down
        {0xF006C, 0xE7FF, "person"},         // person_outline
        {0xF134, 0xE1A1, "inventory"},       // inventory_2
        {0xF5CA, 0xEA0B, "bolt"},            // bolt
        {0xF634, 0xE92D, "checkCircle"},     // check_circle_outline
        {0xF02A0, 0xF083, "warning"},        // warning_amber
    };
    return choices;
}

std::optional<SavedFilterIcon> savedFilterIconFor(std::optional<qint64> codePoint)
{
    if (!codePoint)
        return std::nullopt;
    // The int code point is widened for the comparison, so a stored number outside the int range
    // matches nothing instead of wrapping onto a choice.
    for (const auto &choice : savedFilterIconChoices()) {
        if (choice.codePoint == *codePoint)
            return choice;
    }
    return std::nullopt;
}

const QList<QRgb> &savedFilterColorChoices()
{
    static const QList<QRgb> colors{0xFF0EA5E9, 0xFF10B981, 0xFFF59E0B, 0xFFEF4444,
                                    0xFF8B5CF6, 0xFFEC4899, 0xFF14B8A6, 0xFF6B7280};
    return colors;
}

SavedFilterIcon SavedFilter::icon() const
{
    // front() needs a non-empty list, and putting another entry first changes the fallback icon.
    return savedFilterIconFor(iconCodePoint).value_or(savedFilterIconChoices().front());
}

std::optional<QColor> SavedFilter::color() const
{
    if (!colorValue)
        return std::nullopt;
    // The inner cast keeps the low 32 bits, so a stored -1 reads as 0xFFFFFFFF, opaque white.
    // fromRgba keeps the alpha byte, which the plain QColor(QRgb) constructor ignores.
    return QColor::fromRgba(static_cast<QRgb>(static_cast<quint32>(*colorValue)));
}

} // namespace velmora

namespace velmora {

QString savedFilterLastUseText(const std::optional<QDateTime> &lastUsedAt, const QDateTime &now, bool arabic)
{
    if (!lastUsedAt)
        return arabic ? QStringLiteral("لم يُستخدم بعد") : QStringLiteral("Not used yet");
    const qint64 seconds = lastUsedAt->secsTo(now);
    // A last use later than now gives negative seconds and lands here too.
    if (seconds < 60)
        return arabic ? QStringLiteral("قبل لحظات") : QStringLiteral("moments ago");
    // Each division drops the remainder: 7199 seconds are 119 minutes, which become 1 hour.
    const qint64 minutes = seconds / 60;
    if (minutes < 60)
        return arabic ? QString(QStringLiteral("قبل ") + QString::number(minutes) + QStringLiteral(" دقيقة"))
                      : QString(QString::number(minutes) + QStringLiteral("m ago"));
    const qint64 hours = minutes / 60;
    if (hours < 24)
        return arabic ? QString(QStringLiteral("قبل ") + QString::number(hours) + QStringLiteral(" ساعة"))
                      : QString(QString::number(hours) + QStringLiteral("h ago"));
    const qint64 days = hours / 24;
    if (days < 30)
        return arabic ? QString(QStringLiteral("قبل ") + QString::number(days) + QStringLiteral(" يوم"))
                      : QString(QString::number(days) + QStringLiteral("d ago"));
    const QDate d = lastUsedAt->date();
    return QString::number(d.year()) + QLatin1Char('-') + QStringLiteral("%1").arg(d.month(), 2, 10, QLatin1Char('0')) +
           QLatin1Char('-') + QStringLiteral("%1").arg(d.day(), 2, 10, QLatin1Char('0'));
}

} // namespace velmora
