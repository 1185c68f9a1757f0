#pragma once

// What the count and report screens share: the tone and badge of a variance, the stepper buttons
// and the count field's rules and look. Quantities are written by fmtQty.

#include "core/theme/kit_colors.h"
#include "core/theme/theme_data.h"
#include "features/warehouses/quantity_text.h"
#include "shared/widgets/label_pill.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_text_field.h"

#include <QString>
#include <QWidget>

#include <functional>

class QLineEdit;

namespace velmora {

// Exactly 0 matches; a variance that is not a number counts as a shortage.
enum class VarianceTone { match, surplus, shortage };

VarianceTone varianceToneOf(double variance);
// The fill and the text of a tone in the widget's theme.
ToneColors varianceColors(VarianceTone tone, const QWidget *context);
// "+3" above 0, "0", "-1.50".
QString varianceText(double variance);

enum class VariancePillSize { regular, large };

// A variance as a fully rounded pill in its tone.
class VariancePill : public LabelPill {
    Q_OBJECT
public:
    explicit VariancePill(double variance, VariancePillSize size = VariancePillSize::regular, QWidget *parent = nullptr);

    double variance() const { return _variance; }
    void setVariance(double variance);
    QString text() const { return varianceText(_variance); }
    VarianceTone tone() const { return varianceToneOf(_variance); }
    VariancePillSize pillSize() const { return _size; }
    QColor fillColor() const;
    QColor textColor() const;
    TextStyle textStyle() const;

private:
    void _restyle();
    double _variance;
    VariancePillSize _size;
};

// A 44 by 44 square button with an icon; disabled, with a muted icon, while it has no action.
class StepperButton : public VButtonBody {
    Q_OBJECT
public:
    static constexpr int side = 44;
    static constexpr int iconSize = 20;

    StepperButton(MaterialIcon icon, std::function<void()> onTap = {}, QWidget *parent = nullptr);

    void setOnTap(std::function<void()> onTap);
    bool hasAction() const { return static_cast<bool>(_onTap); }
    QColor iconColor() const;

    VButtonSpec spec() const override;
    VButtonDims dims() const override;
    QSize sizeHint() const override { return QSize(side, side); }

protected:
    void paintContent(QPainter &painter, const QRectF &contentBox, const VButtonSpec &spec) override;

private:
    MaterialIcon _icon;
    std::function<void()> _onTap;
};

// The count field takes the keys of a quantity: digits of either script and both separators, so
// 34.5 is counted as 34.5 (taking digits alone made it 345).
void qtyInputFormatters(QLineEdit *editor);
// The count field: no caption, the number keyboard.
VTextFieldOptions qtyFieldDecoration();
// Its figures: medium, bold, monospaced.
TextStyle qtyFieldTextStyle();

} // namespace velmora
