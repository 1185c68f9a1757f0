/*
 * Turns the closing of a dialog into something a coroutine can await. The finished signal and the
 * dialog's destruction both go to one closure, which fills a shared outcome and wakes the waiter.
 * awaitFileChoice builds on this and then disposes of the dialog.
 */
#include "shared/widgets/awaited_dialog.h"

#include "shared/widgets/v_modal.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QStringList>

#include <any>
#include <memory>
#include <utility>

namespace velmora {

QCoro::Task<int> awaitDialog(QPointer<QDialog> dialog)
{
    auto outcome = std::make_shared<VModalOutcome>();
    auto end = [outcome](int result) {
        // The first ending wins: a dialog deleted after its answer also reports its destruction,
        // which must not replace the result.
        if (outcome->finished)
            return;
        outcome->finished = true;
        outcome->result = result;
        if (auto waiter = std::exchange(outcome->waiter, {}))
            QMetaObject::invokeMethod(qApp, [waiter] { waiter.resume(); }, Qt::QueuedConnection);
    };
    if (!dialog)
        co_return QDialog::Rejected;
    QObject::connect(dialog, &QDialog::finished, dialog, end);
    QObject::connect(dialog, &QObject::destroyed, qApp, [end] { end(QDialog::Rejected); });
    dialog->open();
    VModalAwaiter closed{outcome};
    co_await closed;
    const int *result = std::any_cast<int>(&outcome->result);
    co_return result ? *result : int(QDialog::Rejected);
}

QCoro::Task<std::optional<QString>> awaitFileChoice(QPointer<QFileDialog> dialog)
{
    auto closing = awaitDialog(QPointer<QDialog>(dialog.data()));
    const int result = co_await closing;
    QStringList chosen;
    if (dialog)
        chosen = dialog->selectedFiles();
    // The files are read before this point, and deleting null does nothing if the dialog went
    // first.
    delete dialog.data();
    if (result != QDialog::Accepted || chosen.isEmpty())
        co_return std::nullopt;
    co_return chosen.first();
}

} // namespace velmora
