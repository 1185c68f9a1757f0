#include "features/pos/ui/widgets/product_grid.h"

#include "core/platform/provider_scope.h"
#include "core/utils/while_alive.h"
#include "features/currency/providers/currency_providers.h"
#include "features/pos/providers/pos_catalogue_provider.h"
#include "features/pos/providers/pos_product_pages.h"
#include "features/pos/ui/widgets/pos_product_card_delegate.h"
#include "shared/extensions/responsive_context.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/v_empty_state.h"
#include "shared/widgets/v_loading_shimmer.h"
#include "shared/widgets/v_text.h"

#include <QAbstractListModel>
#include <QResizeEvent>
#include <QScrollBar>

namespace velmora {

// The grid's list as the view sees it: every product of the list counts as a row, and a row's
// product is read with its page when the view first asks for it.
class ProductGrid::Model : public QAbstractListModel {
public:
    Model(PosProductPages::PageReader reader, QObject *parent)
        : QAbstractListModel(parent), pages(std::move(reader), kPosProductPageRows, kKeptPages, this)
    {
        connect(&pages, &PosProductPages::rowsArrived, this,
                [this](int first, int last) { Q_EMIT dataChanged(index(first), index(last)); });
    }
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : pages.count(); }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || role != Qt::DisplayRole)
            return {};
        const Product *p = pages.held(index.row());
        return p ? QVariant(p->name) : QVariant();
    }
    // Returns whether the list is another one (a new query), which the view shows from its top.
    bool set(PosProductWindow window)
    {
        const bool otherList = !(window.query == pages.query());
        if (otherList || window.count != pages.count()) {
            beginResetModel();
            pages.setWindow(std::move(window));
            endResetModel();
        } else {
            pages.setWindow(std::move(window));
            if (pages.count() > 0)
                Q_EMIT dataChanged(index(0), index(pages.count() - 1));
        }
        return otherList;
    }
    // Enough pages for the cards of a tall screen and the pages read ahead on either side.
    static constexpr int kKeptPages = 6;
    PosProductPages pages;
};

class ProductGrid::View : public QListView {
public:
    View(ProductGrid *grid, PosProductCardDelegate *delegate) : QListView(grid), _delegate(delegate)
    {
        // Rows of cards as a wrapping list: the icon mode places every item of the list one by one
        // at each layout (tens of milliseconds and a rectangle each over a big catalogue), where a
        // list of cells of one size is laid out by arithmetic. Both draw the same grid.
        setViewMode(QListView::ListMode);
        setFlow(QListView::LeftToRight);
        setWrapping(true);
        setMovement(QListView::Static);
        setResizeMode(QListView::Adjust);
        setUniformItemSizes(true);
        setSelectionMode(QAbstractItemView::NoSelection);
        setFrameShape(QFrame::NoFrame);
        setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setMouseTracking(true);
        setStyleSheet(QStringLiteral("QListView { background: transparent; border: none; }"));
        setItemDelegate(delegate);
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        // Cells 0.72 as wide as high, 10 apart (each card keeps 5 of its cell's edge), filling the width.
        const int width = viewport()->width() - 12;
        const int cols = ProductGrid::columnsFor(width);
        const int cell = std::max(80, width / cols);
        _delegate->setCell(QSize(cell, int(cell / 0.72)));
        setGridSize(QSize(cell, int(cell / 0.72)));
        QListView::resizeEvent(event);
    }

private:
    PosProductCardDelegate *_delegate;
};

ProductGrid::ProductGrid(std::function<void(const Product &)> onTap, QWidget *parent)
    : QStackedWidget(parent), _scope(ProviderScope::of(parent ? parent : this)), _onTap(std::move(onTap))
{
    setObjectName(QStringLiteral("productGrid"));
    PosProductPages::PageReader pageReader;
    if (_scope) {
        // Read at each page (the scope outlives its screens): a database reopened after a restore
        // brings another repository.
        pageReader = [scope = _scope](PosProductQuery query, int offset, int limit) {
            return scope->read(posRepositoryProvider)->productPage(std::move(query), offset, limit);
        };
    }
    _model = new Model(std::move(pageReader), this);
    if (_scope) {
        _loader = _scope->read(imageLoaderProvider);
        // A fetched picture repaints the cards; the cards ask the loader again as they are drawn.
        connect(_loader.get(), &ImageLoader::finished, this, [this](const QString &, bool) { _view->viewport()->update(); });
    }
    auto *delegate = new PosProductCardDelegate(this, [model = _model](int row) { return model->pages.at(row); }, _loader);
    _view = new View(this, delegate);
    _view->setModel(_model);
    connect(_view, &QListView::clicked, this, [this](const QModelIndex &index) { tap(index.row()); });
    addWidget(_view);
    _shimmer = new VLoadingShimmer({.type = VShimmerType::grid, .count = 8}, this);
    // A stack is as tall as its tallest page, shown or not: eight placeholder cards laid out at
    // full height would make the window taller than a tablet's screen. The shimmer takes the
    // grid's place at whatever height the grid has.
    _shimmer->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
    addWidget(_shimmer);
    _empty = new VEmptyState(QString(), {.icon = MaterialIcon::storefront, .tone = VEmptyTone::neutral}, this);
    addWidget(_empty);
    _error = new VText(QString(), ResponsiveContext(this).theme()->textTheme.bodyMedium, this);
    _error->setAlignment(Qt::AlignCenter);
    addWidget(_error);
    if (_scope) {
        _scope->watch(this, posProductsProvider, whileAlive(this, [this](const StreamSnapshot<PosProductWindow> &) { _show(); }));
        _scope->watch(this, displayMoneyProvider, whileAlive(this, [this](const DisplayMoney &) { _view->viewport()->update(); }));
    }
    _show();
}

int ProductGrid::columnsFor(int availableWidth)
{
    // Steps of 2, 3 and 4 columns at 600 and 900 leave the grid beside the cart of a 1280 x 800
    // counter screen (about 590 wide) with two cards of 290 x 400, two to four in view. Columns
    // follow from a counter-sized cell instead, 140 wide with its gap, so the cards stay between
    // 130 and about 165 wide at any width; two columns at the least, as on a phone.
    constexpr int minimumCell = 140;
    return std::max(2, availableWidth / minimumCell);
}

int ProductGrid::columns() const
{
    return columnsFor(_view->viewport()->width() - 12);
}

std::vector<Product> ProductGrid::products() const
{
    return _model->pages.heldProducts();
}

int ProductGrid::count() const
{
    return _model->pages.count();
}

void ProductGrid::tap(int index)
{
    if (const Product *p = _model->pages.held(index); p && _onTap)
        _onTap(*p);
}

QString ProductGrid::errorText() const
{
    return currentWidget() == _error ? _error->text() : QString();
}

bool ProductGrid::showsEmptyState() const
{
    return currentWidget() == _empty;
}

QStringList ProductGrid::priceLine(int index) const
{
    const Product *p = _model->pages.held(index);
    if (!p)
        return {};
    return PosProductCardDelegate::cardPriceLine(*p, _scope ? _scope->read(displayMoneyProvider) : DisplayMoney{});
}

bool ProductGrid::showsPicture(int index) const
{
    const Product *p = _model->pages.held(index);
    if (!_loader || !p)
        return false;
    const auto &image = p->image;
    return image && _loader->cached(*image).has_value();
}

bool ProductGrid::showsLoading() const
{
    return currentWidget() == _shimmer;
}

void ProductGrid::_show()
{
    if (!_scope)
        return;
    const ResponsiveContext ctx(this);
    const auto snapshot = _scope->read(posProductsProvider);
    if (snapshot.error) {
        _error->setText(ctx.text(QStringLiteral("Error"), QStringLiteral("خطأ")) + QStringLiteral(": ") + *snapshot.error);
        _error->setTextStyle(ctx.theme()->textTheme.bodyMedium.withColor(ctx.theme()->kit.danger));
        setCurrentWidget(_error);
        return;
    }
    if (!snapshot.data) {
        setCurrentWidget(_shimmer);
        return;
    }
    if (_model->set(*snapshot.data))
        _view->scrollToTop();
    if (snapshot.data->count == 0) {
        _empty->titleText()->setText(ctx.text(QStringLiteral("No products found"), QStringLiteral("لا توجد منتجات")));
        setCurrentWidget(_empty);
        return;
    }
    setCurrentWidget(_view);
}

} // namespace velmora
