#include "features/reports/providers/report_frame_texts.h"

#include <algorithm>

namespace velmora::ReportFrameTexts {

QString skippedLinesWarning(qint64 count)
{
    return QStringLiteral("قيود ناقصة محلياً (") + QString::number(count) + QStringLiteral(") — اسحب من الخادم");
}

std::optional<QString> freshnessLabel(const std::optional<QDateTime> &computedAt, const QDateTime &now)
{
    if (!computedAt || !computedAt->isValid())
        return std::nullopt;
    const qint64 seconds = std::max<qint64>(0, computedAt->secsTo(now));
    const QString prefix = QStringLiteral("محسوب قبل ");
    if (seconds < 60)
        return prefix + QString::number(seconds) + QStringLiteral(" ثانية");
    const qint64 minutes = seconds / 60;
    if (minutes < 60)
        return prefix + QString::number(minutes) + QStringLiteral(" دقيقة");
    const qint64 hours = minutes / 60;
    if (hours > 23)
        return prefix + QString::number(seconds / 86'400) + QStringLiteral(" يوم");
    return prefix + QString::number(hours) + QStringLiteral(" ساعة");
}

} // namespace velmora::ReportFrameTexts
