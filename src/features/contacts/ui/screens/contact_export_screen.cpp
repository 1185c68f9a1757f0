/*
 * Lays out the template card, the export button and the notices, and runs the export and the
 * sharing through a service taken from the provider scope. The state of the export lives in _run:
 * runCsvJob() is given that member together with _refresh(), which derives the loading button, the
 * notices and the share button from it. Sharing takes its file path from the result in _run, so it
 * does nothing until an export has produced one.
 */
#include "features/contacts/ui/screens/contact_export_screen.h"

#include "core/platform/exception_text.h"
#include "core/platform/provider_scope.h"
#include "core/router/ui/page_app_bar.h"
#include "core/utils/while_alive.h"
#include "features/contacts/ui/widgets/contact_csv_notice.h"
#include "shared/extensions/responsive_context.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_kit_support.h"
#include "shared/widgets/v_text.h"
#include "shared/widgets/v_toast.h"
#include "shared/widgets/v_tone_notice.h"

#include <QPointer>

namespace velmora {

namespace {

constexpr MaterialIcon kFileIcon{0xe24d};

} // namespace

ContactExportScreen::ContactExportScreen(QWidget *parent) : CsvPageFrame("contactExport", parent)
{
    const auto theme = ResponsiveContext(this).theme();
    const KitColors k = kit::colors(this);
    QWidget *page = this->page();

    // The template.
    const Card templateCard = addHeadingCard(new MaterialIconView(kFileIcon, 24, k.primary), 8);
    _templateHeading = bilingual(templateCard.heading, QStringLiteral("Import Template"), QStringLiteral("قالب الاستيراد"));
    _templateLine = bilingual(theme->textTheme.bodyMedium.withColor(k.muted), QStringLiteral("Download a CSV template with the required columns"),
                              QStringLiteral("حمّل قالب CSV يحتوي الأعمدة المطلوبة"), templateCard.body);
    templateCard.column->addWidget(_templateLine);
    _template = new ContactTemplateButton(
        "contactTemplate", {.variant = VButtonVariant::outlined, .size = VButtonSize::md, .expanded = true, .icon = MaterialIcon::download},
        templateCard.body);
    templateCard.column->addWidget(_template);

    // The export.
    addCsvFormatCard();

    _export = bilingualButton("exportContacts", QStringLiteral("Export Contacts"), QStringLiteral("تصدير جهات الاتصال"),
                              whileAlive(this, [this] { exportContacts(); }),
                              {.variant = VButtonVariant::primary, .size = VButtonSize::lg, .expanded = true, .icon = MaterialIcon::download},
                              page);
    column()->addWidget(_export);

    _error = addNotice(VToneNotice::Tone::error, MaterialIcon::errorOutline, "exportError");
    _success = addNotice(VToneNotice::Tone::success, MaterialIcon::checkCircle, "exportSuccess");
    _share = bilingualButton("exportShare", QStringLiteral("Share File"), QStringLiteral("مشاركة الملف"),
                             whileAlive(this, [this] { shareResult(); }),
                             {.variant = VButtonVariant::outlined, .size = VButtonSize::lg, .expanded = true, .icon = MaterialIcon::share},
                             page);
    column()->addWidget(_share);

    bilingualTitle(QStringLiteral("Export Contacts"), QStringLiteral("تصدير جهات الاتصال"));
    // Handed over last, because _refresh() uses the buttons and notices built above.
    finish([this] { _refresh(); });
}

std::shared_ptr<ContactExportService> ContactExportScreen::_service() const
{
    // Null without a scope; exportContacts() and shareResult() test for that and end quietly.
    return scope() ? scope()->read(contactExportServiceProvider) : nullptr;
}

void ContactExportScreen::_refresh()
{
    const ResponsiveContext ctx(this);
    _export->setLoading(_run.busy);
    // The code no_contacts is the one exportContacts() passes to refusalAs(). The two must be
    // spelled alike for an empty contact list to get its translated line.
    showRunError(_error, _run.error, QStringLiteral("no_contacts"),
                 ctx.text(QStringLiteral("No contacts to export"), QStringLiteral("لا توجد جهات اتصال للتصدير")));
    // The result is read only under this test. A count of 12 gives "Export completed successfully
    // — 12 Contacts".
    const bool done = _run.result.has_value();
    _success->setVisible(done);
    _share->setVisible(done);
    if (done) {
        _success->setText(ctx.text(QStringLiteral("Export completed successfully"), QStringLiteral("تم التصدير بنجاح"))
                          + QStringLiteral(" — ") + QString::number(_run.result->count) + QLatin1Char(' ')
                          + ctx.text(QStringLiteral("Contacts"), QStringLiteral("جهات الاتصال")));
    }
}

QCoro::Task<void> ContactExportScreen::exportContacts()
{
    std::shared_ptr<ContactExportService> service = _service();
    // A second call during a run ends here, before it can touch the state of the first.
    if (_run.busy || !service)
        co_return;
    // The job captures its own shared pointer to the service, so the service lives as long as the
    // job does, even if the scope lets go of it.
    auto running = runCsvJob<ContactExportScreen, ContactExportResult>(
        this, &ContactExportScreen::_run, [service] { return service->exportToCsv(); }, &ContactExportScreen::_refresh,
        refusalAs<ContactExportStateError>(QStringLiteral("no_contacts")));
    co_await running;
}

QCoro::Task<void> ContactExportScreen::downloadTemplate()
{
    // The button makes the template and keeps its own busy state, so this passes its task on and
    // _run is not involved.
    return _template->make();
}

QCoro::Task<void> ContactExportScreen::shareResult()
{
    std::shared_ptr<ContactExportService> service = _service();
    if (!_run.result || !service)
        co_return;
    // The screen can be closed while the file is being shared, so the code after the await goes
    // through this pointer and not through this.
    QPointer<ContactExportScreen> self(this);
    try {
        auto sharing = service->shareFile(_run.result->filePath);
        co_await sharing;
    } catch (...) {
        // Read inside the handler, where the current exception is still set. The text needs no
        // screen, but the toast does, hence the test that follows.
        const QString error = exceptionText(std::current_exception());
        if (self)
            VToast::show(self, error, {.kind = VToastKind::danger});
    }
}

} // namespace velmora
