/*
 * Turns the end of a QDialog into something a coroutine can await. The finished and destroyed
 * signals share one outcome, in which the first to arrive wins, and the waiter is resumed through
 * a queued call.
 */
#include "shared/widgets/dialog_wait.h"

#include "shared/widgets/v_modal.h"

#include <QCoreApplication>

#include <memory>
#include <utility>

namespace velmora {

QCoro::Task<int> openAndWait(QDialog *dialog)
{
    auto outcome = std::make_shared<VModalOutcome>();
    auto end = [outcome](int result) {
        if (outcome->finished)
            return;
        outcome->finished = true;
        outcome->result = result;
        if (auto waiter = std::exchange(outcome->waiter, {}))
            QMetaObject::invokeMethod(qApp, [waiter] { waiter.resume(); }, Qt::QueuedConnection);
    };
    QObject::connect(dialog, &QDialog::finished, dialog, end);
    QObject::connect(dialog, &QObject::destroyed, qApp, [end] { end(QDialog::Rejected); });
    dialog->open();

    VModalAwaiter closed{outcome};
    co_await closed;
    // An outcome that holds no int reads as Rejected.
    const int *result = std::any_cast<int>(&outcome->result);
    co_return result ? *result : int(QDialog::Rejected);
}

} // namespace velmora
