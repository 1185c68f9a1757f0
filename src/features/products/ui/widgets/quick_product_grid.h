#pragma once

// The table view both quick product grids draw with. The cells are painted from the model (an
// outlined box per cell, its hint while empty, the buttons at its end); only the cell being edited
// has a widget, a line edit or a drop-down, which writes each keystroke through to the model.
// Enter moves on to the next cell.

#include "features/products/providers/quick_product_references.h"

#include <QPointer>
#include <QStyledItemDelegate>
#include <QTableView>

namespace velmora {

class QuickProductEditModel;
class QuickProductEntryModel;

enum class QuickGridMode { entry, edit };

class QuickProductGrid : public QTableView {
    Q_OBJECT
public:
    // A button painted inside a cell.
    enum class CellAction { none, remove, scan, add, pickDate, clearDate };

    static constexpr int kRowHeight = 48;
    static constexpr int kCellMargin = 4;

    explicit QuickProductGrid(QuickProductEntryModel *model, QWidget *parent = nullptr);
    explicit QuickProductGrid(QuickProductEditModel *model, QWidget *parent = nullptr);

    QuickGridMode mode() const { return _mode; }
    QString keyOf(int column) const;
    int columnOf(const QString &key) const;
    // The cell of a row by its column key.
    QModelIndex cell(int row, const QString &key) const;
    // Where a cell's button sits in the viewport; empty when the cell has none of that kind now.
    QRect actionRect(const QModelIndex &index, CellAction action) const;
    CellAction actionAt(const QPoint &viewportPos, QModelIndex *index = nullptr) const;
    // Whether the cell's box is drawn as focused.
    bool isCellFocused(const QModelIndex &index) const;
    // Before a save reads the rows: the open editor's last keystroke is already in its row, and
    // closing it keeps the grid from writing into a row while the save reads them.
    void closeOpenEditor();

Q_SIGNALS:
    void removeRequested(int row);
    void scanRequested(int row);
    void addRequested(int row, QuickReferenceKind kind);
    void dateRequested(int row);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QuickProductGrid(QuickGridMode mode, QAbstractItemModel *model, QWidget *parent);
    void _applyColumns();
    void _restyle();
    bool _run(CellAction action, const QModelIndex &index);

    QuickGridMode _mode;
    QPointer<QuickProductEntryModel> _entry;
    QPointer<QuickProductEditModel> _edit;
};

// Paints the cells of a QuickProductGrid and makes their editors.
class QuickProductGridDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    // The parts of a cell, in viewport coordinates.
    struct CellLayout {
        QRect box;     // the outlined box (empty for cells without one)
        QRect text;    // where the text (or the editor) goes
        QRect action;  // the button inside or after the box; empty without one
        QRect badge;   // the quantity change after the box of the edit grid
        QuickProductGrid::CellAction kind = QuickProductGrid::CellAction::none;
    };

    explicit QuickProductGridDelegate(QuickProductGrid *grid);

    CellLayout layoutOf(const QRect &cellRect, const QModelIndex &index) const;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // What a text cell keeps of what was typed into it.
    static QString filtered(QuickGridMode mode, const QString &key, const QString &text);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void _paintBackground(QPainter &painter, const QRect &rect, const QModelIndex &index) const;
    QuickProductGrid *_grid;
};

} // namespace velmora
