#pragma once

// The state of the quick product edit grid as a table model: stored products read 20 at a time by
// search, category and stock level, one row each, whose cells the user changes in place, and Save
// Changes, which writes every changed row through the product store, one after the other.
//
// A row is changed when a cell differs from the product it was made from (numbers read as typed,
// the stored value standing in for a cell that is not a number its column takes, which the grid
// marks). Prices are shown with every decimal they hold, so loading a row changes nothing. After a save in which
// some rows failed, each saved row takes the product as now stored as its reference, so a second
// save sends only the rows still failing. No load runs while a save does.

#include "core/db/tables/products_table.h"
#include "features/products/providers/quick_product_grid_model.h"

#include <QCoroTask>
#include <QDateTime>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace velmora {

class ProductRepository;

// One product in the grid.
struct QuickEditRow : QuickGridRow {
    Product product; // as loaded (or as stored after a save): what the cells are compared with

    // Prices, tax and discount with at least two decimals and all they hold (12.5 as 12.50, 3.335
    // as 3.335); the quantity as a decimal with at least one decimal (5 as 5.0), which the
    // quantity cell keeps editable as it stands.
    static QuickEditRow from(const Product &product, quint64 serial = 0);

    // The values a save sends: a cell that is not a number stands for the stored value.
    double sellingPriceValue() const;
    double purchasePriceValue() const;
    double quantityValue() const;
    double taxValue() const;
    double discountValue() const;

    bool isDirty() const;
    // The quantity cell against the stored quantity.
    double quantityDelta() const;
};

class QuickProductEditModel : public QuickProductGridModel {
    Q_OBJECT
public:
    enum Role {
        KeyRole = Qt::UserRole + 1, // a column of editColumns(), or "marker"
        HintRole,
        DirtyRole,                  // any cell: whether the row is changed
        DeltaRole,                  // the quantity cell: quantityDelta()
    };

    struct SaveOutcome {
        bool busy = false;          // a load or another save runs: nothing was tried
        bool nothingToSave = false; // no changed row
        int updated = 0;
        int failed = 0;
    };

    static inline const QString kMarkerKey = QStringLiteral("marker");
    static constexpr int kMarkerWidth = 60;
    static constexpr int kLowStockBound = 5;

    QuickProductEditModel(std::function<std::shared_ptr<AppDatabase>()> database,
                          std::shared_ptr<ProductRepository> products, QObject *parent = nullptr);

    // Model columns: every column of editColumns() in order, then the marker cell.
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    const std::vector<QuickEditRow> &rows() const { return _rows; }
    const QuickGridRow &gridRow(int row) const override { return _rows[size_t(row)]; }
    int modifiedCount() const;

    // Used by the next load.
    void setSearch(QString text) { _search = std::move(text); }
    QString search() const { return _search; }
    void setCategoryFilter(std::optional<QString> id) { _categoryId = std::move(id); }
    std::optional<QString> categoryFilter() const { return _categoryId; }
    void setStockFilter(QString filter);
    QString stockFilter() const { return _stockFilter; }

    bool isLoading() const { return _loading; }
    bool isLoadingMore() const { return _loadingMore; }
    bool isSaving() const { return _saving; }
    bool hasMore() const { return _hasMore; }
    int offset() const { return _offset; }

    // "all" keeps every product; "in_stock" those above 5, "low_stock" those above 0 and at most
    // 5, "out_of_stock" those at exactly 0; any other text keeps every product.
    static std::vector<Product> _applyStockFilter(std::vector<Product> page, const QString &filter);
    // The quantity badge: "" for no change, "+3", "-2", "+1.50".
    static QString deltaText(double delta);

    QCoro::Task<void> _loadProducts();
    QCoro::Task<void> _loadMoreProducts();
    QCoro::Task<SaveOutcome> _saveChanges();

Q_SIGNALS:
    // The loading, saving and paging flags changed.
    void stateChanged();
    // A page could not be read; the loading flags are cleared.
    void loadFailed(const QString &message);

private:
    void _setSaving(bool saving);
    void _append(std::vector<Product> products);
    // Reads the page at `offset` and appends the rows the stock filter keeps, then clears `busy`
    // (the flag of the load that asked); an answer of an older generation is dropped.
    QCoro::Task<void> _appendPage(int offset, quint64 generation, bool QuickProductEditModel::*busy);

    std::shared_ptr<ProductRepository> _products;
    std::vector<QuickEditRow> _rows;
    QString _search;
    std::optional<QString> _categoryId;
    QString _stockFilter = QStringLiteral("all");
    bool _loading = false;
    bool _loadingMore = false;
    bool _saving = false;
    bool _hasMore = false;
    int _offset = 0;
    quint64 _nextSerial = 0;
    // Each first-page load starts a new generation; pages of an older one are dropped.
    quint64 _generation = 0;
};

} // namespace velmora
