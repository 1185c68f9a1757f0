/*
 * Collects new products in a grid of typed rows and creates one stored product per filled row. A
 * submit sorts the rows into skipped, faulty and sendable, copies the sendable ones into requests
 * and creates them one after the other. Row serials then tell which rows were created: those leave
 * the grid when something failed, and the grid starts again with one new row when nothing did.
 * Cells are locked while a submit runs. Categories, brands and units can also be created from
 * here, after which the reference lists are reloaded.
 */
#include "core/utils/formatters.h"
#include "features/products/providers/quick_product_entry_model.h"

#include "core/platform/exception_text.h"
#include "core/utils/entered_text.h"
#include "features/brands/data/brand_repository.h"
#include "features/categories/data/category_repository.h"
#include "features/products/data/product_repository.h"
#include "features/units/data/unit_repository.h"

#include <QDebug>
#include <QPointer>

#include <array>
#include <set>

namespace velmora {

namespace {

// Refers to a list that lives for the whole run, so its address can be handed to the base class.
const std::vector<ColDef> &columnsOfEntry()
{
    return QuickProductColumns::entryColumns();
}

// An empty cell is 0; a filled row's other cells are read only once none of them is faulty.
double numberOrZero(const QString &text)
{
    return QuickProductCells::decimal(text).value_or(0.0);
}

// The number cells a row's product takes besides its selling price, with their keys.
std::array<std::pair<const char *, const QString *>, 4> figuresOf(const QuickEntryRow &row)
{
    // The pointers lead into the row itself, so the result must not outlive it. The selling price
    // is left out because isFilled() already tests it.
    return {{{"purchasePrice", &row.purchasePrice}, {"quantity", &row.quantity}, {"tax", &row.tax}, {"discount", &row.discount}}};
}

// What a data row needs to create its product, copied so that the grid can change meanwhile.
struct EntryRequest {
    quint64 serial = 0;
    std::optional<QString> code;
    QString name;
    std::optional<QString> nameAr;
    double sellingPrice = 0.0;
    ProductCreateOptions options;
};

EntryRequest requestOf(const QuickEntryRow &row)
{
    EntryRequest r;
    r.serial = row.serial;
    r.code = enteredText(row.code);
    r.name = row.name.trimmed();
    r.nameAr = enteredText(row.nameAr);
    // Dereferenced unchecked, so this may be called only for a row that passed isFilled(). The
    // other figures may be empty and then count as 0.
    r.sellingPrice = *QuickProductCells::decimal(row.sellingPrice);
    r.options.purchasePrice = numberOrZero(row.purchasePrice);
    r.options.quantity = numberOrZero(row.quantity);
    r.options.tax = numberOrZero(row.tax);
    r.options.discount = numberOrZero(row.discount);
    r.options.categoryId = row.categoryId;
    r.options.brandId = row.brandId;
    r.options.unitId = row.unitId;
    r.options.expiryDate = row.expiryDate;
    return r;
}

QString hintOf(const QString &key, bool rtl)
{
    if (key == QLatin1String("name"))
        return rtl ? QStringLiteral("اسم المنتج") : QStringLiteral("Product Name");
    if (key == QLatin1String("nameAr"))
        return rtl ? QStringLiteral("اسم المنتج (عربي)") : QStringLiteral("Product Name (Arabic)");
    // An empty result tells data() to use the base class's hint for the column.
    return QString();
}

} // namespace

QuickEntryRow::QuickEntryRow()
{
    // A fresh row carries these defaults yet does not count as filled, since its name is still
    // empty.
    quantity = QStringLiteral("1");
    tax = QStringLiteral("0");
    discount = QStringLiteral("0");
}

QString *QuickEntryRow::text(const QString &key)
{
    if (key == QLatin1String("name"))
        return &name;
    if (key == QLatin1String("nameAr"))
        return &nameAr;
    // The two name cells exist only in this grid; the other keys are looked up in the shared row.
    return QuickGridRow::text(key);
}

const QString *QuickEntryRow::text(const QString &key) const
{
    // Reuses the lookup above, which only returns an address, and hands the result back as const.
    return const_cast<QuickEntryRow *>(this)->text(key);
}

bool QuickEntryRow::isFilled() const
{
    // A name of spaces alone counts as empty, in line with requestOf(), which trims it.
    if (name.trimmed().isEmpty())
        return false;
    return NumberText::read(sellingPrice, *QuickProductCells::kindOf(QStringLiteral("sellingPrice"), true)).ok();
}

bool QuickEntryRow::hasFaultyFigure() const
{
    // Only the presence of a fault message matters here, so the language asked for makes no
    // difference.
    for (const auto &[key, text] : figuresOf(*this))
        if (QuickProductCells::fault(*text, *QuickProductCells::kindOf(QString::fromLatin1(key), true), true))
            return true;
    return false;
}

// The base class is built before the members, so it receives a copy of services.database while
// services is still whole; only then is services moved into _services.
QuickProductEntryModel::QuickProductEntryModel(Services services, QObject *parent)
    : QuickProductGridModel({.columns = &columnsOfEntry(), .preferenceKey = QuickProductColumns::entryPreferenceKey,
                             .logName = "QuickProductEntry", .leadingKey = kNumberKey, .leadingWidth = kNumberWidth,
                             .trailingKey = kDeleteKey, .trailingWidth = kDeleteWidth},
                            services.database, parent)
    , _services(std::move(services))
{
}

int QuickProductEntryModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(_rows.size());
}

QVariant QuickProductEntryModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= int(_rows.size()))
        return {};
    const QuickEntryRow &row = _rows[size_t(index.row())];
    const QString key = keyOf(index.column());
    if (role == KeyRole)
        return key;
    // Answered before the number and delete columns are singled out, so hints are looked up for
    // those columns too.
    if (role == HintRole) {
        const QString names = hintOf(key, _rtl);
        return names.isEmpty() ? _hint(key, _rtl) : names;
    }
    if (key == kNumberKey)
        return role == Qt::DisplayRole ? QVariant(index.row() + 1) : QVariant();
    // The last remaining row cannot be deleted, and no row can during a submit. _removeRow()
    // applies the same two conditions.
    if (key == kDeleteKey)
        return role == DeletableRole ? QVariant(_rows.size() > 1 && !_submitting) : QVariant();
    if (role == Qt::ToolTipRole) {
        if (const auto kind = QuickProductCells::kindOf(key, true))
            if (auto fault = QuickProductCells::fault(*row.text(key), *kind, !_rtl))
                return *fault;
        return {};
    }
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return {};
    return _cell(row, key, role, row.text(key));
}

bool QuickProductEntryModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    // Refused during a submit: the requests are already copied, so a later edit would not reach
    // the store and could vanish with its row.
    if (!index.isValid() || role != Qt::EditRole || index.row() >= int(_rows.size()) || _submitting)
        return false;
    QuickEntryRow &row = _rows[size_t(index.row())];
    const QString key = keyOf(index.column());
    // A typed name or code keeps no embedding or override control: it would draw backwards in
    // every list that shows it.
    const QVariant typed = value.typeId() == QMetaType::QString ? QVariant(BidiText::withoutEmbeddings(value.toString())) : value;
    if (!_writeCell(row, key, typed, row.text(key)))
        return false;
    Q_EMIT dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole});
    return true;
}

Qt::ItemFlags QuickProductEntryModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    const QString key = keyOf(index.column());
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (key != kNumberKey && key != kDeleteKey && !_submitting)
        f |= Qt::ItemIsEditable;
    return f;
}

void QuickProductEntryModel::setInvoiceType(QString type)
{
    // Setting the same type again sends no signal, which keeps a listener that writes the value
    // back from looping.
    if (type == _invoiceType)
        return;
    _invoiceType = std::move(type);
    Q_EMIT invoiceTypeChanged();
}

QuickEntryRow QuickProductEntryModel::_newRow()
{
    QuickEntryRow row;
    // The serial identifies the row for as long as it lives, while its index shifts when rows
    // above it are removed.
    row.serial = ++_nextSerial;
    return row;
}

void QuickProductEntryModel::_addRow()
{
    const int at = int(_rows.size());
    beginInsertRows({}, at, at);
    _rows.push_back(_newRow());
    endInsertRows();
    // The delete cells of the other rows may have become usable.
    Q_EMIT dataChanged(index(0, columnCount() - 1), index(at, columnCount() - 1), {DeletableRole});
}

bool QuickProductEntryModel::_removeRow(int row)
{
    // Keeping at least one row also ensures that the range reported below is never empty.
    if (_submitting || _rows.size() <= 1 || row < 0 || row >= int(_rows.size()))
        return false;
    beginRemoveRows({}, row, row);
    _rows.erase(_rows.begin() + row);
    endRemoveRows();
    // Row numbers and delete cells follow.
    Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
    return true;
}

void QuickProductEntryModel::setScannedCode(int row, const QString &code)
{
    // The row is checked because it may have been removed between the request for a scan and its
    // result.
    if (row < 0 || row >= int(_rows.size()))
        return;
    // Going through setData() gives a scanned code the same cleaning as a typed one, and the same
    // refusal during a submit.
    setData(index(row, columnOf(QStringLiteral("code"))), code);
}

void QuickProductEntryModel::_setSubmitting(bool submitting)
{
    if (submitting == _submitting)
        return;
    _submitting = submitting;
    Q_EMIT submittingChanged(submitting);
    // Editable cells and delete buttons both depend on the flag, so the whole grid is refreshed.
    _refreshAll();
}

QCoro::Task<QuickProductEntryModel::SubmitOutcome> QuickProductEntryModel::_submit()
{
    SubmitOutcome outcome;
    if (_submitting)
        co_return outcome;
    // With two good rows, one with a faulty tax and one left empty, this gives two requests and a
    // faulty count of 1; the empty row is passed over.
    std::vector<EntryRequest> requests;
    int faulty = 0;
    for (const QuickEntryRow &row : _rows) {
        if (!row.isFilled())
            continue;
        // A figure that does not read is never sent as 0: the row stays, marked, and counts as
        // a failure.
        if (row.hasFaultyFigure())
            ++faulty;
        else
            requests.push_back(requestOf(row));
    }
    // Faulty rows alone do not count as nothing to save, so the caller still learns of them
    // through the failed count.
    if (requests.empty() && faulty == 0) {
        outcome.nothingToSave = true;
        co_return outcome;
    }
    outcome.failed = faulty;
    QPointer<QuickProductEntryModel> self(this);
    // Held by the coroutine itself, so the loop needs nothing from the model and can finish after
    // it is gone.
    std::shared_ptr<ProductRepository> products = _services.products;
    _setSubmitting(true);
    // Serials of the rows whose product was made. A row enters only after its create call has
    // returned, so one that threw stays in the grid.
    std::set<quint64> created;
    for (EntryRequest &r : requests) {
        try {
            auto creating = products->create(r.code, r.name, r.nameAr, r.sellingPrice, r.options);
            co_await creating;
            created.insert(r.serial);
            ++outcome.created;
        } catch (...) {
            qDebug().noquote() << "QuickProductEntry: a product could not be created:"
                               << exceptionText(std::current_exception());
            ++outcome.failed;
        }
    }
    if (!self)
        co_return outcome;
    self->_setSubmitting(false);
    // Faulty rows are part of this count, so a single one keeps the grid from being cleared even
    // when every request succeeded.
    if (outcome.failed == 0) {
        self->beginResetModel();
        self->_rows.clear();
        self->_rows.push_back(self->_newRow());
        self->endResetModel();
    } else {
        // The rows already made leave; the others stay for the next press.
        for (int i = int(self->_rows.size()) - 1; i >= 0; --i) {
            // Working from the last row upwards keeps the indexes still to be visited valid after
            // each removal.
            if (created.count(self->_rows[size_t(i)].serial)) {
                self->beginRemoveRows({}, i, i);
                self->_rows.erase(self->_rows.begin() + i);
                self->endRemoveRows();
            }
        }
        self->_refreshAll();
    }
    co_return outcome;
}

// Gives the new record's id, or none when the name is blank, the creation fails or the model is
// gone by the time the store answers.
QCoro::Task<std::optional<QString>> QuickProductEntryModel::_quickCreate(QuickReferenceKind kind, QString name, QString nameAr)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        co_return std::nullopt;
    // The Arabic name is optional, unlike the main name, which is required and checked above.
    const std::optional<QString> arabic = enteredText(nameAr);
    QPointer<QuickProductEntryModel> self(this);
    QString id;
    try {
        if (kind == QuickReferenceKind::category) {
            auto creating = _services.categories->create(trimmed, arabic);
            id = co_await creating;
        } else if (kind == QuickReferenceKind::brand) {
            auto creating = _services.brands->create(trimmed, arabic);
            id = co_await creating;
        } else {
            // Any kind other than category and brand ends up here, so a new kind needs a branch of
            // its own before this one.
            auto creating = _services.units->create(trimmed, arabic);
            id = co_await creating;
        }
    } catch (...) {
        qDebug().noquote() << "QuickProductEntry: the record could not be created:" << exceptionText(std::current_exception());
        co_return std::nullopt;
    }
    // Tested before the reload, which works on the model; in this case the record exists although
    // no id is returned.
    if (!self)
        co_return std::nullopt;
    // The lists hold the new record before a cell chooses it.
    auto reloading = self->_loadRefData();
    co_await reloading;
    co_return id;
}

} // namespace velmora
