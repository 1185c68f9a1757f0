#pragma once

// The bottom sheet from which a contact's statement is printed, shared as a PDF or shared as a
// workbook. It builds nothing itself: it hands what the caller has loaded to the statement export
// service and closes once the chosen action has finished; a failure stays on the sheet as a
// message, for another try. Its texts follow the layout direction of the screen it opens over.
//
//     auto sheet = showContactExportSheet(this, summary, contact, from, to, entries);
//     co_await sheet;

#include "core/db/tables/contacts_table.h"
#include "features/contacts/data/contact_statement_pdf.h"
#include "features/contacts/data/statement_entry.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/v_tap_area.h"

#include <QByteArray>
#include <QCoroTask>
#include <QDateTime>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QCheckBox;
class QProgressBar;

namespace velmora {

class ContactStatementExportService;
class VText;

// Completes when the sheet has closed.
QCoro::Task<void> showContactExportSheet(QWidget *context, ContactBalanceSummary summary, Contact contact,
                                         std::optional<QDateTime> from, std::optional<QDateTime> to,
                                         std::vector<StatementEntry> entries);

// One action row: its icon on a tint of its colour, title, subtitle and a chevron while it can be
// tapped.
// A tap, or tap(), runs the action unless the row is busy.
class _ExportTile : public VTapArea {
    Q_OBJECT
public:
    _ExportTile(MaterialIcon icon, QColor color, const QString &title, const QString &subtitle, std::function<void()> action,
                QWidget *parent = nullptr);
    void setBusy(bool busy);
    bool isBusy() const { return _busy; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    void _run();


    MaterialIcon _icon;
    QColor _color;
    std::function<void()> _action;
    bool _busy = false;
};

// The sheet's body.
class _ExportSheet : public QWidget {
    Q_OBJECT
public:
    _ExportSheet(ContactBalanceSummary summary, Contact contact, std::optional<QDateTime> from, std::optional<QDateTime> to,
                 std::vector<StatementEntry> entries, Qt::LayoutDirection direction, QWidget *parent = nullptr);

    // The contact's name as a file name: runs of what is neither a word character nor Arabic
    // become one "_", with none left at either end; "contact" when nothing is left.
    static QString _safeFileStub(const QString &name);

    bool isBusy() const { return _busy; }
    bool fitOnOnePage() const { return _statement.fitOnOnePage; }
    QCheckBox *fitSwitch() const { return _fit; }
    _ExportTile *printTile() const { return _print; }
    _ExportTile *pdfTile() const { return _pdf; }
    _ExportTile *excelTile() const { return _excel; }
    QProgressBar *progressBar() const { return _progress; }

    QCoro::Task<void> print();
    QCoro::Task<void> sharePdf();
    QCoro::Task<void> shareExcel();

private:
    QCoro::Task<void> _run(std::function<QCoro::Task<void>()> action);
    // Builds the statement's PDF with the sheet's choices, then hands it to `use`.
    using PdfUse = std::function<QCoro::Task<void>(ContactStatementExportService &, QByteArray)>;
    QCoro::Task<void> _runOnPdf(PdfUse use);
    bool _isArabic() const;
    void _setBusy(bool busy);

    // What the documents show; its page fit and language are the sheet's when one is made.
    StatementPdfInput _statement;
    bool _busy = false;
    QCheckBox *_fit = nullptr;
    _ExportTile *_print = nullptr;
    _ExportTile *_pdf = nullptr;
    _ExportTile *_excel = nullptr;
    QProgressBar *_progress = nullptr;
};

} // namespace velmora
