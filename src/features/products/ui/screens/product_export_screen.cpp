/*
 * Runs the product export and shows how it went. The constructor builds the widgets with empty
 * texts and hands finish() a callback that words them and then calls _refresh(). exportProducts()
 * passes the service call to runCsvJob() together with _run and _refresh, so the button, notices
 * and result card are redrawn from that one record. openFolder() and copyPath() work on the file
 * path of the stored result and do nothing until there is one.
 */
#include "features/products/ui/screens/product_export_screen.h"

#include "core/platform/provider_scope.h"
#include "core/router/ui/page_app_bar.h"
#include "core/router/ui/screen_registrations.h"
#include "shared/extensions/responsive_context.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/v_tone_notice.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_card.h"
#include "shared/widgets/v_kit_support.h"
#include "shared/widgets/v_text.h"
#include "shared/widgets/v_toast.h"

#include <QPointer>
#include <QVBoxLayout>

namespace velmora {

namespace {

constexpr MaterialIcon kFolderOpenIcon{0xe2c8};
constexpr MaterialIcon kCopyIcon{0xe14d};

// Nothing below refers to this object by name: constructing it at static initialisation is its
// whole use, so it must stay although it looks idle.
const ScreenAt<ProductExportScreen> exportScreens{"/products/export"};

} // namespace

ProductExportScreen::ProductExportScreen(QWidget *parent) : CsvPageFrame("productExport", parent)
{
    const auto theme = ResponsiveContext(this).theme();
    QWidget *page = this->page();

    addCsvFormatCard();
    _export = addWideButton("exportProducts", VButtonVariant::primary, MaterialIcon::download,
                            whileAlive(this, [this] { exportProducts(); }));

    _error = addNotice(VToneNotice::Tone::error, MaterialIcon::errorOutline, "exportError");
    _success = addNotice(VToneNotice::Tone::success, MaterialIcon::checkCircle, "exportSuccess");

    auto *resultBody = new QWidget;
    auto *resultColumn = columnIn(resultBody, {}, 6);
    _countText = new VText(QString(), theme->textTheme.titleSmall.withWeight(700), resultBody);
    _countText->setObjectName(QStringLiteral("exportCount"));
    resultColumn->addWidget(_countText);
    _pathText = new VText(QString(), theme->textTheme.bodySmall.withColor(kit::colors(this).muted), resultBody);
    _pathText->setObjectName(QStringLiteral("exportPath"));
    // Shortening affects the label alone: copyPath() and openFolder() take the full path from the
    // run's result, not from this text.
    _pathText->setMaxLines(3);
    _pathText->setElide(true);
    resultColumn->addWidget(_pathText);
    _resultCard = new VCard(resultBody, {}, page);
    column()->addWidget(_resultCard);

    // The desktop has no share sheet: the file is offered through its folder or its path.
    _openFolder = addWideButton("exportOpenFolder", VButtonVariant::outlined, kFolderOpenIcon,
                                whileAlive(this, [this] { openFolder(); }));
    _copyPath = addWideButton("exportCopyPath", VButtonVariant::outlined, kCopyIcon, whileAlive(this, [this] { copyPath(); }));

    finish([this] {
        const ResponsiveContext ctx(this);
        appBar()->setTitle(ctx.text(QStringLiteral("Export Products"), QStringLiteral("تصدير المنتجات")));
        _export->setLabel(ctx.text(QStringLiteral("Export Products"), QStringLiteral("تصدير المنتجات")));
        _openFolder->setLabel(ctx.text(QStringLiteral("Open Folder"), QStringLiteral("فتح المجلد")));
        _copyPath->setLabel(ctx.text(QStringLiteral("Copy Path"), QStringLiteral("نسخ المسار")));
        _refresh();
    });
}

// Looked up again on each call instead of being kept, and null when the screen has no scope, so
// callers check it before use.
std::shared_ptr<ProductExportService> ProductExportScreen::_service() const
{
    return scope() ? scope()->read(productExportServiceProvider) : nullptr;
}

// Derives what is shown from _run and changes no run state, so it can be called again at any time,
// for instance after the texts are reworded.
void ProductExportScreen::_refresh()
{
    const ResponsiveContext ctx(this);
    _export->setLoading(_run.busy);
    // The code must match the one exportProducts() gives for ProductExportStateError; with a
    // different string the worded message would no longer belong to that refusal.
    showRunError(_error, _run.error, QStringLiteral("no_products"),
                 ctx.text(QStringLiteral("No products to export"), QStringLiteral("لا توجد منتجات للتصدير")));
    const bool done = _run.result.has_value();
    _success->setVisible(done);
    _resultCard->setVisible(done);
    _openFolder->setVisible(done);
    _copyPath->setVisible(done);
    // The result is dereferenced inside this check because the optional is empty before a
    // successful run. A count of 42 reads "42 Products".
    if (done) {
        _success->setText(ctx.text(QStringLiteral("Export completed successfully"), QStringLiteral("تم التصدير بنجاح")));
        _countText->setText(QString::number(_run.result->count) + QLatin1Char(' ')
                            + ctx.text(QStringLiteral("Products"), QStringLiteral("المنتجات")));
        _pathText->setText(_run.result->filePath);
    }
}

// A second call during a run, or one without a service, ends at once and leaves _run as it was.
QCoro::Task<void> ProductExportScreen::exportProducts()
{
    std::shared_ptr<ProductExportService> service = _service();
    if (_run.busy || !service)
        co_return;
    // The lambda holds its own shared pointer, so the service outlives the job even if the scope
    // lets go of it meanwhile.
    auto running = runCsvJob<ProductExportScreen, ExportResult>(
        this, &ProductExportScreen::_run, [service] { return service->exportToCsv(); }, &ProductExportScreen::_refresh,
        refusalAs<ProductExportStateError>(QStringLiteral("no_products")));
    co_await running;
}

void ProductExportScreen::openFolder()
{
    if (!_run.result)
        return;
    if (auto service = _service())
        service->openFolder(_run.result->filePath);
}

// Confirms with a toast, and only where a result and a service were both there to copy with.
void ProductExportScreen::copyPath()
{
    if (!_run.result)
        return;
    if (auto service = _service()) {
        service->copyPath(_run.result->filePath);
        const ResponsiveContext ctx(this);
        VToast::show(this, ctx.text(QStringLiteral("Path copied"), QStringLiteral("تم نسخ المسار")), {.kind = VToastKind::ok});
    }
}

} // namespace velmora
