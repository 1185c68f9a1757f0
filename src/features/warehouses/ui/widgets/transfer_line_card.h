#pragma once

#include "core/platform/provider_scope.h"
#include "shared/widgets/line_card.h"

#include <QColor>
#include <QString>
#include <QWidget>

#include <optional>

namespace velmora {

class VText;
class VTextField;

// One line of a new transfer: the product (or variant), its quantity field, and what the source
// holds of it, in orange when the line asks for more.
class TransferLineCard : public LineCard {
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

protected:
    // In the warning's colour, and wider, while the line asks for more than the source holds.
    Edge edge() const override;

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
