/*
 * Holds the column, title and cell logic of a product grid whose rows live in the subclass,
 * reached through rowCount() and gridRow(). A column number is turned into a key by keyOf(), and
 * the key picks the row field that _cell() reads or _writeCell() changes. The reference lists, the
 * shown columns and the text direction are kept here. The lists and the stored column choice
 * arrive later through coroutines, which check that the model still exists before they touch it.
 */
#include "features/products/providers/quick_product_grid_model.h"

#include "core/platform/exception_text.h"

#include <QDebug>
#include <QPointer>

namespace velmora {

namespace {

template <typename Row> auto textOf(Row &row, const QString &key) -> decltype(&row.code)
{
    if (key == QLatin1String("code"))
        return &row.code;
    if (key == QLatin1String("sellingPrice"))
        return &row.sellingPrice;
    if (key == QLatin1String("purchasePrice"))
        return &row.purchasePrice;
    if (key == QLatin1String("quantity"))
        return &row.quantity;
    if (key == QLatin1String("tax"))
        return &row.tax;
    if (key == QLatin1String("discount"))
        return &row.discount;
    return nullptr;
}

template <typename Row> auto referenceOf(Row &row, QuickReferenceKind kind) -> decltype(&row.unitId)
{
    switch (kind) {
    case QuickReferenceKind::category:
        return &row.categoryId;
    case QuickReferenceKind::brand:
        return &row.brandId;
    case QuickReferenceKind::unit:
        // Leaves the switch so that the unit is the final return; the result is thus never null,
        // which _cell() and _writeCell() rely on when they dereference it.
        break;
    }
    return &row.unitId;
}

} // namespace

QString *QuickGridRow::text(const QString &key)
{
    return textOf(*this, key);
}

const QString *QuickGridRow::text(const QString &key) const
{
    return textOf(*this, key);
}

std::optional<QString> *QuickGridRow::reference(QuickReferenceKind kind)
{
    return referenceOf(*this, kind);
}

const std::optional<QString> *QuickGridRow::reference(QuickReferenceKind kind) const
{
    return referenceOf(*this, kind);
}

QuickProductGridModel::QuickProductGridModel(Layout layout, std::function<std::shared_ptr<AppDatabase>()> database,
                                             QObject *parent)
    : QAbstractTableModel(parent)
    , _layout(std::move(layout))
    , _database(std::move(database))
{
}

int QuickProductGridModel::columnCount(const QModelIndex &parent) const
{
    // A table has no children, so a valid parent counts 0. With a leading cell and 5 product
    // columns the count is 1 + 5 + 1 = 7: column 0 leads, 1 to 5 are products, 6 trails.
    return parent.isValid() ? 0 : _leading() + int(_layout.columns->size()) + 1;
}

QString QuickProductGridModel::keyOf(int column) const
{
    if (_leading() && column == 0)
        return _layout.leadingKey;
    const int at = column - _leading();
    if (at >= 0 && at < int(_layout.columns->size()))
        return (*_layout.columns)[size_t(at)].key;
    if (at == int(_layout.columns->size()))
        return _layout.trailingKey;
    return QString();
}

int QuickProductGridModel::rowOfSerial(quint64 serial) const
{
    // Searched afresh on each call, because a row's number shifts when rows above it leave the
    // grid while its serial stays with it.
    for (int row = 0; row < rowCount(); ++row)
        if (gridRow(row).serial == serial)
            return row;
    return -1;
}

int QuickProductGridModel::columnOf(const QString &key) const
{
    for (int c = 0; c < columnCount(); ++c)
        if (keyOf(c) == key)
            return c;
    return -1;
}

int QuickProductGridModel::widthOf(int column) const
{
    if (_leading() && column == 0)
        return _layout.leadingWidth;
    const int at = column - _leading();
    if (at == int(_layout.columns->size()))
        return _layout.trailingWidth;
    return (*_layout.columns)[size_t(at)].width;
}

bool QuickProductGridModel::isColumnShown(int column) const
{
    const QString key = keyOf(column);
    // The _leading() test matters: without a leading cell leadingKey is empty, and so is the key
    // of a column out of range, which would otherwise match and count as shown.
    return (_leading() && key == _layout.leadingKey) || key == _layout.trailingKey || _visible.contains(key);
}

QVariant QuickProductGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (_leading() && section == 0)
        return _layout.leadingKey;
    const int at = section - _leading();
    if (at >= 0 && at < int(_layout.columns->size()))
        return (*_layout.columns)[size_t(at)].label(_rtl);
    return QString();
}

void QuickProductGridModel::setVisibleColumns(QStringList keys)
{
    // The order of the keys counts too, so the same columns in another order are a change and are
    // signalled.
    if (keys == _visible)
        return;
    _visible = std::move(keys);
    Q_EMIT visibleColumnsChanged();
}

void QuickProductGridModel::setRightToLeft(bool rtl)
{
    if (rtl == _rtl)
        return;
    _rtl = rtl;
    // Both the titles and the reference captions depend on the direction, so the header and the
    // cells are each told to repaint.
    Q_EMIT headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
    _refreshAll();
}

void QuickProductGridModel::_refreshAll()
{
    // With no rows the last row would be -1, which gives no valid index to signal.
    if (rowCount() > 0)
        Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

QString QuickProductGridModel::_hint(const QString &key, bool rtl)
{
    if (key == QLatin1String("sellingPrice") || key == QLatin1String("purchasePrice"))
        return QStringLiteral("0.00");
    if (key == QLatin1String("quantity") || key == QLatin1String("tax") || key == QLatin1String("discount"))
        return QStringLiteral("0");
    if (key == QLatin1String("code") || quickReferenceKindOf(key))
        return QStringLiteral("—");
    if (key == QLatin1String("expiryDate"))
        return rtl ? QStringLiteral("بدون تاريخ انتهاء") : QStringLiteral("No Expiry");
    return QString();
}

// `text` comes from the caller because text() is not virtual: asked through the base row it would
// miss the names that QuickEntryRow adds. A reference is edited as its id but shown by its
// caption, which is empty while the lists do not hold the id.
QVariant QuickProductGridModel::_cell(const QuickGridRow &row, const QString &key, int role, const QString *text) const
{
    if (const auto kind = quickReferenceKindOf(key)) {
        const std::optional<QString> &id = *row.reference(*kind);
        if (role == Qt::EditRole)
            return id ? QVariant(*id) : QVariant();
        return id ? _references.caption(*kind, *id, _rtl) : QString();
    }
    if (key == QLatin1String("expiryDate")) {
        if (!row.expiryDate)
            return role == Qt::EditRole ? QVariant() : QVariant(QString());
        return role == Qt::EditRole ? QVariant(*row.expiryDate) : QVariant(row.expiryDate->date().toString(u"yyyy-MM-dd"));
    }
    if (text)
        return *text;
    return {};
}

bool QuickProductGridModel::_writeCell(QuickGridRow &row, const QString &key, const QVariant &value, QString *text)
{
    if (const auto kind = quickReferenceKindOf(key)) {
        // A null value converts to an empty string, so null and empty both store nullopt and an
        // empty id never gets into the row.
        const QString id = value.toString();
        *row.reference(*kind) = id.isEmpty() ? std::nullopt : std::optional<QString>(id);
    } else if (key == QLatin1String("expiryDate")) {
        const QDateTime date = value.toDateTime();
        row.expiryDate = date.isValid() ? std::optional<QDateTime>(date) : std::nullopt;
    } else if (text) {
        *text = value.toString();
    } else {
        return false;
    }
    return true;
}

QCoro::Task<void> QuickProductGridModel::_loadPrefs()
{
    // The model may be destroyed while the read is suspended; the QPointer then turns null and the
    // result is dropped. With nothing stored the present columns stay.
    QPointer<QuickProductGridModel> self(this);
    auto loading = QuickProductColumns::load(QString::fromLatin1(_layout.preferenceKey), *_layout.columns);
    const std::optional<QStringList> stored = co_await loading;
    if (self && stored)
        self->setVisibleColumns(*stored);
}

QCoro::Task<bool> QuickProductGridModel::_savePrefs()
{
    auto saving = QuickProductColumns::save(QString::fromLatin1(_layout.preferenceKey), _visible, *_layout.columns);
    co_return co_await saving;
}

QCoro::Task<void> QuickProductGridModel::_loadRefData()
{
    QPointer<QuickProductGridModel> self(this);
    auto db = _database ? _database() : nullptr;
    if (!db)
        co_return;
    // Read into a local first, so a failed load leaves the present lists untouched.
    QuickProductReferences loaded;
    try {
        auto loading = QuickProductReferences::load(db);
        loaded = co_await loading;
    } catch (...) {
        // The screen may have closed while the lists were read: its layout went with it.
        if (!self)
            co_return;
        const QString line = QString::fromLatin1(self->_layout.logName) + QStringLiteral(": the reference lists could not be read:");
        qDebug().noquote() << line << exceptionText(std::current_exception());
        co_return;
    }
    if (!self)
        co_return;
    // The lists are replaced before the signal, so its listeners already read the new ones.
    self->_references = std::move(loaded);
    Q_EMIT self->referencesChanged();
    self->_refreshAll();
}

} // namespace velmora
