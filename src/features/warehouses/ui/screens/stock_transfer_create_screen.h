#pragma once

// A new transfer between two warehouses: the source and the destination, the products or variants
// to move with the quantity of each (beside what the source holds of it), and notes. Saving stores
// a draft and opens it.

#include "core/platform/provider_scope.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

class QComboBox;
class QStackedWidget;
class QVBoxLayout;

namespace velmora {

class PageAppBar;
class TransferLineCard;
class VButton;
class VEmptyState;
class VLoadingShimmer;
class VText;
class VTextField;
struct PickedProduct;

class StockTransferCreateScreen : public QWidget {
    Q_OBJECT
public:
    explicit StockTransferCreateScreen(QWidget *parent = nullptr);
    ~StockTransferCreateScreen() override;

    PageAppBar *appBar() const { return _bar; }
    bool showsEmptyState() const;
    bool showsForm() const;
    VEmptyState *emptyState() const { return _empty; }
    QComboBox *fromBox() const { return _fromBox; }
    QComboBox *toBox() const { return _toBox; }
    const QString &sourceId() const { return _source; }
    const QString &destinationId() const { return _destination; }
    void setSource(const QString &warehouseId);
    void setDestination(const QString &warehouseId);
    // The warehouse ids each drop-down offers, in order.
    QStringList fromChoices() const;
    QStringList toChoices() const;
    VButton *addItemButton() const { return _addItem; }
    VButton *saveButton() const { return _save; }
    VTextField *notesField() const { return _notes; }
    QList<TransferLineCard *> lines() const { return _lines; }
    bool canSave() const;

    // Opens the product picker for the source and adds what it returns.
    QCoro::Task<void> pickProduct();
    // A picked product or variant becomes a line of quantity 1, unless it has one already.
    void addLine(const PickedProduct &picked);
    void removeLine(TransferLineCard *line);
    QCoro::Task<void> save();

private:
    void _showWarehouses();
    void _applyDefaults(const std::vector<QString> &ids);
    void _fillBoxes();
    void _refreshState();

    ProviderScope *_scope;
    PageAppBar *_bar = nullptr;
    QStackedWidget *_body = nullptr;
    VLoadingShimmer *_shimmer = nullptr;
    VText *_error = nullptr;
    VEmptyState *_empty = nullptr;
    QWidget *_form = nullptr;
    QComboBox *_fromBox = nullptr;
    QComboBox *_toBox = nullptr;
    VText *_noLines = nullptr;
    QWidget *_lineList = nullptr;
    QVBoxLayout *_lineLayout = nullptr;
    QList<TransferLineCard *> _lines;
    VButton *_addItem = nullptr;
    VTextField *_notes = nullptr;
    QWidget *_bottomBar = nullptr;
    VButton *_save = nullptr;

    QString _source;
    QString _destination;
    bool _saving = false;
    bool _defaultsApplied = false;
    std::vector<std::pair<QString, QString>> _warehouses; // id, name shown
};

// One line of a new transfer: the product (or variant), its quantity field, and what the source
// holds of it, in orange when the line asks for more.
class TransferLineCard : public QWidget {
    Q_OBJECT
public:
    TransferLineCard(QString productId, std::optional<QString> variantId, QString displayName, QString sourceId,
                     QWidget *parent = nullptr);

    const QString &productId() const { return _productId; }
    const std::optional<QString> &variantId() const { return _variantId; }
    QString displayName() const { return _displayName; }
    VTextField *quantityField() const { return _quantity; }
    // The field's text as a number; 0 when it is none (or not a finite one).
    double quantity() const;
    // What the source holds; none while it is read.
    std::optional<double> available() const { return _available; }
    bool warns() const;
    QString availabilityText() const;
    QColor borderColor() const;
    QWidget *deleteButton() const { return _delete; }
    void setSource(const QString &sourceId);

Q_SIGNALS:
    void quantityChanged();
    void removeRequested();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void _refresh();

    QString _productId;
    std::optional<QString> _variantId;
    QString _displayName;
    QString _source;
    std::optional<double> _available;
    ProviderSubscription _watch;
    VTextField *_quantity = nullptr;
    QWidget *_delete = nullptr;
    QWidget *_icon = nullptr;
    VText *_warning = nullptr;
    VText *_availability = nullptr;
};

// A quantity typed on the form: surrounding blanks ignored; anything that is not a finite number
// counts as 0.
double transferLineQuantity(const QString &text);

} // namespace velmora
