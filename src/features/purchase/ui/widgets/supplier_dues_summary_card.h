#pragma once

// The head of the supplier dues report: the total owed over the suppliers shown, tinted owed or
// settled, and how many of them still have dues.

#include <QColor>
#include <QWidget>

namespace velmora {

class MaterialIconView;
class VText;

class SupplierDuesSummaryCard : public QWidget {
    Q_OBJECT
public:
    explicit SupplierDuesSummaryCard(QWidget *parent = nullptr);

    void setFigures(double total, int owingCount);
    QString totalText() const;
    QColor totalColor() const { return _totalColor; }
    QString countText() const;

private:
    QColor _totalColor;
    QWidget *_card = nullptr;
    QWidget *_countBox = nullptr;
    MaterialIconView *_icon = nullptr;
    VText *_label = nullptr;
    VText *_total = nullptr;
    VText *_count = nullptr;
};

} // namespace velmora
