/*
 * Stacks a rebuilt set of blocks in a column and shows a placeholder when there are none.
 */
#include "features/purchase/ui/widgets/line_block_column.h"

#include "shared/layouts/box_layout.h"

#include <QVBoxLayout>

namespace velmora {

LineBlockColumn::LineBlockColumn(QWidget *empty, int spacing, QWidget *parent)
    : QWidget(parent), _empty(empty), _column(columnIn(this, {}, spacing))
{
    if (_empty) {
        _empty->setParent(this);
        _column->addWidget(_empty);
    }
}

LineBlockColumn::~LineBlockColumn() = default;

bool LineBlockColumn::showsEmpty() const
{
    // Asks for the widget's own hidden flag, so the answer holds even while the column itself is
    // not on screen.
    return _empty && !_empty->isHidden();
}

void LineBlockColumn::showBlocks(int count, const std::function<QWidget *(int index, QWidget *parent)> &block)
{
    // Old blocks are hidden at once but deleted later, so a rebuild started from a block's own
    // handler does not destroy it mid-call.
    for (QWidget *shown : std::as_const(_blocks)) {
        _column->removeWidget(shown);
        shown->hide();
        shown->deleteLater();
    }
    _blocks.clear();
    if (_empty)
        _empty->setVisible(count == 0);
    for (int i = 0; i < count; ++i) {
        QWidget *made = block(i, this);
        _column->addWidget(made);
        _blocks << made;
    }
}

} // namespace velmora
