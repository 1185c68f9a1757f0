#pragma once

#include <QCoroTask>

namespace velmora {

// What must stand before the first screen, each step awaited before the next: a local restore that
// was started but not finished, the device identifier, the sync trace (with no tenant yet), and
// the desktop forms of push messaging and system notifications.
QCoro::Task<void> prepareStartup();

} // namespace velmora
