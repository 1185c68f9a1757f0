#pragma once

// The A4 receipt: one page laid out from a ReceiptData in the receipt's own fonts and direction,
// written as a PDF or painted on the page the system print dialog hands in.

#include "features/pos/data/receipt_builder.h"
#include "features/pos/data/system_print_dialog.h"

#include <QByteArray>
#include <QCoroTask>
#include <QFont>
#include <QList>
#include <QPageSize>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QPagedPaintDevice;
class QPainter;

namespace velmora {

// The regular and the bold face the receipt is set in.
struct ReceiptFonts {
    QFont regular;
    QFont bold;
};

class A4PrinterService {
public:
    // Reads an asset's bytes; throws PrintException when it cannot.
    using AssetReader = std::function<QByteArray(const QString &path)>;

    static inline const QString regularFontAsset = QStringLiteral(":/fonts/Tajawal-Regular.ttf");
    static inline const QString boldFontAsset = QStringLiteral(":/fonts/Tajawal-Bold.ttf");

    // Without a reader the assets are read from the program's resources.
    explicit A4PrinterService(std::shared_ptr<SystemPrintDialog> dialog, AssetReader readAsset = {});
    ~A4PrinterService();
    A4PrinterService(const A4PrinterService &) = delete;
    A4PrinterService &operator=(const A4PrinterService &) = delete;

    // Opens the system print dialog on the receipt and completes once it is closed: true when the
    // receipt was printed, false when the user cancelled. Fails (PrintException) when the fonts
    // cannot be loaded, the page cannot be painted or the dialog fails. `cancel` closes the dialog.
    QCoro::Task<bool> printReceipt(ReceiptData receipt, std::shared_ptr<CancelToken> cancel = {});

    // The receipt as a one-page PDF document on a page of `pageSize`.
    QByteArray buildPdf(const ReceiptData &receipt, const QPageSize &pageSize = QPageSize(QPageSize::A4));

    // The fonts are loaded at the first print and kept; a failed load is tried again next time.
    bool fontsLoaded() const { return _fonts.has_value(); }

    // labels.receipt + "-" + receiptNumber.
    static QString jobName(const ReceiptData &receipt);
    // Paints the receipt on the device's current page with a painter already begun on it.
    static void paintReceipt(QPainter &painter, QPagedPaintDevice &device, const ReceiptData &receipt,
                             const ReceiptFonts &fonts);

private:
    const ReceiptFonts &_ensureFontsLoaded();

    std::shared_ptr<SystemPrintDialog> _dialog;
    AssetReader _readAsset;
    std::optional<ReceiptFonts> _fonts;
    QList<int> _fontIds;
};

} // namespace velmora
