#pragma once

// One row of the category tree: the category's name, how many active children it has, and its
// edit and delete buttons. A row with children opens and closes on a tap and then lists them, one
// level deeper, each a tile of its own; a row without children opens the edit on a tap.

#include "core/db/tables/categories_table.h"
#include "shared/widgets/editable_tree_tile.h"
#include "shared/widgets/v_confirm_dialog.h"

#include <QCoroTask>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace velmora {

class ProviderScope;
class VStatusBadge;
class VText;

class CategoryTreeTile : public EditableTreeTile {
    Q_OBJECT
public:
    static constexpr int kBaseIndent = 16;
    static constexpr int kIndentPerLevel = 24;

    CategoryTreeTile(Category category, int depth, std::function<void()> onEdit, std::function<void()> onDelete,
                     QWidget *parent = nullptr);

    const Category &category() const { return _category; }
    // The watch may deliver a changed row for the same category; the tile keeps its state.
    void setCategory(Category category);
    // The start indent of a row at that depth.
    static int indentFor(int depth) { return kBaseIndent + kIndentPerLevel * depth; }

    // None while the children load or when loading them failed.
    std::optional<int> childCount() const;
    QString label() const;
    // What a tap on the row does.
    void tap();

    // The tiles of the children, in their order; empty while collapsed.
    QList<CategoryTreeTile *> childTiles() const;
    VStatusBadge *countBadge() const { return _countBadge; }

protected:
    Children children() override;

private:
    void _refresh();
    void _navigateEdit(const Category &child);
    QCoro::Task<void> _triggerDelete(Category child);

    Category _category;
    QWidget *_row;
    VText *_label;
    VStatusBadge *_countBadge;
};

// Asks before deleting the category, then says on `from` what became of it; a category with
// sub-categories stays.
QCoro::Task<void> confirmCategoryDelete(QWidget *from, ProviderScope *scope, Category category,
                                        VConfirmOptions options);

} // namespace velmora
