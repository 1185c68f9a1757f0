#pragma once

#include <QCoroTask>
#include <QString>

namespace velmora {

// What must stand before the first screen, each step awaited before the next: the database file
// moved from where earlier versions kept it, a local restore that was started but not finished,
// the device identifier, the sync trace (with no tenant yet), and the desktop forms of push
// messaging and system notifications. Empty when the program may go on; otherwise what to tell
// the user before it quits (nothing has opened the database then).
QCoro::Task<QString> prepareStartup();

// The text of a start-up message in the stored language, or in both while none is stored.
QString startupText(const QString &english, const QString &arabic);
// Why a second copy of the program does not start.
QString secondCopyText();

} // namespace velmora
