#pragma once

#include "core/db/tables/products_table.h"

#include <QListView>
#include <QStackedWidget>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace velmora {

class ImageLoader;
class ProviderScope;
class VEmptyState;
class VLoadingShimmer;
class VText;

// The product cards, as many to a row as counter-sized cards fit in the grid's own width, drawn
// only as they scroll into view and read a page at a time, so a catalogue of any size costs the
// same.
class ProductGrid : public QStackedWidget {
    Q_OBJECT
public:
    explicit ProductGrid(std::function<void(const Product &)> onTap, QWidget *parent = nullptr);
    // The products the grid holds, in the list's order: the whole list while it is short, else
    // the pages read last.
    std::vector<Product> products() const;
    // How many products the list has.
    int count() const;
    // Calls the tap callback with the product at that position (when it is held).
    void tap(int index);
    int columns() const;
    static int columnsFor(int availableWidth);
    QListView *view() const { return _view; }
    QString errorText() const;
    bool showsEmptyState() const;
    bool showsLoading() const;
    // The price and the symbol label the card at that position shows.
    QStringList priceLine(int index) const;
    // Whether the card at that position shows its fetched picture (else the placeholder).
    bool showsPicture(int index) const;

private:
    class Model;
    class View;
    void _show();
    ProviderScope *_scope;
    std::shared_ptr<ImageLoader> _loader;
    std::function<void(const Product &)> _onTap;
    Model *_model;
    QListView *_view;
    VLoadingShimmer *_shimmer;
    VEmptyState *_empty;
    VText *_error;
};

} // namespace velmora
