/*
 * Sets the caller's flag before queuing a zero-delay timer, so another show in between queues no
 * second run.
 */
#include "shared/widgets/once_after_shown.h"

#include "core/utils/while_alive.h"

#include <QTimer>
#include <QWidget>

namespace velmora {

void onceAfterShown(QWidget *widget, bool &started, std::function<void()> work)
{
    if (started)
        return;
    started = true;
    QTimer::singleShot(0, widget, whileAlive(widget, std::move(work)));
}

} // namespace velmora
