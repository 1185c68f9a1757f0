/*
 * Guides the user through three numbered cards (template, filling in, upload), then imports the
 * chosen CSV file and shows what came of it. pickFile() hands a path to importFile(), which runs
 * the service's import with _run as its state. Progress reports only go through _refresh(), while
 * changes of the run go through _showRun(), which also rebuilds the list of row errors. A run can
 * end with imported contacts and row errors at once, so each has its own notice.
 */
#include "features/contacts/ui/screens/contact_import_screen.h"

#include "core/platform/exception_text.h"
#include "core/platform/provider_scope.h"
#include "core/router/ui/page_app_bar.h"
#include "features/contacts/data/contact_export_service.h"
#include "features/contacts/ui/widgets/contact_csv_notice.h"
#include "shared/extensions/responsive_context.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_card.h"
#include "shared/widgets/v_disc.h"
#include "shared/widgets/v_kit_support.h"
#include "shared/widgets/v_text.h"
#include "shared/widgets/v_toast.h"
#include "shared/widgets/v_tone_notice.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QProgressBar>
#include <QVBoxLayout>

namespace velmora {

namespace {

constexpr MaterialIcon kBadgeIcon{0xea67};

} // namespace

// The widgets come first and finish() last, since its callback writes to the progress box, the
// notices and the error list.
ContactImportScreen::ContactImportScreen(QWidget *parent) : CsvPageFrame("contactImport", parent)
{
    const auto theme = ResponsiveContext(this).theme();
    const KitColors k = kit::colors(this);
    QWidget *page = this->page();

    // A step's card: its round numbered badge and title, then what the caller adds to its column.
    const auto step = [&](int number, QColor color, QString english, QString arabic) {
        // The figure takes the color meant for text on an accent, as the disc behind it is filled
        // with the step's own color.
        const TextStyle figure = theme->textTheme.labelLarge.withWeight(700).withColor(k.onAccent);
        const Card card = addHeadingCard(new VDisc(28, {.fill = color, .text = QString::number(number), .textStyle = figure}), 10);
        bilingual(card.heading, std::move(english), std::move(arabic));
        return card;
    };

    {
        const Card card = step(1, k.primary, QStringLiteral("Template"), QStringLiteral("القالب"));
        card.column->addWidget(bilingual(theme->textTheme.bodyMedium.withColor(k.muted), QStringLiteral("Download a CSV template with the required columns"),
                                         QStringLiteral("حمّل قالب CSV يحتوي الأعمدة المطلوبة"), card.body));
        _template = new ContactTemplateButton(
            "importTemplate", {.variant = VButtonVariant::outlined, .size = VButtonSize::md, .icon = MaterialIcon::download}, card.body);
        card.column->addWidget(_template, 0, Qt::AlignLeading);
    }
    {
        const Card card = step(2, k.warn, QStringLiteral("Fill Data"), QStringLiteral("تعبئة البيانات"));
        const auto hint = [&](MaterialIcon icon, QString english, QString arabic) {
            auto *row = rowIn(nullptr, {}, 8);
            row->addWidget(new MaterialIconView(icon, 18, k.muted, card.body));
            row->addWidget(bilingual(theme->textTheme.bodyMedium, std::move(english), std::move(arabic), card.body), 1);
            card.column->addLayout(row);
        };
        hint(MaterialIcon::person, QStringLiteral("Account name is required"), QStringLiteral("اسم الحساب مطلوب"));
        hint(MaterialIcon::phone, QStringLiteral("Phone is optional but must be unique"),
             QStringLiteral("الهاتف اختياري لكن يجب أن يكون فريداً"));
        hint(kBadgeIcon, QStringLiteral("1 = Yes / 0 = No"), QStringLiteral("1 = Yes / 0 = No"));
    }
    {
        const Card card = step(3, k.available, QStringLiteral("Upload File"), QStringLiteral("رفع الملف"));
        _import = bilingualButton("importContacts", QStringLiteral("Import Contacts"), QStringLiteral("استيراد جهات الاتصال"),
                                  whileAlive(this, [this] { pickFile(); }),
                                  {.variant = VButtonVariant::primary, .size = VButtonSize::lg, .expanded = true, .icon = MaterialIcon::upload},
                                  card.body);
        card.column->addWidget(_import);
        // Bar and percentage share one box, so _refresh() shows or hides them with a single call.
        _progressBox = new QWidget(card.body);
        auto *progressRow = rowIn(_progressBox, {}, 10);
        _progressBar = new QProgressBar(_progressBox);
        _progressBar->setObjectName(QStringLiteral("importProgress"));
        // A thousand steps let the bar move by a tenth of a percent, finer than the whole percents
        // of the text beside it.
        _progressBar->setRange(0, 1000);
        _progressBar->setTextVisible(false);
        _progressBar->setFixedHeight(6);
        progressRow->addWidget(_progressBar, 1);
        _progressText = new VText(QString(), theme->textTheme.bodySmall.withWeight(600), _progressBox);
        _progressText->setObjectName(QStringLiteral("importPercent"));
        progressRow->addWidget(_progressText);
        card.column->addWidget(_progressBox);
    }

    _error = addNotice(VToneNotice::Tone::error, MaterialIcon::errorOutline, "importError");
    _imported = addNotice(VToneNotice::Tone::success, MaterialIcon::checkCircle, "importDone");
    _errorCount = addNotice(VToneNotice::Tone::warning, MaterialIcon::warning, "importErrorCount");
    // The lines get a layout of their own inside the card, so _fillErrors() can empty it without
    // touching the rest of the page.
    auto *listBody = new QWidget;
    _errorLines = columnIn(listBody, {}, 4);
    _errorList = new VCard(listBody, {}, page);
    _errorList->setObjectName(QStringLiteral("importErrorList"));
    column()->addWidget(_errorList);

    bilingualTitle(QStringLiteral("Import Contacts"), QStringLiteral("استيراد جهات الاتصال"));
    // Error lines hold finished text and a fixed color, so this callback has to build them again;
    // _refresh() alone would leave them as they were.
    finish([this] {
        _fillErrors();
        _refresh();
    });
}

// Runs for each progress report, so it sets texts and visibility and leaves the costlier
// rebuilding of the lines to _fillErrors().
void ContactImportScreen::_refresh()
{
    const ResponsiveContext ctx(this);
    _import->setLoading(_run.busy);
    _progressBox->setVisible(_run.busy);
    // The fraction is expected between 0 and 1, and both conversions cut off the rest: 0.4567 puts
    // the bar at 456 and the text at 45%.
    _progressBar->setValue(int(_progress * 1000));
    _progressText->setText(QString::number(int(_progress * 100)) + QLatin1Char('%'));
    // This is the failure of the run itself. Rows that were refused are counted in the result and
    // shown by the warning below.
    _error->setVisible(_run.error.has_value());
    if (_run.error)
        _error->setText(*_run.error);
    // Each notice needs a count above zero. Ten imported and two errors show both, and a result
    // with zero for each shows neither.
    const bool anyImported = _run.result && _run.result->imported > 0;
    const bool anyErrors = _run.result && _run.result->errorCount > 0;
    _imported->setVisible(anyImported);
    if (anyImported)
        _imported->setText(QString::number(_run.result->imported) + QLatin1Char(' ')
                           + ctx.text(QStringLiteral("contacts imported"), QStringLiteral("جهة اتصال تم استيرادها")));
    _errorCount->setVisible(anyErrors);
    _errorList->setVisible(anyErrors);
    if (anyErrors)
        _errorCount->setText(QString::number(_run.result->errorCount) + QLatin1Char(' ') + ctx.text(QStringLiteral("errors"), QStringLiteral("أخطاء")));
}

void ContactImportScreen::_fillErrors()
{
    // takeAt() hands the item over to the caller, and deleting a layout item does not delete its
    // widget, so both are deleted here. Taking index 0 each time works because the remaining items
    // move up.
    while (QLayoutItem *item = _errorLines->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // Without a result the list stays empty, so the lines of an earlier run don't linger.
    if (!_run.result)
        return;
    const ResponsiveContext ctx(this);
    const TextStyle style = ctx.textTheme().bodySmall.withColor(ctx.theme()->palette.error);
    const auto line = [&](const QString &text) {
        // The card is just the first parent: adding the view to the layout moves it to the widget
        // that holds the layout.
        auto *view = new VText(text, style, _errorList);
        view->setObjectName(QStringLiteral("importErrorLine"));
        _errorLines->addWidget(view);
    };
    // Bounded by the list itself as well as by the cap, so a short list is never read past its
    // end.
    const size_t shown = std::min(_run.result->errors.size(), size_t(kShownErrors));
    for (size_t i = 0; i < shown; ++i) {
        const ContactImportError &e = _run.result->errors[i];
        line(ctx.text(QStringLiteral("Row"), QStringLiteral("صف")) + QLatin1Char(' ') + QString::number(e.row) + QStringLiteral(": ") + e.message);
    }
    // The rest is worked out from errorCount, not from the length of the list. Were the cap 5,
    // eight errors would end in "... +3 more".
    if (_run.result->errorCount > kShownErrors)
        line(QStringLiteral("... +") + QString::number(_run.result->errorCount - kShownErrors) + QLatin1Char(' ')
             + ctx.text(QStringLiteral("more"), QStringLiteral("المزيد")));
}

QStringList ContactImportScreen::errorLines() const
{
    QStringList lines;
    // Reads the lines back from the layout, so the closing "more" line is included when there is
    // one.
    for (int i = 0; i < _errorLines->count(); ++i)
        if (auto *view = qobject_cast<VText *>(_errorLines->itemAt(i)->widget()))
            lines << view->text();
    return lines;
}

void ContactImportScreen::pickFile()
{
    // No file dialog opens during a run. importFile() tests again, as it can also be called
    // directly with a path.
    if (!_run.busy)
        pickCsvFile(QStringLiteral("Import Contacts"), QStringLiteral("استيراد جهات الاتصال"), [this](const QString &path) { importFile(path); });
}

QCoro::Task<void> ContactImportScreen::importFile(QString path)
{
    std::shared_ptr<ContactImportService> service = scope() ? scope()->read(contactImportServiceProvider) : nullptr;
    // Comes before the progress is reset, so a refused second call can't set the bar of the
    // running import back to zero. An empty path is no file and starts nothing.
    if (_run.busy || !service || path.isEmpty())
        co_return;
    // Without this a second import would begin with the last fraction of the one before.
    _progress = 0;
    auto progress = whileAlive(this, [this](double fraction) {
        _progress = fraction;
        _refresh();
    });
    // The job holds copies of the service pointer, the path and the progress callback, so it
    // doesn't depend on the locals of this coroutine. It reports to _showRun() because the run's
    // result decides the error lines.
    auto running = runCsvJob<ContactImportScreen, ContactImportResult>(
        this, &ContactImportScreen::_run, [service, path, progress] { return service->importFromCsv(path, progress); },
        &ContactImportScreen::_showRun);
    co_await running;
}

void ContactImportScreen::_showRun()
{
    // The lines are rebuilt before _refresh() shows or hides their card, so it doesn't appear with
    // those of the previous run.
    _fillErrors();
    _refresh();
}

QCoro::Task<void> ContactImportScreen::downloadTemplate()
{
    // The template button does the work and tracks its own progress, apart from _run, so a running
    // import doesn't block it here.
    return _template->make();
}

} // namespace velmora
