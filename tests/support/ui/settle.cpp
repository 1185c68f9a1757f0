/*
 * Runs due events before deferred deletions, so each pass also removes what those events gave to
 * deleteLater.
 */
#include "support/ui/settle.h"

#include <QCoreApplication>
#include <QEvent>

namespace velmora::test {

void settle(int rounds)
{
    for (int i = 0; i < rounds; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

} // namespace velmora::test
