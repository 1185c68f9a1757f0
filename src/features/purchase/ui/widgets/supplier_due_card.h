/*
 * Declares the card widget for one supplier, which keeps its own copy of the summary and of the
 * tap callback and reports a height that depends on its width.
 */
#pragma once

#include "features/purchase/data/supplier_dues_filter_state.h"
#include "features/purchase/data/supplier_dues_repository.h"

#include <QColor>
#include <QString>
#include <QWidget>

#include <functional>

namespace velmora {

class VText;

// One supplier's card: its letter, its name, what it was charged and paid, and where it stands.
class SupplierDueCard : public QWidget {
    Q_OBJECT
public:
    SupplierDueCard(SupplierDueSummary due, std::function<void(const SupplierDueSummary &)> onTap, QWidget *parent = nullptr);

    const SupplierDueSummary &due() const { return _due; }
    QString letter() const { return _letter; }
    QString amountText() const;
    QString statusText() const;
    QColor statusColor() const { return _color; }
    void tap();

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

private:
    SupplierDueSummary _due;
    std::function<void(const SupplierDueSummary &)> _onTap;
    QString _letter;
    // Worked out from the balance status in the constructor and not changed afterwards.
    QColor _color;
    // Neither label pointer has a default here; the constructor assigns both.
    VText *_amount;
    VText *_status;
};

} // namespace velmora
