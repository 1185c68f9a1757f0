#pragma once

// The frame's own texts: the source strip, the pull button's tooltips and the pull's failure, in
// the language shown (`arabic`).

#include <QDateTime>
#include <QString>

#include <optional>

namespace velmora::ReportFrameTexts {

QString pullTooltip(bool arabic);
QString offlineTooltip(bool arabic);
QString pullFailed(bool arabic);
QString serverSource(bool arabic);
QString localSource(bool arabic);

// "Entries missing on this device (3) — pull from the server", "قيود ناقصة محلياً (3) — اسحب من الخادم"
QString skippedLinesWarning(qint64 count, bool arabic);

// How long ago the server computed its figures, in whole units truncated: seconds under a minute,
// minutes under an hour, days past 23 hours, hours otherwise; none without a time. A time ahead of
// `now` counts as just computed.
std::optional<QString> freshnessLabel(const std::optional<QDateTime> &computedAt, const QDateTime &now, bool arabic);

} // namespace velmora::ReportFrameTexts
