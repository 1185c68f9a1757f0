/*
 * Lets the user pick a CSV file, imports products from it and lists the rows that failed. choose()
 * stores the path and drops the previous outcome; importProducts() then runs the service through
 * runCsvJob(), which works on _run and is given _showRun() to redraw with. _refresh() sets the
 * file area, progress, notice and result figures from _path, _progress and _run, while
 * _fillErrorTable() rebuilds the error grid. The two are separate so that progress updates don't
 * rebuild the grid; whoever changes the result must call both. downloadTemplate() is independent
 * of the import and leaves its state alone.
 */
#include "features/products/ui/screens/product_import_screen.h"

#include "core/platform/exception_text.h"
#include "core/platform/provider_scope.h"
#include "core/router/ui/page_app_bar.h"
#include "core/router/ui/screen_registrations.h"
#include "features/products/data/product_export_service.h"
#include "shared/extensions/responsive_context.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/v_tone_notice.h"
#include "shared/widgets/fill_line.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_card.h"
#include "shared/widgets/v_kit_support.h"
#include "shared/widgets/v_text.h"
#include "shared/widgets/v_toast.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPointer>
#include <QProgressBar>
#include <QVBoxLayout>

#include <cmath>

namespace velmora {

namespace {

constexpr MaterialIcon kFileIcon{0xe24d};
// The bar's range, so one step is a tenth of a percent. importProducts() uses the same scale to
// decide whether a progress report is worth a redraw.
constexpr int kProgressSteps = 1000;

const ScreenAt<ProductImportScreen> importScreens{"/products/import"};

// Builds an icon with a text beside it in the same colour. The box is returned for the layout and
// the label comes back through text, because the caller fills it later; the label belongs to the
// box, so the pointer is valid only as long as the box is.
QWidget *figure(MaterialIcon icon, const QColor &color, VText **text, const TextStyle &style, QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *row = rowIn(box, {}, 8);
    row->addWidget(new MaterialIconView(icon, 20, color, box));
    *text = new VText(QString(), style.withColor(color), box);
    row->addWidget(*text, 1);
    return box;
}

} // namespace

ProductImportScreen::ProductImportScreen(QWidget *parent) : CsvPageFrame("productImport", parent)
{
    const auto theme = ResponsiveContext(this).theme();
    const KitColors kit = kit::colors(this);
    QWidget *page = this->page();
    QVBoxLayout *column = this->column();
    // Available during an import as well.
    _template = new VButton(QString(), whileAlive(this, [this] { downloadTemplate(); }),
                            {.variant = VButtonVariant::ghost, .size = VButtonSize::sm, .icon = MaterialIcon::download}, this);
    _template->setObjectName(QStringLiteral("importTemplate"));
    appBar()->addTrailing(_template);

    auto *fileBody = new QWidget;
    auto *fileColumn = columnIn(fileBody, QMargins(0, 12, 0, 12), 8);
    _fileIcon = new MaterialIconView(MaterialIcon::upload, 40, kit.primary, fileBody);
    fileColumn->addWidget(_fileIcon, 0, Qt::AlignHCenter);
    _fileTitle = new VText(QString(), theme->textTheme.titleSmall.withWeight(600), fileBody);
    _fileTitle->setAlignment(Qt::AlignCenter);
    fileColumn->addWidget(_fileTitle);
    _fileName = new VText(QString(), theme->textTheme.bodySmall.withColor(kit.muted), fileBody);
    _fileName->setAlignment(Qt::AlignCenter);
    _fileName->setElide(true);
    fileColumn->addWidget(_fileName);
    // The area stays tappable during an import; pickFile() itself turns the tap away while a run
    // is busy.
    _fileArea = new VCard(fileBody, {.onTap = whileAlive(this, [this] { pickFile(); }), .dashed = true}, page);
    _fileArea->setObjectName(QStringLiteral("importFileArea"));
    column->addWidget(_fileArea);

    _import = addWideButton("importProducts", VButtonVariant::primary, MaterialIcon::upload,
                            whileAlive(this, [this] { importProducts(); }));

    _progressBox = new QWidget(page);
    auto *progressColumn = columnIn(_progressBox, {}, 6);
    _progressBar = new QProgressBar(_progressBox);
    _progressBar->setRange(0, kProgressSteps);
    _progressBar->setTextVisible(false);
    progressColumn->addWidget(_progressBar);
    _progressText = new VText(QString(), theme->textTheme.bodySmall.withColor(kit.muted), _progressBox);
    _progressText->setObjectName(QStringLiteral("importProgress"));
    _progressText->setAlignment(Qt::AlignCenter);
    progressColumn->addWidget(_progressText);
    column->addWidget(_progressBox);

    _error = addNotice(VToneNotice::Tone::error, MaterialIcon::errorOutline, "importError");

    const QColor errorColor = theme->palette.error;
    auto *resultBody = new QWidget;
    auto *resultColumn = columnIn(resultBody, {}, 10);
    _resultTitle = new VText(QString(), theme->textTheme.titleMedium.withWeight(700), resultBody);
    resultColumn->addWidget(_resultTitle);
    resultColumn->addWidget(figure(MaterialIcon::checkCircle, kit.available, &_importedText,
                                   theme->textTheme.bodyLarge.withWeight(600), resultBody));
    _importedText->setObjectName(QStringLiteral("importImported"));
    // The row is kept as well as its label, since _refresh() hides the whole figure, icon
    // included, when the error count is zero.
    _errorFigure = figure(MaterialIcon::warning, errorColor, &_errorCountText, theme->textTheme.bodyLarge.withWeight(600), resultBody);
    _errorCountText->setObjectName(QStringLiteral("importErrorCount"));
    resultColumn->addWidget(_errorFigure);
    _resultCard = new VCard(resultBody, {}, page);
    _resultCard->setObjectName(QStringLiteral("importResult"));
    column->addWidget(_resultCard);

    auto *tableBody = new QWidget;
    auto *tableColumn = columnIn(tableBody, {}, 8);
    _errorTableTitle = new VText(QString(), theme->textTheme.titleSmall.withWeight(700).withColor(errorColor), tableBody);
    tableColumn->addWidget(_errorTableTitle);
    _errorRows = new QWidget(tableBody);
    _errorGrid = new QGridLayout(_errorRows);
    _errorGrid->setContentsMargins(0, 0, 0, 0);
    _errorGrid->setHorizontalSpacing(12);
    _errorGrid->setVerticalSpacing(6);
    // The message column takes the spare width, leaving the row number and field columns close to
    // the width of their contents.
    _errorGrid->setColumnStretch(2, 1);
    tableColumn->addWidget(_errorRows);
    _moreErrors = new VText(QString(), theme->textTheme.bodySmall.withColor(kit.muted), tableBody);
    _moreErrors->setObjectName(QStringLiteral("importMoreErrors"));
    tableColumn->addWidget(_moreErrors);
    _errorTable = new VCard(tableBody, {}, page);
    _errorTable->setObjectName(QStringLiteral("importErrorTable"));
    column->addWidget(_errorTable);

    // The error table is rebuilt here too, because its headings and messages are worded when the
    // cells are created and would otherwise keep the earlier language.
    finish([this] {
        const ResponsiveContext ctx(this);
        appBar()->setTitle(ctx.text(QStringLiteral("Import Products"), QStringLiteral("استيراد المنتجات")));
        _template->setLabel(ctx.text(QStringLiteral("Template"), QStringLiteral("القالب")));
        _import->setLabel(ctx.text(QStringLiteral("Import Products"), QStringLiteral("استيراد المنتجات")));
        _resultTitle->setText(ctx.text(QStringLiteral("Import Result"), QStringLiteral("نتيجة الاستيراد")));
        _errorTableTitle->setText(ctx.text(QStringLiteral("Errors"), QStringLiteral("أخطاء")));
        _fillErrorTable();
        _refresh();
    });
}

// Turns a message code from the import into a sentence. The column matters only for the two number
// faults, whose text names the field; a message that matches no code is returned unchanged, so
// free text from the service still reaches the table.
QString ProductImportScreen::localizeErrorMessage(const QString &message, bool english, const QString &column)
{
    if (message == ProductImportService::kNumberTooLarge)
        return NumberText::faultMessage(NumberText::Fault::tooLarge, ProductImportService::fieldOf(column), english);
    if (message == ProductImportService::kTooManyDecimals)
        return NumberText::faultMessage(NumberText::Fault::tooManyPlaces, ProductImportService::fieldOf(column), english);
    if (message == QLatin1String("required"))
        return english ? QStringLiteral("This field is required") : QStringLiteral("هذا الحقل مطلوب");
    if (message == QLatin1String("invalid_number"))
        return english ? QStringLiteral("Must be a valid number (>= 0)") : QStringLiteral("يجب أن يكون رقماً صالحاً (>= 0)");
    if (message == QLatin1String("invalid_discount_type"))
        return english ? QStringLiteral("Must be 'flat' or 'percent'") : QStringLiteral("يجب أن يكون 'flat' أو 'percent'");
    return message;
}

void ProductImportScreen::_refresh()
{
    const ResponsiveContext ctx(this);
    if (_path) {
        _fileIcon->setIcon(kFileIcon);
        _fileTitle->setText(ctx.text(QStringLiteral("File Selected"), QStringLiteral("تم اختيار الملف")));
        // The name without its folders: "/data/lists/stock.csv" shows as "stock.csv". The import
        // uses the full path.
        _fileName->setText(QFileInfo(*_path).fileName());
        _fileName->show();
    } else {
        _fileIcon->setIcon(MaterialIcon::upload);
        _fileTitle->setText(ctx.text(QStringLiteral("Choose CSV File"), QStringLiteral("اختر ملف CSV")));
        _fileName->hide();
    }
    _import->setLoading(_run.busy);
    // Needs a chosen file and no run in progress, the same conditions importProducts() checks
    // again for itself.
    _import->setEnabled(_path.has_value() && !_run.busy);

    _progressBox->setVisible(_run.busy);
    // Rounded down so that 100% is not shown early: a fraction of 0.999 reads 99%. The bar rounds
    // to its nearest step instead, so 0.4567 gives 45% in the text and 457 of 1000 on the bar.
    const int percent = int(std::floor(_progress * 100));
    _progressText->setText(ctx.text(QStringLiteral("Importing..."), QStringLiteral("جاري الاستيراد...")) + QStringLiteral("  ")
                           + QString::number(percent) + QLatin1Char('%'));
    _progressBar->setValue(int(std::lround(_progress * kProgressSteps)));

    showRunError(_error, _run.error);

    _resultCard->setVisible(_run.result.has_value());
    // The table depends on the list of errors and the figure below on errorCount, two separate
    // fields of the result.
    _errorTable->setVisible(_run.result && !_run.result->errors.empty());
    if (_run.result) {
        _importedText->setText(QString::number(_run.result->imported) + QLatin1Char(' ')
                               + ctx.text(QStringLiteral("Imported"), QStringLiteral("تم الاستيراد")));
        _errorFigure->setVisible(_run.result->errorCount > 0);
        _errorCountText->setText(QString::number(_run.result->errorCount) + QLatin1Char(' ')
                                 + ctx.text(QStringLiteral("Errors"), QStringLiteral("أخطاء")));
    }
}

// Empties the grid and fills it again from the current result. With no result or no errors it
// stops after emptying, which is how choose() clears the previous file's rows.
void ProductImportScreen::_fillErrorTable()
{
    // Taking an item out of a layout deletes neither the item nor its widget, so both are deleted
    // here. takeAt(0) returns null once the grid is empty, which ends the loop.
    while (QLayoutItem *item = _errorGrid->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // The list points at labels just deleted, so it has to be cleared before errorLines() can read
    // it again.
    _lineViews.clear();
    if (!_run.result || _run.result->errors.empty()) {
        _moreErrors->hide();
        return;
    }
    const ResponsiveContext ctx(this);
    const bool english = ctx.l10n()->isEnglish();
    const auto theme = ctx.theme();
    const KitColors kit = kit::colors(this);
    const TextStyle headStyle = theme->textTheme.bodySmall.withWeight(700);
    const TextStyle cellStyle = theme->textTheme.bodySmall;
    const QStringList heads{ctx.text(QStringLiteral("Row"), QStringLiteral("صف")), ctx.text(QStringLiteral("Field"), QStringLiteral("الحقل")),
                            ctx.text(QStringLiteral("Error"), QStringLiteral("الخطأ"))};
    for (int c = 0; c < 3; ++c)
        _errorGrid->addWidget(new VText(heads[c], headStyle, _errorRows), 0, c);
    _errorGrid->addWidget(fillLine(_errorRows, kit.border), 1, 0, 1, 3);
    // Limits the number of widgets for a file with very many bad rows; the remainder is given as a
    // count below the grid.
    const int shown = std::min<int>(kShownErrors, int(_run.result->errors.size()));
    for (int i = 0; i < shown; ++i) {
        const ImportError &e = _run.result->errors[size_t(i)];
        // The field keeps its English header in both languages; only the three codes are worded.
        const QStringList cells{QString::number(e.row), e.column, localizeErrorMessage(e.message, english, e.column)};
        QList<VText *> views;
        for (int c = 0; c < 3; ++c) {
            auto *cell = new VText(cells[c], cellStyle, _errorRows);
            if (c == 2)
                cell->setMaxLines(3);
            // Grid row 0 holds the headings and row 1 the dividing line, so the first error goes
            // to row 2.
            _errorGrid->addWidget(cell, i + 2, c);
            views << cell;
        }
        _lineViews << views;
    }
    // Zero or negative when every error fits, and the line is then hidden. If the limit were 10,
    // 12 errors would read "... +2".
    const int more = int(_run.result->errors.size()) - kShownErrors;
    _moreErrors->setVisible(more > 0);
    _moreErrors->setText(more > 0 ? QString(QStringLiteral("... +") + QString::number(more)) : QString());
}

// Reads the labels rather than the result, so it gives the rows as displayed: worded, cut to the
// shown limit and without the headings.
QList<QStringList> ProductImportScreen::errorLines() const
{
    QList<QStringList> out;
    for (const QList<VText *> &views : _lineViews) {
        QStringList line;
        for (const VText *v : views)
            line << v->text();
        out << line;
    }
    return out;
}

QString ProductImportScreen::moreErrorsLine() const
{
    // isVisibleTo() ignores whether the screen itself is on display but does count hidden parents
    // in between, so the answer is also right before the screen is first shown, and empty while
    // the table card is hidden.
    return _moreErrors->isVisibleTo(const_cast<ProductImportScreen *>(this)) ? _moreErrors->text() : QString();
}

void ProductImportScreen::pickFile()
{
    if (!_run.busy)
        pickCsvFile(QStringLiteral("Choose CSV File"), QStringLiteral("اختر ملف CSV"), [this](const QString &path) { choose(path); });
}

// Checks for a busy run again because the path arrives through a callback or a direct call, not
// just from pickFile(). An empty path leaves the earlier choice and its result in place.
void ProductImportScreen::choose(const QString &path)
{
    if (_run.busy || path.isEmpty())
        return;
    _path = path;
    // The old outcome belongs to the previous file, so it goes before the redraw; otherwise its
    // counts would stand under the new file's name.
    _run.result.reset();
    _run.error.reset();
    _fillErrorTable();
    _refresh();
}

QCoro::Task<void> ProductImportScreen::importProducts()
{
    std::shared_ptr<ProductImportService> service = scope() ? scope()->read(productImportServiceProvider) : nullptr;
    if (_run.busy || !_path || !service)
        co_return;
    // Reset before the job starts, so a second import doesn't open with the previous run's final
    // percentage.
    _progress = 0;
    auto progress = whileAlive(this, [this](double fraction) {
        // Drawn only when the bar moves: a large file reports hundreds of thousands of rows.
        const bool moved = std::lround(fraction * kProgressSteps) != std::lround(_progress * kProgressSteps);
        _progress = fraction;
        if (moved)
            _refresh();
    });
    // The job gets its own copies of the path and the service pointer, so it doesn't read them
    // from the screen while it runs. _showRun is passed instead of _refresh because a finished run
    // brings new errors for the grid.
    auto running = runCsvJob<ProductImportScreen, ImportResult>(
        this, &ProductImportScreen::_run,
        [service, path = *_path, progress] { return service->importFromCsv(path, progress); },
        &ProductImportScreen::_showRun);
    co_await running;
}

void ProductImportScreen::_showRun()
{
    _fillErrorTable();
    _refresh();
}

// Writes the template, names its path in a toast and opens its folder. It doesn't look at _run, so
// it works during an import, and without a service it does nothing.
QCoro::Task<void> ProductImportScreen::downloadTemplate()
{
    std::shared_ptr<ProductExportService> service = scope() ? scope()->read(productExportServiceProvider) : nullptr;
    if (!service)
        co_return;
    // The screen may be destroyed while the file is being written. The labels are therefore read
    // before the wait, and self is checked after it before anything touches the screen.
    QPointer<ProductImportScreen> self(this);
    const ResponsiveContext ctx(this);
    const QString templateLabel = ctx.text(QStringLiteral("Template"), QStringLiteral("القالب"));
    const QString errorLabel = ctx.text(QStringLiteral("Error"), QStringLiteral("خطأ"));
    QString path;
    std::exception_ptr failure;
    try {
        auto writing = service->generateTemplate();
        path = co_await writing;
    } catch (...) {
        // The exception is kept instead of reported here, so that success and failure both pass
        // the check on self before a toast is shown.
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        VToast::show(self, errorLabel + QStringLiteral(": ") + exceptionText(failure), {.kind = VToastKind::danger});
        co_return;
    }
    VToast::show(self, templateLabel + QStringLiteral(": ") + path);
    // The service is still valid here even if the scope has released it, because the coroutine
    // holds a shared pointer across the wait.
    service->openFolder(path);
}

} // namespace velmora
