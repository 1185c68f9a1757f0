#pragma once

// The small pieces the order detail screen and its customer section are made of: a chip with an
// icon in a tinted pill, a figure over its label and a labelled detail row.

#include "features/orders/ui/widgets/order_card.h"
#include "core/theme/theme_data.h"
#include "shared/widgets/material_icon.h"

#include <QColor>
#include <QWidget>

#include <optional>

class QHBoxLayout;

namespace velmora {

class VText;

// An icon and a text in a pill tinted for the theme from one tone.
class _InfoChip : public _OrderPill {
    Q_OBJECT
public:
    _InfoChip(MaterialIcon icon, const QString &text, const QColor &tone, QWidget *parent);
    QColor tone() const { return _tone; }

private:
    QColor _tone;
};

// A small label over an amount that shrinks to fit one line.
class _AmountTile : public QWidget {
    Q_OBJECT
public:
    _AmountTile(const QString &label, const QString &amount, const QColor &color, QWidget *parent);
    VText *labelText() const { return _label; }
    VText *amountText() const { return _amount; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    VText *_label;
    VText *_amount;
    TextStyle _full;
};

// An icon, the label and, at the end, the value in a semi-bold weight (or a widget in its place).
class _DetailRow : public QWidget {
    Q_OBJECT
public:
    _DetailRow(MaterialIcon icon, const QString &label, const QString &value, std::optional<QColor> color, QWidget *parent);
    _DetailRow(MaterialIcon icon, const QString &label, QWidget *valueWidget, QWidget *parent);
    QString label() const;
    QString value() const;

private:
    void _start(MaterialIcon icon, const QString &label);
    QHBoxLayout *_row = nullptr;
    VText *_label = nullptr;
    VText *_value = nullptr;
};

// Figures side by side with equal widths and thin separators between them.
QWidget *amountTileRow(const QList<_AmountTile *> &tiles, QWidget *parent);
// A one-pixel line in the theme's border colour.
QWidget *thinDivider(QWidget *parent, bool vertical = false);

} // namespace velmora
