#pragma once

// Creates contacts from a CSV file laid out like the template, in three steps on one page: the
// template, the hints for filling it, and the upload with its progress per row. Afterwards it
// shows how many contacts were made and the first rows that were refused. Pushed as a plain page
// by the contact list (it has no route of its own).

#include "features/contacts/data/contact_import_service.h"
#include "features/contacts/ui/widgets/contact_csv_notice.h"
#include "shared/widgets/csv_page_frame.h"
#include "shared/widgets/csv_run.h"

#include <QCoroTask>
#include <QWidget>

#include <optional>

class QFileDialog;
class QProgressBar;
class QVBoxLayout;

namespace velmora {

class VButton;
class VText;
class VToneNotice;

class ContactImportScreen : public CsvPageFrame {
    Q_OBJECT
public:
    // Lines of the error list; the rest are counted under it.
    static constexpr int kShownErrors = 20;

    explicit ContactImportScreen(QWidget *parent = nullptr);

    VButton *templateButton() const { return _template; }
    VButton *importButton() const { return _import; }
    QProgressBar *progressBar() const { return _progressBar; }
    VText *progressText() const { return _progressText; }
    VToneNotice *errorNotice() const { return _error; }
    VToneNotice *importedNotice() const { return _imported; }
    VToneNotice *errorCountNotice() const { return _errorCount; }
    QWidget *errorList() const { return _errorList; }
    // The texts of the error list, its closing "... +n more" line included.
    QStringList errorLines() const;
    bool isImporting() const { return _run.busy; }
    bool isMakingTemplate() const { return _template->isMaking(); }
    double progress() const { return _progress; }
    std::optional<ContactImportResult> result() const { return _run.result; }
    // The file picker while it is open.
    QFileDialog *fileDialog() const { return csvFileDialog(); }

    // Opens the file picker (not while an import runs); a chosen file is imported at once.
    void pickFile();
    QCoro::Task<void> importFile(QString path);
    QCoro::Task<void> downloadTemplate();

private:
    void _refresh();
    void _fillErrors();
    // What the run shows: the refused rows and the page's state.
    void _showRun();

    CsvRun<ContactImportResult> _run;
    double _progress = 0;

    ContactTemplateButton *_template = nullptr;
    VButton *_import = nullptr;
    QWidget *_progressBox = nullptr;
    QProgressBar *_progressBar = nullptr;
    VText *_progressText = nullptr;
    VToneNotice *_error = nullptr;
    VToneNotice *_imported = nullptr;
    VToneNotice *_errorCount = nullptr;
    QWidget *_errorList = nullptr;
    QVBoxLayout *_errorLines = nullptr;
};

} // namespace velmora
