/*
 * Builds the form for a new transfer between two warehouses and stores it through the transfer
 * repository. The warehouse stream drives the page: each change refills the list of warehouses,
 * picks a starting pair once, and shows either the form or the empty face. The chosen source and
 * destination are shared state: the two drop-downs are derived from them, the line cards are told
 * of the source, and canSave tests them. Code that changes this state calls _refreshState
 * afterwards to bring the buttons and the action bar in line. A stored transfer leads on to its
 * detail page.
 */
#include "features/warehouses/ui/screens/stock_transfer_create_screen.h"

#include "core/l10n/locale_provider.h"
#include "core/router/app_router.h"
#include "core/router/ui/page_app_bar.h"
#include "core/router/ui/screen_registry.h"
#include "core/theme/app_metrics.h"
#include "core/utils/entered_text.h"
#include "core/utils/number_text.h"
#include "core/utils/while_alive.h"
#include "features/warehouses/data/stock_transfer_repository.h"
#include "features/warehouses/providers/warehouse_providers.h"
#include "features/warehouses/quantity_text.h"
#include "features/warehouses/ui/widgets/stock_ui_support.h"
#include "features/warehouses/ui/widgets/stock_write.h"
#include "features/warehouses/ui/widgets/transfer_product_picker.h"
#include "shared/extensions/responsive_context.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/kit_combo_box.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_empty_state.h"
#include "shared/widgets/v_icon_button.h"
#include "shared/widgets/v_loading_shimmer.h"
#include "shared/widgets/v_number_filter.h"
#include "shared/widgets/v_sub_heading.h"
#include "shared/widgets/v_text.h"
#include "shared/widgets/v_text_controller.h"
#include "shared/widgets/v_text_field.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <exception>

namespace velmora {

namespace {

// Constructing this namespace-scope object is what ties the path to the screen. The page is
// created without a parent, so its owner is decided by the code that calls the factory.
const ScreenRegistration transferCreateScreens{
    {"/warehouses/transfers/new", [](const RouteMatch &) -> QWidget * { return new StockTransferCreateScreen; }},
};

// A drop-down with its caption and icon above it.
QComboBox *warehouseBox(const QString &caption, const char *name, QWidget *parent, QVBoxLayout **column)
{
    // The theme is looked up from the parent, because the box and its caption do not exist yet.
    const ResponsiveContext ctx(parent);
    *column = new QVBoxLayout;
    (*column)->setSpacing(4);
    // The row is made without a widget. It gets its place when it is added to the column, which in
    // turn belongs to the form once the caller adds it to its own layout.
    auto *head = rowIn(nullptr, {}, 6);
    head->addWidget(new MaterialIconView(MaterialIcon::warehouse, 16, ctx.theme()->kit.muted, parent));
    head->addWidget(new VText(caption, ctx.textTheme().labelMedium, parent), 1);
    (*column)->addLayout(head);
    auto *box = new QComboBox(parent);
    box->setObjectName(QLatin1String(name));
    box->setMinimumHeight(44);
    kit::dressComboBox(box);
    box->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    (*column)->addWidget(box);
    return box;
}

} // namespace

StockTransferCreateScreen::StockTransferCreateScreen(QWidget *parent)
    : DocumentFrame(QString(), {.spacing = 10, .top = 12, .bottom = 16}, parent)
{
    setObjectName(QStringLiteral("stockTransferCreate"));
    const ResponsiveContext ctx(this);
    const auto theme = ctx.theme();
    appBar()->setTitle(ctx.text(QStringLiteral("New transfer"), QStringLiteral("تحويل جديد")));

    auto *shimmer = new VLoadingShimmer({.type = VShimmerType::list, .count = 6}, body());
    _error = stockLoadErrorText(body());
    _empty = new VEmptyState(ctx.text(QStringLiteral("No warehouses yet"), QStringLiteral("لا مستودعات بعد")),
                             {.icon = MaterialIcon::warehouse,
                              .subtitle = ctx.text(QStringLiteral("Create your first warehouse to track stock by location"),
                                                   QStringLiteral("أنشئ مستودعك الأول لتوزيع الكميات وتتبعها حسب الموقع"))},
                             body());
    _empty->setObjectName(QStringLiteral("transferNoWarehouses"));
    // Hands the frame the faces for loading, error and nothing to show; the form is the frame's
    // own content and is shown by showContent.
    setFaces(shimmer, _error, _empty);
    QWidget *form = content();
    form->setObjectName(QStringLiteral("transferForm"));
    QVBoxLayout *column = this->column();
    const int inset = int(ctx.contentPadding());

    auto *boxes = rowIn(nullptr, {}, 12);
    QVBoxLayout *fromColumn = nullptr;
    QVBoxLayout *toColumn = nullptr;
    _fromBox = warehouseBox(ctx.text(QStringLiteral("From warehouse"), QStringLiteral("من مستودع")), "transferFrom", form, &fromColumn);
    _toBox = warehouseBox(ctx.text(QStringLiteral("To warehouse"), QStringLiteral("إلى مستودع")), "transferTo", form, &toColumn);
    boxes->addLayout(fromColumn, 1);
    boxes->addLayout(toColumn, 1);
    column->addLayout(boxes);
    // QComboBox emits activated when the user picks an entry, not when code changes the index, so
    // refilling the boxes does not come back through here. The id is taken from the item data,
    // since the position of a warehouse differs between the two boxes.
    connect(_fromBox, &QComboBox::activated, this, whileAlive(this, [this](int index) {
        if (index >= 0)
            setSource(_fromBox->itemData(index).toString());
    }));
    connect(_toBox, &QComboBox::activated, this, whileAlive(this, [this](int index) {
        if (index >= 0)
            setDestination(_toBox->itemData(index).toString());
    }));

    column->addWidget(new VSubHeading(ctx.text(QStringLiteral("Transfer items"), QStringLiteral("أصناف التحويل")), form));
    auto *noLines = new VText(ctx.l10n()->noProducts(), theme->textTheme.bodySmall, form);
    noLines->setObjectName(QStringLiteral("transferNoLines"));
    column->addWidget(noLines);
    // addLine does not refresh the buttons itself: it relies on the changed callback here to have
    // Save follow the lines.
    _lines = new LineCardColumn<TransferLineCard>({.spacing = 8, .empty = noLines, .changed = whileAlive(this, [this] { _refreshState(); })}, form);
    column->addWidget(_lines);
    _addItem = new VButton(ctx.text(QStringLiteral("Add Item"), QStringLiteral("إضافة عنصر")), whileAlive(this, [this] {
        pickProduct();
    }), {.variant = VButtonVariant::outlined, .size = VButtonSize::md, .expanded = true, .icon = MaterialIcon::add}, form);
    _addItem->setObjectName(QStringLiteral("transferAddItem"));
    column->addWidget(_addItem);

    column->addWidget(new VSubHeading(ctx.text(QStringLiteral("Notes"), QStringLiteral("ملاحظات")), form));
    _notes = new VTextField({.hint = ctx.text(QStringLiteral("Notes"), QStringLiteral("ملاحظات")), .maxLines = 3}, form);
    _notes->setObjectName(QStringLiteral("transferNotes"));
    column->addWidget(_notes);
    auto *info = rowIn(nullptr, {}, 6);
    info->addWidget(new MaterialIconView(MaterialIcon::info, 16, theme->kit.muted, form));
    info->addWidget(new VText(ctx.text(QStringLiteral("Final number assigned after sync"), QStringLiteral("الرقم النهائي بعد المزامنة")),
                              theme->textTheme.bodySmall, form),
                    1);
    column->addLayout(info);
    column->addStretch(1);

    QHBoxLayout *bottom = addActionBar(QStringLiteral("transferBottomBar"), QMargins(inset, 10, inset, 14));
    _save = new VButton(ctx.text(QStringLiteral("Save"), QStringLiteral("حفظ")), whileAlive(this, [this] {
        save();
    }), {.variant = VButtonVariant::primary, .size = VButtonSize::lg, .expanded = true, .icon = MaterialIcon::check}, actionBar());
    _save->setObjectName(QStringLiteral("transferSave"));
    bottom->addWidget(_save);

    // The handler ignores the value it is given and reads the stream's snapshot again, so there is
    // one path from provider to page. Without a scope the page stays as built here.
    if (scope()) {
        scope()->watch(this, warehousesStreamProvider, std::function<void(const WarehousesSnapshot &)>(whileAlive(this, [this](const auto &) {
                          _showWarehouses();
                      })));
    }
    // Sets the buttons for the state before a source is chosen: _source is still empty, so Add
    // Item is disabled.
    _refreshState();
}

StockTransferCreateScreen::~StockTransferCreateScreen() = default;

// Runs for each change of the warehouse stream, so it must be repeatable: it rebuilds the names
// and the boxes but leaves the chosen pair and the lines as they are.
void StockTransferCreateScreen::_showWarehouses()
{
    if (!scope())
        return;
    const WarehousesSnapshot snapshot = scope()->read(warehousesStreamProvider);
    // With no data to show, the form may have just given way to another face, so the action bar
    // still has to be brought up to date before leaving.
    if (!showsSnapshotData(snapshot, _error)) {
        _refreshState();
        return;
    }
    const QString language = ResponsiveContext(this).l10n()->languageCode();
    _warehouses.clear();
    std::vector<QString> ids;
    for (const Warehouse &w : *snapshot.data) {
        _warehouses.emplace_back(w.id, localizedWarehouseName(w.name, language));
        ids.push_back(w.id);
    }
    // A transfer needs two different warehouses, so a single one gets the same face as none. The
    // defaults are not applied on this path: if the list grows from one to two later, the pair is
    // chosen then.
    if (_warehouses.size() < 2) {
        showNotFound();
        _refreshState();
        return;
    }
    // Applied once only, or a later change in the stream would overwrite the pair the user has
    // chosen.
    if (!_defaultsApplied)
        _applyDefaults(ids);
    // The face is switched first, because _refreshState asks showsForm which face is up.
    showContent();
    _fillBoxes();
    _refreshState();
}

// Picks the first pair. It needs a snapshot with data and at least two ids, which _showWarehouses
// has checked. The source is the device's warehouse, else the one marked as default, else the
// first; the destination is the first id that is not the source. With ids A, B, C and device
// warehouse B, the source is B and the destination A.
void StockTransferCreateScreen::_applyDefaults(const std::vector<QString> &ids)
{
    _defaultsApplied = true;
    const WarehousesSnapshot snapshot = scope()->read(warehousesStreamProvider);
    const std::optional<QString> device = scope()->read(defaultDeviceWarehouseProvider);
    QString source;
    // The device's setting counts only if its id is in the present list; otherwise the search goes
    // on with the marked default.
    if (device && std::find(ids.begin(), ids.end(), *device) != ids.end())
        source = *device;
    if (source.isEmpty()) {
        for (const Warehouse &w : *snapshot.data) {
            if (w.isDefault) {
                source = w.id;
                break;
            }
        }
    }
    if (source.isEmpty())
        source = ids.front();
    _source = source;
    for (const QString &id : ids) {
        if (id != _source) {
            _destination = id;
            break;
        }
    }
}

// Rebuilds both drop-downs from _warehouses and the chosen pair. With A, B, C, source B and
// destination A, the first box holds B and C, the second A and C, each with index 0 selected.
void StockTransferCreateScreen::_fillBoxes()
{
    // Each side offers every active warehouse but the one chosen on the other side.
    auto fill = [this](QComboBox *box, const QString &value, const QString &other) {
        // Clearing, adding and selecting would each emit index signals; they are held back until
        // the lambda returns.
        const QSignalBlocker block(box);
        box->clear();
        int current = -1;
        for (const auto &[id, name] : _warehouses) {
            if (id == other)
                continue;
            // The count before adding is the index the item is about to get, which differs from
            // its index in _warehouses once the other side's warehouse has been skipped.
            if (id == value)
                current = box->count();
            box->addItem(name, id);
        }
        // Stays -1, meaning no selection, when the chosen id is not among the items.
        box->setCurrentIndex(current);
    };
    fill(_fromBox, _source, _destination);
    fill(_toBox, _destination, _source);
}

QStringList StockTransferCreateScreen::fromChoices() const
{
    QStringList out;
    for (int i = 0; i < _fromBox->count(); ++i)
        out << _fromBox->itemData(i).toString();
    return out;
}

QStringList StockTransferCreateScreen::toChoices() const
{
    QStringList out;
    for (int i = 0; i < _toBox->count(); ++i)
        out << _toBox->itemData(i).toString();
    return out;
}

// Both boxes are refilled, since the destination box must drop the new source and offer the old
// one again. An id equal to the destination is not refused here: each box then skips it and shows
// no selection, and canSave answers false.
void StockTransferCreateScreen::setSource(const QString &warehouseId)
{
    _source = warehouseId;
    // The lines stay; what they show of the source follows it.
    for (TransferLineCard *line : _lines->cards())
        line->setSource(_source);
    _fillBoxes();
    _refreshState();
}

// The line cards are not told, because they are given only the source.
void StockTransferCreateScreen::setDestination(const QString &warehouseId)
{
    _destination = warehouseId;
    _fillBoxes();
    _refreshState();
}

// Judges the entries alone; whether the form is showing or a save is running is tested by the
// callers. The check for no lines is needed because all_of is true for an empty list. Two lines
// with quantities 3 and 0 give false.
bool StockTransferCreateScreen::canSave() const
{
    if (_source.isEmpty() || _destination.isEmpty() || _source == _destination || _lines->isEmpty())
        return false;
    const QList<TransferLineCard *> &lines = _lines->cards();
    return std::all_of(lines.begin(), lines.end(), [](const TransferLineCard *l) { return l->quantity() > 0; });
}

// Derives the state of the buttons anew from the fields, so it has to be called after a change to
// the pair, to _saving or to the face on show.
void StockTransferCreateScreen::_refreshState()
{
    const bool form = showsForm();
    actionBar()->setVisible(form);
    _save->setEnabled(form && canSave() && !_saving);
    _save->setLoading(_saving);
    _addItem->setEnabled(!_source.isEmpty());
}

bool StockTransferCreateScreen::showsEmptyState() const
{
    return showing(_empty);
}

bool StockTransferCreateScreen::showsForm() const
{
    return showing(scroll());
}

QCoro::Task<void> StockTransferCreateScreen::pickProduct()
{
    if (_source.isEmpty())
        co_return;
    // The page can be destroyed while the picker is open, so it is reached through a guarded
    // pointer after the wait.
    QPointer<StockTransferCreateScreen> self(this);
    auto picking = TransferProductPicker::show(this, _source);
    const std::optional<PickedProduct> picked = co_await picking;
    if (picked && self)
        self->addLine(*picked);
}

// A line is identified by product and variant together. Two variants of one product make two
// lines, and a missing variant matches only a line without one. Picking the same pair again leaves
// the existing line and its quantity untouched.
void StockTransferCreateScreen::addLine(const PickedProduct &picked)
{
    const std::optional<QString> variantId = picked.variant ? std::optional<QString>(picked.variant->id) : std::nullopt;
    for (const TransferLineCard *line : _lines->cards()) {
        if (line->productId() == picked.product.id && line->variantId() == variantId)
            return;
    }
    const QString name = picked.variant ? QString(picked.product.name + QStringLiteral(" - ") + picked.variant->name)
                                        : picked.product.name;
    _lines->add(new TransferLineCard(picked.product.id, variantId, name, _source, _lines));
}

// Everything the write needs is gathered before the wait, so edits made in the meantime do not
// alter what is stored. The shared pointers keep the repository and the router alive until the
// coroutine ends.
QCoro::Task<void> StockTransferCreateScreen::save()
{
    if (!canSave() || _saving || !scope())
        co_return;
    QPointer<StockTransferCreateScreen> self(this);
    // The toast is put on the window rather than on this page, because a success navigates away
    // from the page.
    QPointer<QWidget> where(window());
    const ResponsiveContext ctx(this);
    const QString created = ctx.text(QStringLiteral("Transfer created"), QStringLiteral("تم إنشاء التحويل"));
    std::vector<TransferLine> lines;
    for (const TransferLineCard *l : _lines->cards())
        lines.push_back({l->productId(), l->variantId(), l->quantity()});
    std::shared_ptr<StockTransferRepository> repository = scope()->read(stockTransferRepositoryProvider);
    std::shared_ptr<AppRouter> router = AppRouter::of(this);
    // Raised before the coroutine can suspend, so a second press finds it set and returns at once.
    _saving = true;
    _refreshState();
    auto creating = attemptStockWrite(repository->createTransfer(_source, _destination, std::move(lines),
                                                                 enteredText(_notes->text())));
    const StockWriteOutcome<StockTransfer> stored = co_await creating;
    // The page was closed during the write: its members must not be touched, and neither toast nor
    // navigation follows.
    if (!self)
        co_return;
    // Lowered for both outcomes, so after a failure the form keeps its entries and Save can be
    // pressed again.
    _saving = false;
    _refreshState();
    if (stored.value) {
        stockToast(where, created, VToastKind::ok);
        // The detail takes the place of the form and what led to it.
        if (router)
            router->goNamed(QStringLiteral("warehouse-transfer-detail"), {{QStringLiteral("id"), stored.value->id}});
        co_return;
    }
    stockToast(where, stored.text(this), VToastKind::danger);
}

} // namespace velmora
