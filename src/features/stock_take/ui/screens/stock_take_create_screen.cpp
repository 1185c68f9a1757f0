/*
 * Collects the date, warehouse, scope and notes of a new stock take, has the repository store it
 * and opens the count screen in its place. Watched streams fill the pickers for warehouses,
 * categories and products, while the user's choices live in members such as _scopeType,
 * _categoryId and _selected. _refresh derives from these what is visible and whether the start
 * button is enabled, so a change to them has to be followed by a call to it. The form stays behind
 * the loading face until _generateReference has obtained a number.
 */
#include "features/stock_take/ui/screens/stock_take_create_screen.h"

#include "core/l10n/locale_provider.h"
#include "core/platform/clock.h"
#include "core/platform/exception_text.h"
#include "core/router/app_router.h"
#include "core/router/ui/page_app_bar.h"
#include "core/router/ui/screen_registry.h"
#include "core/theme/app_metrics.h"
#include "core/utils/entered_text.h"
#include "core/utils/while_alive.h"
#include "features/categories/providers/category_providers.h"
#include "features/stock_take/data/stock_take_repository.h"
#include "features/stock_take/providers/stock_take_providers.h"
#include "features/stock_take/ui/widgets/stock_take_ui_support.h"
#include "features/warehouses/data/warehouse_repository.h"
#include "features/warehouses/providers/warehouse_providers.h"
#include "features/warehouses/ui/widgets/stock_icons.h"
#include "features/warehouses/ui/widgets/stock_ui_support.h"
#include "shared/extensions/responsive_context.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/day_picker_dialog.h"
#include "shared/widgets/glyphs.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_dropdown_field.h"
#include "shared/widgets/v_loading_shimmer.h"
#include "shared/widgets/v_mono_text.h"
#include "shared/widgets/v_sub_heading.h"
#include "shared/widgets/v_text.h"
#include "shared/widgets/v_text_field.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>

namespace velmora {

namespace {

const ScreenRegistration stockTakeCreateScreens{
    {"/stock-take/new", [](const RouteMatch &) -> QWidget * { return new StockTakeCreateScreen; }},
};

QString requiredText(const QWidget *context)
{
    return ResponsiveContext(context).text(QStringLiteral("This field is required"), QStringLiteral("هذا الحقل مطلوب"));
}

// A dropdown of the form is valid once something is chosen.
std::function<std::optional<QString>(const std::optional<QVariant> &)> requiredChoice(QWidget *form)
{
    // Refuses no value and an empty text alike; _buildWarehousePicker sets the empty text when the
    // chosen warehouse is no longer listed. The message is looked up when the check fails, so it
    // follows the language of that moment.
    return whileAlive(form, [form](const std::optional<QVariant> &value) -> std::optional<QString> {
        if (value && !value->toString().isEmpty())
            return std::nullopt;
        return requiredText(form);
    });
}


// A small caption over a box holding an icon, the value and, when tappable, a chevron.
QWidget *readOnlyField(const QString &caption, MaterialIcon icon, QWidget *value, bool chevron, std::function<void()> onTap,
                       QWidget *parent, QWidget **boxOut)
{
    // Builds the caption and the box and returns the outer widget. The caller gets the box itself
    // through boxOut, if it passes one.
    const ResponsiveContext ctx(parent);
    const KitColors &kit = ctx.theme()->kit;
    auto *field = new QWidget(parent);
    auto *column = columnIn(field, {}, 4);
    column->addWidget(new VText(caption, ctx.textTheme().labelSmall.withColor(kit.muted), field));
    auto *box = new StockTakeFormBox(std::move(onTap), field);
    auto *row = rowIn(box, QMargins(12, 0, 12, 0), 8);
    auto *glyph = new MaterialIconView(icon, 18, kit.muted, box);
    // The box takes the tap, so the widgets lying on it let mouse events through; otherwise a
    // press on the icon or the text would not reach it.
    glyph->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(glyph);
    // The caller made the value with the form as its parent; from here the box owns it and deletes
    // it.
    value->setParent(box);
    value->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(value, 1, Qt::AlignVCenter);
    if (chevron) {
        // The chevron points onwards: to the left in Arabic.
        auto *more = new MaterialIconView(ctx.isRtl() ? Glyphs::chevronLeft : MaterialIcon::chevronRight, 18, kit.muted, box);
        more->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(more);
    }
    column->addWidget(box);
    if (boxOut)
        *boxOut = box;
    return field;
}

} // namespace

// The last day is the date 24 hours from now, normally tomorrow: at 15:00 on the 10th it is the
// 11th. The time is passed in, which keeps the result independent of the system clock.
StockTakeDateRange stockTakeDateRange(const QDateTime &now)
{
    return {QDate(2020, 1, 1), now.addSecs(24 * 60 * 60).date()};
}

// Builds the whole form before it watches anything, because the stream handlers write straight
// into the pickers. The scope starts as a full count, which needs no further choice.
StockTakeCreateScreen::StockTakeCreateScreen(QWidget *parent)
    : DocumentFrame(QString(), {.spacing = 12, .top = 12, .bottom = 16}, parent), _scopeType(StockTakeScope::full)
{
    setObjectName(QStringLiteral("stockTakeCreate"));
    // The provided clock goes first, and the system time serves only when there is no provider
    // scope. _pickDate follows the same rule.
    _date = _providers() ? _providers()->read(clockProvider)->now() : QDateTime::currentDateTime();
    const ResponsiveContext ctx(this);
    const auto theme = ctx.theme();
    const KitColors &kit = theme->kit;
    appBar()->setTitle(ctx.text(QStringLiteral("New Stock Take"), QStringLiteral("جرد جديد")));
    // Only a loading face is given: the one thing the form waits for is the reference, and getting
    // that does not fail.
    setFaces(new VLoadingShimmer({.type = VShimmerType::list, .count = 6}, body()), nullptr, nullptr);
    QWidget *form = content();
    form->setObjectName(QStringLiteral("stockTakeForm"));
    QVBoxLayout *column = this->column();
    const int inset = int(ctx.contentPadding());

    // Made without a widget of its own so that addLayout can place it in the column below.
    auto *heads = rowIn(nullptr, {}, 12);
    _referenceText = new VMonoText(QString(), {.size = VMonoSize::md, .fontWeight = 700}, form);
    _referenceText->setObjectName(QStringLiteral("stockTakeReference"));
    _referenceText->setMaxLines(1);
    _referenceText->setElide(true);
    heads->addWidget(readOnlyField(ctx.text(QStringLiteral("Reference"), QStringLiteral("المرجع")), Glyphs::tag,
                                   _referenceText, false, {}, form, nullptr),
                     1);
    _dateText = new VText(QString(), theme->textTheme.bodyMedium.withColor(kit.text), form);
    _dateText->setObjectName(QStringLiteral("stockTakeDate"));
    heads->addWidget(readOnlyField(ctx.text(QStringLiteral("Date"), QStringLiteral("التاريخ")), MaterialIcon::calendarToday,
                                   _dateText, true, whileAlive(this, [this] { _pickDate(); }),
                                   form, &_dateBox),
                     1);
    column->addLayout(heads);

    _warehouseField = new VDropdownField(
        {.label = ctx.text(QStringLiteral("Select warehouse"), QStringLiteral("اختر المستودع")),
         .labelIcon = MaterialIcon::warehouse,
         .validator = requiredChoice(this),
         .onChanged = whileAlive(this, [this](const QVariant &value) { _warehouseId = value.toString(); })},
        form);
    _warehouseField->setObjectName(QStringLiteral("stockTakeWarehouse"));
    // Stays hidden until _buildWarehousePicker finds at least one warehouse, and a hidden field is
    // neither checked nor used when the stock take is created.
    _warehouseField->hide();
    column->addWidget(_warehouseField);

    column->addWidget(new VSubHeading(ctx.text(QStringLiteral("Count Type"), QStringLiteral("نوع الجرد")), form));
    struct OptionText {
        QLatin1String scope;
        MaterialIcon icon;
        QString title;
        QString subtitle;
    };
    const OptionText options[] = {
        {StockTakeScope::full, MaterialIcon::inventory2, ctx.text(QStringLiteral("Full Count"), QStringLiteral("جرد كامل")),
         ctx.text(QStringLiteral("Adjust product quantities to match your physical inventory"),
                  QStringLiteral("عدّل كميات المنتجات لتطابق المخزون الفعلي"))},
        {StockTakeScope::category, Glyphs::category, ctx.text(QStringLiteral("By Category"), QStringLiteral("حسب التصنيف")),
         ctx.text(QStringLiteral("Category"), QStringLiteral("التصنيف"))},
        {StockTakeScope::product, MaterialIcon::label, ctx.text(QStringLiteral("By Product"), QStringLiteral("حسب المنتج")),
         ctx.text(QStringLiteral("Products"), QStringLiteral("المنتجات"))},
    };
    for (const OptionText &o : options) {
        // A copy for the lambda to hold: the options array ends with the constructor, while the
        // tap comes later.
        const QString scope = o.scope;
        auto *option = new StockTakeScopeOption(scope, o.icon, o.title, o.subtitle, whileAlive(this, [this, scope] { setScope(scope); }), form);
        _options << option;
        column->addWidget(option);
    }

    // A choice is stored first and then _refresh runs, since the start button depends on
    // _categoryId.
    _category = new StockTakeCategoryChoice(requiredChoice(this), whileAlive(this, [this](const QString &id) {
                                                _categoryId = id;
                                                _refresh();
                                            }),
                                            form);
    column->addWidget(_category);

    // The widget works on this screen's own _selected through the pointer, so there is no second
    // list to keep in step. When the screen itself changes the list, as setScope does, it has to
    // call refresh() on the widget.
    _products = new StockTakeProductMultiSelect(&_selected, whileAlive(this, [this] { _refresh(); }), form);
    column->addWidget(_products);

    const QString notes = ctx.text(QStringLiteral("Notes (optional)"), QStringLiteral("ملاحظات (اختياري)"));
    column->addWidget(new VSubHeading(notes, form));
    _notes = new VTextField({.hint = notes, .maxLines = 3}, form);
    _notes->setObjectName(QStringLiteral("stockTakeNotes"));
    column->addWidget(_notes);
    column->addStretch(1);

    QHBoxLayout *bottom = addActionBar(QStringLiteral("stockTakeCreateBar"), QMargins(inset, 10, inset, 14));
    _start = new VButton(ctx.text(QStringLiteral("Start Count"), QStringLiteral("بدء العد")), whileAlive(this, [this] { _createStockTake(); }), {.variant = VButtonVariant::primary, .size = VButtonSize::lg, .expanded = true, .icon = StockIcons::play}, actionBar());
    _start->setObjectName(QStringLiteral("stockTakeStart"));
    bottom->addWidget(_start);

    _dateText->setText(_date.toString(QStringLiteral("yyyy-MM-dd")));
    // Without a provider scope there are no streams, and the three pickers stay unfilled. With
    // one, the first fill is done by hand, so data that has already loaded shows at once.
    if (_providers()) {
        _providers()->watch(this, warehousesStreamProvider, std::function<void(const WarehousesSnapshot &)>(whileAlive(this, [this](const auto &) { _buildWarehousePicker(); })));
        _providers()->watch(this, categoryListProvider, std::function<void(const StreamSnapshot<std::vector<Category>> &)>(whileAlive(this, [this](const auto &) { _showCategories(); })));
        _providers()->watch(this, stockTakeProductChoicesProvider, std::function<void(const CountableProductsSnapshot &)>(whileAlive(this, [this](const auto &) { _showProducts(); })));
        _buildWarehousePicker();
        _showCategories();
        _showProducts();
    }
    // Puts the form in its starting state. The task below is not awaited; it runs on by itself and
    // calls _refresh again once the reference is there.
    _refresh();
    _generateReference();
}

StockTakeCreateScreen::~StockTakeCreateScreen() = default;

// Obtains the reference and then uncovers the form. The number is asked for as soon as the screen
// opens, not when the user starts the count.
QCoro::Task<void> StockTakeCreateScreen::_generateReference()
{
    if (!_providers())
        co_return;
    QPointer<StockTakeCreateScreen> self(this);
    std::shared_ptr<StockTakeRepository> repository = _providers()->read(stockTakeRepositoryProvider);
    auto next = repository->getNextReference();
    const QString reference = co_await next;
    // The user can leave before the number arrives, and then there is no form left to fill.
    if (!self)
        co_return;
    _reference = reference;
    // Cleared before _refresh, which reads it to choose between the loading face and the form.
    _referenceLoading = false;
    _referenceText->setText(_reference);
    _refresh();
}

// Runs for every change of the warehouse stream, so it has to keep a choice already made while it
// renews the items.
void StockTakeCreateScreen::_buildWarehousePicker()
{
    const WarehousesSnapshot snapshot = _providers()->read(warehousesStreamProvider);
    const bool present = snapshot.data && !snapshot.data->empty();
    _warehouseField->setVisible(present);
    if (!present)
        return;
    const std::vector<Warehouse> &list = *snapshot.data;
    if (!_warehouseChosenOnce) {
        // Made once: a later change of the list or of the device's warehouse keeps the user's choice.
        _warehouseChosenOnce = true;
        // The device's warehouse goes first, then the one marked as default, then the first in the
        // list. If the device names a warehouse that is not listed, the search ends at list.end()
        // and the default is tried next.
        const std::optional<QString> device = _providers()->read(defaultDeviceWarehouseProvider);
        auto chosen = list.end();
        if (device)
            chosen = std::find_if(list.begin(), list.end(), [&](const Warehouse &w) { return w.id == *device; });
        if (chosen == list.end())
            chosen = std::find_if(list.begin(), list.end(), [](const Warehouse &w) { return w.isDefault; });
        // The list is known to hold at least one warehouse here, so begin() can be dereferenced
        // below.
        if (chosen == list.end())
            chosen = list.begin();
        _warehouseId = chosen->id;
    }
    const QString language = ResponsiveContext(this).l10n()->languageCode();
    QList<VDropdownItem> items;
    bool listed = false;
    for (const Warehouse &w : list) {
        items.append({localizedWarehouseName(w.name, language), w.id});
        listed = listed || (_warehouseId && w.id == *_warehouseId);
    }
    _warehouseField->setItems(items);
    // A chosen warehouse that has left the list is shown as no choice. requiredChoice refuses the
    // empty text, so the stock take cannot be created for a warehouse the user no longer sees.
    _warehouseField->setValue(listed ? QVariant(*_warehouseId) : QVariant(QString()));
}

void StockTakeCreateScreen::_showCategories()
{
    _category->setCategories(_providers()->read(categoryListProvider), _categoryId);
}

void StockTakeCreateScreen::_showProducts()
{
    const CountableProductsSnapshot snapshot = _providers()->read(stockTakeProductChoicesProvider);
    // An error is passed on only when there is no data, so products already loaded stay on screen
    // if the stream fails later.
    _products->setProducts(snapshot.data, snapshot.data ? std::nullopt : snapshot.error);
}

QString StockTakeCreateScreen::categoryStatusText() const
{
    return _category->statusText();
}

// Drops the choices that do not belong to the new scope: a full count drops both, a category count
// the products, a product count the category. Someone who picks two products, looks at the
// categories and comes back therefore starts with no products selected.
void StockTakeCreateScreen::setScope(const QString &scope)
{
    _scopeType = scope;
    if (scope == StockTakeScope::full) {
        _categoryId.reset();
        _selected.clear();
    } else if (scope == StockTakeScope::category) {
        _selected.clear();
    } else if (scope == StockTakeScope::product) {
        _categoryId.reset();
    }
    // The members were changed behind the widgets' backs, so both are told before the form is
    // refreshed.
    _category->setChosen(_categoryId);
    _products->refresh();
    _refresh();
}

void StockTakeCreateScreen::setDay(QDate day)
{
    // Only the day changes and the time of day stays: a form opened at 14:20 and set to the 3rd
    // holds the 3rd at 14:20.
    _date.setDate(day);
    _dateText->setText(_date.toString(QStringLiteral("yyyy-MM-dd")));
}

QCoro::Task<void> StockTakeCreateScreen::_pickDate()
{
    QPointer<StockTakeCreateScreen> self(this);
    // The time is read again for each opening, so the last day allowed moves on if the form stays
    // open past midnight.
    const QDateTime now = _providers() ? _providers()->read(clockProvider)->now() : QDateTime::currentDateTime();
    const StockTakeDateRange range = stockTakeDateRange(now);
    auto answer = pickDay(this, _date.date(), range.first, range.last,
                          {.name = QStringLiteral("stockTakeDatePicker"),
                           .calendarName = QStringLiteral("stockTakeCalendar"),
                           .okName = QStringLiteral("stockTakeDateOk")});
    const std::optional<QDate> day = co_await answer;
    // No day means the dialog gave no answer, and the date stays as it was.
    if (self && day)
        self->setDay(*day);
}

// The repository accepts a category or product scope with nothing chosen and makes a stock take
// without lines, which can never be completed. This check keeps the form from asking for one.
bool StockTakeCreateScreen::_canCreate() const
{
    if (_scopeType == StockTakeScope::category)
        return _categoryId && !_categoryId->isEmpty();
    if (_scopeType == StockTakeScope::product)
        return !_selected.isEmpty();
    return true;
}

// The repository takes the scope's choice as a single text: a category gives its id, and products
// are joined by commas, so "a" and "b" become "a,b". A full count has no value.
std::optional<QString> StockTakeCreateScreen::_buildScopeValue() const
{
    if (_scopeType == StockTakeScope::category)
        return _categoryId;
    if (_scopeType == StockTakeScope::product)
        return _selected.join(QLatin1Char(','));
    return std::nullopt;
}

bool StockTakeCreateScreen::showsLoading() const
{
    return showing(loadingFace());
}

QString StockTakeCreateScreen::shownReference() const
{
    return _referenceText->text();
}

QString StockTakeCreateScreen::shownDate() const
{
    return _dateText->text();
}

bool StockTakeCreateScreen::showsWarehouseField() const
{
    // isHidden tells whether the field itself was hidden. isVisible would also be false while the
    // form is covered or the screen is not yet shown, and the warehouse would then be left out.
    return !_warehouseField->isHidden();
}

// Sets everything from the members and keeps no state of its own, so it can be called at any time
// and more than once.
void StockTakeCreateScreen::_refresh()
{
    if (_referenceLoading)
        showLoading();
    else
        showContent();
    // The start button goes with the bar, so nothing can be started by it before the reference is
    // set.
    actionBar()->setVisible(!_referenceLoading);
    for (StockTakeScopeOption *option : _options)
        option->setSelected(option->scope() == _scopeType);
    _category->setVisible(_scopeType == StockTakeScope::category);
    _products->setVisible(_scopeType == StockTakeScope::product);
    _start->setEnabled(_canCreate() && !_saving);
    _start->setLoading(_saving);
}

// Checks the form, stores the stock take and moves on to counting. A failure leaves the form as
// filled in, with the button enabled again for another try.
QCoro::Task<void> StockTakeCreateScreen::_createStockTake()
{
    // _saving is set below before the first co_await, so a second tap cannot slip in between this
    // check and that line.
    if (_saving || !_providers())
        co_return;
    // Only the fields shown are checked: no warehouse field means no warehouse, which is allowed.
    bool valid = true;
    // validate() stands to the left of the && on purpose: it then runs even if an earlier field
    // has failed, and each shown field can display its own message.
    if (showsWarehouseField())
        valid = _warehouseField->validate() && valid;
    // When the category field is hidden there is nothing to mark, and _canCreate below refuses the
    // empty choice.
    if (_scopeType == StockTakeScope::category && !_category->field()->isHidden())
        valid = _category->field()->validate() && valid;
    if (!valid || !_canCreate())
        co_return;
    QPointer<StockTakeCreateScreen> self(this);
    QPointer<QWidget> where(window());
    const ResponsiveContext ctx(this);
    // The text is made before the wait, while the screen it takes its language from surely exists.
    const QString created = ctx.text(QStringLiteral("Stock take created successfully"), QStringLiteral("تم إنشاء الجرد بنجاح"));
    const std::optional<QString> notes = enteredText(_notes->text());
    // A hidden field yields no warehouse even if _warehouseId still holds an earlier choice.
    const std::optional<QString> warehouse =
        showsWarehouseField() && _warehouseId && !_warehouseId->isEmpty() ? _warehouseId : std::nullopt;
    std::shared_ptr<StockTakeRepository> repository = _providers()->read(stockTakeRepositoryProvider);
    std::shared_ptr<AppRouter> router = AppRouter::of(this);
    _saving = true;
    _refresh();
    // Stays empty if create throws, which is how success and failure are told apart after the try
    // block.
    std::optional<QString> id;
    QString failure;
    try {
        auto creating = repository->create(_date, notes, _reference, _scopeType, _buildScopeValue(), warehouse);
        id = co_await creating;
    } catch (...) {
        failure = exceptionText(std::current_exception());
    }
    // If the user has left, the stock take may well be stored, but no toast is shown and no page
    // is opened.
    if (!self)
        co_return;
    if (id) {
        stockToast(where, created, VToastKind::ok);
        // Replacing the page keeps Back on the count screen from returning to a form that has
        // already been used.
        replaceTopPage(router, QStringLiteral("stock-take-count"), *id);
        // The replacement may have destroyed this screen, so the pointer is asked again before
        // _saving is touched.
        if (!self)
            co_return;
    } else {
        stockToast(where, failure, VToastKind::danger);
    }
    _saving = false;
    _refresh();
}

} // namespace velmora
