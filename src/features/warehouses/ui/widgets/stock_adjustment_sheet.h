#pragma once

// The sheet that records a manual adjustment of one product's stock: up or down by an amount, for
// a reason, with an optional note. An unusually large change is stored only once the user has
// confirmed it.

#include "core/db/tables/products_table.h"
#include "features/warehouses/data/stock_repository.h"
#include "shared/widgets/sheet_form.h"

#include <QCoroTask>
#include <QWidget>

class QComboBox;

namespace velmora {

class ResponsiveContext;
class VButton;
class VChip;
class VText;
class VTextField;

class StockAdjustmentSheet : public QWidget {
    Q_OBJECT
public:
    explicit StockAdjustmentSheet(Product product, QWidget *parent = nullptr);

    // Opens the sheet over the window of `context`.
    static StockAdjustmentSheet *open(QWidget *context, Product product);

    const Product &product() const { return _product; }
    bool isIncrease() const { return _increase; }
    void setIncrease(bool increase);
    StockAdjustmentReason reason() const { return _reason; }
    VTextField *amountField() const { return _amount; }
    VTextField *noteField() const { return _note; }
    QComboBox *reasonBox() const { return _reasonBox; }
    VChip *increaseChip() const { return _increaseChip; }
    VChip *decreaseChip() const { return _decreaseChip; }
    VButton *saveButton() const { return _save; }
    QString currentStockText() const;
    bool isSaving() const { return _form.saving(); }

    // What "Save" does.
    QCoro::Task<void> save();
    // The question asked before an unusually large change is stored.
    static QString largeAdjustmentText(const ResponsiveContext &ctx, const QString &productName, bool increase,
                                       const StockAdjustmentTooLargeException &refusal);

private:
    Product _product;
    bool _increase = true;
    StockAdjustmentReason _reason = StockAdjustmentReason::purchase;
    SheetForm _form;

    VText *_current = nullptr;
    VChip *_increaseChip = nullptr;
    VChip *_decreaseChip = nullptr;
    VTextField *_amount = nullptr;
    QComboBox *_reasonBox = nullptr;
    VTextField *_note = nullptr;
    VButton *_save = nullptr;
};

// The name a stock screen shows: the Arabic name in a right-to-left screen when there is one.
QString stockProductName(const Product &product, bool rightToLeft);

} // namespace velmora
