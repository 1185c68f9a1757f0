/*
 * Turns one contact's statement into PDF or XLSX bytes and passes finished bytes on to the share
 * sheet or the print dialog. Building and delivering meet only in the QByteArray the caller holds,
 * so one build can be both shared and printed. The PDF path loads the fonts on the calling thread,
 * gathers its data in one input object and draws on a pool thread; the workbook path runs straight
 * through, by way of a temporary file it reads back. The fonts are the only state that changes
 * after construction, and only the PDF path uses them.
 */
#include "features/contacts/data/contact_statement_export_service.h"

#include "core/platform/app_paths.h"
#include "core/theme/statement_export_colors.h"
#include "core/utils/csv.h"
#include "core/utils/formatters.h"
#include "features/contacts/data/contact_statement_pdf.h"
#include "features/contacts/data/file_share_sheet.h"
#include "features/contacts/data/statement_pdf_pages.h"
#include "features/pos/data/system_print_dialog.h"

#include <QCoroFuture>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QTemporaryFile>
#include <QtConcurrent/QtConcurrentRun>

#include <xlsxwriter.h>

#include <algorithm>
#include <cmath>

namespace velmora {

namespace {

// The reader used when the constructor gets none. It throws on a path that cannot be opened, so a
// missing font stops the build instead of arriving as empty bytes.
QByteArray readResource(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(QString(QStringLiteral("Unable to load asset: ") + path).toStdString());
    return file.readAll();
}

// Packs the channels as 0xRRGGBB and drops the alpha: red 255, green 128, blue 0 gives 0xFF8000.
lxw_color_t lxwColor(const QColor &c)
{
    return lxw_color_t((c.red() << 16) | (c.green() << 8) | c.blue());
}

// The workbook's parts are freed with it, whatever way the build leaves.
struct Workbook {
    // Not null means the book still has to be closed here; buildXlsx empties it just before
    // closing the book itself.
    lxw_workbook *book = nullptr;
    ~Workbook()
    {
        // Only reached when the build failed before closing: closing writes and frees it.
        if (book)
            workbook_close(book);
    }
};

// A text as a worksheet cell holds it: written as a string (never a formula), with the guard a
// spreadsheet needs before a text it would run as one.
void writeText(lxw_worksheet *sheet, lxw_row_t row, lxw_col_t col, const QString &text, lxw_format *format = nullptr)
{
    // Held in a named array because the library takes a bare pointer, which has to stay valid
    // until the call returns.
    const QByteArray utf8 = CsvWriter::guardedText(text).toUtf8();
    worksheet_write_string(sheet, row, col, utf8.constData(), format);
}

// Our own labels and formatted figures: nothing to guard.
void writeLabel(lxw_worksheet *sheet, lxw_row_t row, lxw_col_t col, const QString &text, lxw_format *format = nullptr)
{
    const QByteArray utf8 = text.toUtf8();
    worksheet_write_string(sheet, row, col, utf8.constData(), format);
}

} // namespace

// An empty reader is replaced here, so _ensureFontsLoaded can pass _readAsset on unchecked. The
// share sheet, the dialog and the clock may be null; each is checked where it is used.
ContactStatementExportService::ContactStatementExportService(std::shared_ptr<FileShareSheet> shareSheet,
                                                             std::shared_ptr<SystemPrintDialog> printDialog,
                                                             std::shared_ptr<Clock> clock, AssetReader readAsset)
    : _shareSheet(std::move(shareSheet))
    , _printDialog(std::move(printDialog))
    , _clock(std::move(clock))
    , _readAsset(readAsset ? std::move(readAsset) : AssetReader(&readResource))
{
}

ContactStatementExportService::~ContactStatementExportService()
{
    // Fonts are registered only once a PDF was asked for, so there may be nothing to take back.
    if (_fonts)
        _fonts->unregister();
}

// Loads on the first call and returns the kept pair afterwards. _fonts is assigned only when load
// returns, so a throw from the reader or from the callback for an unusable font leaves it empty.
const EmbeddedFontPair &ContactStatementExportService::_ensureFontsLoaded()
{
    if (!_fonts) {
        // Hinting fits glyphs to the pixel grid of one size; without it text keeps its proportions
        // when a page is scaled.
        const auto unhinted = [](QFont &font) { font.setHintingPreference(QFont::PreferNoHinting); };
        _fonts = EmbeddedFontPair::load(_readAsset, regularFontAsset, boldFontAsset, unhinted, [](const QString &path) {
            throw std::runtime_error(QString(QStringLiteral("Not a usable font: ") + path).toStdString());
        });
    }
    return *_fonts;
}

QCoro::Task<QByteArray> ContactStatementExportService::buildPdf(ContactBalanceSummary summary, Contact contact,
                                                                std::optional<QDateTime> from, std::optional<QDateTime> to,
                                                                std::vector<StatementEntry> entries, bool fitOnOnePage,
                                                                bool isArabic)
{
    // A copy, so the drawing thread works on its own pair and does not reach into the service's
    // _fonts.
    const EmbeddedFontPair fonts = _ensureFontsLoaded();
    // Shared with the draw lambda, which keeps the data alive on the pool thread even if this
    // coroutine's frame goes first.
    auto input = std::make_shared<StatementPdfInput>();
    input->summary = summary;
    input->contact = std::move(contact);
    input->from = std::move(from);
    input->to = std::move(to);
    input->entries = std::move(entries);
    input->fitOnOnePage = fitOnOnePage;
    input->isArabic = isArabic;
    // The local calendar day, not the UTC one: 22:30 UTC at UTC+3 is already 01:30 on the next
    // day. It and the decimal places are fixed here, before the work moves to the other thread.
    input->today = (_clock ? _clock->now() : QDateTime::currentDateTimeUtc()).toLocalTime().date();
    input->places = Formatters::amountDecimals();
    const auto draw = [input, fonts] { return drawStatementPdf(*input, fonts.regular, fonts.bold); };
    // Long statements take a while to lay out: the page is drawn off the UI thread.
    QFuture<QByteArray> drawing = QtConcurrent::run(draw);
    QByteArray bytes = co_await drawing;
    co_return bytes;
}

// The library writes to a path, not to memory, so the workbook goes through a temporary file that
// is removed on every way out. Rows and columns are counted from zero in the calls below. The
// places shape only the three totals above the table.
QByteArray ContactStatementExportService::buildXlsx(const ContactBalanceSummary &summary, const Contact &contact,
                                                    const std::optional<QDateTime> &from, const std::optional<QDateTime> &to,
                                                    const std::vector<StatementEntry> &entries, bool isArabic, int places) const
{
    const _PdfLabels l{isArabic};
    // The X's are replaced by a unique part, so two builds at the same time do not share a file.
    QTemporaryFile file(QDir(AppPaths::temporaryDir()).filePath(QStringLiteral("statement-XXXXXX.xlsx")));
    if (!file.open())
        throw StatementExportStateError(QString(QStringLiteral("The workbook could not be saved: ") + file.errorString()).toStdString());
    const QByteArray path = QFile::encodeName(file.fileName());
    // Gives up the handle so the library can open the same path; the file itself stays until this
    // object is destroyed.
    file.close();
    // Needs a name of its own: options.tmpdir points into this array.
    const QByteArray tmpdir = QFile::encodeName(AppPaths::temporaryDir());

    lxw_workbook_options options{};
    options.tmpdir = const_cast<char *>(tmpdir.constData());
    // Declared after the temporary file, so on a throw the book is closed first and the file it
    // wrote is removed after it.
    Workbook wb;
    wb.book = workbook_new_opt(path.constData(), &options);
    if (!wb.book)
        throw StatementExportStateError("The workbook could not be saved: it could not be created");
    const QByteArray sheetName = l.text(QStringLiteral("Statement"), QStringLiteral("كشف حساب")).toUtf8();
    lxw_worksheet *sheet = workbook_add_worksheet(wb.book, sheetName.constData());
    if (!sheet)
        throw StatementExportStateError("The workbook could not be saved: the sheet could not be added");
    worksheet_activate(sheet);

    lxw_format *title = workbook_add_format(wb.book);
    format_set_bold(title);
    format_set_font_size(title, 14);
    format_set_align(title, LXW_ALIGN_CENTER);
    lxw_format *bold = workbook_add_format(wb.book);
    format_set_bold(bold);
    lxw_format *head = workbook_add_format(wb.book);
    format_set_bold(head);
    format_set_font_color(head, lxwColor(StatementExportColors::white));
    format_set_bg_color(head, lxwColor(StatementExportColors::tableHeader));
    format_set_pattern(head, LXW_PATTERN_SOLID);
    format_set_align(head, LXW_ALIGN_CENTER);

    const QByteArray titleText = l.text(QStringLiteral("Account Statement"), QStringLiteral("كشف حساب")).toUtf8();
    // Merges row 0 over columns 0 to 5, the six columns of the table below.
    worksheet_merge_range(sheet, 0, 0, 0, 5, titleText.constData(), title);

    // Puts the label in the given column and the value in the next one, so pairs on one row must
    // start two columns apart, as 0, 2 and 4 do on row 5. Pass outside as true for text that was
    // typed in or imported: it then goes through the guard in writeText.
    const auto pair = [&](lxw_row_t row, lxw_col_t col, const QString &label, const QString &value, bool outside) {
        writeLabel(sheet, row, col, label + QLatin1Char(':'), bold);
        if (outside)
            writeText(sheet, row, col + 1, value);
        else
            writeLabel(sheet, row, col + 1, value);
    };
    pair(1, 0, l.text(QStringLiteral("Name"), QStringLiteral("الاسم")), contact.name, true);
    pair(2, 0, l.text(QStringLiteral("Phone"), QStringLiteral("الهاتف")), contact.phone.value_or(QString()), true);
    pair(3, 0, l.text(QStringLiteral("Email"), QStringLiteral("البريد")), contact.email.value_or(QString()), true);
    pair(4, 0, l.text(QStringLiteral("Period"), QStringLiteral("الفترة")), StatementText::period(from, to, isArabic, false), false);
    pair(5, 0, l.text(QStringLiteral("Total Debit"), QStringLiteral("إجمالي مدين")), StatementText::amount(summary.totalDebit, places), false);
    pair(5, 2, l.text(QStringLiteral("Total Credit"), QStringLiteral("إجمالي دائن")), StatementText::amount(summary.totalCredit, places), false);
    pair(5, 4, l.text(QStringLiteral("Current Balance"), QStringLiteral("الرصيد الحالي")), StatementText::amount(summary.balance, places), false);

    // The order is that of the columns written in the entry loop; change both together, and the
    // widths too.
    const QStringList heads{l.text(QStringLiteral("Date"), QStringLiteral("التاريخ")), l.text(QStringLiteral("Voucher"), QStringLiteral("رقم السند")),
                            l.text(QStringLiteral("Description"), QStringLiteral("البيان")), l.text(QStringLiteral("Debit"), QStringLiteral("مدين")),
                            l.text(QStringLiteral("Credit"), QStringLiteral("دائن")), l.text(QStringLiteral("Balance"), QStringLiteral("الرصيد"))};
    for (int c = 0; c < heads.size(); ++c)
        writeLabel(sheet, 7, lxw_col_t(c), heads[c], head);
    // Index 8 is the sheet's row 9, right under the headings. Three entries fill indexes 8 to 10,
    // shown as rows 9 to 11.
    lxw_row_t row = 8;
    for (const StatementEntry &e : entries) {
        writeLabel(sheet, row, 0, StatementText::date(e.date));
        writeText(sheet, row, 1, e.voucherNumber);
        writeText(sheet, row, 2, shownDescription(e, isArabic));
        // Written as numbers without a cell format, so a spreadsheet can add them up; they are not
        // rounded to the places.
        worksheet_write_number(sheet, row, 3, e.debit, nullptr);
        worksheet_write_number(sheet, row, 4, e.credit, nullptr);
        worksheet_write_number(sheet, row, 5, e.balance, nullptr);
        ++row;
    }
    // Widths count characters, one per column; the description gets the widest.
    const std::array<double, 6> widths{14, 14, 36, 12, 12, 14};
    for (size_t c = 0; c < widths.size(); ++c)
        worksheet_set_column(sheet, lxw_col_t(c), lxw_col_t(c), widths[c], nullptr);

    // Empties wb.book before the close runs. Closing frees the book even when it reports an error,
    // so the throw below must not leave the destructor a pointer to close again.
    const lxw_error closed = workbook_close(std::exchange(wb.book, nullptr));
    if (closed != LXW_NO_ERROR)
        throw StatementExportStateError(std::string("The workbook could not be saved: ") + lxw_strerror(closed));
    QFile written(file.fileName());
    QByteArray bytes;
    if (written.open(QIODevice::ReadOnly))
        bytes = written.readAll();
    // Catches both a file that could not be opened and one with nothing in it; a real workbook is
    // a zip archive and has bytes even without entries.
    if (bytes.isEmpty())
        throw StatementExportStateError("The workbook could not be saved");
    return bytes;
}

QString ContactStatementExportService::temporaryPath(const QString &fileName)
{
    return QDir(AppPaths::temporaryDir()).filePath(fileName);
}

// Both share methods end here and differ only in the media type. The file is complete on disk
// before the sheet is asked for, since the sheet gets a path and not the bytes.
QCoro::Task<void> ContactStatementExportService::_share(QByteArray bytes, QString fileName, QString mediaType)
{
    const QString path = temporaryPath(fileName);
    {
        // QSaveFile writes beside the target and puts the result in place at commit, so a short or
        // failed write leaves an earlier file of that name as it was.
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
            throw std::runtime_error(QString(QStringLiteral("Could not write ") + path + QStringLiteral(": ") + file.errorString()).toStdString());
    }
    // A local owner keeps the sheet alive across the await, even if the service is destroyed
    // meanwhile.
    std::shared_ptr<FileShareSheet> sheet = _shareSheet;
    if (!sheet)
        throw ShareException(QStringLiteral("Sharing is not available"));
    auto sharing = sheet->share({.filePath = path, .mediaType = mediaType, .subject = fileName});
    co_await sharing;
}

QCoro::Task<void> ContactStatementExportService::sharePdf(QByteArray bytes, QString fileName)
{
    auto sharing = _share(std::move(bytes), std::move(fileName), pdfMediaType);
    co_await sharing;
}

QCoro::Task<void> ContactStatementExportService::shareXlsx(QByteArray bytes, QString fileName)
{
    auto sharing = _share(std::move(bytes), std::move(fileName), xlsxMediaType);
    co_await sharing;
}

QCoro::Task<void> ContactStatementExportService::printPdf(QByteArray bytes, QString jobName)
{
    // Held locally for the same reason as the sheet in _share: the dialog may stay open for long.
    std::shared_ptr<SystemPrintDialog> dialog = _printDialog;
    if (!dialog)
        throw PrintException(QStringLiteral("Printing is not available"));
    SystemPrintDialog::PaintPage paint = pdfPagesPainter(bytes);
    auto shown = dialog->open(jobName, QPageSize(QPageSize::A4), std::move(paint), {});
    co_await shown;
}

std::shared_ptr<ContactStatementExportService> makeContactStatementExportService(Ref &ref)
{
    return std::make_shared<ContactStatementExportService>(ref.read(fileShareSheetProvider), ref.read(systemPrintDialogProvider),
                                                           ref.read(clockProvider));
}

} // namespace velmora
