/*
 * Gives the report frame its short texts, each picked by the arabic flag alone. Nothing is kept
 * between calls: the caller passes the count, the time of the figures and the current time, so the
 * same input gives the same text.
 */
#include "features/reports/providers/report_frame_texts.h"

#include <algorithm>

namespace velmora::ReportFrameTexts {

QString pullTooltip(bool arabic)
{
    return arabic ? QStringLiteral("سحب البيانات من السيرفر لمزيد من الدقة") : QStringLiteral("Pull the server's figures for more accuracy");
}

QString offlineTooltip(bool arabic)
{
    return arabic ? QStringLiteral("غير متصل بالإنترنت — يُعرض البيانات المحلية") : QStringLiteral("Offline — showing the figures on this device");
}

QString pullFailed(bool arabic)
{
    return arabic ? QStringLiteral("تعذر السحب — يعرض البيانات المحلية") : QStringLiteral("Could not pull — showing the figures on this device");
}

QString serverSource(bool arabic)
{
    return arabic ? QStringLiteral("المصدر: السيرفر") : QStringLiteral("Source: server");
}

QString localSource(bool arabic)
{
    return arabic ? QStringLiteral("المصدر: محلي") : QStringLiteral("Source: this device");
}

QString skippedLinesWarning(qint64 count, bool arabic)
{
    // QString::number ignores the locale, so the count has the same digits and no grouping in both
    // languages.
    if (!arabic)
        return QStringLiteral("Entries missing on this device (") + QString::number(count) + QStringLiteral(") — pull from the server");
    return QStringLiteral("قيود ناقصة محلياً (") + QString::number(count) + QStringLiteral(") — اسحب من الخادم");
}

std::optional<QString> freshnessLabel(const std::optional<QDateTime> &computedAt, const QDateTime &now, bool arabic)
{
    if (!computedAt || !computedAt->isValid())
        return std::nullopt;
    // A computedAt ahead of now gives a negative difference; raised to 0, it reads "Computed 0 s
    // ago".
    const qint64 seconds = std::max<qint64>(0, computedAt->secsTo(now));
    // The Arabic unit has to be decoded as UTF-8, since Latin-1 would garble it; the English units
    // are plain ASCII.
    const auto phrase = [arabic](qint64 count, const char *arabicUnit, const char *englishUnit) -> QString {
        if (arabic)
            return QStringLiteral("محسوب قبل ") + QString::number(count) + QLatin1Char(' ') + QString::fromUtf8(arabicUnit);
        return QStringLiteral("Computed ") + QString::number(count) + QLatin1Char(' ') + QString::fromLatin1(englishUnit)
               + QStringLiteral(" ago");
    };
    if (seconds < 60)
        return phrase(seconds, "ثانية", "s");
    const qint64 minutes = seconds / 60;
    if (minutes < 60)
        return phrase(minutes, "دقيقة", "min");
    const qint64 hours = minutes / 60;
    // 86,399 seconds are still 23 hours; 90,000 seconds are 25 hours, and 90,000 / 86,400
    // truncates to 1 day.
    if (hours > 23)
        return phrase(seconds / 86'400, "يوم", "d");
    return phrase(hours, "ساعة", "h");
}

} // namespace velmora::ReportFrameTexts
