#pragma once

// The system print dialog of the desktop: Qt's print preview, from which the user prints to a
// printer or a file or closes without printing. It is window-modal and awaited, never run in a
// nested event loop.

#include "features/pos/data/system_print_dialog.h"

#include <QPointer>

class QPrintPreviewDialog;
class QWidget;

namespace velmora {

class PrintPreviewDialog final : public SystemPrintDialog {
public:
    // Without a parent the dialog stands over the active window.
    explicit PrintPreviewDialog(QWidget *parent = nullptr);

    QCoro::Task<bool> open(QString jobName, QPageSize pageSize, PaintPage paintPage,
                           std::shared_ptr<CancelToken> cancel) override;

    // The dialog while it is shown, for tests; null otherwise.
    static QPrintPreviewDialog *current();

private:
    QPointer<QWidget> _parent;
};

} // namespace velmora
