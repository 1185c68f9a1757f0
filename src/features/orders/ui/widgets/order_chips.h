#pragma once

// The chips of the order list's date row and of the filter sheet's bodies: the kit's chip with the
// colours of its choice (a payment method's own colour, the primary fill of a chosen date), an
// optional status dot before its label, and a label that ends in an ellipsis past a given width.

#include "shared/widgets/v_chip.h"

#include <QColor>

#include <optional>

namespace velmora {

struct OrderChipLook {
    // Unset: the kit chip's own colours for the selected state.
    std::optional<QColor> fill, border, foreground;
    // The icon's colour when it differs from the label's.
    std::optional<QColor> iconColor;
    // A small round dot in this colour before the label.
    std::optional<QColor> dot;
    bool bold = false;
    // The widest the label may grow before it is cut (0: no limit).
    qreal maxLabelWidth = 0;
};

class _OrderChip : public VChip {
    Q_OBJECT
public:
    _OrderChip(const QString &label, const VChipOptions &options, OrderChipLook look, QWidget *parent = nullptr);
    const OrderChipLook &look() const { return _look; }
    QColor shownFill() const;
    QColor shownForeground() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QFont _font() const;
    std::optional<MaterialIcon> _icon;
    OrderChipLook _look;
};

} // namespace velmora
