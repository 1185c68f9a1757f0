#pragma once

// "Print Options": prints a receipt built beforehand on demand, on an A4 page through the system
// print dialog, or searches for a thermal printer; Skip closes it. It closes without a result.

#include "features/pos/data/receipt_builder.h"
#include "features/pos/data/thermal_printer_service.h"
#include "shared/widgets/v_error_panel.h"
#include "shared/widgets/v_icons.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QVBoxLayout;
class QVariantAnimation;

namespace velmora {

class PrintService;
class VButton;
class VDialog;
class VIconButton;
class VText;

// One choice of the dialog: icon, title, optional subtitle, and an arrow at the end, or a small
// progress ring while it is busy. Without a tap action it ignores taps and looks the same.
class PrintOptionTile : public QWidget {
    Q_OBJECT
public:
    PrintOptionTile(VIconData icon, const QString &title, QWidget *parent = nullptr);

    QString title() const;
    QString subtitle() const;
    void setSubtitle(const QString &subtitle); // empty: none
    bool isBusy() const { return _busy; }
    void setBusy(bool busy);
    bool hasTapAction() const { return static_cast<bool>(_onTap); }
    void setOnTap(std::function<void()> onTap);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    VText *_title;
    VText *_subtitle;
    VIcon *_arrow;
    QWidget *_spinner;
    bool _busy = false;
    bool _hovered = false;
    std::function<void()> _onTap;
};

class PrintDialog : public QWidget {
    Q_OBJECT
public:
    // Opens the dialog over the context's window; the returned content lives until it closes.
    static PrintDialog *open(QWidget *context, ReceiptData receipt);
    // Completes when the dialog has closed.
    static QCoro::Task<> show(QWidget *context, ReceiptData receipt);

    VDialog *dialog() const;
    const ReceiptData &receipt() const { return _receipt; }

    bool isScanning() const { return _scanning; }
    bool isPrinting() const { return _printing; }
    const std::vector<PrinterDevice> &foundPrinters() const { return _found; }
    std::optional<QString> errorMessage() const { return _error; }

    PrintOptionTile *a4Option() const { return _a4; }
    PrintOptionTile *thermalOption() const { return _thermal; }
    VIconButton *closeButton() const { return _close; }
    VButton *skipButton() const { return _skip; }
    QWidget *printerList() const { return _printerBox; }
    QWidget *errorBox() const { return _errorBox; }

private:
    PrintDialog(ReceiptData receipt, QWidget *context);

    QCoro::Task<> _onA4Print();
    QCoro::Task<> _onThermalTap();
    std::shared_ptr<PrintService> _printService() const;
    // Whether the dialog is still on screen after an await.
    bool _stillShown() const;
    void _closeDialog();
    void _refresh();
    void _fillPrinterList();
    QString _text(const QString &english, const QString &arabic) const;

    ReceiptData _receipt;
    QPointer<QWidget> _context;
    bool _scanning = false;
    bool _printing = false;
    std::vector<PrinterDevice> _found;
    std::optional<QString> _error;

    VText *_heading;
    VIconButton *_close;
    PrintOptionTile *_a4;
    PrintOptionTile *_thermal;
    QWidget *_printerBox;
    QVBoxLayout *_printerRows;
    VErrorPanel *_errorBox;
    VButton *_skip;
};

} // namespace velmora
