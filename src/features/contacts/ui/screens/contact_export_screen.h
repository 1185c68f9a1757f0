#pragma once

// Writes every contact to a CSV file in the documents folder and offers the file through the
// share sheet; also hands out the header-only template the import reads. Pushed as a plain page
// by the contact list (it has no route of its own).

#include "features/contacts/data/contact_export_service.h"
#include "features/contacts/ui/widgets/contact_csv_notice.h"
#include "shared/widgets/csv_page_frame.h"
#include "shared/widgets/csv_run.h"

#include <QCoroTask>
#include <QWidget>

#include <optional>

namespace velmora {

class VButton;
class VToneNotice;

class ContactExportScreen : public CsvPageFrame {
    Q_OBJECT
public:
    explicit ContactExportScreen(QWidget *parent = nullptr);

    VButton *templateButton() const { return _template; }
    VButton *exportButton() const { return _export; }
    VButton *shareButton() const { return _share; }
    VToneNotice *errorNotice() const { return _error; }
    VToneNotice *successNotice() const { return _success; }
    bool isExporting() const { return _run.busy; }
    bool isMakingTemplate() const { return _template->isMaking(); }
    std::optional<ContactExportResult> result() const { return _run.result; }

    QCoro::Task<void> exportContacts();
    QCoro::Task<void> downloadTemplate();
    QCoro::Task<void> shareResult();

private:
    std::shared_ptr<ContactExportService> _service() const;
    void _refresh();

    CsvRun<ContactExportResult> _run;
    class VText *_templateHeading = nullptr;
    class VText *_templateLine = nullptr;
    ContactTemplateButton *_template = nullptr;
    VButton *_export = nullptr;
    VToneNotice *_error = nullptr;
    VToneNotice *_success = nullptr;
    VButton *_share = nullptr;
};

} // namespace velmora
