#pragma once

// The cards of the stock list: one for a product without variants (tapping it adjusts its stock)
// and one for a product with variants, which expands to list them and adjusts nothing.

#include "core/db/tables/product_variants_table.h"
#include "core/db/tables/products_table.h"
#include "shared/widgets/v_status_badge.h"

#include <QCoroTask>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QVBoxLayout;

namespace velmora {

class VCard;
class VText;

// Red at or under the threshold, orange up to twice it, green above.
VBadgeVariant stockBadgeVariant(double quantity, qint64 threshold);
// Red at or under zero, orange at or under a reorder level of 1 or more, green otherwise.
VBadgeVariant variantBadgeVariant(double quantity, qint64 reorderLevel);
// An amount without decimals, as the stock list writes values and prices.
QString wholeAmountText(double value);
// What a stock is worth at its purchase price, as wholeAmountText writes it: of the exact product,
// so 15 at 4.10 reads 62, not the 61 of 61.49999999999999.
QString stockValueText(double purchasePrice, double quantity);

class StockProductCard : public QWidget {
    Q_OBJECT
public:
    StockProductCard(Product product, qint64 threshold, std::function<void(const Product &)> onTap, QWidget *parent = nullptr);

    const Product &product() const { return _product; }
    QString nameText() const;
    QStringList detailTexts() const;
    QString badgeText() const;
    VBadgeVariant badgeVariant() const;
    VCard *card() const { return _card; }

private:
    Product _product;
    VCard *_card = nullptr;
    VText *_name = nullptr;
    QList<VText *> _details;
    VStatusBadge *_badge = nullptr;
};

class VariantStockCard : public QWidget {
    Q_OBJECT
public:
    // `onExpandedChanged` hears of each tap on the head, so a list that builds its cards anew can
    // keep them as the user left them.
    VariantStockCard(Product product, bool expanded, std::function<void(const QString &productId, bool expanded)> onExpandedChanged,
                     QWidget *parent = nullptr);

    const Product &product() const { return _product; }
    QString nameText() const;
    QString summaryText() const;
    bool isExpanded() const { return _expanded; }
    void setExpanded(bool expanded);
    // While expanded: the variants' rows once they are read.
    bool isLoadingVariants() const;
    bool showsNoVariants() const;
    QString errorText() const;
    // "name|code|value|quantity|badge variant" per variant row.
    QStringList variantRows() const;

private:
    QCoro::Task<void> _load();
    void _showVariants(const std::vector<ProductVariant> &variants);

    Product _product;
    bool _expanded = false;
    std::function<void(const QString &, bool)> _onExpandedChanged;
    VText *_name = nullptr;
    VText *_summary = nullptr;
    QWidget *_chevron = nullptr;
    QWidget *_variants = nullptr;
    QVBoxLayout *_variantsLayout = nullptr;
    QStringList _rows;
    enum class State { idle, loading, loaded, failed } _state = State::idle;
    QString _error;
    int _generation = 0;
};

} // namespace velmora
