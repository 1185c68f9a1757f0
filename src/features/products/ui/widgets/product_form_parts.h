#pragma once

// The parts of the product form and of the product's sheets: its icons, the picture's place, a
// named field, two fields side by side and the validator of an optional number.

#include "features/products/providers/product_form.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/v_text_field.h"

#include <QString>
#include <QWidget>

class QHBoxLayout;

namespace velmora {

namespace ProductFormIcons {
constexpr MaterialIcon addPhoto{0xe439};
constexpr MaterialIcon qrCode{0xef6b};
constexpr MaterialIcon percent{0xeb58};
constexpr MaterialIcon discount{0xe54e};
constexpr MaterialIcon notification{0xe7f4};
constexpr MaterialIcon timer{0xe425};
} // namespace ProductFormIcons

// The picture's place; choosing a picture is not offered on this form.
class ProductImagePlaceholder : public QWidget {
    Q_OBJECT
public:
    explicit ProductImagePlaceholder(const QString &caption, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

// A text field of that object name on `parent`; the caller places it.
VTextField *productField(QWidget *parent, const char *name, const VTextFieldOptions &options);
// A field that may stay empty: what is typed in it must read as a number the field takes.
VValidator productNumberValidator(NumberField field, bool english);

// The figures a product and its variants hold, each labelled, marked and checked alike on the
// product form and on the product's sheets.
enum class ProductFigure { purchasePrice, quantity, tax, discount };
// The figure's field: its label and icon, its check and what it takes as a number (a quantity may
// be below 0 and keeps its fraction) and "next" on the keyboard; the caller changes what its form
// does otherwise.
VTextFieldOptions productFigureOptions(ProductFigure figure, bool english);
QHBoxLayout *productFieldPair(QWidget *start, QWidget *end);

} // namespace velmora
