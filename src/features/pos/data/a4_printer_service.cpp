#include "features/pos/data/a4_printer_service.h"

#include "core/print/page_text_box.h"
#include "core/platform/debug_log.h"
#include "core/utils/formatters.h"

#include <QBuffer>
#include <QFile>
#include <QFontDatabase>
#include <QImage>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QTextLayout>

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

namespace velmora {

namespace {

// Bidirectional isolates. Figures, the receipt number and amounts keep their left-to-right order
// inside Arabic lines only when they are set apart from the words around them; a name is set apart
// in whichever direction its own first letter has.
const QChar kLtrIsolate(0x2066);
const QChar kFirstStrongIsolate(0x2068);
const QChar kPopIsolate(0x2069);

QString leftToRight(const QString &text)
{
    return kLtrIsolate + text + kPopIsolate;
}

QString ownDirection(const QString &text)
{
    return kFirstStrongIsolate + text + kPopIsolate;
}

const QColor kRuleColor(Qt::black);
const QColor kHeaderShade(0xEE, 0xEE, 0xEE);
const QColor kPoweredByGrey(0x75, 0x75, 0x75);

constexpr qreal kMarginPt = 40;

QByteArray readResource(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw PrintException(QStringLiteral("Unable to load asset: ") + path);
    return file.readAll();
}

struct Cell {
    QString text;
    Qt::LayoutDirection direction;
};

// Walks down the page block by block. While measuring no painter is set and nothing is drawn, so
// one pass tells the height the receipt needs and the next draws it.
class ReceiptPage {
public:
    ReceiptPage(QPainter *painter, QPaintDevice *device, const ReceiptData &receipt, const ReceiptFonts &fonts,
                QRectF column, qreal pixelsPerPoint, qreal scale)
        : _painter(painter)
        , _device(device)
        , _r(receipt)
        , _fonts(fonts)
        , _left(column.left())
        , _width(column.width())
        , _y(column.top())
        , _k(pixelsPerPoint * scale)
        , _scale(scale)
        , _direction(receipt.isRtl ? Qt::RightToLeft : Qt::LeftToRight)
    {
    }

    // Lays the whole receipt out and returns where it ends.
    qreal run()
    {
        const ReceiptLabels &l = _r.labels;
        if (_r.logo)
            logo(*_r.logo);
        if (_r.header)
            paragraph(*_r.header, true, 22, Qt::AlignHCenter);
        if (_r.taxNumber && !_r.taxNumber->isEmpty())
            paragraph(ownDirection(*_r.taxNumber), false, 10, Qt::AlignHCenter);
        gap(16);
        rule(1.5);
        gap(8);
        paragraph(l.receipt + QLatin1Char(' ') + leftToRight(QLatin1Char('#') + _r.receiptNumber), true, 16,
                  Qt::AlignHCenter);
        gap(4);
        paragraph(l.date + QStringLiteral(": ") + leftToRight(Formatters::dateTime(_r.date)), false, 11,
                  Qt::AlignHCenter);
        if (_r.customerName) {
            gap(4);
            paragraph(l.customer + QStringLiteral(": ") + ownDirection(*_r.customerName), false, 11, startAlignment());
        }
        gap(12);
        _buildItemsTable();
        gap(12);
        rule(1);
        gap(6);
        _buildTotalRow(l.subtotal, amountValue(_r.subtotal));
        if (_r.totalTax.isPositive())
            _buildTotalRow(l.tax, amountValue(_r.totalTax));
        if (_r.totalDiscount.isPositive())
            _buildTotalRow(l.discount, amountValue(_r.totalDiscount, true));
        rule(1.5);
        _buildTotalRow(l.grandTotal, amountValue(_r.grandTotal), true, 14);
        gap(12);
        rule(1);
        gap(6);
        _buildTotalRow(l.paymentMethod, {_r.paymentMethodLabel, Qt::LayoutDirectionAuto});
        if (_r.receivedAmount)
            _buildTotalRow(l.received, amountValue(*_r.receivedAmount));
        if (_r.changeAmount && _r.changeAmount->isPositive())
            _buildTotalRow(l.changeDue, amountValue(*_r.changeAmount));
        if (_r.couponCode)
            _buildTotalRow(l.coupon, {*_r.couponCode, Qt::LayoutDirectionAuto});
        gap(24);
        rule(1);
        gap(8);
        const bool ownFooter = _r.footer && !_r.footer->isEmpty();
        paragraph(ownFooter ? *_r.footer : l.thankYou, true, 12, Qt::AlignHCenter);
        gap(4);
        paragraph(l.poweredBy, false, 10, Qt::AlignHCenter, kPoweredByGrey);
        return _y;
    }

private:
    qreal pt(qreal points) const { return points * _k; }

    QFont font(bool bold, qreal size) const
    {
        QFont f = bold ? _fonts.bold : _fonts.regular;
        f.setPointSizeF(size * _scale);
        return f;
    }

    Qt::Alignment startAlignment() const { return _r.isRtl ? Qt::AlignRight : Qt::AlignLeft; }

    void gap(qreal points) { _y += pt(points); }

    void rule(qreal thickness)
    {
        if (_painter)
            _painter->fillRect(QRectF(_left, _y, _width, pt(thickness)), kRuleColor);
        _y += pt(thickness);
    }

    void paragraph(const QString &text, bool bold, qreal size, Qt::Alignment alignment, const QColor &color = Qt::black)
    {
        PageTextBox box(text, font(bold, size), _device, _width, alignment, _direction);
        if (_painter)
            box.draw(*_painter, QPointF(_left, _y), color);
        _y += box.height();
    }

    void logo(const QByteArray &bytes)
    {
        const QImage image = QImage::fromData(bytes);
        if (image.isNull()) {
            // A logo the settings hold but no image reader understands must not stop the sale's
            // receipt from printing.
            debugLog(QStringLiteral("A4PrinterService"), QStringLiteral("logo skipped: not a readable image"));
            return;
        }
        const QSizeF fitted = QSizeF(image.size()).scaled(QSizeF(pt(120), pt(60)), Qt::KeepAspectRatio);
        if (_painter) {
            const QRectF target(_left + (_width - fitted.width()) / 2, _y, fitted.width(), fitted.height());
            _painter->setRenderHint(QPainter::SmoothPixmapTransform);
            _painter->drawImage(target, image);
        }
        _y += fitted.height();
        gap(8);
    }

    // The figure of an amount, with the currency symbol after it when there is one.
    QString _fmtAmount(Money value) const
    {
        QString text = Formatters::amount(value);
        if (!_r.currencySymbol.isEmpty())
            text += QLatin1Char(' ') + _r.currencySymbol;
        return text;
    }

    Cell amountValue(Money value, bool negative = false) const
    {
        QString text = _fmtAmount(value);
        if (negative)
            text.prepend(QLatin1Char('-'));
        return {text, Qt::LeftToRight};
    }

    // The caption at the start of the line in the receipt's direction, the value at the other end.
    void _buildTotalRow(const QString &caption, const Cell &value, bool bold = false, qreal size = 11)
    {
        const QFont f = font(bold, size);
        const qreal space = pt(12);
        // The value keeps the room it needs; a caption too long for the rest wraps.
        const PageTextBox valueBox(value.text, f, _device, _width, Qt::AlignLeft, value.direction);
        const qreal valueWidth = std::min(valueBox.naturalWidth(), _width * 0.6);
        const PageTextBox fittedValue(value.text, f, _device, valueWidth, _r.isRtl ? Qt::AlignLeft : Qt::AlignRight,
                                  value.direction);
        const qreal captionWidth = std::max<qreal>(_width - valueWidth - space, 1);
        const PageTextBox captionBox(caption, f, _device, captionWidth, startAlignment(), _direction);
        _y += pt(2);
        if (_painter) {
            const qreal captionLeft = _r.isRtl ? _left + _width - captionWidth : _left;
            const qreal valueLeft = _r.isRtl ? _left : _left + _width - valueWidth;
            captionBox.draw(*_painter, QPointF(captionLeft, _y), Qt::black);
            fittedValue.draw(*_painter, QPointF(valueLeft, _y), Qt::black);
        }
        _y += std::max(captionBox.height(), fittedValue.height()) + pt(2);
    }

    void _buildItemsTable()
    {
        const ReceiptLabels &l = _r.labels;
        // Item, quantity, price, total, as read in a left-to-right receipt.
        constexpr std::array<qreal, 4> share{0.42, 0.14, 0.22, 0.22};
        std::array<qreal, 4> widths{};
        for (size_t i = 0; i < widths.size(); ++i)
            widths[i] = _width * share[i];

        tableRow({Cell{l.item, _direction}, Cell{l.qty, _direction}, Cell{l.price, _direction}, Cell{l.total, _direction}},
                 widths, true);
        for (const ReceiptItem &item : _r.items) {
            tableRow({Cell{item.name, Qt::LayoutDirectionAuto}, Cell{Formatters::number(item.quantity), Qt::LeftToRight},
                      Cell{_fmtAmount(item.unitPrice), Qt::LeftToRight}, Cell{_fmtAmount(item.total), Qt::LeftToRight}},
                     widths, false);
        }
    }

    // One row of the grid; a right-to-left receipt shows the columns mirrored, the item at the right.
    void tableRow(std::array<Cell, 4> cells, std::array<qreal, 4> widths, bool header)
    {
        if (_r.isRtl) {
            std::reverse(cells.begin(), cells.end());
            std::reverse(widths.begin(), widths.end());
        }
        const qreal padH = pt(8);
        const qreal padV = pt(6);
        const QFont f = font(header, header ? 11 : 10);
        const Qt::Alignment alignment = header ? Qt::AlignHCenter : Qt::AlignLeft;
        std::vector<std::unique_ptr<PageTextBox>> boxes;
        qreal textHeight = 0;
        for (size_t i = 0; i < cells.size(); ++i) {
            boxes.push_back(std::make_unique<PageTextBox>(cells[i].text, f, _device, widths[i] - 2 * padH, alignment,
                                                      cells[i].direction));
            textHeight = std::max(textHeight, boxes.back()->height());
        }
        const qreal rowHeight = textHeight + 2 * padV;
        if (_painter) {
            const qreal border = pt(1);
            qreal x = _left;
            for (size_t i = 0; i < cells.size(); ++i) {
                const QRectF cell(x, _y, widths[i], rowHeight);
                if (header)
                    _painter->fillRect(cell, kHeaderShade);
                // Vertically centred in the row.
                const qreal top = _y + (rowHeight - boxes[i]->height()) / 2;
                boxes[i]->draw(*_painter, QPointF(x + padH, top), Qt::black);
                _painter->setPen(QPen(kRuleColor, border));
                _painter->setBrush(Qt::NoBrush);
                _painter->drawRect(cell);
                x += widths[i];
            }
        }
        _y += rowHeight;
    }

    QPainter *_painter;
    QPaintDevice *_device;
    const ReceiptData &_r;
    const ReceiptFonts &_fonts;
    qreal _left;
    qreal _width;
    qreal _y;
    qreal _k;
    qreal _scale;
    Qt::LayoutDirection _direction;
};

} // namespace

A4PrinterService::A4PrinterService(std::shared_ptr<SystemPrintDialog> dialog, AssetReader readAsset)
    : _dialog(std::move(dialog)), _readAsset(readAsset ? std::move(readAsset) : AssetReader(&readResource))
{
}

A4PrinterService::~A4PrinterService()
{
    for (int id : _fontIds)
        QFontDatabase::removeApplicationFont(id);
}

const ReceiptFonts &A4PrinterService::_ensureFontsLoaded()
{
    if (_fonts)
        return *_fonts;
    QList<int> added;
    auto load = [this, &added](const QString &path, QFont::Weight weight) -> QFont {
        const QByteArray bytes = _readAsset(path);
        const int id = QFontDatabase::addApplicationFontFromData(bytes);
        if (id >= 0)
            added.append(id);
        const QStringList families = id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
        if (families.isEmpty())
            throw PrintException(QStringLiteral("Not a usable font: ") + path);
        QFont font(families.first());
        font.setWeight(weight);
        // Every glyph comes from the embedded font: a character it lacks (the direction isolates
        // above are such) would otherwise be drawn from whatever font the machine has, which the
        // document then embeds, or from none at all on a machine without other fonts.
        font.setStyleStrategy(QFont::NoFontMerging);
        return font;
    };
    try {
        const QFont regular = load(regularFontAsset, QFont::Normal);
        const QFont bold = load(boldFontAsset, QFont::Bold);
        _fonts = ReceiptFonts{regular, bold};
    } catch (...) {
        // Nothing of a failed load stays registered; the next print loads both afresh.
        for (int id : added)
            QFontDatabase::removeApplicationFont(id);
        throw;
    }
    _fontIds = added;
    return *_fonts;
}

QString A4PrinterService::jobName(const ReceiptData &receipt)
{
    return receipt.labels.receipt + QLatin1Char('-') + receipt.receiptNumber;
}

void A4PrinterService::paintReceipt(QPainter &painter, QPagedPaintDevice &device, const ReceiptData &receipt,
                                    const ReceiptFonts &fonts)
{
    const int dpi = device.logicalDpiY();
    const qreal k = dpi / 72.0;
    const QPageLayout layout = device.pageLayout();
    // The painter's origin is the corner of the device's printable area; the receipt keeps its own
    // margin from the paper's edge.
    const QRectF paper = layout.fullRectPixels(dpi);
    const QRectF printable = layout.paintRectPixels(dpi);
    QRectF column = paper.adjusted(kMarginPt * k, kMarginPt * k, -kMarginPt * k, -kMarginPt * k);
    column.translate(-printable.topLeft());
    column = column.intersected(QRectF(QPointF(0, 0), printable.size()));

    // One page, never split: a receipt taller than the page is set smaller until it fits.
    qreal scale = 1;
    for (int attempt = 0; attempt < 8; ++attempt) {
        ReceiptPage measure(nullptr, &device, receipt, fonts, column, k, scale);
        const qreal height = measure.run() - column.top();
        if (height <= column.height())
            break;
        scale *= std::max(0.1, column.height() / height * 0.98);
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    ReceiptPage page(&painter, &device, receipt, fonts, column, k, scale);
    page.run();
    painter.restore();
}

QByteArray A4PrinterService::buildPdf(const ReceiptData &receipt, const QPageSize &pageSize)
{
    const ReceiptFonts &fonts = _ensureFontsLoaded();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setPageSize(pageSize);
        writer.setPageOrientation(QPageLayout::Portrait);
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        writer.setTitle(jobName(receipt));
        writer.setCreator(QStringLiteral("velmora"));
        QPainter painter;
        if (!painter.begin(&writer))
            throw PrintException(QStringLiteral("Could not start the receipt document"));
        paintReceipt(painter, writer, receipt, fonts);
        painter.end();
    }
    return bytes;
}

QCoro::Task<bool> A4PrinterService::printReceipt(ReceiptData receipt, std::shared_ptr<CancelToken> cancel)
{
    const ReceiptFonts fonts = _ensureFontsLoaded();
    // Nothing of this service is touched once the dialog is open: the page is painted from copies.
    std::shared_ptr<SystemPrintDialog> dialog = _dialog;
    SystemPrintDialog::PaintPage paint = [receipt, fonts](QPagedPaintDevice &device) {
        QPainter painter;
        if (!painter.begin(&device))
            throw PrintException(QStringLiteral("Could not start the receipt document"));
        paintReceipt(painter, device, receipt, fonts);
        painter.end();
    };
    auto shown = dialog->open(jobName(receipt), QPageSize(QPageSize::A4), std::move(paint), std::move(cancel));
    const bool printed = co_await shown;
    co_return printed;
}

} // namespace velmora
