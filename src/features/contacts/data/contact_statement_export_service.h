#pragma once

// One contact's statement as a document that leaves the program: an A4 PDF (shared as a file or
// printed) or an XLSX workbook (shared as a file). The service is handed everything it prints and
// reads no database, provider or server itself.
//
//     auto exports = ProviderScope::of(this)->read(contactStatementExportServiceProvider);
//     auto building = exports->buildPdf(summary, contact, from, to, entries, fitOnOnePage, isArabic);
//     const QByteArray pdf = co_await building;
//     auto sharing = exports->sharePdf(pdf, QStringLiteral("statement-Ali.pdf"));
//     co_await sharing;
//
// The PDF sets its labels in Arabic and reads right to left when isArabic is set. It is one page
// scaled down as a whole until it fits (fitOnOnePage), or as many pages as the lines need, each
// with the header block at the top, the footer with "page / count" at the bottom, and the table's
// header row again where the table continues. The two Tajawal faces are read from the program's
// assets at the first PDF and kept; a failed read leaves them unread, so the next build tries
// again.

#include "core/db/tables/contacts_table.h"
#include "core/platform/clock.h"
#include "core/platform/provider_scope.h"
#include "core/print/embedded_font_pair.h"
#include "core/utils/money.h"
#include "features/contacts/data/statement_entry.h"

#include <QByteArray>
#include <QCoroTask>
#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace velmora {

class FileShareSheet;
class SystemPrintDialog;

// A workbook the writer could not produce; what() says why.
class StatementExportStateError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class ContactStatementExportService {
public:
    // Reads an asset's bytes; throws when it cannot.
    using AssetReader = std::function<QByteArray(const QString &path)>;

    static inline const QString regularFontAsset = QStringLiteral(":/fonts/Tajawal-Regular.ttf");
    static inline const QString boldFontAsset = QStringLiteral(":/fonts/Tajawal-Bold.ttf");
    static inline const QString pdfMediaType = QStringLiteral("application/pdf");
    static inline const QString xlsxMediaType = QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet");

    // Without a reader the fonts come from the program's resources; without a clock the PDF's
    // "generated on" date is today's.
    ContactStatementExportService(std::shared_ptr<FileShareSheet> shareSheet, std::shared_ptr<SystemPrintDialog> printDialog,
                                  std::shared_ptr<Clock> clock = {}, AssetReader readAsset = {});
    ~ContactStatementExportService();
    ContactStatementExportService(const ContactStatementExportService &) = delete;
    ContactStatementExportService &operator=(const ContactStatementExportService &) = delete;

    // The finished PDF, its amounts at the shop's places (Formatters::amountDecimals() when it is
    // asked for). The page is drawn off the UI thread; the fonts are loaded first, on the calling
    // thread. Fails when a font cannot be read or the document cannot be drawn.
    QCoro::Task<QByteArray> buildPdf(ContactBalanceSummary summary, Contact contact, std::optional<QDateTime> from,
                                     std::optional<QDateTime> to, std::vector<StatementEntry> entries, bool fitOnOnePage,
                                     bool isArabic);

    // The finished workbook: one sheet "Statement" / "كشف حساب" with the title, the contact's
    // figures written at the places and one row per line from row 9 (debit, credit and balance as
    // numbers). Texts are written as texts, never as formulas, and one that a spreadsheet would
    // take for a formula gets a leading "'". Throws StatementExportStateError when the workbook cannot be written.
    // Reads nothing of the service, so it may run on any thread.
    QByteArray buildXlsx(const ContactBalanceSummary &summary, const Contact &contact, const std::optional<QDateTime> &from,
                         const std::optional<QDateTime> &to, const std::vector<StatementEntry> &entries, bool isArabic,
                         int places = Money::kDefaultScale) const;

    // Writes the bytes under the file name into the temporary folder (replacing a file of that
    // name) and offers that file through the share sheet; completes when the sheet is handled.
    // A write or share failure reaches the caller.
    QCoro::Task<void> sharePdf(QByteArray bytes, QString fileName);
    QCoro::Task<void> shareXlsx(QByteArray bytes, QString fileName);

    // Opens the system print dialog under the job name on the finished PDF, every page as built
    // (whatever paper the dialog chooses, the document is not laid out again); completes when the
    // dialog is closed. Fails when the bytes are not a PDF or the dialog fails.
    QCoro::Task<void> printPdf(QByteArray bytes, QString jobName);

    bool fontsLoaded() const { return _fonts.has_value(); }
    // Where sharePdf and shareXlsx write a file of that name.
    static QString temporaryPath(const QString &fileName);

private:
    const EmbeddedFontPair &_ensureFontsLoaded();
    QCoro::Task<void> _share(QByteArray bytes, QString fileName, QString mediaType);

    std::shared_ptr<FileShareSheet> _shareSheet;
    std::shared_ptr<SystemPrintDialog> _printDialog;
    std::shared_ptr<Clock> _clock;
    AssetReader _readAsset;
    std::optional<EmbeddedFontPair> _fonts;
};

std::shared_ptr<ContactStatementExportService> makeContactStatementExportService(Ref &ref);

// One service for the run: the fonts it loads are read once.
inline const Provider<std::shared_ptr<ContactStatementExportService>> contactStatementExportServiceProvider{
    "contactStatementExportServiceProvider", &makeContactStatementExportService};

} // namespace velmora
