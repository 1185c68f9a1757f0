/*
 * Stacks a check box over its help text in a new layout that has no parent, so the caller must add
 * it to a layout or widget.
 */
#include "shared/widgets/hinted_check.h"

#include "shared/widgets/v_text.h"

#include <QCheckBox>
#include <QVBoxLayout>

namespace velmora {

QVBoxLayout *hintedCheck(QCheckBox *check, const QString &hint, const TextStyle &hintStyle, QWidget *parent)
{
    auto *column = new QVBoxLayout;
    column->setSpacing(2);
    column->addWidget(check);
    column->addWidget(new VText(hint, hintStyle, parent));
    return column;
}

} // namespace velmora
