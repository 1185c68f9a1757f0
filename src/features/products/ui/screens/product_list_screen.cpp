/*
 * Keeps the product list in step with one ProductListPager. Search, sort and category choices are
 * written into the pager first, then a reset load is started; the pager answers through its
 * changed signal, which puts its products on the grid and picks the loading, empty or list state.
 * Tiles read the threshold, the currency symbol and the date while they are built, so a change in
 * the first two builds them again. Actions that touch the screen after an await guard it with a
 * QPointer, because it may be gone by then.
 */
#include "features/products/ui/screens/product_list_screen.h"

#include "core/l10n/locale_provider.h"
#include "core/platform/clock.h"
#include "core/platform/debug_log.h"
#include "core/platform/exception_text.h"
#include "core/platform/provider_scope.h"
#include "core/router/app_router.h"
#include "core/router/open_named.h"
#include "core/router/ui/page_app_bar.h"
#include "core/router/ui/screen_registrations.h"
#include "core/utils/while_alive.h"
#include "features/currency/providers/currency_providers.h"
#include "features/products/providers/product_display.h"
#include "features/products/providers/product_list_pager.h"
#include "features/products/providers/product_providers.h"
#include "features/products/ui/widgets/product_list_parts.h"
#include "features/products/ui/widgets/product_list_tile.h"
#include "features/products/ui/widgets/quick_add_product_sheet.h"
#include "features/products/ui/widgets/quick_edit_product_sheet.h"
#include "features/warehouses/providers/stock_providers.h"
#include "shared/extensions/responsive_context.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/adaptive_item_grid.h"
#include "shared/widgets/list_view_mode_action.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_chip.h"
#include "shared/widgets/v_confirm_dialog.h"
#include "shared/widgets/v_empty_state.h"
#include "shared/widgets/v_floating_button.h"
#include "shared/widgets/v_icon_button.h"
#include "shared/widgets/v_search_bar.h"
#include "shared/widgets/v_text.h"
#include "shared/widgets/v_toast.h"

#include <QMenu>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>

namespace velmora {

namespace {

// How close to the end of the list the next page is asked for.
constexpr int kLoadMoreDistance = 300;

const ScreenAt<ProductListScreen> productListScreens{"/products"};

// A free function because the constructor hands the look to the base class, at which point no
// member of the screen exists yet.
FilterableListLook productListLook()
{
    FilterableListLook look;
    look.screenKey = QStringLiteral("products");
    look.component = QStringLiteral("ProductList");
    // The view modes stand in the screen's own group of bar actions.
    look.viewModes = QList<ListViewMode>{};
    look.savedFilters = false;
    look.title = {QStringLiteral("Products"), QStringLiteral("المنتجات")};
    look.empty = {QStringLiteral("No products found"), QStringLiteral("لا توجد منتجات")};
    // _retranslate() labels emptyState()->actionButton() without a null check, so it counts on the
    // empty state having an action; a tap there ends in _emptyActionTapped(), which opens the add
    // form.
    look.emptyHasAction = true;
    look.emptyHelpLine = false;
    look.emptyIcon = MaterialIcon::inventory2;
    look.emptyName = QStringLiteral("productsEmpty");
    look.gridName = QStringLiteral("productGrid");
    look.listStates = true;
    return look;
}

} // namespace

// The pager sorts by these strings and the sort menu's actions carry them as data, so they don't
// change with the language. nameAsc shares the last return, which leaves no path without a result.
QString ProductListScreen::sortName(Sort sort)
{
    switch (sort) {
    case Sort::priceAsc:
        return QString::fromLatin1(ProductSort::priceAsc);
    case Sort::priceDesc:
        return QString::fromLatin1(ProductSort::priceDesc);
    case Sort::newest:
        return QString::fromLatin1(ProductSort::newest);
    case Sort::nameAsc:
        break;
    }
    return QString::fromLatin1(ProductSort::nameAsc);
}

// The build order matters. The pager comes first since the tiles and the first load go through it;
// the widgets come next because _retranslate() dereferences the actions, the chip rows, the grid
// and the add button; the first load comes last, when changed is already connected and its answer
// has somewhere to go.
ProductListScreen::ProductListScreen(QWidget *parent) : FilterableListFrame(productListLook(), parent)
{
    setObjectName(QStringLiteral("productList"));
    ProviderScope *scope = _providerScope();
    _pager = new ProductListPager(scope ? ProductListPager::readerOf(scope->read(productRepositoryProvider))
                                        : ProductListPager::PageReader{},
                                  this);
    _actions = addProductListBarActions(appBar(), whileAlive(this, [this] { _scanProduct(); }),
                                        whileAlive(this, [this] { loadPage(true); }));

    auto *searchRow = new QWidget(this);
    auto *searchColumn = new QVBoxLayout(searchRow);
    searchColumn->setContentsMargins(16, 12, 16, 4);
    // A delivered text starts a reset load, so the field holds back for 300 ms: letters typed
    // faster than that lead to one query instead of one for each letter.
    _search = new VSearchBar(whileAlive(this, [this](const QString &text) { _onSearch(text); }), {.debounceMs = 300}, searchRow);
    _search->setObjectName(QStringLiteral("productSearch"));
    searchColumn->addWidget(_search);
    _placeUnderBar(searchRow);

    auto *chips = new QWidget(this);
    auto *chipRows = columnIn(chips);
    _mainRow = std::make_unique<ProductChipRow>(chips, QStringLiteral("productCategoryChips"));
    chipRows->addWidget(_mainRow->widget());
    _subRow = std::make_unique<ProductChipRow>(chips, QStringLiteral("productSubCategoryChips"));
    chipRows->addWidget(_subRow->widget());

    _tiles = new AdaptiveItemGrid<Product>(
        QStringLiteral("products"), {},
        whileAlive(this, [this](const Product &product, QWidget *parent) -> QWidget * { return _buildTile(product, parent); }),
        QMarginsF(16, 8, 16, 88), 1.1, _bodyStack());
    // modeChanged reports later switches, which is why the ratio is also applied once by hand for
    // the mode the grid starts in: 0.85 for grid3, 1.1 for any other.
    auto *tiles = _tiles;
    auto applyRatio = [tiles](ListViewMode mode) { tiles->setChildAspectRatio(mode == ListViewMode::grid3 ? 0.85 : 1.1); };
    connect(_tiles, &AdaptiveItemGridBase::modeChanged, this, applyRatio);
    applyRatio(_tiles->mode());
    _placeChipsAndGrid(chips, _tiles);
    // The returned task is dropped here and in the other callbacks: a QCoro task starts at once
    // and runs on without its handle.
    _pageNearEnd(kLoadMoreDistance, [this] { loadPage(false); });

    _add = new VFloatingButton(MaterialIcon::add, whileAlive(this, [this] { _openAdd(); }), this);
    _add->setObjectName(QStringLiteral("productAdd"));

    connect(_pager, &ProductListPager::changed, this, whileAlive(this, [this] { _refreshList(); }));
    if (scope) {
        // A product saved here or brought by a pull shows in its place, without a Refresh.
        _pager->followWrites(scope->read(appDatabaseProvider), scope->read(clockProvider));
        scope->watch(this, productCategoryListProvider, whileAlive(this, [this](const StreamSnapshot<std::vector<Category>> &) {
            _rebuildChips();
        }));
        scope->watch(this, lowStockThresholdProvider, whileAlive(this, [this](const qint64 &) { _rebuildTiles(); }));
        scope->watch(this, baseCurrencySymbolProvider, whileAlive(this, [this](const QString &) { _rebuildTiles(); }));
    }
    _followLanguage();
    _retranslate();
    loadPage(true);
}

ProductListScreen::~ProductListScreen() = default;

QList<VChip *> ProductListScreen::mainChips() const
{
    return _mainRow->chips();
}

QList<VChip *> ProductListScreen::subChips() const
{
    return _subRow->chips();
}

// isHidden() reports the row's own state, whereas isVisible() would also be false while the screen
// or the window around it isn't shown.
bool ProductListScreen::showsSubRow() const
{
    return !_subRow->widget()->isHidden();
}

std::vector<Category> ProductListScreen::_categories() const
{
    if (!_providerScope())
        return {};
    return _providerScope()->read(productCategoryListProvider).data.value_or(std::vector<Category>{});
}

void ProductListScreen::_retranslate()
{
    FilterableListFrame::_retranslate();
    const ResponsiveContext ctx(this);
    _actions.scan->setTooltip(ctx.text(QStringLiteral("Scan Barcode"), QStringLiteral("مسح الباركود")));
    _actions.more->setToolTip(ctx.text(QStringLiteral("more"), QStringLiteral("المزيد")));
    _actions.sort->setToolTip(ctx.text(QStringLiteral("Sort By"), QStringLiteral("ترتيب حسب")));
    _actions.refresh->setTooltip(ctx.text(QStringLiteral("Refresh"), QStringLiteral("تحديث")));
    _add->setToolTip(ctx.text(QStringLiteral("Add Product"), QStringLiteral("إضافة منتج")));
    emptyState()->actionButton()->setLabel(ctx.text(QStringLiteral("Add Product"), QStringLiteral("إضافة منتج")));
    _rebuildMenus();
    _rebuildChips();
    _rebuildTiles();
}

// Passes on the pager's products even when they are unchanged, unlike _refreshList(): here it is
// the threshold, the symbol or the language that changed, and _buildTile() reads such values as it
// makes a tile.
void ProductListScreen::_rebuildTiles()
{
    _tiles->setItems(_pager->products());
}

void ProductListScreen::_rebuildMenus()
{
    const ResponsiveContext ctx(this);
    const QColor ink = ctx.theme()->palette.text;
    // QMenu::clear() deletes the actions the menu owns and their connections go with them, so a
    // language change leaves no doubled entries or handlers.
    _actions.moreMenu->clear();
    auto entry = [&](MaterialIcon icon, const char *value, const char *english, const char *arabic,
                     std::function<void()> run) {
        QAction *action = _actions.moreMenu->addAction(icon.toIcon(ink, 18), ctx.text(QString::fromUtf8(english), QString::fromUtf8(arabic)));
        action->setData(QString::fromLatin1(value));
        connect(action, &QAction::triggered, this, whileAlive(this, [run] { run(); }));
    };
    entry(MaterialIcon::add, "quickAdd", "Quick Add", "إضافة سريعة", [this] { showQuickAddProduct(this); });
    entry(MaterialIcon::edit, "quickEntry", "Quick Product Entry", "إدخال المنتجات السريع",
          [this] { _openRoute(QStringLiteral("product-quick-entry")); });
    entry(MaterialIcon::edit, "quickEdit", "Quick Edit Product", "تعديل منتج سريع",
          [this] { _openRoute(QStringLiteral("product-quick-edit")); });
    _actions.moreMenu->addSeparator();
    entry(MaterialIcon::download, "export", "Export Products", "تصدير المنتجات",
          [this] { _openRoute(QStringLiteral("product-export")); });
    entry(MaterialIcon::upload, "import", "Import Products", "استيراد المنتجات",
          [this] { _openRoute(QStringLiteral("product-import")); });

    _actions.sortMenu->clear();
    const std::pair<Sort, std::pair<const char *, const char *>> sorts[] = {
        {Sort::nameAsc, {"Name (A-Z)", "الاسم (أ-ي)"}},
        {Sort::priceAsc, {"Price (Lowest)", "السعر (الأقل)"}},
        {Sort::priceDesc, {"Price (Highest)", "السعر (الأعلى)"}},
        {Sort::newest, {"Newest", "الأحدث"}},
    };
    for (const auto &[sort, texts] : sorts) {
        QAction *action = _actions.sortMenu->addAction(ctx.text(QString::fromUtf8(texts.first), QString::fromUtf8(texts.second)));
        action->setData(sortName(sort));
        const Sort chosen = sort;
        connect(action, &QAction::triggered, this, whileAlive(this, [this, chosen] { setSort(chosen); }));
    }
}

// Derives both rows from one flat list by parent id. With A at the top, B under A and C under B,
// the first row offers A, and once A is chosen the second offers B. C gets no chip, as the second
// row holds direct children of the main category.
void ProductListScreen::_rebuildChips()
{
    const ResponsiveContext ctx(this);
    const bool rtl = ctx.isRtl();
    const std::vector<Category> categories = _categories();
    const QString all = ctx.text(QStringLiteral("All"), QStringLiteral("الكل"));

    // The rows are filled from pointers into categories, so that local copy has to outlive both
    // fill() calls and must not be changed between them.
    std::vector<const Category *> roots;
    for (const Category &c : categories)
        if (!c.parentId || c.parentId->isEmpty())
            roots.push_back(&c);
    _mainRow->fill(roots, _mainCategory, all, rtl,
                   whileAlive(this, [this](std::optional<QString> id) { selectCategory(std::move(id)); }));

    std::vector<const Category *> children;
    if (_mainCategory)
        for (const Category &c : categories)
            if (c.parentId == *_mainCategory)
                children.push_back(&c);
    _subRow->fill(children, _subCategory, all, rtl,
                  whileAlive(this, [this](std::optional<QString> id) { selectSub(std::move(id)); }));
    _mainRow->fit();
    _subRow->fit();
}

void ProductListScreen::resizeEvent(QResizeEvent *event)
{
    FilterableListFrame::resizeEvent(event);
    _mainRow->fit();
    _subRow->fit();
}

// While the pager loads, the tiles are left as they are and the loading state is shown. After that
// the grid gets new items when they differ from its own, so a changed signal with the same
// products doesn't set them again; the empty state is decided last, from the pager's list.
void ProductListScreen::_refreshList()
{
    if (_pager->isLoading()) {
        _showLoading();
        return;
    }
    if (_tiles->items() != _pager->products())
        _tiles->setItems(_pager->products());
    _showAnswer(_pager->products().empty());
}

// The look is a snapshot, hence the watches set in the constructor. The clock's moment is turned
// into local time before its date is taken: 23:30 UTC is already the next day at UTC+3. Without a
// scope the system date stands in, and the threshold and symbol keep the look's defaults.
QWidget *ProductListScreen::_buildTile(const Product &product, QWidget *parent)
{
    ProductListTileLook look;
    if (ProviderScope *scope = _providerScope()) {
        look.lowStockThreshold = scope->read(lowStockThresholdProvider);
        look.currencySymbol = scope->read(baseCurrencySymbolProvider);
        look.today = scope->read(clockProvider)->now().toLocalTime().date();
    } else {
        look.today = QDate::currentDate();
    }
    look.column = _tiles->isGridLayout();
    // The handlers outlive this call, so they hold the id or a copy of the product, not the
    // reference.
    const QString id = product.id;
    ProductListTileActions actions{
        .onTap = whileAlive(this, [this, id] { _openDetail(id); }),
        .onLongPress = whileAlive(this, [this, product] { showQuickEditProduct(this, product); }),
        .onDelete = whileAlive(this, [this, product] { confirmDelete(product); }),
    };
    return new ProductListTile(product, std::move(actions), std::move(look), parent);
}

QCoro::Task<void> ProductListScreen::loadPage(bool reset)
{
    auto loading = _pager->loadPage(reset);
    co_await loading;
}

void ProductListScreen::_onSearch(const QString &text)
{
    _pager->setSearch(text);
    loadPage(true);
}

void ProductListScreen::setSort(Sort sort)
{
    _sort = sort;
    _pager->setSort(sortName(sort));
    loadPage(true);
}

// A main category stands for itself and everything below it: with B under A and C under B,
// choosing A filters by A, B and C. The sub-category is dropped because it belonged to the former
// main category, and a missing id, the All chip, lifts the filter.
void ProductListScreen::selectCategory(std::optional<QString> id)
{
    _mainCategory = id;
    _subCategory.reset();
    if (!id) {
        _pager->setCategoryFilter(std::nullopt);
    } else {
        QStringList ids{*id};
        ids << ProductDisplay::collectDescendants(*id, _categories());
        _pager->setCategoryFilter(ids);
    }
    _rebuildChips();
    loadPage(true);
}

// Without an id the filter widens again to the main category and its descendants, the same set
// selectCategory() builds. With neither, the pager's filter is left alone.
void ProductListScreen::selectSub(std::optional<QString> id)
{
    _subCategory = id;
    if (id) {
        // Only what is filed directly under the child, not its own sub-categories.
        _pager->setCategoryFilter(QStringList{*id});
    } else if (_mainCategory) {
        QStringList ids{*_mainCategory};
        ids << ProductDisplay::collectDescendants(*_mainCategory, _categories());
        _pager->setCategoryFilter(ids);
    }
    _rebuildChips();
    loadPage(true);
}

// Takes the product by value: the coroutine keeps its own copy while the dialog is open and the
// tile it came from may have been rebuilt.
QCoro::Task<void> ProductListScreen::confirmDelete(Product product)
{
    if (!_providerScope())
        co_return;
    QPointer<ProductListScreen> self(this);
    const ResponsiveContext ctx(this);
    const QString deleted = ctx.text(QStringLiteral("Product deleted"), QStringLiteral("تم حذف المنتج"));
    auto asking = VConfirmDialog::show(this,
                                       ctx.text(QStringLiteral("Are you sure you want to delete this product?"),
                                                QStringLiteral("هل أنت متأكد من حذف هذا المنتج؟")),
                                       ctx.text(QStringLiteral("Delete"), QStringLiteral("حذف")),
                                       {.destructive = true, .dsIcon = VIconData::trash});
    const bool confirmed = co_await asking;
    if (!confirmed || !self)
        co_return;
    std::shared_ptr<ProductRepository> repository = self->_providerScope()->read(productRepositoryProvider);
    try {
        auto removing = repository->remove(product.id);
        co_await removing;
    } catch (...) {
        debugLog(QStringLiteral("ProductList"), QStringLiteral("could not delete ") + product.id + QStringLiteral(": ")
                                                    + exceptionText(std::current_exception()));
        co_return;
    }
    // The repository's removal is done by now; if the screen has gone meanwhile, just the list
    // update and the toast are skipped. Otherwise the row is taken out of the pager without
    // starting a load.
    if (!self)
        co_return;
    self->_pager->removeProduct(product.id);
    VToast::show(self, deleted, {.kind = VToastKind::ok});
}

QCoro::Task<void> ProductListScreen::_openAdd()
{
    QPointer<ProductListScreen> self(this);
    auto router = AppRouter::of(this);
    if (!router)
        co_return;
    auto pushed = router->pushNamed(QStringLiteral("product-add"));
    co_await pushed;
    if (self)
        self->loadPage(true);
}

QCoro::Task<void> ProductListScreen::_openDetail(QString id)
{
    QPointer<ProductListScreen> self(this);
    auto router = AppRouter::of(this);
    if (!router)
        co_return;
    auto pushed = router->pushNamed(QStringLiteral("product-detail"), {{QStringLiteral("id"), id}});
    co_await pushed;
    if (self)
        self->loadPage(true);
}

// Unlike _openAdd() and _openDetail(), this and _scanProduct() wait for nothing and start no load
// afterwards.
void ProductListScreen::_openRoute(const QString &name)
{
    openNamed(this, name);
}

void ProductListScreen::_scanProduct()
{
    openNamed(this, QStringLiteral("scanner"), {}, {{QStringLiteral("mode"), QStringLiteral("productSearch")}});
}

} // namespace velmora
