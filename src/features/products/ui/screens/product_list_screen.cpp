#include "features/products/ui/screens/product_list_screen.h"

#include "core/l10n/locale_provider.h"
#include "core/platform/clock.h"
#include "core/platform/debug_log.h"
#include "core/platform/exception_text.h"
#include "core/platform/provider_scope.h"
#include "core/router/app_router.h"
#include "core/router/ui/page_app_bar.h"
#include "core/router/ui/screen_registry.h"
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
#include "shared/widgets/adaptive_item_grid.h"
#include "shared/widgets/list_view_mode_action.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_chip.h"
#include "shared/widgets/v_confirm_dialog.h"
#include "shared/widgets/v_empty_state.h"
#include "shared/widgets/v_floating_button.h"
#include "shared/widgets/v_icon_button.h"
#include "shared/widgets/v_list_states.h"
#include "shared/widgets/v_search_bar.h"
#include "shared/widgets/v_text.h"
#include "shared/widgets/v_toast.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace velmora {

namespace {

// How close to the end of the list the next page is asked for.
constexpr int kLoadMoreDistance = 300;

const ScreenRegistration productListScreens{
    {"/products", [](const RouteMatch &) -> QWidget * { return new ProductListScreen; }},
};

} // namespace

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

ProductListScreen::ProductListScreen(QWidget *parent) : QWidget(parent), _scope(ProviderScope::of(this))
{
    setObjectName(QStringLiteral("productList"));
    QPointer<ProductListScreen> self(this);
    _pager = new ProductListPager(_scope ? ProductListPager::readerOf(_scope->read(productRepositoryProvider))
                                         : ProductListPager::PageReader{},
                                  this);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    _bar = new PageAppBar(QString(), this);
    _actions = addProductListBarActions(_bar, whileAlive(this, [this] { _scanProduct(); }),
                                        whileAlive(this, [this] { loadPage(true); }));
    layout->addWidget(_bar);

    auto *searchRow = new QVBoxLayout;
    searchRow->setContentsMargins(16, 12, 16, 4);
    _search = new VSearchBar(whileAlive(this, [this](const QString &text) { _onSearch(text); }), {.debounceMs = 300}, this);
    _search->setObjectName(QStringLiteral("productSearch"));
    searchRow->addWidget(_search);
    layout->addLayout(searchRow);
    _mainRow = std::make_unique<ProductChipRow>(this, QStringLiteral("productCategoryChips"));
    layout->addWidget(_mainRow->widget());
    _subRow = std::make_unique<ProductChipRow>(this, QStringLiteral("productSubCategoryChips"));
    layout->addWidget(_subRow->widget());

    auto *grid = new AdaptiveItemGrid<Product>(
        QStringLiteral("products"), {},
        [self](const Product &product, QWidget *parent) -> QWidget * {
            return self ? self->_buildTile(product, parent) : new QWidget(parent);
        },
        QMarginsF(16, 8, 16, 88), 1.1, this);
    _grid = grid;
    _grid->setObjectName(QStringLiteral("productGrid"));
    auto applyRatio = [grid](ListViewMode mode) { grid->setChildAspectRatio(mode == ListViewMode::grid3 ? 0.85 : 1.1); };
    connect(_grid, &AdaptiveItemGridBase::modeChanged, this, applyRatio);
    applyRatio(_grid->mode());
    connect(_grid->verticalScrollBar(), &QScrollBar::valueChanged, this, whileAlive(this, [this] { _onScroll(); }));
    connect(_grid->verticalScrollBar(), &QScrollBar::rangeChanged, this, whileAlive(this, [this] { _onScroll(); }));

    _empty = new VEmptyState(QString(), {.icon = MaterialIcon::inventory2, .actionLabel = QStringLiteral(" "),
                                         .onAction = whileAlive(this, [this] { _openAdd(); })},
                             this);
    _empty->setObjectName(QStringLiteral("productsEmpty"));
    _states = new VListStates(_grid, _empty, this);
    layout->addWidget(_states, 1);

    _add = new VFloatingButton(MaterialIcon::add, whileAlive(this, [this] { _openAdd(); }), this);
    _add->setObjectName(QStringLiteral("productAdd"));

    connect(_pager, &ProductListPager::changed, this, whileAlive(this, [this] { _refreshList(); }));
    if (_scope) {
        _scope->watch(this, productCategoryListProvider, whileAlive(this, [this](const StreamSnapshot<std::vector<Category>> &) {
            _rebuildChips();
        }));
        const std::function<void()> rebuildTiles = whileAlive(this, [this] { static_cast<AdaptiveItemGrid<Product> *>(_grid)->setItems(_pager->products()); });
        _scope->watch(this, lowStockThresholdProvider, [rebuildTiles](const qint64 &) { rebuildTiles(); });
        _scope->watch(this, baseCurrencySymbolProvider, [rebuildTiles](const QString &) { rebuildTiles(); });
        _scope->watch(this, appLocalizationsProvider, whileAlive(this, [this, rebuildTiles](const std::shared_ptr<const AppLocalizations> &) {
            _retranslate();
            _rebuildChips();
            rebuildTiles();
        }));
    }
    _retranslate();
    _rebuildChips();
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

bool ProductListScreen::showsSubRow() const
{
    return !_subRow->widget()->isHidden();
}

std::vector<Category> ProductListScreen::_categories() const
{
    if (!_scope)
        return {};
    return _scope->read(productCategoryListProvider).data.value_or(std::vector<Category>{});
}

void ProductListScreen::_retranslate()
{
    const ResponsiveContext ctx(this);
    _bar->setTitle(ctx.text(QStringLiteral("Products"), QStringLiteral("المنتجات")));
    _actions.scan->setTooltip(ctx.text(QStringLiteral("Scan Barcode"), QStringLiteral("مسح الباركود")));
    _actions.more->setToolTip(ctx.text(QStringLiteral("more"), QStringLiteral("المزيد")));
    _actions.sort->setToolTip(ctx.text(QStringLiteral("Sort By"), QStringLiteral("ترتيب حسب")));
    _actions.refresh->setTooltip(ctx.text(QStringLiteral("Refresh"), QStringLiteral("تحديث")));
    _add->setToolTip(ctx.text(QStringLiteral("Add Product"), QStringLiteral("إضافة منتج")));
    _empty->titleText()->setText(ctx.text(QStringLiteral("No products found"), QStringLiteral("لا توجد منتجات")));
    _empty->actionButton()->setLabel(ctx.text(QStringLiteral("Add Product"), QStringLiteral("إضافة منتج")));
    _rebuildMenus();
}

void ProductListScreen::_rebuildMenus()
{
    const ResponsiveContext ctx(this);
    const QColor ink = ctx.theme()->palette.text;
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

void ProductListScreen::_rebuildChips()
{
    const ResponsiveContext ctx(this);
    const bool rtl = ctx.isRtl();
    const std::vector<Category> categories = _categories();
    const QString all = ctx.text(QStringLiteral("All"), QStringLiteral("الكل"));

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
    QWidget::resizeEvent(event);
    _mainRow->fit();
    _subRow->fit();
}

void ProductListScreen::_refreshList()
{
    auto *grid = static_cast<AdaptiveItemGrid<Product> *>(_grid);
    if (_pager->isLoading()) {
        _states->showLoading();
        return;
    }
    if (grid->items() != _pager->products())
        grid->setItems(_pager->products());
    if (_pager->products().empty())
        _states->showEmpty();
    else
        _states->showContent();
}

QWidget *ProductListScreen::_buildTile(const Product &product, QWidget *parent)
{
    ProductListTileLook look;
    if (_scope) {
        look.lowStockThreshold = _scope->read(lowStockThresholdProvider);
        look.currencySymbol = _scope->read(baseCurrencySymbolProvider);
        look.today = _scope->read(clockProvider)->now().toLocalTime().date();
    } else {
        look.today = QDate::currentDate();
    }
    look.column = _grid->isGridLayout();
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

void ProductListScreen::_onScroll()
{
    if (_states->face() != VListStates::Face::content)
        return;
    const QScrollBar *bar = _grid->verticalScrollBar();
    if (bar->value() > bar->maximum() - kLoadMoreDistance)
        loadPage(false);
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

QCoro::Task<void> ProductListScreen::confirmDelete(Product product)
{
    if (!_scope)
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
    std::shared_ptr<ProductRepository> repository = self->_scope->read(productRepositoryProvider);
    try {
        auto removing = repository->remove(product.id);
        co_await removing;
    } catch (...) {
        debugLog(QStringLiteral("ProductList"), QStringLiteral("could not delete ") + product.id + QStringLiteral(": ")
                                                    + exceptionText(std::current_exception()));
        co_return;
    }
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

void ProductListScreen::_openRoute(const QString &name)
{
    if (auto router = AppRouter::of(this)) {
        auto pushed = router->pushNamed(name);
        Q_UNUSED(pushed);
    }
}

void ProductListScreen::_scanProduct()
{
    if (auto router = AppRouter::of(this)) {
        auto pushed = router->pushNamed(QStringLiteral("scanner"), {}, {{QStringLiteral("mode"), QStringLiteral("productSearch")}});
        Q_UNUSED(pushed);
    }
}

} // namespace velmora
