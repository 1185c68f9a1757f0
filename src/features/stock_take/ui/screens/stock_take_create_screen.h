#pragma once

// Starts a stock take: the reference the store issues, the date, the warehouse, what is counted
// (everything, one category or chosen products) and notes. The store makes the lines; the count
// screen then takes this screen's place.

#include "core/db/tables/products_table.h"
#include "core/platform/provider_scope.h"
#include "features/stock_take/ui/widgets/stock_take_product_choice.h"
#include "shared/widgets/document_frame.h"
#include "shared/widgets/material_icon.h"

#include <QCoroTask>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace velmora {

class VButton;
class VDropdownField;
class VMonoText;
class VText;
class VTextField;

// The first day a stock take may be dated and the last: a day after the moment given.
struct StockTakeDateRange {
    QDate first;
    QDate last;
};
StockTakeDateRange stockTakeDateRange(const QDateTime &now);

class StockTakeCreateScreen : public DocumentFrame {
    Q_OBJECT
public:
    explicit StockTakeCreateScreen(QWidget *parent = nullptr);
    ~StockTakeCreateScreen() override;

    bool showsLoading() const;
    bool isReferenceLoading() const { return _referenceLoading; }
    const QString &reference() const { return _reference; }
    QString shownReference() const;
    QString shownDate() const;
    const QDateTime &date() const { return _date; }
    void setDay(QDate day);
    QWidget *dateField() const { return _dateBox; }
    VDropdownField *warehouseField() const { return _warehouseField; }
    bool showsWarehouseField() const;
    const std::optional<QString> &warehouseId() const { return _warehouseId; }
    QList<StockTakeScopeOption *> scopeOptions() const { return _options; }
    const QString &scope() const { return _scopeType; }
    void setScope(const QString &scope);
    QWidget *categoryArea() const { return _category; }
    VDropdownField *categoryField() const { return _category->field(); }
    QString categoryStatusText() const;
    const std::optional<QString> &categoryId() const { return _categoryId; }
    StockTakeProductMultiSelect *productSelect() const { return _products; }
    const QStringList &selectedProducts() const { return _selected; }
    VTextField *notesField() const { return _notes; }
    QWidget *bottomBar() const { return actionBar(); }
    VButton *startButton() const { return _start; }
    bool isSaving() const { return _saving; }
    bool canCreate() const { return _canCreate(); }
    std::optional<QString> scopeValue() const { return _buildScopeValue(); }

    QCoro::Task<void> pickDate() { return _pickDate(); }
    QCoro::Task<void> createStockTake() { return _createStockTake(); }

private:
    // The frame's provider scope: scope() on this screen names what is counted.
    ProviderScope *_providers() const { return DocumentFrame::scope(); }
    QCoro::Task<void> _generateReference();
    QCoro::Task<void> _pickDate();
    QCoro::Task<void> _createStockTake();
    bool _canCreate() const;
    std::optional<QString> _buildScopeValue() const;
    void _buildWarehousePicker();
    void _showCategories();
    void _showProducts();
    void _refresh();

    VMonoText *_referenceText = nullptr;
    QWidget *_dateBox = nullptr;
    VText *_dateText = nullptr;
    VDropdownField *_warehouseField = nullptr;
    QList<StockTakeScopeOption *> _options;
    StockTakeCategoryChoice *_category = nullptr;
    StockTakeProductMultiSelect *_products = nullptr;
    VTextField *_notes = nullptr;
    VButton *_start = nullptr;

    QString _reference;
    bool _referenceLoading = true;
    QDateTime _date;
    bool _saving = false;
    QString _scopeType;
    std::optional<QString> _categoryId;
    QStringList _selected; // in the order ticked
    std::optional<QString> _warehouseId;
    bool _warehouseChosenOnce = false;
};

} // namespace velmora
