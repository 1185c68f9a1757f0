#pragma once

// One row of the category tree: the category's name, how many active children it has, and its
// edit and delete buttons. A row with children opens and closes on a tap and then lists them, one
// level deeper, each a tile of its own; a row without children opens the edit on a tap.

#include "core/db/tables/categories_table.h"
#include "features/categories/providers/category_providers.h"
#include "shared/widgets/record_tree_tile.h"
#include "shared/widgets/v_confirm_dialog.h"

#include <QCoroTask>
#include <QString>
#include <QWidget>

#include <functional>

namespace velmora {

class ProviderScope;
class VStatusBadge;
class VText;

class CategoryTreeTile : public RecordTreeTile<CategoryTreeTile, Category, decltype(categoryChildrenProvider)> {
    Q_OBJECT
public:
    static constexpr int kBaseIndent = 16;
    static constexpr int kIndentPerLevel = 24;

    CategoryTreeTile(Category category, int depth, std::function<void()> onEdit, std::function<void()> onDelete,
                     QWidget *parent = nullptr);

    const Category &category() const { return record(); }
    // The start indent of a row at that depth.
    static int indentFor(int depth) { return kBaseIndent + kIndentPerLevel * depth; }

    QString label() const;
    // What a tap on the row does.
    void tap();

    VStatusBadge *countBadge() const { return _countBadge; }

protected:
    void refreshRow() override;
    void editChild(const Category &child) override;
    QCoro::Task<void> deleteChild(Category child) override;

private:
    QWidget *_row;
    VText *_label;
    VStatusBadge *_countBadge;
};

// Asks before deleting the category, then says on `from` what became of it; a category with
// sub-categories stays.
QCoro::Task<void> confirmCategoryDelete(QWidget *from, ProviderScope *scope, Category category,
                                        VConfirmOptions options);

} // namespace velmora
