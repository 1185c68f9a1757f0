/*
 * Draws a finished PDF on a print device by turning each page into an image. The bytes first go to
 * a temporary file, which the document is loaded from, and the returned painter shares ownership
 * of both, so it can be called later and more than once. Failures at either stage throw
 * PrintException.
 */
#include "features/contacts/data/statement_pdf_pages.h"

#include "core/platform/app_paths.h"

#include <QDir>
#include <QImage>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfDocument>
#include <QTemporaryFile>

#include <algorithm>
#include <cmath>
#include <memory>

namespace velmora {

namespace {

void paintPdfPages(QPdfDocument &document, QPagedPaintDevice &device)
{
    QPainter painter;
    if (!painter.begin(&device))
        throw PrintException(QStringLiteral("Could not start the statement document"));
    const int dpi = device.logicalDpiY();
    const QPageLayout layout = device.pageLayout();
    QRectF paper = layout.fullRectPixels(dpi);
    // The painter's origin is the corner of the printable area, so the sheet is shifted back by
    // the margins: with a left margin of 50 pixels, paper starts at -50.
    paper.translate(-layout.paintRectPixels(dpi).topLeft());
    // Enough for print; more would only make every page of the preview heavier.
    const qreal imageDpi = std::min(dpi, 300);
    for (int page = 0; page < document.pageCount(); ++page) {
        // The device already has its first page open once painting begins, so only later pages ask
        // for a new one.
        if (page > 0 && !device.newPage())
            throw PrintException(QStringLiteral("Could not start page %1 of the statement").arg(page + 1));
        const QSizeF points = document.pagePointSize(page);
        // PDF sizes are in points, 72 to the inch: a page of 595 by 842 points at 300 dpi becomes
        // 2479 by 3508 pixels.
        const QSize pixels(int(std::lround(points.width() / 72.0 * imageDpi)), int(std::lround(points.height() / 72.0 * imageDpi)));
        const QImage image = document.render(page, pixels);
        if (image.isNull())
            throw PrintException(QStringLiteral("Could not draw page %1 of the statement").arg(page + 1));
        const QSizeF fitted = points.scaled(paper.size(), Qt::KeepAspectRatio);
        // Centred across the sheet but held to its top, so spare height is left at the bottom.
        const QRectF target(paper.left() + (paper.width() - fitted.width()) / 2, paper.top(), fitted.width(), fitted.height());
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, image);
    }
    painter.end();
}

} // namespace

SystemPrintDialog::PaintPage pdfPagesPainter(const QByteArray &bytes)
{
    // The document is read from a file: loading from a file is immediate, from memory it is not.
    auto file = std::make_shared<QTemporaryFile>(QDir(AppPaths::temporaryDir()).filePath(QStringLiteral("print-XXXXXX.pdf")));
    if (!file->open() || file->write(bytes) != bytes.size() || !file->flush())
        throw PrintException(QStringLiteral("Could not prepare the statement for printing: ") + file->errorString());
    file->close();
    auto document = std::make_shared<QPdfDocument>();
    if (document->load(file->fileName()) != QPdfDocument::Error::None || document->pageCount() < 1)
        throw PrintException(QStringLiteral("The statement is not a readable PDF document"));
    // Capturing file keeps the temporary file from being removed while a copy of the painter
    // remains.
    return [document, file](QPagedPaintDevice &device) { paintPdfPages(*document, device); };
}

} // namespace velmora
