/*
 * Holds stored products as editable rows, loads them page by page and writes the changed ones
 * back. Each row keeps the product it came from beside the typed cells, and the comparison of the
 * two decides what is marked and what is sent. Page loads carry a generation number, so an answer
 * overtaken by a newer first-page load is dropped. A save copies the changed rows into requests,
 * sends them in turn, then either reloads the grid or refreshes only the rows that went through.
 * Loading and saving exclude each other through the _loading, _loadingMore and _saving flags.
 */
#include "core/utils/formatters.h"
#include "features/products/providers/quick_product_edit_model.h"

#include "core/platform/exception_text.h"
#include "core/utils/entered_text.h"
#include "core/utils/shown_name.h"
#include "features/products/data/product_repository.h"
#include "features/products/providers/product_display.h"

#include <QDebug>
#include <QLocale>
#include <QPointer>

#include <cmath>
#include <map>

namespace velmora {

namespace {

// Returns a reference to a list that lives for the whole run, so the constructor can pass on its
// address.
const std::vector<ColDef> &columnsOfEdit()
{
    return QuickProductColumns::editColumns();
}

QString quantityText(double v)
{
    // The shortest form gives 2.25 as "2.25" and 5 as "5", which the check below turns into "5.0".
    // QString::number ignores the user's locale, so testing for a point is enough.
    QString text = QString::number(v, 'f', QLocale::FloatingPointShortest);
    if (!text.contains(u'.'))
        text += QStringLiteral(".0");
    return text;
}

// A cell that does not read as a number of its kind (a tax above 100, a price beyond any amount,
// letters) stands for the stored value; the grid marks it.
double cellOr(const QString &text, double stored, const NumberField &field)
{
    // Falling back to the stored value also makes an unreadable cell compare as unchanged in
    // isDirty(), so it neither marks the row as changed nor reaches the store.
    return NumberText::read(text, field).number().value_or(stored);
}

// The result is dereferenced unchecked, so the key must be that of a number column. The product's
// discount type is passed along because it takes part in choosing the kind.
NumberField kindOf(const QString &key, const Product &product)
{
    return *QuickProductCells::kindOf(key, false, product.discountType);
}

// What a changed row sends, copied so that the grid can change meanwhile.
struct EditRequest {
    quint64 serial = 0;
    QString id;
    double sellingPrice = 0.0;
    double purchasePrice = 0.0;
    double quantity = 0.0;
    double tax = 0.0;
    ProductUpdateOptions options;
};

EditRequest requestOf(const QuickEditRow &row)
{
    EditRequest r;
    // The serial ties the result of the update back to its row when the save ends.
    r.serial = row.serial;
    r.id = row.product.id;
    r.sellingPrice = row.sellingPriceValue();
    r.purchasePrice = row.purchasePriceValue();
    r.quantity = row.quantityValue();
    r.tax = row.taxValue();
    r.options.code = enteredText(row.code);
    r.options.discount = row.discountValue();
    r.options.categoryId = row.categoryId;
    r.options.brandId = row.brandId;
    r.options.unitId = row.unitId;
    r.options.expiryDate = row.expiryDate;
    // An empty date alone cannot tell a removed date from one that was never set, so the removal
    // is flagged only when the loaded product had a date.
    r.options.clearExpiryDate = !row.expiryDate && row.product.expiryDate.has_value();
    return r;
}

// The product as the update has left it, for a row whose stored copy could not be read back.
Product savedCopy(Product p, const EditRequest &r)
{
    p.sellingPrice = r.sellingPrice;
    p.purchasePrice = r.purchasePrice;
    p.quantity = r.quantity;
    p.tax = r.tax;
    // An option without a value leaves the loaded value standing. Only the expiry date has a flag
    // of its own for being cleared.
    if (r.options.code)
        p.code = r.options.code;
    if (r.options.discount)
        p.discount = *r.options.discount;
    if (r.options.categoryId)
        p.categoryId = r.options.categoryId;
    if (r.options.brandId)
        p.brandId = r.options.brandId;
    if (r.options.unitId)
        p.unitId = r.options.unitId;
    if (r.options.expiryDate)
        p.expiryDate = r.options.expiryDate;
    else if (r.options.clearExpiryDate)
        p.expiryDate.reset();
    return p;
}

} // namespace

// ---- rows ----

QuickEditRow QuickEditRow::from(const Product &product, quint64 serial)
{
    QuickEditRow row;
    row.serial = serial;
    // The whole product is kept as the reference for isDirty() and as the fallback for cells that
    // do not read as numbers.
    row.product = product;
    row.sellingPrice = ProductDisplay::editableDecimals(product.sellingPrice);
    row.purchasePrice = ProductDisplay::editableDecimals(product.purchasePrice);
    row.quantity = quantityText(product.quantity);
    row.code = product.code.value_or(QString());
    row.tax = ProductDisplay::editableDecimals(product.tax);
    row.discount = ProductDisplay::editableDecimals(product.discount);
    row.categoryId = product.categoryId;
    row.brandId = product.brandId;
    row.unitId = product.unitId;
    row.expiryDate = product.expiryDate;
    return row;
}

double QuickEditRow::sellingPriceValue() const
{
    return cellOr(sellingPrice, product.sellingPrice, kindOf(QStringLiteral("sellingPrice"), product));
}

double QuickEditRow::purchasePriceValue() const
{
    return cellOr(purchasePrice, product.purchasePrice, kindOf(QStringLiteral("purchasePrice"), product));
}

double QuickEditRow::quantityValue() const
{
    return cellOr(quantity, product.quantity, kindOf(QStringLiteral("quantity"), product));
}

double QuickEditRow::taxValue() const
{
    return cellOr(tax, product.tax, kindOf(QStringLiteral("tax"), product));
}

double QuickEditRow::discountValue() const
{
    return cellOr(discount, product.discount, kindOf(QStringLiteral("discount"), product));
}

bool QuickEditRow::isDirty() const
{
    // Numbers are compared by value and not by text, so "12.50" equals a stored 12.5. A missing
    // stored code counts as equal to an empty cell, while references and dates are compared as
    // optionals, so clearing one is a change.
    return sellingPriceValue() != product.sellingPrice || purchasePriceValue() != product.purchasePrice
           || quantityValue() != product.quantity || taxValue() != product.tax || discountValue() != product.discount
           || code.trimmed() != product.code.value_or(QString()) || categoryId != product.categoryId
           || brandId != product.brandId || unitId != product.unitId || expiryDate != product.expiryDate;
}

double QuickEditRow::quantityDelta() const
{
    // An unreadable quantity stands for the stored one, so its difference is 0 and deltaText()
    // gives no badge.
    return quantityValue() - product.quantity;
}

// ---- model ----

QuickProductEditModel::QuickProductEditModel(std::function<std::shared_ptr<AppDatabase>()> database,
                                             std::shared_ptr<ProductRepository> products, QObject *parent)
    : QuickProductGridModel({.columns = &columnsOfEdit(), .preferenceKey = QuickProductColumns::editPreferenceKey,
                             .logName = "QuickProductEdit", .trailingKey = kMarkerKey, .trailingWidth = kMarkerWidth},
                            std::move(database), parent)
    , _products(std::move(products))
{
}

int QuickProductEditModel::rowCount(const QModelIndex &parent) const
{
    // A table has no child rows, so a valid parent reports none.
    return parent.isValid() ? 0 : int(_rows.size());
}

int QuickProductEditModel::modifiedCount() const
{
    // Counted afresh on each call, which parses the number cells of every row; no total is kept
    // that could fall out of step.
    int n = 0;
    for (const QuickEditRow &row : _rows)
        if (row.isDirty())
            ++n;
    return n;
}

QVariant QuickProductEditModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= int(_rows.size()))
        return {};
    const QuickEditRow &row = _rows[size_t(index.row())];
    const QString key = keyOf(index.column());
    switch (role) {
    case KeyRole:
        return key;
    case HintRole:
        return _hint(key, _rtl);
    case DirtyRole:
        return row.isDirty();
    case DeltaRole:
        return key == QLatin1String("quantity") ? QVariant(row.quantityDelta()) : QVariant();
    case Qt::ToolTipRole:
        if (key == kMarkerKey && row.isDirty())
            return QString((_rtl ? QStringLiteral("تعديل") : QStringLiteral("Edit")) + QStringLiteral(": ") + row.product.name);
        // Only number columns have a kind, and so a fault to explain. Their text cell is
        // dereferenced unchecked, so each such column needs one in the row.
        if (const auto kind = QuickProductCells::kindOf(key, false, row.product.discountType))
            if (auto fault = QuickProductCells::fault(*row.text(key), *kind, !_rtl))
                return *fault;
        return {};
    case Qt::DisplayRole:
    case Qt::EditRole:
        break;
    default:
        return {};
    }
    if (key == QLatin1String("name"))
        return shownName(row.product, _rtl);
    if (key == kMarkerKey)
        return {};
    return _cell(row, key, role, row.text(key));
}

bool QuickProductEditModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    // Edits are refused during a save, because the rows are reloaded or rebuilt from stored copies
    // when it ends and a value typed meanwhile would be lost.
    if (!index.isValid() || role != Qt::EditRole || index.row() >= int(_rows.size()) || _saving)
        return false;
    QuickEditRow &row = _rows[size_t(index.row())];
    const QString key = keyOf(index.column());
    // A typed name or code keeps no embedding or override control: it would draw backwards in
    // every list that shows it.
    const QVariant typed = value.typeId() == QMetaType::QString ? QVariant(BidiText::withoutEmbeddings(value.toString())) : value;
    if (!_writeCell(row, key, typed, row.text(key)))
        return false;
    // The marking of the whole row follows any cell.
    Q_EMIT dataChanged(this->index(index.row(), 0), this->index(index.row(), columnCount() - 1));
    return true;
}

Qt::ItemFlags QuickProductEditModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    const QString key = keyOf(index.column());
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (key != QLatin1String("name") && key != kMarkerKey && !_saving)
        f |= Qt::ItemIsEditable;
    return f;
}

void QuickProductEditModel::setStockFilter(QString filter)
{
    _stockFilter = std::move(filter);
}

std::vector<Product> QuickProductEditModel::_applyStockFilter(std::vector<Product> page, const QString &filter)
{
    // Stays null for "all" and for any unknown filter, which returns the page untouched. With the
    // bound at 5, a quantity of 5 is low stock and 5.5 is in stock.
    bool (*passes)(double) = nullptr;
    if (filter == QLatin1String("in_stock"))
        passes = [](double q) { return q > kLowStockBound; };
    else if (filter == QLatin1String("low_stock"))
        passes = [](double q) { return q > 0 && q <= kLowStockBound; };
    else if (filter == QLatin1String("out_of_stock"))
        passes = [](double q) { return q == 0; };
    if (!passes)
        return page;
    std::vector<Product> kept;
    for (Product &p : page)
        if (passes(p.quantity))
            kept.push_back(std::move(p));
    return kept;
}

QString QuickProductEditModel::deltaText(double delta)
{
    if (delta == 0)
        return QString();
    const QString sign = delta > 0 ? QStringLiteral("+") : QString();
    // Whole numbers lose their decimals, so 3 gives "+3" and 1.5 gives "+1.50". The size limit
    // keeps the conversion to qint64 within its range; a negative number brings its own sign.
    if (std::trunc(delta) == delta && std::fabs(delta) < 1e15)
        return sign + QString::number(qint64(delta));
    return sign + QString::number(delta, 'f', 2);
}

void QuickProductEditModel::_append(std::vector<Product> products)
{
    // With no products the last row of the insertion would come before the first, a range
    // beginInsertRows() does not accept. The stock filter can empty a page that was full when
    // read.
    if (products.empty())
        return;
    const int from = int(_rows.size());
    beginInsertRows({}, from, from + int(products.size()) - 1);
    // Serials keep counting across reloads, so no two rows of this model share one.
    for (const Product &p : products)
        _rows.push_back(QuickEditRow::from(p, ++_nextSerial));
    endInsertRows();
}

QCoro::Task<void> QuickProductEditModel::_loadProducts()
{
    // A load replaces the rows a running save still works through.
    if (_saving)
        co_return;
    // Raising the generation first makes any page still on its way outdated by the time it
    // arrives.
    const quint64 generation = ++_generation;
    beginResetModel();
    _rows.clear();
    endResetModel();
    _loading = true;
    // An overtaken page returns without clearing its own flag, so the flag has to be reset here or
    // later calls for more would be refused.
    _loadingMore = false;
    _offset = 0;
    _hasMore = false;
    Q_EMIT stateChanged();

    auto reading = _appendPage(0, generation, &QuickProductEditModel::_loading);
    co_await reading;
}

QCoro::Task<void> QuickProductEditModel::_loadMoreProducts()
{
    if (!_hasMore || _loadingMore || _loading || _saving)
        co_return;
    // Takes the current generation without raising it: a further page belongs to the rows already
    // shown and is dropped if they are replaced meanwhile.
    const quint64 generation = _generation;
    _loadingMore = true;
    Q_EMIT stateChanged();

    auto reading = _appendPage(_offset, generation, &QuickProductEditModel::_loadingMore);
    co_await reading;
}

QCoro::Task<void> QuickProductEditModel::_appendPage(int offset, quint64 generation, bool QuickProductEditModel::*busy)
{
    // The model may be destroyed while the store answers, so after the wait its members are
    // reached only through this pointer, once it has been tested.
    QPointer<QuickProductEditModel> self(this);
    std::vector<Product> page;
    std::optional<QString> failure;
    try {
        ProductPageFilter filter;
        filter.categoryId = _categoryId;
        // The store filters by text and category only; the stock level is applied to the page
        // after it arrives. An empty search is passed as no search.
        auto reading = _products->getPage(offset, _search.isEmpty() ? std::nullopt : std::optional<QString>(_search), filter);
        page = co_await reading;
    } catch (...) {
        failure = exceptionText(std::current_exception());
    }
    // The pointer is tested first, since reading the generation of a destroyed model would be
    // invalid. The flags are left alone here because the newer load has already set them.
    if (!self || generation != self->_generation)
        co_return;
    self->*busy = false;
    // The offset and _hasMore keep their values, so after a failed further page the next call asks
    // for the same page again.
    if (failure) {
        Q_EMIT self->stateChanged();
        Q_EMIT self->loadFailed(*failure);
        co_return;
    }
    // Counted before the page is moved into the filter. If 20 products are read and the filter
    // keeps 3, the next page still starts 20 further on.
    const int read = int(page.size());
    self->_append(_applyStockFilter(std::move(page), self->_stockFilter));
    // The offset counts what the store gave, not what the stock filter kept.
    self->_offset = offset + read;
    // A full page only suggests that more follow. When the total is an exact multiple of the page
    // size, one more load reads nothing and ends the paging.
    self->_hasMore = read >= ProductRepository::kPageSize;
    Q_EMIT self->stateChanged();
}

void QuickProductEditModel::_setSaving(bool saving)
{
    if (saving == _saving)
        return;
    _saving = saving;
    Q_EMIT stateChanged();
    // Whether a cell can be edited depends on _saving, so the views have to ask again.
    _refreshAll();
}

QCoro::Task<QuickProductEditModel::SaveOutcome> QuickProductEditModel::_saveChanges()
{
    SaveOutcome outcome;
    // A running first-page load has cleared the rows and will fill them again, so there is nothing
    // settled to save.
    if (_saving || _loading) {
        outcome.busy = true;
        co_return outcome;
    }
    std::vector<EditRequest> requests;
    for (const QuickEditRow &row : _rows)
        if (row.isDirty())
            requests.push_back(requestOf(row));
    if (requests.empty()) {
        outcome.nothingToSave = true;
        co_return outcome;
    }
    QPointer<QuickProductEditModel> self(this);
    // The loop below uses this copy and local data only, so the remaining updates can still be
    // sent after the model is gone.
    std::shared_ptr<ProductRepository> products = _products;
    std::map<quint64, Product> saved;
    std::map<quint64, Product> loadedAs;
    // The products as they were loaded, kept outside the model for savedCopy(). Every request has
    // an entry, since both are taken from the same rows before the first wait.
    for (const QuickEditRow &row : _rows)
        loadedAs.emplace(row.serial, row.product);
    _setSaving(true);
    for (EditRequest &r : requests) {
        try {
            auto updating = products->update(r.id, r.sellingPrice, r.purchasePrice, r.quantity, r.tax, r.options);
            co_await updating;
        } catch (...) {
            qDebug().noquote() << "QuickProductEdit: a product could not be updated:" << exceptionText(std::current_exception());
            // One failure does not stop the run; the remaining rows are still tried.
            ++outcome.failed;
            continue;
        }
        ++outcome.updated;
        // What the store now holds, which an update that keeps an emptied reference may differ from.
        std::optional<Product> stored;
        // A failed read here does not undo the update: the row stays counted as updated and its
        // product is rebuilt from the request.
        try {
            auto reading = products->getById(r.id);
            stored = co_await reading;
        } catch (...) {
            stored.reset();
        }
        saved.emplace(r.serial, stored ? *stored : savedCopy(loadedAs[r.serial], r));
    }
    if (!self)
        co_return outcome;
    // The flag must be cleared before the reload, because _loadProducts() returns at once while a
    // save runs.
    self->_setSaving(false);
    if (outcome.failed == 0) {
        self->_offset = 0;
        auto reloading = self->_loadProducts();
        co_await reloading;
        co_return outcome;
    }
    // Rows are matched by serial. If two of three changed rows succeed, those two take their
    // stored product as the new reference, and the third keeps its typed cells and stays changed
    // for the next save.
    for (QuickEditRow &row : self->_rows) {
        const auto found = saved.find(row.serial);
        if (found != saved.end())
            row = QuickEditRow::from(found->second, row.serial);
    }
    self->_refreshAll();
    co_return outcome;
}

} // namespace velmora
