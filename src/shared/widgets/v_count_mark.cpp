/*
 * Hands the parent to QWidget and moves label and colour into the fields.
 */
#include "shared/widgets/v_count_mark.h"

namespace velmora {

VCountMark::VCountMark(QString label, int count, QColor color, QWidget *parent)
    : QWidget(parent), _label(std::move(label)), _count(count), _color(std::move(color))
{
}

} // namespace velmora
