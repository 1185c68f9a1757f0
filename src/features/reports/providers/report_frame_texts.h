#pragma once

// The frame's own texts. The source strip, the pull button's tooltips and the pull's failure are
// in Arabic whatever the language.

#include <QDateTime>
#include <QString>

#include <optional>

namespace velmora::ReportFrameTexts {

inline const QString pullTooltip = QStringLiteral("سحب البيانات من السيرفر لمزيد من الدقة");
inline const QString offlineTooltip = QStringLiteral("غير متصل بالإنترنت — يُعرض البيانات المحلية");
inline const QString pullFailed = QStringLiteral("تعذر السحب — يعرض البيانات المحلية");
inline const QString serverSource = QStringLiteral("المصدر: السيرفر");
inline const QString localSource = QStringLiteral("المصدر: محلي");

// "قيود ناقصة محلياً (3) — اسحب من الخادم"
QString skippedLinesWarning(qint64 count);

// How long ago the server computed its figures, in whole units truncated: seconds under a minute,
// minutes under an hour, days past 23 hours, hours otherwise; none without a time. A time ahead of
// `now` counts as just computed.
std::optional<QString> freshnessLabel(const std::optional<QDateTime> &computedAt, const QDateTime &now);

} // namespace velmora::ReportFrameTexts
