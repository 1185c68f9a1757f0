#include "shared/widgets/tree_tile_frame.h"

#include "shared/layouts/box_layout.h"
#include "shared/widgets/watched_choice.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QHBoxLayout>
#include <QPointer>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

namespace velmora {

TreeTileFrame::TreeTileFrame(Description description, int depth, QWidget *parent)
    : QWidget(parent), _description(description), _depth(depth)
{
    setObjectName(QLatin1String(_description.name));
    _outer = columnIn(this);
    _children = new QWidget(this);
    _children->setObjectName(QLatin1String(_description.childrenName));
    _childrenLayout = columnIn(_children);
    _children->hide();
    _outer->addWidget(_children);
}

void TreeTileFrame::setRow(QWidget *row)
{
    _outer->insertWidget(0, row);
}

void TreeTileFrame::layoutChildren()
{
    if (!_expanded) {
        _children->hide();
        _placed = 0;
        return;
    }
    const Children rows = children();
    if (rows.loading && !_progress) {
        auto *holder = new QWidget(_children);
        auto *line = new QHBoxLayout(holder);
        line->setContentsMargins(indentFor(_depth + 1), 2, 8, 2);
        line->addWidget(thinBusyBar(holder, _description.progressName));
        _childrenLayout->insertWidget(0, holder);
        _progress = holder;
    } else if (!rows.loading && _progress) {
        delete _progress;
        _progress = nullptr;
    }

    // A failed load shows nothing; a delivered list shows one tile per child, keeping the tiles of
    // children still there so an opened branch stays open.
    const bool paged = _description.rowHeightFloor > 0;
    QHash<QString, TreeTileFrame *> kept;
    QList<TreeTileFrame *> order;
    order.reserve(rows.count);
    // A level of hundreds of rows would take many frames to build or show at once: the tap shows
    // what can be in view, and each later turn of the event loop the next screenful, in order.
    const int limit = paged ? int(std::min<qint64>(rows.count, qint64(_placed) + _rowsPerTurn())) : rows.count;
    int at = 0;
    for (; at < limit; ++at) {
        const QString id = rows.id(at);
        TreeTileFrame *tile = _childTiles.take(id);
        if (tile)
            rows.update(tile, at);
        else
            tile = rows.make(at, _children);
        kept.insert(id, tile);
        order << tile;
    }
    // Tiles of rows not reached yet wait, hidden, for their turn.
    _placed = limit;
    const bool more = limit < rows.count;
    for (; at < rows.count; ++at) {
        const QString id = rows.id(at);
        if (TreeTileFrame *waiting = _childTiles.take(id)) {
            _childrenLayout->removeWidget(waiting);
            waiting->hide();
            kept.insert(id, waiting);
        }
    }
    for (TreeTileFrame *gone : std::as_const(_childTiles)) {
        gone->hide();
        gone->deleteLater();
    }
    for (TreeTileFrame *tile : std::as_const(_childOrder))
        _childrenLayout->removeWidget(tile);
    _childTiles = kept;
    _childOrder = order;
    const int first = _progress ? 1 : 0;
    for (int i = 0; i < order.size(); ++i)
        _childrenLayout->insertWidget(first + i, order[i]);
    if (paged)
        _place(order);
    _children->show();
    if (more) {
        // A timer, not a queued call: the event loop paints the rows built so far before it fires.
        if (!_nextRows) {
            _nextRows = new QTimer(this);
            _nextRows->setSingleShot(true);
            _nextRows->setInterval(0);
            connect(_nextRows, &QTimer::timeout, this, &TreeTileFrame::layoutChildren);
        }
        _nextRows->start();
    }
}

void TreeTileFrame::_place(const QList<TreeTileFrame *> &order)
{
    // Showing a row inside the shown level would lay out the whole tree again for each row: the
    // level is taken off screen while the rows of this turn come in, and comes back once.
    const auto rowsToShow = std::count_if(order.begin(), order.end(), [](TreeTileFrame *t) { return t->isHidden(); });
    QPointer<QWidget> focused;
    if (rowsToShow > 1 && _children->isVisible()) {
        // The row that has the keyboard keeps it.
        if (QWidget *f = QApplication::focusWidget(); f && _children->isAncestorOf(f))
            focused = f;
        _children->hide();
    }
    for (TreeTileFrame *tile : order) {
        if (tile->isHidden())
            tile->show();
    }
    _children->show();
    if (focused && focused->isVisible())
        focused->setFocus(Qt::OtherFocusReason);
}

int TreeTileFrame::_rowsPerTurn() const
{
    // The rows the nearest scrolled view can show at once, and one more; a tile outside any such
    // view shows every row at once.
    for (const QWidget *w = parentWidget(); w; w = w->parentWidget()) {
        if (const auto *area = qobject_cast<const QAbstractScrollArea *>(w))
            return std::max(area->viewport()->height(), 1) / _description.rowHeightFloor + 2;
    }
    return std::numeric_limits<int>::max() / 2;
}

} // namespace velmora
