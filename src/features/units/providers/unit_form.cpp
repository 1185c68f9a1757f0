/*
 * Checks the form fields without keeping any state: each error function returns the message to
 * show, or none when the value passes, and factorError accepts exactly the texts that
 * conversionFactor turns into a number.
 */
#include "features/units/providers/unit_form.h"

#include "core/db/row_support.h"
#include "core/utils/number_text.h"

#include <QLocale>

#include <cmath>

namespace velmora {

namespace {

QString required(bool english)
{
    return english ? QStringLiteral("This field is required") : QStringLiteral("هذا الحقل مطلوب");
}

} // namespace

std::optional<double> UnitForm::conversionFactor(const QString &text)
{
    const std::optional<double> factor = NumberText::decimal(text);
    // Text that is no number has already given none; a zero or negative number that parses is
    // turned away here.
    if (!factor || *factor <= 0)
        return std::nullopt;
    return factor;
}

std::optional<QString> UnitForm::factorError(const QString &text, bool english)
{
    if (!conversionFactor(text))
        return required(english);
    return std::nullopt;
}

std::optional<QString> UnitForm::fromUnitError(const std::optional<QString> &fromUnitId, bool english)
{
    if (!fromUnitId || fromUnitId->isEmpty())
        return required(english);
    return std::nullopt;
}

std::optional<QString> UnitForm::toUnitError(const std::optional<QString> &fromUnitId,
                                             const std::optional<QString> &toUnitId, bool english)
{
    // With no from-unit chosen the comparison is false, because an optional holding a value never
    // equals an empty one. The second picker then passes and only the first one shows a message.
    if (!toUnitId || toUnitId->isEmpty() || toUnitId == fromUnitId)
        return required(english);
    return std::nullopt;
}

QString UnitForm::factorText(double factor)
{
    return dbText(factor);
}

} // namespace velmora
