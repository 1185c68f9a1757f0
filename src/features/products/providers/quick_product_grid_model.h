#pragma once

// What the quick product entry and edit grids share as table models: the product's columns between
// an optional leading cell and a trailing one, the user's choice of shown columns kept as a
// preference, the category, brand and unit lists their reference cells offer, the right-to-left
// titles, and the reading and writing of the cells both kinds of row hold.

#include "features/products/providers/quick_product_columns.h"
#include "features/products/providers/quick_product_references.h"

#include <QAbstractTableModel>
#include <QCoroTask>
#include <QDateTime>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace velmora {

// The cells a row of either grid holds.
struct QuickGridRow {
    quint64 serial = 0; // tells rows apart while a save runs
    QString code;
    QString sellingPrice;
    QString purchasePrice;
    QString quantity;
    QString tax;
    QString discount;
    std::optional<QString> categoryId;
    std::optional<QString> brandId;
    std::optional<QString> unitId;
    std::optional<QDateTime> expiryDate;

    // The row's text of a text column; null for another column.
    QString *text(const QString &key);
    const QString *text(const QString &key) const;
    std::optional<QString> *reference(QuickReferenceKind kind);
    const std::optional<QString> *reference(QuickReferenceKind kind) const;
};

class QuickProductGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    struct Layout {
        const std::vector<ColDef> *columns = nullptr;
        const char *preferenceKey = "";
        const char *logName = ""; // what the debug lines start with
        QString leadingKey;       // empty: no leading cell
        int leadingWidth = 0;
        QString trailingKey;
        int trailingWidth = 0;
    };

    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // The product columns, without the leading and trailing cells.
    const std::vector<ColDef> &columns() const { return *_layout.columns; }
    virtual const QuickGridRow &gridRow(int row) const = 0;
    // The row that holds the serial now; -1 when none does.
    int rowOfSerial(quint64 serial) const;

    QString keyOf(int column) const;
    int columnOf(const QString &key) const;
    // The column's width in the view (the leading and trailing cells included).
    int widthOf(int column) const;
    bool isColumnShown(int column) const;

    const QStringList &visibleColumns() const { return _visible; }
    void setVisibleColumns(QStringList keys);
    const QuickProductReferences &references() const { return _references; }
    // Titles and captions in Arabic (and the layout right to left).
    void setRightToLeft(bool rtl);
    bool isRightToLeft() const { return _rtl; }

    QCoro::Task<void> _loadPrefs();
    QCoro::Task<bool> _savePrefs();
    QCoro::Task<void> _loadRefData();

Q_SIGNALS:
    void visibleColumnsChanged();
    void referencesChanged();

protected:
    QuickProductGridModel(Layout layout, std::function<std::shared_ptr<AppDatabase>()> database, QObject *parent);

    // What an empty cell of a shared column shows.
    static QString _hint(const QString &key, bool rtl);
    // A reference, date or text cell as shown (DisplayRole) or edited (EditRole); `text` is the
    // row's text of the key, null when the column holds none.
    QVariant _cell(const QuickGridRow &row, const QString &key, int role, const QString *text) const;
    // Texts take a QString, references a QString id (an empty or null value clears them), the
    // expiry date a QDateTime (an invalid one clears it); false for a column that holds none.
    static bool _writeCell(QuickGridRow &row, const QString &key, const QVariant &value, QString *text);
    void _refreshAll();

    QStringList _visible = QuickProductColumns::defaultVisible();
    QuickProductReferences _references;
    bool _rtl = false;

private:
    int _leading() const { return _layout.leadingKey.isEmpty() ? 0 : 1; }

    Layout _layout;
    std::function<std::shared_ptr<AppDatabase>()> _database;
};

} // namespace velmora
