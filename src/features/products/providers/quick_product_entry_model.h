#pragma once

// The state of the quick product entry grid as a table model: one row per product being typed,
// one column per product field (the row number first and the delete cell last), the column
// choice, the reference lists, and Save All, which creates one product per filled row through the
// product store, one after the other.
//
// A row is filled when its trimmed name is not empty and its selling price reads as an amount
// (typed in any digits). A filled row whose other figure is typed but does not read as a number
// of its kind is not created and counts as a failure: it is never sent as 0. After a save in which
// some products could not be created, the rows whose products were made leave the grid, so a
// second Save All makes only what is still missing.

#include "features/products/providers/quick_product_grid_model.h"

#include <QCoroTask>
#include <QDateTime>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace velmora {

class BrandRepository;
class CategoryRepository;
class ProductRepository;
class UnitRepository;

// One row of the grid, in memory only.
struct QuickEntryRow : QuickGridRow {
    QString name;
    QString nameAr;

    // A quantity of 1, a tax of 0 per cent and a discount of 0 (an amount).
    QuickEntryRow();

    // The text cells, the names among them.
    QString *text(const QString &key);
    const QString *text(const QString &key) const;

    // A name, and a selling price that reads as an amount.
    bool isFilled() const;
    // A purchase price, quantity, tax or discount that is typed but does not read as a number of
    // its kind (an empty one is 0).
    bool hasFaultyFigure() const;
};

class QuickProductEntryModel : public QuickProductGridModel {
    Q_OBJECT
public:
    enum Role {
        KeyRole = Qt::UserRole + 1, // the column's key: "#", a column of entryColumns(), or "delete"
        HintRole,                   // what an empty cell shows
        DeletableRole,              // on the delete cell: whether the row may be removed
    };

    struct Services {
        std::function<std::shared_ptr<AppDatabase>()> database;
        std::shared_ptr<ProductRepository> products;
        std::shared_ptr<CategoryRepository> categories;
        std::shared_ptr<BrandRepository> brands;
        std::shared_ptr<UnitRepository> units;
    };

    struct SubmitOutcome {
        bool nothingToSave = false; // no filled row: nothing was tried
        int created = 0;
        int failed = 0;
    };

    static inline const QString kNumberKey = QStringLiteral("#");
    static inline const QString kDeleteKey = QStringLiteral("delete");
    static constexpr int kNumberWidth = 42;
    static constexpr int kDeleteWidth = 48;

    explicit QuickProductEntryModel(Services services, QObject *parent = nullptr);

    // Model columns: the row number, every column of entryColumns() in order, the delete cell.
    // Hidden columns stay in the model; the view shows those of visibleColumns().
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    // Texts take a QString, references a QString id (an empty or null value clears them), the
    // expiry date a QDateTime (an invalid one clears it).
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    const std::vector<QuickEntryRow> &rows() const { return _rows; }
    const QuickGridRow &gridRow(int row) const override { return _rows[size_t(row)]; }
    QString invoiceType() const { return _invoiceType; }
    void setInvoiceType(QString type);
    bool isSubmitting() const { return _submitting; }

    void _addRow();
    // Refused (false) while only one row is left or a save runs.
    bool _removeRow(int row);
    QCoro::Task<SubmitOutcome> _submit();
    // Creates a category (a root), brand or unit with the trimmed names and reloads the lists;
    // yields its id, or none when the name is blank or the create failed.
    QCoro::Task<std::optional<QString>> _quickCreate(QuickReferenceKind kind, QString name, QString nameAr);
    // Writes a scanned code into the row's code cell.
    void setScannedCode(int row, const QString &code);

Q_SIGNALS:
    void submittingChanged(bool submitting);
    void invoiceTypeChanged();

private:
    void _setSubmitting(bool submitting);
    QuickEntryRow _newRow();

    Services _services;
    std::vector<QuickEntryRow> _rows;
    QString _invoiceType = QStringLiteral("opening_inventory");
    bool _submitting = false;
    quint64 _nextSerial = 0;
};

} // namespace velmora
