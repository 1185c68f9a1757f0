#pragma once

// Creates products from a CSV file the user picks: the import's progress, then how many products
// were made and a table of the rows that were refused. The title bar offers the header-only
// template.

#include "features/products/data/product_import_service.h"
#include "shared/widgets/csv_page_frame.h"
#include "shared/widgets/csv_run.h"

#include <QCoroTask>
#include <QWidget>

#include <optional>

class QGridLayout;
class QProgressBar;

namespace velmora {

class VToneNotice;
class MaterialIconView;
class ProductExportService;
class VButton;
class VCard;
class VText;

class ProductImportScreen : public CsvPageFrame {
    Q_OBJECT
public:
    // Rows of the error table; the rest are counted under it.
    static constexpr int kShownErrors = 50;

    explicit ProductImportScreen(QWidget *parent = nullptr);

    VButton *templateButton() const { return _template; }
    VCard *fileArea() const { return _fileArea; }
    VText *fileTitle() const { return _fileTitle; }
    VText *fileName() const { return _fileName; }
    VButton *importButton() const { return _import; }
    QProgressBar *progressBar() const { return _progressBar; }
    VText *progressText() const { return _progressText; }
    VToneNotice *errorNotice() const { return _error; }
    QWidget *resultCard() const { return _resultCard; }
    VText *importedText() const { return _importedText; }
    VText *errorCountText() const { return _errorCountText; }
    QWidget *errorTable() const { return _errorTable; }
    // The texts of the error table's lines (row, field, message), and its closing line.
    QList<QStringList> errorLines() const;
    QString moreErrorsLine() const;
    bool isBusy() const { return _run.busy; }
    std::optional<QString> chosenPath() const { return _path; }

    // Opens the file picker (not while an import runs).
    void pickFile();
    // What the picker does with the chosen file.
    void choose(const QString &path);
    QCoro::Task<void> importProducts();
    QCoro::Task<void> downloadTemplate();

    // The error's code in the user's language; a number past its column's bound names the bound.
    static QString localizeErrorMessage(const QString &message, bool english, const QString &column = QString());

private:
    void _refresh();
    void _fillErrorTable();
    void _showRun();

    std::optional<QString> _path;
    CsvRun<ImportResult> _run;
    double _progress = 0;

    VButton *_template = nullptr;
    VCard *_fileArea = nullptr;
    MaterialIconView *_fileIcon = nullptr;
    VText *_fileTitle = nullptr;
    VText *_fileName = nullptr;
    VButton *_import = nullptr;
    QWidget *_progressBox = nullptr;
    QProgressBar *_progressBar = nullptr;
    VText *_progressText = nullptr;
    VToneNotice *_error = nullptr;
    QWidget *_resultCard = nullptr;
    VText *_resultTitle = nullptr;
    VText *_importedText = nullptr;
    QWidget *_errorFigure = nullptr;
    VText *_errorCountText = nullptr;
    QWidget *_errorTable = nullptr;
    VText *_errorTableTitle = nullptr;
    QWidget *_errorRows = nullptr;
    QGridLayout *_errorGrid = nullptr;
    VText *_moreErrors = nullptr;
    QList<QList<VText *>> _lineViews;
};

} // namespace velmora
