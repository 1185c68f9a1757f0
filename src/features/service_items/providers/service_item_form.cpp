/*
 * Turns the text of the service item form into values and error messages. values yields nothing
 * only when the price cannot be read as a number; an unreadable tax or discount becomes 0 instead.
 * A blank name or code passes through it as empty text, so requiredError has to be asked about
 * those fields beforehand.
 */
#include "features/service_items/providers/service_item_form.h"

#include "core/db/row_support.h"
#include "core/utils/entered_text.h"
#include "core/utils/number_text.h"

#include <QLocale>

#include <cmath>

namespace velmora {

std::optional<double> ServiceItemForm::number(const QString &text)
{
    return NumberText::decimal(text);
}

std::optional<QString> ServiceItemForm::requiredError(const QString &text, bool english)
{
    if (text.trimmed().isEmpty())
        return english ? QStringLiteral("This field is required") : QStringLiteral("هذا الحقل مطلوب");
    return std::nullopt;
}

std::optional<QString> ServiceItemForm::priceError(const QString &text, bool english)
{
    // A price that cannot be read gets the same message as a missing one.
    if (!number(text))
        return english ? QStringLiteral("This field is required") : QStringLiteral("هذا الحقل مطلوب");
    return std::nullopt;
}

std::optional<ServiceItemValues> ServiceItemForm::values(const ServiceItemFormInput &input)
{
    const std::optional<double> price = number(input.price);
    if (!price)
        return std::nullopt;
    ServiceItemValues v;
    v.name = input.name.trimmed();
    v.nameAr = enteredText(input.nameAr);
    v.code = input.code.trimmed();
    v.price = *price;
    v.tax = number(input.tax).value_or(0.0);
    v.discount = number(input.discount).value_or(0.0);
    v.description = enteredText(input.description);
    return v;
}

QString ServiceItemForm::numberText(double value)
{
    return dbText(value);
}

} // namespace velmora
