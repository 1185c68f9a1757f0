#pragma once

// What the contact CSV export and import pages share beside the kit's tone notice (which says the
// outcome of an export or an import): the blank template either page hands out, and its button.

#include "shared/widgets/v_button.h"
#include "shared/widgets/v_tone_notice.h"

#include <QCoroTask>
#include <QWidget>

#include <functional>
#include <memory>

namespace velmora {

class ContactExportService;

// Makes the blank contacts template and hands it to the share sheet; a failure is said in a toast
// over `page`. `busy` hears true at the start and false at the end, unless the page has gone.
QCoro::Task<void> shareContactTemplate(QWidget *page, std::shared_ptr<ContactExportService> service, std::function<void(bool)> busy);

// "Template": makes the blank template and hands it on (shareContactTemplate), loading meanwhile.
class ContactTemplateButton final : public VButton {
    Q_OBJECT
public:
    ContactTemplateButton(const char *name, const VButtonOptions &options, QWidget *parent);

    bool isMaking() const { return _making; }
    // Nothing while a template is being made or without the export service.
    QCoro::Task<void> make();

private:
    bool _making = false;
};

} // namespace velmora
