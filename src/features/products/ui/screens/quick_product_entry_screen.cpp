/*
 * Connects the entry grid, the invoice chips and the buttons to one QuickProductEntryModel. User
 * actions go into the model, and its signals come back through _refreshFooter, so the chips, the
 * count and the invoice text follow the model rather than the click. Saving, creating a reference,
 * scanning and picking a date are coroutines that wait while the user or the database is busy. The
 * screen or the row can disappear during such a wait, so the work after it first checks a QPointer
 * to the screen and, for a row, looks it up again by its serial.
 */
#include "features/products/ui/screens/quick_product_entry_screen.h"

#include "core/platform/provider_scope.h"
#include "core/router/ui/page_app_bar.h"
#include "core/router/ui/screen_registrations.h"
#include "core/scanner/scan_one_code.h"
#include "core/utils/while_alive.h"
#include "features/brands/data/brand_repository.h"
#include "features/categories/data/category_repository.h"
#include "features/products/data/product_repository.h"
#include "features/products/providers/quick_product_entry_model.h"
#include "features/products/ui/widgets/quick_product_chips.h"
#include "features/products/ui/widgets/quick_product_dialogs.h"
#include "features/products/ui/widgets/quick_product_grid.h"
#include "features/units/data/unit_repository.h"
#include "shared/extensions/responsive_context.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/border_line.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_chip.h"
#include "shared/widgets/v_kit_support.h"
#include "shared/widgets/v_text.h"
#include "shared/widgets/v_toast.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace velmora {

namespace {

const ScreenAt<QuickProductEntryScreen> quickEntryScreens{"/products/quick-entry"};

// The dialog may outlive the screen; the record is then made nowhere.
QCoro::Task<std::optional<QString>> createThrough(QPointer<QuickProductEntryModel> model, QuickReferenceKind kind,
                                                  QString name, QString nameAr)
{
    if (!model)
        co_return std::nullopt;
    // No id comes back as nullopt, the same answer as for a model that is gone, so the caller has
    // one failure case to handle.
    auto creating = model->_quickCreate(kind, std::move(name), std::move(nameAr));
    co_return co_await creating;
}

} // namespace

// The widgets are built empty, then the signals are connected, and only then are texts and data
// filled in. _retranslate and _refreshFooter use the buttons, chips and footer texts without null
// checks, so a new widget they touch must be created before _followLanguage is called.
QuickProductEntryScreen::QuickProductEntryScreen(QWidget *parent) : QuickGridPage("quickProductEntry", parent)
{
    ProviderScope *scope = _scope;
    QuickProductEntryModel::Services services;
    // Without a scope the services stay default-constructed and the model is still created, so
    // model() is not null either way.
    if (scope) {
        // The database is handed over as a function and read when the model calls it, while the
        // four repositories are read once, here. The function keeps the bare scope pointer, so the
        // scope has to outlive the model.
        services = {.database = [scope] { return scope->read(appDatabaseProvider); },
                    .products = scope->read(productRepositoryProvider),
                    .categories = scope->read(categoryRepositoryProvider),
                    .brands = scope->read(brandRepositoryProvider),
                    .units = scope->read(unitRepositoryProvider)};
    }
    _model = new QuickProductEntryModel(std::move(services), this);
    _model->setRightToLeft(ResponsiveContext(this).isRtl());

    QVBoxLayout *layout = _layout;
    _saveAll = _placeBar(_model, whileAlive(this, [this] { saveAll(); }), "quickEntryColumns", "quickEntrySaveAll");

    auto *strip = rowIn(nullptr, QMargins(16, 10, 16, 10), 8);
    const auto theme = ResponsiveContext(this).theme();
    _invoiceCaption = new VText(QString(), theme->textTheme.labelLarge.withWeight(600), this);
    strip->addWidget(_invoiceCaption);
    // A tap only writes the type to the model. The chip's look changes when invoiceTypeChanged
    // runs _refreshFooter, which keeps the two chips from both being selected.
    _opening = new VChip(QString(), {.selected = true, .onTap = whileAlive(this, [this] {
                                         _model->setInvoiceType(QStringLiteral("opening_inventory"));
                                     })},
                         this);
    _opening->setObjectName(QStringLiteral("invoice:opening_inventory"));
    _purchase = new VChip(QString(), {.onTap = whileAlive(this, [this] {
                                          _model->setInvoiceType(QStringLiteral("purchase_invoice"));
                                      })},
                          this);
    _purchase->setObjectName(QStringLiteral("invoice:purchase_invoice"));
    strip->addWidget(_opening);
    strip->addWidget(_purchase);
    strip->addStretch(1);
    layout->addLayout(strip);
    layout->addWidget(borderLine(this));

    _grid = new QuickProductGrid(_model, this);
    _grid->setObjectName(QStringLiteral("quickEntryGrid"));
    // The stretch of 1 gives the grid the height left over by the bar, the chips and the footer.
    layout->addWidget(_grid, 1);
    auto *addLine = new QHBoxLayout;
    addLine->setContentsMargins(12, 4, 12, 4);
    _addRow = new VButton(QString(), whileAlive(this, [this] { _model->_addRow(); }),
                          {.variant = VButtonVariant::ghost, .size = VButtonSize::sm, .icon = MaterialIcon::add}, this);
    _addRow->setObjectName(QStringLiteral("quickEntryAddRow"));
    addLine->addWidget(_addRow);
    addLine->addStretch(1);
    layout->addLayout(addLine);
    layout->addWidget(borderLine(this));

    auto *footer = rowIn(nullptr, QMargins(16, 10, 16, 10), 6);
    _info = new MaterialIconView(MaterialIcon::info, 16, kit::colors(this).muted, this);
    footer->addWidget(_info);
    _count = new VText(QString(), theme->textTheme.bodySmall, this);
    _count->setObjectName(QStringLiteral("quickEntryCount"));
    footer->addWidget(_count);
    footer->addStretch(1);
    _invoice = new VText(QString(), theme->textTheme.bodySmall.withWeight(600), this);
    _invoice->setObjectName(QStringLiteral("quickEntryInvoice"));
    footer->addWidget(_invoice);
    layout->addLayout(footer);

    // The grid's signals carry a row position, valid only at the moment of the signal. The tasks
    // returned by the handlers below are dropped: a QCoro task starts at once and runs on without
    // its handle, which is why each coroutine guards itself.
    connect(_grid, &QuickProductGrid::removeRequested, this, [this](int row) { _model->_removeRow(row); });
    connect(_grid, &QuickProductGrid::scanRequested, this, [this](int row) { scanForRow(row); });
    connect(_grid, &QuickProductGrid::addRequested, this, [this](int row, QuickReferenceKind kind) { quickCreate(row, kind); });
    connect(_grid, &QuickProductGrid::dateRequested, this, [this](int row) { pickExpiry(row); });
    connect(_model, &QuickProductEntryModel::invoiceTypeChanged, this, [this] { _refreshFooter(); });
    connect(_model, &QAbstractItemModel::rowsInserted, this, [this] { _refreshFooter(); });
    connect(_model, &QAbstractItemModel::rowsRemoved, this, [this] { _refreshFooter(); });
    connect(_model, &QAbstractItemModel::modelReset, this, [this] { _refreshFooter(); });
    // While a submit runs, no row can be added with the button and Save All shows its loading
    // state; both return when the model reports false.
    connect(_model, &QuickProductEntryModel::submittingChanged, this, [this](bool submitting) {
        _saveAll->setLoading(submitting);
        _addRow->setEnabled(!submitting);
    });

    _followLanguage([this] { _retranslate(); });

    // The grid opens with one empty row while the column choice and the lists arrive.
    _model->_addRow();
    _startLoading();
    // The invoice type has not changed yet, so no signal has announced it; this call shows the
    // starting type.
    _refreshFooter();
}

// Gives nullptr for a type other than the two known ones, so callers must check the result.
VChip *QuickProductEntryScreen::invoiceOption(const QString &type) const
{
    if (type == QLatin1String("opening_inventory"))
        return _opening;
    return type == QLatin1String("purchase_invoice") ? _purchase : nullptr;
}

// Sets the texts the constructor left empty. It ends with _refreshFooter because the count and the
// invoice name depend on the language too.
void QuickProductEntryScreen::_retranslate()
{
    const ResponsiveContext ctx(this);
    _retitle(ctx.text(QStringLiteral("Quick Product Entry"), QStringLiteral("إدخال المنتجات السريع")));
    _saveAll->setLabel(ctx.text(QStringLiteral("Save All"), QStringLiteral("حفظ الكل")));
    _invoiceCaption->setText(ctx.text(QStringLiteral("Invoice Type"), QStringLiteral("نوع الفاتورة")) + QLatin1Char(':'));
    _opening->setLabel(ctx.text(QStringLiteral("Opening Inventory"), QStringLiteral("مخزون افتتاحي")));
    _purchase->setLabel(ctx.text(QStringLiteral("Purchase Invoice"), QStringLiteral("فاتورة مشتريات")));
    _addRow->setLabel(ctx.text(QStringLiteral("Add Row"), QStringLiteral("إضافة صف")));
    _refreshFooter();
}

void QuickProductEntryScreen::_refreshFooter()
{
    const ResponsiveContext ctx(this);
    // Any type other than purchase_invoice is shown as opening inventory, so exactly one chip is
    // selected. The count is the model's row count, blank rows included: three rows read "3 items"
    // in English.
    const bool purchase = _model->invoiceType() == QLatin1String("purchase_invoice");
    _opening->setSelected(!purchase);
    _purchase->setSelected(purchase);
    _count->setText(QString::number(_model->rowCount()) + ctx.text(QStringLiteral(" items"), QStringLiteral(" منتجات")));
    _invoice->setText(purchase ? ctx.text(QStringLiteral("Purchase Invoice"), QStringLiteral("فاتورة مشتريات"))
                               : ctx.text(QStringLiteral("Opening Inventory"), QStringLiteral("مخزون افتتاحي")));
}

QCoro::Task<void> QuickProductEntryScreen::saveAll()
{
    QPointer<QuickProductEntryScreen> self(this);
    // A second call during a running submit ends here, so the same rows are not submitted twice.
    if (_model->isSubmitting())
        co_return;
    // The open cell editor is closed before the submit starts, so no cell is still being edited
    // while the model works through its rows.
    _grid->closeOpenEditor();
    auto submitting = _model->_submit();
    const QuickProductEntryModel::SubmitOutcome outcome = co_await submitting;
    // After the wait the screen may be destroyed, and then no member may be touched. The outcome
    // is a local of the coroutine and stays valid.
    if (!self)
        co_return;
    QuickGridDialogs::showSaveOutcome(self, outcome.nothingToSave, outcome.created, outcome.failed,
                                      QStringLiteral(" products created"), QStringLiteral("تم إنشاء "));
}

QCoro::Task<void> QuickProductEntryScreen::quickCreate(int row, QuickReferenceKind kind)
{
    // This range check also makes the cast to size_t below valid, since a negative row would turn
    // into a huge index.
    if (row < 0 || row >= _model->rowCount())
        co_return;
    QPointer<QuickProductEntryScreen> self(this);
    // The serial identifies the row across the wait. If row 2 has serial 7 and row 0 is removed
    // while the dialog is open, rowOfSerial(7) gives 1 and the id lands there.
    const quint64 serial = _model->rows()[size_t(row)].serial;
    QPointer<QuickProductEntryModel> model(_model);
    // The lambda is not a coroutine itself. It passes its captures by value to createThrough,
    // whose frame owns the copies, so the creation does not depend on the lambda staying alive.
    auto asking = QuickCreateDialog::show(this, kind, [model, kind](QString name, QString nameAr) {
        return createThrough(model, kind, std::move(name), std::move(nameAr));
    });
    const std::optional<QString> id = co_await asking;
    // Without an id the cell keeps its value.
    if (!self || !id)
        co_return;
    const int at = self->_model->rowOfSerial(serial);
    if (at < 0)
        co_return;
    // Unit is the fallback of this chain, so a new reference kind needs its own branch or its id
    // would go into the unit column.
    const QString key = kind == QuickReferenceKind::category ? QStringLiteral("category")
        : kind == QuickReferenceKind::brand                 ? QStringLiteral("brand")
                                                             : QStringLiteral("unit");
    // The cell receives the new record's id, not the typed name, and the column is found by key,
    // so the order of columns does not matter here.
    self->_model->setData(self->_model->index(at, self->_model->columnOf(key)), *id);
}

QCoro::Task<void> QuickProductEntryScreen::scanForRow(int row)
{
    if (row < 0 || row >= _model->rowCount())
        co_return;
    QPointer<QuickProductEntryScreen> self(this);
    const quint64 serial = _model->rows()[size_t(row)].serial;
    auto scanning = scanOneCode(this);
    const QString code = co_await scanning;
    if (!self)
        co_return;
    const int at = self->_model->rowOfSerial(serial);
    // An empty code means nothing was scanned and leaves the row's code as it was; a negative
    // position means the row was removed during the scan.
    if (at >= 0 && !code.isEmpty())
        self->_model->setScannedCode(at, code);
}

QCoro::Task<void> QuickProductEntryScreen::pickExpiry(int row)
{
    // Unlike scanning and creating, this also refuses to start while a submit is running.
    if (row < 0 || row >= _model->rowCount() || _model->isSubmitting())
        co_return;
    // One clock reading supplies both the date and the time, so the two cannot disagree around
    // midnight. Nothing of this screen is used after the wait below, so no QPointer is needed.
    const QDateTime now = QuickGridDialogs::now(_scope);
    auto picking = QuickGridDialogs::pickExpiry(this, _model, row, now.date(), now);
    co_await picking;
}

} // namespace velmora
