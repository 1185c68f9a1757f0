#pragma once

// What the A4 receipt asks of the system's print and preview dialog. The dialog itself is widget
// code: the widgets library installs the real one when it is loaded, and a build without it gets
// one that refuses to print.

#include "core/platform/cancel_token.h"
#include "core/platform/provider_scope.h"

#include <QCoroTask>
#include <QPageSize>
#include <QString>

#include <functional>
#include <memory>
#include <stdexcept>

class QPagedPaintDevice;

namespace velmora {

// A print that could not be made; the message is shown after "Print failed: ".
class PrintException : public std::runtime_error {
public:
    explicit PrintException(const QString &message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromStdString(what()); }
};

class SystemPrintDialog {
public:
    // Paints the document's one page on the device the dialog previews or prints on, in the page
    // layout the device has; called afresh for every preview and print. May throw.
    using PaintPage = std::function<void(QPagedPaintDevice &device)>;

    virtual ~SystemPrintDialog() = default;

    // Shows the dialog with the document offered on `pageSize` and completes once the dialog has
    // been closed: true when the document went to a printer or a file, false when the user
    // cancelled. Fails with the error that painting or the dialog raised. A fired `cancel` (the
    // sign-out of the user who printed) closes the dialog as cancelled, so no dialog of the last
    // session stands over the next one.
    virtual QCoro::Task<bool> open(QString jobName, QPageSize pageSize, PaintPage paintPage,
                                   std::shared_ptr<CancelToken> cancel) = 0;

    // The dialog of the running program.
    static std::shared_ptr<SystemPrintDialog> platformDialog();
    // Called once by the library that brings the dialog.
    static void installPlatformDialog(std::function<std::shared_ptr<SystemPrintDialog>()> factory);
};

inline const Provider<std::shared_ptr<SystemPrintDialog>> systemPrintDialogProvider{
    "systemPrintDialogProvider", [](Ref &) { return SystemPrintDialog::platformDialog(); }};

} // namespace velmora
