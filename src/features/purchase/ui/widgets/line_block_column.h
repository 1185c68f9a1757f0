#pragma once

// A column with a block for each line of a document, over a face shown while there is no line:
// the purchase line editor stands on it, and the goods receipt shows its order lines in one. The
// blocks are built again all at once; the old ones leave the screen at once and are deleted once
// the events that may still reach them are done (a block's own button may have asked for this).

#include <QList>
#include <QWidget>

#include <functional>

class QVBoxLayout;

namespace velmora {

class LineBlockColumn : public QWidget {
    Q_OBJECT
public:
    // `empty`, when given, shows instead of the blocks while there is none; the column takes it.
    LineBlockColumn(QWidget *empty, int spacing, QWidget *parent = nullptr);
    ~LineBlockColumn() override;

    // The blocks shown now (none while the empty face shows), in the order of the lines.
    const QList<QWidget *> &blocks() const { return _blocks; }
    bool showsEmpty() const;
    // Replaces the blocks with `count` new ones, the one at `index` made by `block`.
    void showBlocks(int count, const std::function<QWidget *(int index, QWidget *parent)> &block);

private:
    QWidget *_empty;
    QVBoxLayout *_column;
    QList<QWidget *> _blocks;
};

} // namespace velmora
