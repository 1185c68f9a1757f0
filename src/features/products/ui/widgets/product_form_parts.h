#pragma once

// The parts of the product form and of the product's sheets: its icons, the picture's place, the
// thin bar over a choice while its rows load, the choice fed by a watched list, a named field, two
// fields side by side and the validator of an optional number.

#include "core/db/stream_notifier.h"
#include "features/products/providers/product_form.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/v_dropdown_field.h"
#include "shared/widgets/v_text_field.h"

#include <QProgressBar>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

class QHBoxLayout;
class QVBoxLayout;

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

QProgressBar *productThinProgress(QWidget *parent, const char *name);
// A text field of that object name on `parent`; the caller places it.
VTextField *productField(QWidget *parent, const char *name, const VTextFieldOptions &options);
// A field that may stay empty: what is typed in it must read as a number of the kind.
VValidator productNumberValidator(NumberText::Kind kind, bool english);

// The figures a product and its variants hold, each labelled, marked and checked alike on the
// product form and on the product's sheets.
enum class ProductFigure { purchasePrice, quantity, tax, discount };
// The figure's field: its label and icon, its check, a decimal keyboard (a whole one for a
// quantity) and "next" on the keyboard; the caller changes what its form does otherwise.
VTextFieldOptions productFigureOptions(ProductFigure figure, bool english);
QHBoxLayout *productFieldPair(QWidget *start, QWidget *end);
// A dropdown's value as an optional id: none for the item without a value.
std::optional<QString> productChoiceId(const QVariant &value);

// The choice of a reference (a category, a brand, a unit) at the foot of `column`: the thin bar
// named `progressName` over the dropdown named `name`, which hands `chosen` the id picked.
std::pair<QProgressBar *, VDropdownField *> addProductChoice(QVBoxLayout *column, QWidget *parent, const char *progressName, const char *name,
                               const QString &label, std::function<void(std::optional<QString>)> chosen);

// The bar shows while the rows load and the choice once they are there, offering `first` (no
// value) and one entry per row, with `selected` marked.
template <typename Row>
void fillProductChoice(QProgressBar *progress, VDropdownField *choice, const StreamSnapshot<std::vector<Row>> &rows, const QString &first,
                       const std::function<QString(const Row &)> &label, const std::optional<QString> &selected)
{
    const bool ready = rows.data && !rows.error;
    progress->setVisible(!rows.data && !rows.error);
    choice->setVisible(ready);
    if (!ready)
        return;
    QList<VDropdownItem> items{{first, QVariant()}};
    for (const Row &row : *rows.data)
        items.append({label(row), row.id});
    choice->setItems(items);
    choice->setValue(selected ? QVariant(*selected) : QVariant());
}

} // namespace velmora
