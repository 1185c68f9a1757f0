/*
 * Shows Qt's print preview as an awaited dialog and reports whether the user accepted it. A static
 * initializer registers a factory for it, so linking this code is enough. Opening sets up a
 * high-resolution printer, draws through the caller's paint callback whenever the preview asks,
 * and suspends until the dialog closes. Cancelling gives false, just as closing without printing
 * does, while a drawing error comes out as a PrintException.
 */
#include "features/pos/ui/widgets/print_preview_dialog.h"

#include "shared/widgets/dialog_wait.h"

#include <QApplication>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QTimer>

#include <exception>
#include <optional>

namespace velmora {

namespace {

QPointer<QPrintPreviewDialog> g_current;

// Every program that links the widgets prints through this dialog.
[[maybe_unused]] const bool g_installed = [] {
    SystemPrintDialog::installPlatformDialog([] { return std::make_shared<PrintPreviewDialog>(); });
    return true;
}();

} // namespace

PrintPreviewDialog::PrintPreviewDialog(QWidget *parent) : _parent(parent) {}

QPrintPreviewDialog *PrintPreviewDialog::current()
{
    return g_current.data();
}

QCoro::Task<bool> PrintPreviewDialog::open(QString jobName, QPageSize pageSize, PaintPage paintPage,
                                           std::shared_ptr<CancelToken> cancel)
{
    // The preview keeps only a raw pointer to this printer, so the coroutine frame has to own it
    // across the await.
    auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
    printer->setDocName(jobName);
    printer->setPageSize(pageSize);
    printer->setPageOrientation(QPageLayout::Portrait);
    // The receipt keeps its own margins from the paper's edge.
    printer->setFullPage(true);

    QWidget *parent = _parent ? _parent.data() : QApplication::activeWindow();
    QPointer<QPrintPreviewDialog> dialog = new QPrintPreviewDialog(printer.get(), parent);
    dialog->setWindowTitle(jobName);
    g_current = dialog;

    // Shared because the paint handler writes the error and the coroutine reads it after the
    // dialog is deleted.
    auto failure = std::make_shared<std::optional<QString>>();
    QObject::connect(dialog, &QPrintPreviewDialog::paintRequested, dialog,
                     [paintPage, failure, dialog](QPrinter *target) {
                         try {
                             paintPage(*target);
                         } catch (const std::exception &e) {
                             *failure = QString::fromUtf8(e.what());
                         } catch (...) {
                             *failure = QStringLiteral("The receipt could not be drawn");
                         }
                         // A page that cannot be drawn is not offered for printing.
                         if (*failure && dialog)
                             QTimer::singleShot(0, dialog, [dialog] { dialog->reject(); });
                     });
    if (cancel) {
        // The reject is queued, since the dialog is not open yet and closing it here would come
        // before the wait below.
        if (cancel->isCancelled())
            QTimer::singleShot(0, dialog, [dialog] { dialog->reject(); });
        else
            QObject::connect(cancel.get(), &CancelToken::cancelled, dialog, [dialog] {
                if (dialog)
                    dialog->reject();
            });
    }
    auto closed = openAndWait(dialog);
    const int result = co_await closed;
    // Outside the dialog's own code, and before the printer it shows goes away with this frame.
    delete dialog.data();
    // Checked before the result, so a failed drawing throws even if the dialog was accepted.
    if (*failure)
        throw PrintException(**failure);
    co_return result == QDialog::Accepted;
}

} // namespace velmora
