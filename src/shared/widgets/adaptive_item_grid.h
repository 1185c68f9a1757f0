#pragma once

// A list screen's items laid out by the screen's view mode: a list with gaps, a grid of two or
// three columns, or compact rows with hairline dividers. Only the rows in view (and one row beyond
// each edge) have widgets, so lists of any length scroll at the same cost.
//
//     auto *grid = new AdaptiveItemGrid<Product>(QStringLiteral("products"), products,
//         [](const Product &p, QWidget *parent) { return new ProductCard(p, parent); },
//         QMarginsF(16, 16, 16, 16), 1.1, this);
//     grid->setItems(updated);

#include "shared/filters/list_view_mode.h"

#include <QAbstractScrollArea>
#include <QMarginsF>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace velmora {

class AdaptiveItemGridBase : public QAbstractScrollArea {
    Q_OBJECT
public:
    // Between list rows, and between grid rows and columns.
    static constexpr int gap = 10;
    using IndexBuilder = std::function<QWidget *(int index, QWidget *parent)>;

    // An empty screen key follows no setting: the items stay a list unless `setFixedMode` says
    // otherwise.
    explicit AdaptiveItemGridBase(QString screenKey, QWidget *parent = nullptr);
    ~AdaptiveItemGridBase() override;

    const QString &screenKey() const;
    ListViewMode mode() const;
    // Lays the items out in this mode from now on, whatever the screen's setting says: for a list
    // that no view-mode control governs, such as a report's rows under thin dividers.
    void setFixedMode(ListViewMode mode);
    // 2 or 3 in the grid modes, else 1.
    int columns() const;
    bool isGridLayout() const { return columns() > 1; }
    bool isCompactLayout() const { return mode() == ListViewMode::compact; }

    // Outer insets; left and right are the absolute sides whatever the text direction.
    void setPadding(const QMarginsF &padding);
    QMarginsF padding() const;
    // The insets the current layout applies: the grid drops the top, compact halves the sides.
    QMargins effectivePadding() const;
    // Width divided by height of a grid tile; unset gives 1.0 with two columns and 0.75 with three.
    void setChildAspectRatio(std::optional<qreal> ratio);
    qreal tileAspectRatio() const;

    int itemCount() const;
    // Indexes that have a widget now, in order.
    std::vector<int> builtIndexes() const;
    // The item's widget, or null when it is out of view.
    QWidget *itemWidget(int index) const;
    // Where the item is in the scrolled content (rows not yet measured use an estimated height).
    QRect itemRect(int index) const;
    int contentHeight() const;
    // Rows up to this many views below the visible ones are built while the event loop is idle, a
    // slice at a time, and built rows within that reach above and below are kept: a page down then
    // shows rows built beforehand instead of building a page of them in one frame. 0 (the
    // default): only the rows in view and one beyond each edge have widgets.
    void setPrefetchPages(int pages);
    int prefetchPages() const;
    int scrollOffset() const;
    void setScrollOffset(int offset);
    void scrollToIndex(int index);

Q_SIGNALS:
    void modeChanged(ListViewMode mode);

protected:
    // Replaces every item; the widgets in view are built anew, the scroll offset is kept.
    void setSource(int count, IndexBuilder builder);
    // Replaces every item but keeps the widget of each old index that `moved` maps to a new index
    // (-1: to none), so a new selection of the same items builds only the rows that came into view.
    // It is asked only about the indexes that have a widget. Measurements start afresh and the
    // scroll offset is kept.
    void setSource(int count, IndexBuilder builder, const std::function<int(int oldIndex)> &moved);

    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool viewportEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    struct Impl;
    void _applyMode(ListViewMode mode);
    void _relayout();
    bool _ensureRow(int row, int rowWidth);
    void _prefetch();
    std::unique_ptr<Impl> d;
};

template <typename T> class AdaptiveItemGrid : public AdaptiveItemGridBase {
public:
    // Builds the view of one item; the same builder serves every mode. The grid owns the widget.
    using ItemBuilder = std::function<QWidget *(const T &item, QWidget *parent)>;

    AdaptiveItemGrid(QString screenKey, std::vector<T> items, ItemBuilder itemBuilder, QMarginsF padding = {},
                     std::optional<qreal> childAspectRatio = std::nullopt, QWidget *parent = nullptr)
        : AdaptiveItemGridBase(std::move(screenKey), parent)
        , _items(std::make_shared<const std::vector<T>>(std::move(items)))
        , _builder(std::move(itemBuilder))
    {
        setPadding(padding);
        setChildAspectRatio(childAspectRatio);
        _install();
    }

    const std::vector<T> &items() const { return *_items; }
    void setItems(std::vector<T> items)
    {
        _items = std::make_shared<const std::vector<T>>(std::move(items));
        _install();
    }
    // Items another owner holds (a screen's report): the grid reads them in place, without a copy.
    void setSharedItems(std::shared_ptr<const std::vector<T>> items)
    {
        _items = items ? std::move(items) : std::make_shared<const std::vector<T>>();
        _install();
    }

private:
    void _install()
    {
        auto items = _items;
        auto builder = _builder;
        setSource(int(items->size()),
                  [items, builder](int index, QWidget *parent) { return builder((*items)[size_t(index)], parent); });
    }

    std::shared_ptr<const std::vector<T>> _items;
    ItemBuilder _builder;
};

} // namespace velmora
