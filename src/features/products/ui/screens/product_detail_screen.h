#pragma once

// One product, read-only: its picture, name, code and stock state; four metric cards; its stock
// per warehouse; its variants; its prices, tax, discount, supplier and category; and what
// happened to it (sales, purchases, stock takes). The screen writes nothing itself.

#include "core/db/tables/products_table.h"
#include "core/theme/kit_colors.h"
#include "shared/widgets/document_frame.h"

#include <QColor>
#include <QCoroTask>
#include <QFuture>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QWidget>

#include <optional>

class QVBoxLayout;

namespace velmora {

class PageAppBar;
class ProductActivityTabs;
class ProductPicture;
class ProductTag;
class ProductVariantsSection;
class ProductWarehouseBreakdownCard;
class VButton;
class VIconButton;
class VText;

class ProductDetailScreen : public DocumentFrame {
    Q_OBJECT
public:
    enum class Phase { loading, failed, missing, ready };

    explicit ProductDetailScreen(QString id, QWidget *parent = nullptr);

    const QString &productId() const { return _id; }
    Phase phase() const { return _phase; }
    // The centred text of the failed and missing states.
    QString messageText() const;
    const std::optional<Product> &product() const { return _product; }

    VIconButton *editButton() const { return _edit; }
    ProductPicture *headerPicture() const { return _picture; }
    QString nameText() const;
    bool showsCodeChip() const { return _codeChip != nullptr; }
    bool showsVariantsMark() const { return _variantsMark != nullptr; }
    ProductTag *stockBadge() const { return _stockBadge; }
    // The metric cards in order: purchase price, selling price, stock quantity, margin.
    QString metricValue(int card) const;
    // The secondary line, or the caption where there is none.
    QString metricLine(int card) const;
    QColor metricColor(int card) const;
    // The details card's lines, label and value.
    QList<QPair<QString, QString>> detailRows() const;
    ProductWarehouseBreakdownCard *breakdownCard() const { return _breakdown; }
    ProductVariantsSection *variantsSection() const { return _variants; }
    VButton *manageVariantsButton() const { return _manageVariants; }
    ProductActivityTabs *activityTabs() const { return _activity; }

    QCoro::Task<void> openEdit();
    QCoro::Task<void> manageVariants();

private:
    struct Metric {
        VText *value = nullptr;
        VText *line = nullptr;
    };
    struct DetailLine {
        VText *label = nullptr;
        VText *value = nullptr;
    };

    void _show(std::optional<Product> product);
    QCoro::Task<void> _lookUp(int line, bool supplier, QString id);
    void _showState();
    void _buildBody(const Product &product);
    QWidget *_headerCard(const Product &product, QWidget *parent);
    QWidget *_metricGrid(const Product &product, QWidget *parent);
    QWidget *_detailsCard(const Product &product, QWidget *parent);

    QString _id;
    Phase _phase = Phase::loading;
    std::optional<Product> _product;
    QString _error;

    VIconButton *_edit = nullptr;
    VText *_message = nullptr;
    QWidget *_body = nullptr;

    ProductPicture *_picture = nullptr;
    VText *_name = nullptr;
    QWidget *_codeChip = nullptr;
    QWidget *_variantsMark = nullptr;
    ProductTag *_stockBadge = nullptr;
    QList<Metric> _metrics;
    QList<DetailLine> _details;
    // The supplier and category names found so far, by kind and id: a card built again shows them at
    // once instead of a dash until its lookup answers.
    QHash<QString, QString> _lookedUp;
    ProductWarehouseBreakdownCard *_breakdown = nullptr;
    ProductVariantsSection *_variants = nullptr;
    VButton *_manageVariants = nullptr;
    ProductActivityTabs *_activity = nullptr;
};

} // namespace velmora
