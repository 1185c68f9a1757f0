#include "features/contacts/ui/widgets/contact_csv_notice.h"

#include "core/platform/exception_text.h"
#include "features/contacts/data/contact_export_service.h"
#include "shared/widgets/v_toast.h"

#include <QPointer>

namespace velmora {

QCoro::Task<void> shareContactTemplate(QWidget *page, std::shared_ptr<ContactExportService> service, std::function<void(bool)> busy)
{
    QPointer<QWidget> self(page);
    busy(true);
    std::optional<QString> error;
    try {
        auto making = service->generateTemplate();
        const QString path = co_await making;
        if (self) {
            auto sharing = service->shareFile(path);
            co_await sharing;
        }
    } catch (...) {
        error = exceptionText(std::current_exception());
    }
    if (!self)
        co_return;
    if (error)
        VToast::show(self, *error, {.kind = VToastKind::danger});
    busy(false);
}

} // namespace velmora
