#pragma once

// Writes every active product to a CSV file in the documents folder and offers the file: its
// folder opened in the file manager, or its path copied.

#include "features/products/data/product_export_service.h"
#include "shared/widgets/csv_page_frame.h"
#include "shared/widgets/csv_run.h"

#include <QCoroTask>
#include <QWidget>

#include <optional>

namespace velmora {

class VToneNotice;
class VButton;
class VText;

class ProductExportScreen : public CsvPageFrame {
    Q_OBJECT
public:
    explicit ProductExportScreen(QWidget *parent = nullptr);

    VButton *exportButton() const { return _export; }
    VToneNotice *errorNotice() const { return _error; }
    VToneNotice *successNotice() const { return _success; }
    QWidget *resultCard() const { return _resultCard; }
    VText *countText() const { return _countText; }
    VText *pathText() const { return _pathText; }
    VButton *openFolderButton() const { return _openFolder; }
    VButton *copyPathButton() const { return _copyPath; }
    bool isBusy() const { return _run.busy; }
    std::optional<ExportResult> result() const { return _run.result; }

    QCoro::Task<void> exportProducts();
    void openFolder();
    void copyPath();

private:
    std::shared_ptr<ProductExportService> _service() const;
    void _refresh();

    CsvRun<ExportResult> _run;
    VButton *_export = nullptr;
    VToneNotice *_error = nullptr;
    VToneNotice *_success = nullptr;
    QWidget *_resultCard = nullptr;
    VText *_countText = nullptr;
    VText *_pathText = nullptr;
    VButton *_openFolder = nullptr;
    VButton *_copyPath = nullptr;
};

} // namespace velmora
