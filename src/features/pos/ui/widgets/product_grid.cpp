#include "features/pos/ui/widgets/product_grid.h"

#include "core/platform/provider_scope.h"
#include "core/utils/while_alive.h"
#include "features/currency/providers/currency_providers.h"
#include "features/pos/providers/pos_catalogue_provider.h"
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

class ProductGrid::Model : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(products.size()); }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || index.row() >= int(products.size()))
            return {};
        if (role == Qt::DisplayRole)
            return products[size_t(index.row())].name;
        return {};
    }
    void set(std::vector<Product> next)
    {
        beginResetModel();
        products = std::move(next);
        endResetModel();
    }
    std::vector<Product> products;
};


class ProductGrid::View : public QListView {
public:
    View(ProductGrid *grid, PosProductCardDelegate *delegate) : QListView(grid), _delegate(delegate)
    {
        setViewMode(QListView::IconMode);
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
    _model = new Model(this);
    if (_scope) {
        _loader = _scope->read(imageLoaderProvider);
        // A fetched picture repaints the cards; the cards ask the loader again as they are drawn.
        connect(_loader.get(), &ImageLoader::finished, this, [this](const QString &, bool) { _view->viewport()->update(); });
    }
    auto *delegate = new PosProductCardDelegate(this, &_model->products, _loader);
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
        _scope->watch(this, posProductsProvider, whileAlive(this, [this](const StreamSnapshot<std::vector<Product>> &) { _show(); }));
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
    return _model->products;
}

void ProductGrid::tap(int index)
{
    if (index >= 0 && index < int(_model->products.size()) && _onTap)
        _onTap(_model->products[size_t(index)]);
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
    if (index < 0 || index >= int(_model->products.size()))
        return {};
    return PosProductCardDelegate::cardPriceLine(_model->products[size_t(index)], _scope ? _scope->read(displayMoneyProvider) : DisplayMoney{});
}

bool ProductGrid::showsPicture(int index) const
{
    if (!_loader || index < 0 || index >= int(_model->products.size()))
        return false;
    const auto &image = _model->products[size_t(index)].image;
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
    _model->set(*snapshot.data);
    if (snapshot.data->empty()) {
        _empty->titleText()->setText(ctx.text(QStringLiteral("No products found"), QStringLiteral("لا توجد منتجات")));
        setCurrentWidget(_empty);
        return;
    }
    setCurrentWidget(_view);
}

} // namespace velmora
