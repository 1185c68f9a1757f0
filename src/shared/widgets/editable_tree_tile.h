#pragma once

// A row of a tree of records that are edited and deleted from the row itself (categories,
// accounts): the frame's tile with the arrow at the row's start and the edit and delete buttons at
// its end, the callbacks those run, and the scope the tile watches its children through. A tile of
// that kind lays out what stands between them:
//
//     auto *line = new QHBoxLayout(_row);
//     addArrow(line, _row, theme->palette.textMuted);
//     line->addWidget(_label, 1);
//     addEditDelete(line, _row, QStringLiteral("categoryTreeEdit"), QStringLiteral("categoryTreeDelete"));
//     setRow(_row);

#include "shared/widgets/tree_tile_frame.h"

#include <QColor>
#include <QString>

#include <functional>

class QHBoxLayout;

namespace velmora {

class MaterialIconView;
class ProviderScope;
class VIconButton;

// The edit and delete buttons of a record's row, their tips in the language of `context`; a
// button without a parent is taken over where it is placed.
struct EditDeleteButtons {
    VIconButton *edit;
    VIconButton *remove;
};
EditDeleteButtons editDeleteButtons(const QWidget *context, std::function<void()> onEdit, std::function<void()> onDelete,
                                    QWidget *parent = nullptr);

class EditableTreeTile : public TreeTileFrame {
    Q_OBJECT
public:
    // The arrow's box is as wide on every row, shown or not, so what follows it stands in one column.
    static constexpr int kArrowWidth = 22;

    bool showsArrow() const;
    VIconButton *editButton() const { return _edit; }
    VIconButton *deleteButton() const { return _delete; }

protected:
    EditableTreeTile(Description description, int depth, std::function<void()> onEdit, std::function<void()> onDelete,
                     QWidget *parent);

    // The scope of the tile's parent (of the tile itself without one); none outside a scope.
    ProviderScope *scope() const { return _scope; }
    // Starts the row's line with the arrow's box; returns the box.
    QWidget *addArrow(QHBoxLayout *line, QWidget *row, const QColor &color);
    // Ends it with the edit and delete buttons, named as given.
    void addEditDelete(QHBoxLayout *line, QWidget *row, const QString &editName, const QString &deleteName);
    // The buttons' tips in the language shown now.
    void retitleEditDelete();
    MaterialIconView *arrow() const { return _arrow; }
    // Shows the arrow, pointing down while open and towards the reading direction while closed, or
    // leaves its place empty.
    void showArrow(bool shown);
    // What the edit button does; nothing without an edit.
    void runEdit() const;

private:
    ProviderScope *_scope;
    std::function<void()> _onEdit;
    std::function<void()> _onDelete;
    MaterialIconView *_arrow = nullptr;
    VIconButton *_edit = nullptr;
    VIconButton *_delete = nullptr;
};

} // namespace velmora
