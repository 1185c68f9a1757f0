#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QVBoxLayout>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QTimer;

namespace velmora {

// One row of a tree that opens on a tap to list its children one level deeper, each child a tile of
// the same kind that watches its own children. A tile of that kind describes its row and how a
// child is made and brought up to date; the frame owns the children's box, the thin bar while they
// load, the tiles kept by id across deliveries (so an opened branch stays open) and, for long
// levels, showing them a screenful per turn of the event loop.
class TreeTileFrame : public QWidget {
    Q_OBJECT
public:
    struct Description {
        const char *name = "";          // the tile's object name
        const char *childrenName = "";  // its children's box
        const char *progressName = "";  // the bar while the children load
        int baseIndent = 16;
        int indentPerLevel = 24;
        // No row of the tree is lower than this; with it, a long level comes a screenful per turn.
        int rowHeightFloor = 0;
    };
    // What the children's rows are, for one pass over them.
    struct Children {
        bool loading = false;
        int count = 0;
        std::function<QString(int index)> id;
        std::function<TreeTileFrame *(int index, QWidget *parent)> make;
        // Brings a kept tile up to date with row `index`.
        std::function<void(TreeTileFrame *tile, int index)> update;
    };

    int depth() const { return _depth; }
    bool isExpanded() const { return _expanded; }
    bool showsChildrenProgress() const { return _progress != nullptr; }

protected:
    TreeTileFrame(Description description, int depth, QWidget *parent);

    int indentFor(int depth) const { return _description.baseIndent + _description.indentPerLevel * depth; }
    // The row stands above the children's box.
    void setRow(QWidget *row);
    void setExpanded(bool expanded) { _expanded = expanded; }
    // Shows the children, or hides them while the tile is closed.
    void layoutChildren();
    // What the children are now; called from layoutChildren() while the tile is open.
    virtual Children children() = 0;

    // The tiles of the children, in their order; empty while closed.
    QList<TreeTileFrame *> childFrames() const { return _expanded ? _childOrder : QList<TreeTileFrame *>{}; }
    // The same, as tiles of the tree's own kind.
    template <typename Tile> QList<Tile *> childTilesAs() const
    {
        QList<Tile *> tiles;
        for (TreeTileFrame *tile : childFrames())
            tiles << static_cast<Tile *>(tile);
        return tiles;
    }
    TreeTileFrame *childById(const QString &id) const { return _childTiles.value(id); }

private:
    int _rowsPerTurn() const;
    void _place(const QList<TreeTileFrame *> &order);

    Description _description;
    int _depth;
    bool _expanded = false;
    int _placed = 0; // of the children's rows, how many are shown
    QVBoxLayout *_outer;
    QWidget *_children;
    QVBoxLayout *_childrenLayout;
    QWidget *_progress = nullptr;
    QTimer *_nextRows = nullptr;
    QHash<QString, TreeTileFrame *> _childTiles;
    QList<TreeTileFrame *> _childOrder;
};

// How many children a tile's watched rows hold; none while they load or when the read failed.
template <typename Snapshot> std::optional<int> treeChildCount(const Snapshot &snapshot)
{
    if (!snapshot.data || snapshot.error)
        return std::nullopt;
    return int(snapshot.data->size());
}

// A tile's children from the latest delivery of its watched rows (none while the read fails).
// Each child is made by `make` and a kept one brought up to date by `update`; a child's actions
// should name it by id, so they act on the row shown at the time.
template <typename Tile, typename Row>
TreeTileFrame::Children treeChildrenOf(bool loading, std::vector<Row> rows, std::function<Tile *(const Row &, QWidget *)> make,
                                       std::function<void(Tile *, const Row &)> update)
{
    auto shared = std::make_shared<std::vector<Row>>(std::move(rows));
    return {
        .loading = loading,
        .count = int(shared->size()),
        .id = [shared](int i) { return (*shared)[size_t(i)].id; },
        .make = [shared, make = std::move(make)](int i, QWidget *parent) -> TreeTileFrame * {
            return make((*shared)[size_t(i)], parent);
        },
        .update = [shared, update = std::move(update)](TreeTileFrame *tile, int i) {
            update(static_cast<Tile *>(tile), (*shared)[size_t(i)]);
        },
    };
}

// The first level of a tree screen, the roots under no tile: their tiles are kept by id across
// deliveries, so a branch the user opened stays open, and stand in `column` in the rows' order with
// a divider between two.
template <typename Tile, typename Row>
void layoutTreeRoots(QVBoxLayout *column, QHash<QString, Tile *> &tiles, QList<Tile *> &order, QList<QWidget *> &dividers,
                     const std::vector<Row> &rows, const std::function<Tile *(const Row &)> &make,
                     const std::function<void(Tile *, const Row &)> &update, const std::function<QWidget *()> &divider)
{
    QHash<QString, Tile *> kept;
    QList<Tile *> placed;
    for (const Row &row : rows) {
        Tile *tile = tiles.take(row.id);
        if (tile)
            update(tile, row);
        else
            tile = make(row);
        kept.insert(row.id, tile);
        placed << tile;
    }
    for (Tile *gone : std::as_const(tiles)) {
        gone->hide();
        gone->deleteLater();
    }
    for (Tile *tile : std::as_const(order))
        column->removeWidget(tile);
    qDeleteAll(dividers);
    dividers.clear();
    tiles = kept;
    order = placed;

    int at = 0;
    for (int i = 0; i < placed.size(); ++i) {
        if (i > 0) {
            QWidget *line = divider();
            dividers << line;
            column->insertWidget(at++, line);
        }
        column->insertWidget(at++, placed[i]);
        placed[i]->show();
    }
}

} // namespace velmora
