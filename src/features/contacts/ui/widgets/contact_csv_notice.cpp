/*
 * Makes the blank contacts template and passes it on for sharing, with a button that shows loading
 * meanwhile. The button's make() finds the export service and leaves the awaiting to
 * shareContactTemplate. That coroutine reports back through the busy callback, which moves _making
 * and the loading look together.
 */
#include "features/contacts/ui/widgets/contact_csv_notice.h"

#include "core/platform/exception_text.h"
#include "core/platform/provider_scope.h"
#include "core/utils/while_alive.h"
#include "features/contacts/data/contact_export_service.h"
#include "shared/extensions/responsive_context.h"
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
        // The page may close while the template is being made; nothing is shared then.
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

ContactTemplateButton::ContactTemplateButton(const char *name, const VButtonOptions &options, QWidget *parent)
    : VButton(QString(), {}, options, parent)
{
    setObjectName(QLatin1String(name));
    setOnPressed(whileAlive(this, [this] { make(); }));
    ResponsiveContext::watchL10n(this, [this](const AppLocalizations &) {
        setLabel(ResponsiveContext(this).text(QStringLiteral("Template"), QStringLiteral("القالب")));
    });
}

QCoro::Task<void> ContactTemplateButton::make()
{
    ProviderScope *scope = ProviderScope::of(this);
    std::shared_ptr<ContactExportService> service = scope ? scope->read(contactExportServiceProvider) : nullptr;
    // shareContactTemplate calls busy(true) ahead of its first await, so _making is already set
    // when a second press comes in and stops here.
    if (_making || !service)
        co_return;
    auto sharing = shareContactTemplate(this, std::move(service), whileAlive(this, [this](bool busy) {
        _making = busy;
        setLoading(busy);
    }));
    co_await sharing;
}

} // namespace velmora
