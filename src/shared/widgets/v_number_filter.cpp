#include "shared/widgets/v_number_filter.h"

#include "core/utils/number_text.h"
#include "shared/widgets/v_text_field.h"

#include <QLineEdit>

namespace velmora {

VNumberFilter::VNumberFilter(VNumberShape shape, QObject *parent) : QValidator(parent), _shape(shape) {}

QString VNumberFilter::kept(const QString &text) const
{
    switch (_shape) {
    case VNumberShape::whole:
        return NumberText::keepWhole(text);
    case VNumberShape::decimal:
        return NumberText::keepDecimal(text);
    case VNumberShape::signedDecimal:
        return NumberText::keepSignedDecimal(text);
    }
    return text;
}

QValidator::State VNumberFilter::validate(QString &input, int &) const
{
    return kept(input) == input ? Acceptable : Invalid;
}

void VNumberFilter::apply(QLineEdit *edit, VNumberShape shape)
{
    if (edit)
        edit->setValidator(new VNumberFilter(shape, edit));
}

void VNumberFilter::apply(VTextField *field, VNumberShape shape)
{
    if (field)
        apply(qobject_cast<QLineEdit *>(field->editor()), shape);
}

} // namespace velmora
