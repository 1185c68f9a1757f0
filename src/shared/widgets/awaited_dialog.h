#pragma once

// A dialog of the system (a file dialog, a print preview) shown window-modal and awaited, never
// run in a nested event loop.
//
//     QPointer<QFileDialog> dialog = new QFileDialog(window, title, folder, filter);
//     dialog->setWindowModality(Qt::WindowModal);
//     auto choosing = awaitFileChoice(dialog);
//     const std::optional<QString> path = co_await choosing;

#include <QCoroTask>
#include <QDialog>
#include <QPointer>
#include <QString>

#include <optional>

class QFileDialog;

namespace velmora {

// Opens `dialog` and completes with its result once it is closed, QDialog::Rejected when it is
// destroyed first. The caller resumes from the event loop, never inside the dialog's own signal;
// the dialog is left for the caller to read and delete.
QCoro::Task<int> awaitDialog(QPointer<QDialog> dialog);

// A file dialog awaited as above, then deleted: the first file chosen, none when it was closed
// without a choice.
QCoro::Task<std::optional<QString>> awaitFileChoice(QPointer<QFileDialog> dialog);

} // namespace velmora
