#pragma once

// A row of a tree of records of one kind (each with an id), edited and deleted from the row: the
// editable tile that keeps its record, follows the watched rows of its children, opens and closes
// on a tap where it has some, and makes each child a tile of its own kind one level deeper whose
// edit and delete act on the child shown at the time. A tree of that kind says only its row's look
// (refreshRow) and what its children's actions do:
//
//     class CategoryTreeTile : public RecordTreeTile<CategoryTreeTile, Category, decltype(categoryChildrenProvider)> {
//         ... RecordTreeTile({...names, indents...}, categoryChildrenProvider, std::move(category), depth, ...)
//         { ...build the row...; followChildren(); refreshRow(); }
//     };

#include "core/db/stream_notifier.h"
#include "core/platform/provider_scope.h"
#include "core/utils/while_alive.h"
#include "shared/widgets/editable_tree_tile.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace velmora {

template <typename Tile, typename Row, typename ChildrenOf>
class RecordTreeTile : public EditableTreeTile {
public:
    // None while the children load or when loading them failed.
    std::optional<int> childCount() const
    {
        if (!scope())
            return std::nullopt;
        return treeChildCount(scope()->read((*_childrenOf)(_record.id)));
    }
    // The tiles of the children, in their order; empty while collapsed.
    QList<Tile *> childTiles() const { return childTilesAs<Tile>(); }

    // The watch may deliver a changed row for the same record; the tile keeps its state.
    static void keepUpToDate(Tile *tile, const Row &row)
    {
        RecordTreeTile *kept = tile;
        if (!(kept->_record == row)) {
            kept->_record = row;
            kept->refreshRow();
        }
    }

protected:
    using Snapshot = StreamSnapshot<std::vector<Row>>;

    RecordTreeTile(Description description, const ChildrenOf &childrenOf, Row record, int depth,
                   std::function<void()> onEdit, std::function<void()> onDelete, QWidget *parent)
        : EditableTreeTile(description, depth, std::move(onEdit), std::move(onDelete), parent)
        , _childrenOf(&childrenOf)
        , _record(std::move(record))
    {
    }

    const Row &record() const { return _record; }

    // Shows the row anew at each delivery of the children's rows; called once the row is built.
    void followChildren()
    {
        if (ProviderScope *watched = scope())
            watched->watch(this, (*_childrenOf)(_record.id),
                           std::function<void(const Snapshot &)>(whileAlive(this, [this](const Snapshot &) { refreshRow(); })));
    }

    // How many children are known; none while they load or when loading them failed.
    int knownChildren() const { return childCount().value_or(0); }

    // Opens or closes the tile when it has children, or may hold some (`opensEmpty`); false when it
    // stayed as it was.
    bool openOrClose(bool opensEmpty = false)
    {
        if (knownChildren() == 0 && !opensEmpty)
            return false;
        setExpanded(!isExpanded());
        refreshRow();
        return true;
    }

    // Brings the row's texts and parts up to date with the record and its children.
    virtual void refreshRow() = 0;
    virtual void editChild(const Row &child) = 0;
    virtual QCoro::Task<void> deleteChild(Row child) = 0;

    Children children() override
    {
        if (!scope())
            return {};
        const Snapshot snapshot = scope()->read((*_childrenOf)(_record.id));
        // A failed load shows nothing.
        return treeChildrenOf<Tile, Row>(
            snapshot.isLoading(), snapshot.data && !snapshot.error ? *snapshot.data : std::vector<Row>{},
            [this](const Row &row, QWidget *parent) {
                // The child's actions name it by id: the row they act on is the one shown at the time.
                const QString id = row.id;
                return new Tile(
                    row, depth() + 1,
                    whileAlive(this, [this, id] {
                        if (const Tile *child = shownChild(id))
                            editChild(child->_record);
                    }),
                    whileAlive(this, [this, id] {
                        if (const Tile *child = shownChild(id))
                            deleteChild(child->_record);
                    }),
                    parent);
            },
            &RecordTreeTile::keepUpToDate);
    }

private:
    const Tile *shownChild(const QString &id) const { return static_cast<const Tile *>(childById(id)); }

    const ChildrenOf *_childrenOf;
    Row _record;
};

} // namespace velmora
