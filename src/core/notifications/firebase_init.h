#pragma once

#include <QCoroTask>

namespace velmora {

// Push messaging is not used on this platform: writes a debug line and answers false.
QCoro::Task<bool> initializeFirebase();

} // namespace velmora
