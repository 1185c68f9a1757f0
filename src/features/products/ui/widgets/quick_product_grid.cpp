/*
 * Shows the entry and the edit model in one table view and edits them through one delegate. The
 * view holds exactly one of the two models in a typed pointer and picks columns, widths and busy
 * state from it. The delegate's `layoutOf` divides a cell into box, text, badge and button;
 * painting, hit testing and editor placement all take their rectangles from it, so what is drawn
 * is what can be pressed. Typing is filtered and committed to the model at once, while buttons
 * inside cells are run by the view, which changes the model or emits a request for the screen to
 * answer.
 */
#include "features/products/ui/widgets/quick_product_grid.h"

#include "core/theme/app_metrics.h"
#include "features/products/providers/quick_product_edit_model.h"
#include "features/products/providers/quick_product_entry_model.h"
#include "shared/extensions/responsive_context.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/v_kit_support.h"

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>

namespace velmora {

namespace {

constexpr MaterialIcon kScanIcon{0xf206};
constexpr MaterialIcon kAddCircleIcon{0xe147};

// Both models number their roles alike.
constexpr int kKeyRole = QuickProductEntryModel::KeyRole;
constexpr int kHintRole = QuickProductEntryModel::HintRole;
// `keyAt` and the hint lookups ask either model with the entry model's numbers, so the build stops
// if the two enums drift apart. The other roles are not covered: they must be read from the model
// that declares them.
static_assert(int(QuickProductEditModel::KeyRole) == kKeyRole && int(QuickProductEditModel::HintRole) == kHintRole);

constexpr int kTextPadding = 8;
constexpr int kIconSize = 18;
// What the add button takes off a box: the button is 4 px narrower than this, which leaves the gap
// between them.
constexpr int kAddWidth = 26;

QString keyAt(const QModelIndex &index)
{
    return index.data(kKeyRole).toString();
}

bool isKey(const QString &key, const char *name)
{
    return key == QLatin1String(name);
}

// These keys share the input filter, the fixed left alignment and the danger colour for a faulty
// figure. A new numeric column has to be listed here to get them.
bool isNumberKey(const QString &key)
{
    return isKey(key, "sellingPrice") || isKey(key, "purchasePrice") || isKey(key, "quantity") || isKey(key, "tax")
        || isKey(key, "discount");
}

// The end of a box is its right side left to right and its left side right to left.
QRect atEnd(const QRect &box, int width, int height, bool rtl, int inset)
{
    // QRect's `right()` is the last pixel inside, hence the + 1. For a box from 0 to 99, width 22
    // and inset 0, x is 78 and the piece covers 78 to 99; right to left it starts at 0.
    const int x = rtl ? box.left() + inset : box.right() + 1 - inset - width;
    return QRect(x, box.center().y() - height / 2 + 1, width, height);
}

// Takes `width` (and a gap) off the box's end.
QRect withoutEnd(const QRect &box, int width, bool rtl)
{
    // The gap is not added here; it has to be part of the `width` passed in.
    return rtl ? box.adjusted(width, 0, 0, 0) : box.adjusted(0, 0, -width, 0);
}

TextStyle cellStyle(const KitColors &kit, qreal size = AppTypeSize::small, int weight = 400)
{
    return kit::textStyle(size, weight, 1.2, kit.text);
}

} // namespace

// ---- the view -----------------------------------------------------------------------------------

QuickProductGrid::QuickProductGrid(QuickProductEntryModel *model, QWidget *parent)
    : QuickProductGrid(QuickGridMode::entry, model, parent)
{
    // Set before `_applyColumns` runs: that method takes the edit model whenever `_entry` is null,
    // so with neither pointer set it would read through a null pointer. The shared constructor
    // cannot call it for the same reason.
    _entry = model;
    connect(model, &QuickProductEntryModel::visibleColumnsChanged, this, &QuickProductGrid::_applyColumns);
    connect(model, &QuickProductEntryModel::submittingChanged, viewport(), qOverload<>(&QWidget::update));
    connect(model, &QuickProductEntryModel::referencesChanged, viewport(), qOverload<>(&QWidget::update));
    _applyColumns();
}

QuickProductGrid::QuickProductGrid(QuickProductEditModel *model, QWidget *parent)
    : QuickProductGrid(QuickGridMode::edit, model, parent)
{
    // As in the entry constructor, the typed pointer comes first and the columns are applied last.
    _edit = model;
    connect(model, &QuickProductEditModel::visibleColumnsChanged, this, &QuickProductGrid::_applyColumns);
    connect(model, &QuickProductEditModel::stateChanged, viewport(), qOverload<>(&QWidget::update));
    connect(model, &QuickProductEditModel::referencesChanged, viewport(), qOverload<>(&QWidget::update));
    // The quantity badge appears and goes as the user types, and the open editor makes room for it.
    connect(model, &QAbstractItemModel::dataChanged, this, [this] { updateEditorGeometries(); });
    _applyColumns();
}

QuickProductGrid::QuickProductGrid(QuickGridMode mode, QAbstractItemModel *model, QWidget *parent)
    : QTableView(parent), _mode(mode)
{
    setModel(model);
    // Must stay a QuickProductGridDelegate: `actionRect` and `actionAt` cast the item delegate to
    // it without a check.
    setItemDelegate(new QuickProductGridDelegate(this));
    setSelectionMode(QAbstractItemView::NoSelection);
    // CurrentChanged opens the editor as soon as a cell becomes current, so a click, Tab or an
    // arrow key is enough to start typing. `mousePressEvent` counts on this when it looks for a
    // combo right after the base class has handled the press.
    setEditTriggers(QAbstractItemView::CurrentChanged | QAbstractItemView::DoubleClicked
                    | QAbstractItemView::SelectedClicked | QAbstractItemView::AnyKeyPressed
                    | QAbstractItemView::EditKeyPressed);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setShowGrid(false);
    setWordWrap(false);
    setTabKeyNavigation(true);
    setFrameShape(QFrame::NoFrame);
    setMouseTracking(true);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(kRowHeight);
    QHeaderView *header = horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Fixed);
    // The style's own minimum would otherwise widen columns for which the model asks less.
    header->setMinimumSectionSize(0);
    header->setHighlightSections(false);
    header->setSectionsClickable(false);
    // Leading alignment puts the titles on the right in a right-to-left grid.
    header->setDefaultAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    header->setTextElideMode(Qt::ElideRight);
    setTextElideMode(Qt::ElideRight);
    kit::followTheme(this, [this] { _restyle(); });
}

QString QuickProductGrid::keyOf(int column) const
{
    // Neither pointer is set while the shared constructor runs; the key is then empty, and
    // `columnOf` gives -1.
    if (_entry)
        return _entry->keyOf(column);
    return _edit ? _edit->keyOf(column) : QString();
}

int QuickProductGrid::columnOf(const QString &key) const
{
    if (_entry)
        return _entry->columnOf(key);
    return _edit ? _edit->columnOf(key) : -1;
}

QModelIndex QuickProductGrid::cell(int row, const QString &key) const
{
    return model() ? model()->index(row, columnOf(key)) : QModelIndex();
}

void QuickProductGrid::_applyColumns()
{
    if (!model())
        return;
    // Hidden columns get their width too: the header keeps it and uses it when the column is shown
    // again. Columns are hidden rather than removed, so a column number means the same whatever
    // the user chose to see.
    for (int c = 0; c < model()->columnCount(); ++c) {
        const int width = _entry ? _entry->widthOf(c) : _edit->widthOf(c);
        const bool shown = _entry ? _entry->isColumnShown(c) : _edit->isColumnShown(c);
        setColumnWidth(c, width);
        setColumnHidden(c, !shown);
    }
}

void QuickProductGrid::_restyle()
{
    // The table's own frame and rounding belong to lists; the grid sits flush in its screen.
    const KitColors kit = kit::colors(this);
    setStyleSheet(QStringLiteral("QTableView { border: none; border-radius: 0px; background-color: %1; }")
                      .arg(kit::css(kit.card)));
    viewport()->update();
}

bool QuickProductGrid::isCellFocused(const QModelIndex &index) const
{
    if (index != currentIndex())
        return false;
    const QWidget *focus = QApplication::focusWidget();
    // While a cell is edited the focus is in its editor, a child of the viewport, so a focused
    // descendant counts as well as the table itself.
    return focus && (focus == this || isAncestorOf(focus));
}

void QuickProductGrid::closeOpenEditor()
{
    // Taking the focus away is what ends the edit: the delegate's base class answers the focus
    // loss by committing the text and closing the editor. With no editor open nothing happens.
    if (QWidget *open = indexWidget(currentIndex()))
        open->clearFocus();
}

QRect QuickProductGrid::actionRect(const QModelIndex &index, CellAction action) const
{
    if (!index.isValid() || action == CellAction::none)
        return {};
    auto *delegate = static_cast<QuickProductGridDelegate *>(itemDelegate());
    const auto layout = delegate->layoutOf(visualRect(index), index);
    // The date cell has one kind at a time, but its box opens the picker in both states. Asking
    // for pickDate therefore gives the whole box even when the cell holds a date and its kind is
    // clearDate. Other actions give their button alone, or an empty rectangle if the cell has no
    // such button.
    if (action == CellAction::pickDate)
        return layout.kind == CellAction::pickDate || layout.kind == CellAction::clearDate ? layout.box : QRect();
    return layout.kind == action ? layout.action : QRect();
}

QuickProductGrid::CellAction QuickProductGrid::actionAt(const QPoint &viewportPos, QModelIndex *index) const
{
    const QModelIndex at = indexAt(viewportPos);
    // Filled in before the action is known, so the caller gets the cell under the point even when
    // the answer is none.
    if (index)
        *index = at;
    if (!at.isValid())
        return CellAction::none;
    auto *delegate = static_cast<QuickProductGridDelegate *>(itemDelegate());
    const auto layout = delegate->layoutOf(visualRect(at), at);
    if (layout.kind == CellAction::none)
        return CellAction::none;
    // The whole expiry box opens the picker; its cross alone clears the date.
    if (layout.kind == CellAction::clearDate || layout.kind == CellAction::pickDate) {
        // The cross lies inside the box, so it is tested first; the other way round a press on it
        // would open the picker.
        if (layout.kind == CellAction::clearDate && layout.action.contains(viewportPos))
            return CellAction::clearDate;
        return layout.box.contains(viewportPos) ? CellAction::pickDate : CellAction::none;
    }
    return layout.action.contains(viewportPos) ? layout.kind : CellAction::none;
}

// Carries out a button of a cell, from the mouse or the keyboard. True means the action was a
// known one, not that something changed: remove on a row that may not be deleted returns true and
// emits nothing. The requests carry the row number alone, valid at the moment of the signal.
bool QuickProductGrid::_run(CellAction action, const QModelIndex &index)
{
    const int row = index.row();
    switch (action) {
    case CellAction::remove:
        if (_entry && index.data(QuickProductEntryModel::DeletableRole).toBool())
            Q_EMIT removeRequested(row);
        return true;
    case CellAction::scan:
        Q_EMIT scanRequested(row);
        return true;
    case CellAction::add:
        // The kind comes from the column's key; a column without a reference kind emits nothing.
        if (const auto kind = quickReferenceKindOf(keyAt(index)))
            Q_EMIT addRequested(row, *kind);
        return true;
    case CellAction::pickDate:
        // The cell becomes current so that it shows the focus border. No editor opens, as
        // `createEditor` gives none for this column.
        setCurrentIndex(index);
        Q_EMIT dateRequested(row);
        return true;
    case CellAction::clearDate:
        // A null date is written for "no expiry"; a picked day arrives as a valid QDateTime.
        model()->setData(index, QDateTime());
        return true;
    case CellAction::none:
        break;
    }
    return false;
}

void QuickProductGrid::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        QModelIndex index;
        const CellAction action = actionAt(event->position().toPoint(), &index);
        // A press on a button of an enabled cell ends here and does not reach the table, so by
        // itself it neither moves the current cell nor opens an editor. A press beside the button
        // goes on to the base class.
        if (action != CellAction::none && (index.flags() & Qt::ItemIsEnabled)) {
            // A button of a cell never leaves a half-typed editor elsewhere behind.
            if (QWidget *open = indexWidget(currentIndex()))
                commitData(open);
            // The model refuses changes while it saves; the buttons wait as well.
            const bool busy = (_entry && _entry->isSubmitting()) || (_edit && _edit->isSaving());
            // Checked after the open editor has been committed. While busy the press is still
            // swallowed, so it does not fall through and start an edit instead.
            if (!busy)
                _run(action, index);
            event->accept();
            return;
        }
    }
    // The base class makes the pressed cell current, which opens its editor; the lookup for a
    // combo has to come after it.
    QTableView::mousePressEvent(event);
    const QModelIndex index = indexAt(event->position().toPoint());
    // A reference cell opens its list at the first click.
    if (auto *combo = qobject_cast<QComboBox *>(indexWidget(index)); combo && event->button() == Qt::LeftButton)
        combo->showPopup();
}

void QuickProductGrid::keyPressEvent(QKeyEvent *event)
{
    const QModelIndex index = currentIndex();
    // The expiry column has no editor to receive keys, so the table handles them itself: Enter or
    // Space opens the picker, Delete or Backspace clears the date. The cell must be editable;
    // other keys, such as the arrows, go to the base class.
    if (index.isValid() && isKey(keyAt(index), "expiryDate") && (index.flags() & Qt::ItemIsEditable)) {
        switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            _run(CellAction::pickDate, index);
            return;
        case Qt::Key_Delete:
        case Qt::Key_Backspace:
            _run(CellAction::clearDate, index);
            return;
        default:
            break;
        }
    }
    QTableView::keyPressEvent(event);
}

void QuickProductGrid::paintEvent(QPaintEvent *event)
{
    // The cells are painted first, or they would cover the bar.
    QTableView::paintEvent(event);
    if (!_edit || !model())
        return;
    // A changed row carries an amber bar on its left edge, across whatever column is leftmost.
    int left = INT_MAX;
    for (int c = 0; c < model()->columnCount(); ++c) {
        // The smallest viewport position is taken because column 0 is on the right in a
        // right-to-left grid, and the first columns may be hidden. Once scrolled sideways the
        // value can be negative, and the bar then moves out of view with its column.
        if (!isColumnHidden(c))
            left = std::min(left, columnViewportPosition(c));
    }
    // No column is visible, so there is no edge to mark.
    if (left == INT_MAX)
        return;
    QPainter painter(viewport());
    const QColor bar = kit::colors(this).warn;
    const int first = std::max(0, rowAt(0));
    // `rowAt` gives -1 below the last row. With 3 rows that end above the bottom, `last` becomes
    // 2; with no rows it becomes -1 and the loop does not run. Only rows in view are asked for
    // their state.
    const int last = rowAt(viewport()->height() - 1) < 0 ? model()->rowCount() - 1 : rowAt(viewport()->height() - 1);
    for (int r = first; r <= last && r < model()->rowCount(); ++r) {
        if (model()->index(r, 0).data(QuickProductEditModel::DirtyRole).toBool())
            painter.fillRect(QRect(left, rowViewportPosition(r), 3, rowHeight(r)), bar);
    }
}

// ---- the cells ----------------------------------------------------------------------------------

QuickProductGridDelegate::QuickProductGridDelegate(QuickProductGrid *grid) : QStyledItemDelegate(grid), _grid(grid) {}

QString QuickProductGridDelegate::filtered(QuickGridMode mode, const QString &key, const QString &text)
{
    // The save reads the quantity as a decimal in both grids, so the point stays (2.5 is not 25).
    if (isKey(key, "quantity"))
        return mode == QuickGridMode::entry ? QuickProductCells::decimalInput(text) : QuickProductCells::signedDecimalInput(text);
    if (isNumberKey(key))
        return QuickProductCells::decimalInput(text);
    return text;
}

QuickProductGridDelegate::CellLayout QuickProductGridDelegate::layoutOf(const QRect &cellRect, const QModelIndex &index) const
{
    using A = QuickProductGrid::CellAction;
    CellLayout out;
    // Pieces are cut from the end of the cell in order: first what stands outside the outlined box
    // (add button, badge), then the box itself, then the icon inside it, and last the text. An
    // early return leaves `box` empty, which marks a cell without an outline.
    const QString key = keyAt(index);
    const bool rtl = _grid->isRightToLeft();
    const bool entry = _grid->mode() == QuickGridMode::entry;
    if (key == QuickProductEntryModel::kNumberKey || key == QuickProductEditModel::kMarkerKey) {
        out.text = cellRect;
        return out;
    }
    if (entry && key == QuickProductEntryModel::kDeleteKey) {
        // Centred at a fixed size: in a 40 by 40 cell the centre is 19, so the button covers 4 to
        // 35 and leaves 4 px on each side.
        out.action = QRect(cellRect.center() - QPoint(15, 15), QSize(32, 32));
        out.kind = A::remove;
        return out;
    }
    // In the edit grid the name has no box of its own, just padded text.
    if (!entry && isKey(key, "name")) {
        out.text = cellRect.adjusted(kTextPadding, 0, -kTextPadding, 0);
        return out;
    }
    QRect box = cellRect.adjusted(QuickProductGrid::kCellMargin, QuickProductGrid::kCellMargin,
                                  -QuickProductGrid::kCellMargin, -QuickProductGrid::kCellMargin);
    const auto kind = quickReferenceKindOf(key);
    if (entry && kind) {
        // From a box 0 to 99 the button takes 78 to 99 and the box shrinks to 0 to 73, leaving 4
        // px between them. Right to left the same happens at the left side.
        out.action = atEnd(box, kAddWidth - 4, kAddWidth - 4, rtl, 0);
        out.kind = A::add;
        box = withoutEnd(box, kAddWidth, rtl);
    }
    if (!entry && isKey(key, "quantity")) {
        const QString badge = QuickProductEditModel::deltaText(index.data(QuickProductEditModel::DeltaRole).toDouble());
        // The room for the badge depends on the row's delta, so the box changes width while the
        // user types. The view therefore places open editors again at each data change.
        if (!badge.isEmpty()) {
            const QFontMetrics fm(kit::fontOf(cellStyle(kit::colors(_grid), AppTypeSize::badge, 700)));
            // Text plus 5 px at each side: a text 20 wide gives a badge of 30, and the box gives
            // up 34 with the gap.
            const int width = fm.horizontalAdvance(badge) + 10;
            out.badge = atEnd(box, width, fm.height() + 6, rtl, 0);
            box = withoutEnd(box, width + 4, rtl);
        }
    }
    out.box = box;
    QRect text = box.adjusted(kTextPadding, 0, -kTextPadding, 0);
    if (kind) {
        // Keeps the caption clear of the drop-down arrow, which `paint` draws but which is no
        // button of its own here.
        text = withoutEnd(text, kIconSize + 2, rtl);
    } else if (isKey(key, "expiryDate")) {
        out.action = atEnd(box, kIconSize + 4, kIconSize + 4, rtl, 4);
        // Whether the cell holds a date decides the icon and its action: with a date a cross that
        // clears it, without one a calendar.
        out.kind = index.data(Qt::EditRole).isValid() ? A::clearDate : A::pickDate;
        text = withoutEnd(text, kIconSize + 4, rtl);
    } else if (entry && isKey(key, "code")) {
        out.action = atEnd(box, kIconSize + 6, kIconSize + 6, rtl, 3);
        out.kind = A::scan;
        text = withoutEnd(text, kIconSize + 6, rtl);
    }
    out.text = text;
    return out;
}

void QuickProductGridDelegate::_paintBackground(QPainter &painter, const QRect &rect, const QModelIndex &index) const
{
    const KitColors kit = kit::colors(_grid);
    const bool dirty = _grid->mode() == QuickGridMode::edit && index.data(QuickProductEditModel::DirtyRole).toBool();
    painter.fillRect(rect, index.row() % 2 == 0 ? kit.card : kit.background);
    // Laid over the striped ground at 8 %, so the stripes stay visible under the amber; the line
    // below comes last and keeps its full colour.
    if (dirty)
        painter.fillRect(rect, kit::withOpacity(kit.warn, 0.08));
    painter.fillRect(QRect(rect.left(), rect.bottom(), rect.width(), 1), kit.border);
}

void QuickProductGridDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    using A = QuickProductGrid::CellAction;
    const KitColors kit = kit::colors(_grid);
    const auto palette = ResponsiveContext(_grid).theme()->palette;
    const QString key = keyAt(index);
    const bool rtl = _grid->isRightToLeft();
    const bool entry = _grid->mode() == QuickGridMode::entry;
    // Taken from the same method as the hit test, so a change of the geometry belongs there and
    // not in the drawing below.
    const CellLayout layout = layoutOf(option.rect, index);
    const bool enabled = index.flags() & Qt::ItemIsEditable;

    painter->save();
    // Sides are chosen here from the grid's direction; the painter must not mirror them again.
    painter->setLayoutDirection(Qt::LeftToRight);
    painter->setRenderHint(QPainter::Antialiasing);
    _paintBackground(*painter, option.rect, index);

    const auto drawText = [&](const QRect &box, const QString &text, const TextStyle &style, Qt::Alignment side) {
        const QFont font = kit::fontOf(style);
        painter->setFont(font);
        painter->setPen(style.color);
        // Cut to the box before drawing, with the same font as it is drawn in.
        const QString shown = QFontMetrics(font).elidedText(text, Qt::ElideRight, box.width());
        // AlignAbsolute keeps Left and Right as they were chosen, with no mirroring by layout
        // direction.
        painter->drawText(box, int(side | Qt::AlignVCenter | Qt::AlignAbsolute), shown);
    };
    const Qt::Alignment start = rtl ? Qt::AlignRight : Qt::AlignLeft;

    if (key == QuickProductEntryModel::kNumberKey) {
        drawText(layout.text, index.data().toString(), cellStyle(kit).withColor(kit.muted), Qt::AlignHCenter);
    } else if (entry && key == QuickProductEntryModel::kDeleteKey) {
        const bool deletable = index.data(QuickProductEntryModel::DeletableRole).toBool();
        // The 32 px press area is larger than its icon: 6 px off each side leaves 20.
        MaterialIcon::paint(*painter, layout.action.adjusted(6, 6, -6, -6), MaterialIcon::deleteOutline,
                            deletable ? kit.danger : kit::withOpacity(kit.muted, 0.38));
    } else if (key == QuickProductEditModel::kMarkerKey) {
        if (index.data(QuickProductEditModel::DirtyRole).toBool()) {
            const QRect icon(option.rect.center() - QPoint(kIconSize / 2, kIconSize / 2), QSize(kIconSize, kIconSize));
            MaterialIcon::paint(*painter, icon, MaterialIcon::editNote, kit.warn);
        }
    } else if (!entry && isKey(key, "name")) {
        drawText(layout.text, index.data().toString(), cellStyle(kit, AppTypeSize::small, 500), start);
    } else {
        // A figure that does not read as a number its cell takes is drawn in the danger colour,
        // its reason in the tooltip: it is never saved as 0.
        const bool faulty = isNumberKey(key) && !index.data(Qt::ToolTipRole).toString().isEmpty();
        QPainterPath outline;
        outline.addRoundedRect(QRectF(layout.box).adjusted(0.5, 0.5, -0.5, -0.5), AppCorner::tag, AppCorner::tag);
        painter->fillPath(outline, enabled ? kit.card : kit.hover);
        // The fault outranks the focus: a faulty figure keeps its red border even while its cell
        // is current.
        painter->setPen(QPen(faulty ? kit.danger : _grid->isCellFocused(index) ? kit.primary : kit.border, 1));
        painter->drawPath(outline);

        const QString text = index.data().toString();
        const QString hint = index.data(kHintRole).toString();
        Qt::Alignment side = start;
        if (isNumberKey(key))
            side = Qt::AlignLeft; // figures run left to right in both layouts
        else if (isKey(key, "nameAr"))
            side = Qt::AlignRight;
        const bool editing = _grid->indexWidget(index) != nullptr;
        // Editors have a transparent background, so text painted here would show through beneath
        // what the user types. The border, the icons and the badge are still drawn.
        if (!editing) {
            if (const auto kind = quickReferenceKindOf(key)) {
                drawText(layout.text, text.isEmpty() ? hint : text,
                         cellStyle(kit, AppTypeSize::caption).withColor(text.isEmpty() ? kit.hint : kit.text), start);
            } else if (isKey(key, "expiryDate")) {
                const QString none = ResponsiveContext(_grid).text(QStringLiteral("No Expiry"), QStringLiteral("بدون تاريخ انتهاء"));
                drawText(layout.text, text.isEmpty() ? none : text,
                         cellStyle(kit).withColor(text.isEmpty() ? kit.hint : kit.text), start);
            } else {
                drawText(layout.text, text.isEmpty() ? hint : text,
                         cellStyle(kit).withColor(text.isEmpty() ? kit.hint : faulty ? kit.danger : kit.text), side);
            }
        }
        // An open combo draws its own arrow; a second one beneath it would show.
        if (quickReferenceKindOf(key) && !editing) {
            const QRect arrow = atEnd(layout.box, kIconSize, kIconSize, rtl, 6);
            MaterialIcon::paint(*painter, arrow, MaterialIcon::arrowDropDown, kit.muted);
        }
        // The layout's kind picks the icon. Each is inset within its press area, save for the add
        // icon, which fills it.
        if (layout.kind == A::add)
            MaterialIcon::paint(*painter, layout.action, kAddCircleIcon, enabled ? kit.primary : kit.muted);
        else if (layout.kind == A::scan)
            MaterialIcon::paint(*painter, layout.action.adjusted(3, 3, -3, -3), kScanIcon, kit.muted);
        else if (layout.kind == A::clearDate)
            MaterialIcon::paint(*painter, layout.action.adjusted(2, 2, -2, -2), MaterialIcon::close, palette.error);
        else if (layout.kind == A::pickDate)
            MaterialIcon::paint(*painter, layout.action.adjusted(2, 2, -2, -2), MaterialIcon::calendarToday, kit.muted);

        if (!layout.badge.isEmpty()) {
            const double delta = index.data(QuickProductEditModel::DeltaRole).toDouble();
            const ToneColors tone = delta > 0 ? kit.badgeOk : kit.badgeDanger;
            QPainterPath pill;
            pill.addRoundedRect(QRectF(layout.badge), AppCorner::grip * 2, AppCorner::grip * 2);
            painter->fillPath(pill, tone.fill);
            drawText(layout.badge, QuickProductEditModel::deltaText(delta),
                     cellStyle(kit, AppTypeSize::badge, 700).withColor(tone.foreground), Qt::AlignHCenter);
        }
    }
    painter->restore();
}

QWidget *QuickProductGridDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &index) const
{
    const QString key = keyAt(index);
    const KitColors kit = kit::colors(_grid);
    const bool rtl = _grid->isRightToLeft();
    // The connections below emit the delegate's own signals, which a const method cannot do
    // through `this`.
    auto *self = const_cast<QuickProductGridDelegate *>(this);
    if (const auto kind = quickReferenceKindOf(key)) {
        auto *combo = new QComboBox(parent);
        combo->setObjectName(QStringLiteral("quickGridChoice"));
        combo->setFrame(false);
        combo->setFont(kit::fontOf(cellStyle(kit, AppTypeSize::caption)));
        combo->setStyleSheet(QStringLiteral("QComboBox { border: none; background: transparent; padding: 0px %1px; %2 }")
                                 .arg(kTextPadding)
                                 .arg(kit::cssFont(cellStyle(kit, AppTypeSize::caption))));
        // The first item has an empty id, so a row without a reference finds it and the user can
        // go back to none.
        combo->addItem(QStringLiteral("—"), QString());
        // The casts hold because the grid is built with one of the two models and its mode is
        // fixed with it. A proxy model put between them would break this.
        const QuickProductReferences &refs = _grid->mode() == QuickGridMode::entry
            ? static_cast<const QuickProductEntryModel *>(index.model())->references()
            : static_cast<const QuickProductEditModel *>(index.model())->references();
        for (const QuickReferenceChoice &choice : refs.choices(*kind, rtl))
            combo->addItem(choice.caption, choice.id);
        // Shown when the row's id is in no list and the index is -1, a different state from the
        // empty choice though it looks the same.
        combo->setPlaceholderText(QStringLiteral("—"));
        // `activated` comes from the user's choice alone, so filling the combo or setting its
        // index from the row does not write back. A choice is committed and the editor closed at
        // once.
        connect(combo, &QComboBox::activated, self, [self, combo] {
            Q_EMIT self->commitData(combo);
            Q_EMIT self->closeEditor(combo, QAbstractItemDelegate::NoHint);
        });
        return combo;
    }
    // The date is edited by the picker and the other three hold nothing to type, so no editor is
    // made and the view stays on the painted cell.
    if (isKey(key, "expiryDate") || key == QuickProductEntryModel::kNumberKey || key == QuickProductEntryModel::kDeleteKey
        || key == QuickProductEditModel::kMarkerKey)
        return nullptr;
    if (!(index.flags() & Qt::ItemIsEditable))
        return nullptr;

    auto *edit = new QLineEdit(parent);
    edit->setObjectName(QStringLiteral("quickGridText"));
    edit->setFrame(false);
    const TextStyle style = cellStyle(kit);
    edit->setFont(kit::fontOf(style));
    edit->setStyleSheet(QStringLiteral("QLineEdit { border: none; background: transparent; padding: 0px; %1 }")
                            .arg(kit::cssFont(style)));
    edit->setPlaceholderText(index.data(kHintRole).toString());
    if (isNumberKey(key)) {
        // Figures are typed left to right in both layouts, matching the side on which `paint`
        // shows them.
        edit->setLayoutDirection(Qt::LeftToRight);
        edit->setAlignment(Qt::AlignLeft | Qt::AlignAbsolute | Qt::AlignVCenter);
    } else if (isKey(key, "nameAr")) {
        edit->setLayoutDirection(Qt::RightToLeft);
        edit->setAlignment(Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter);
    } else {
        // A hint without letters ("—") would otherwise sit on the left in a right-to-left grid.
        edit->setAlignment((rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute | Qt::AlignVCenter);
    }
    const QuickGridMode mode = _grid->mode();
    // Each edit by the user is filtered as a whole and goes to the row at once, so the counts and
    // markings follow the typing; a text set by code is not filtered.
    connect(edit, &QLineEdit::textEdited, self, [self, edit, mode, key](const QString &typed) {
        const QString kept = filtered(mode, key, typed);
        if (kept != typed) {
            // The cursor is found by filtering the part before it. With "12x5" typed and the
            // cursor after the x, a filter that drops the letter leaves "125" and the cursor after
            // the 2; `setText` alone would put it at the end.
            const int cursor = filtered(mode, key, typed.left(edit->cursorPosition())).size();
            // `setText` does not emit `textEdited`, so this does not call the handler again.
            edit->setText(kept);
            edit->setCursorPosition(cursor);
        }
        // Commits without closing, so the editor keeps its focus. The view answers by calling
        // `setModelData`.
        Q_EMIT self->commitData(edit);
    });
    return edit;
}

void QuickProductGridDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    if (auto *combo = qobject_cast<QComboBox *>(editor)) {
        const QString id = index.data(Qt::EditRole).toString();
        // An id the lists do not hold (an inactive brand, say) shows the empty choice but stays.
        combo->setCurrentIndex(combo->findData(id));
        return;
    }
    if (auto *edit = qobject_cast<QLineEdit *>(editor)) {
        const QString text = index.data(Qt::EditRole).toString();
        // The commit at each keystroke comes back here when the model reports the change. Setting
        // an equal text again would throw the cursor to the end in the middle of typing.
        if (edit->text() != text)
            edit->setText(text);
    }
}

void QuickProductGridDelegate::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    if (auto *combo = qobject_cast<QComboBox *>(editor)) {
        // An index of -1 means the row's id is in no list; nothing is written then, so opening and
        // leaving the cell does not erase that id. An unchanged choice is not written either.
        if (combo->currentIndex() >= 0 && combo->currentData().toString() != index.data(Qt::EditRole).toString())
            model->setData(index, combo->currentData().toString());
        return;
    }
    if (auto *edit = qobject_cast<QLineEdit *>(editor)) {
        // Leaving a cell untouched makes no write, so the model is not told of a change that did
        // not happen.
        if (edit->text() != index.data(Qt::EditRole).toString())
            model->setData(index, edit->text());
    }
}

void QuickProductGridDelegate::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const CellLayout layout = layoutOf(option.rect, index);
    // The combo fills the box but for 1 px, which keeps the painted border visible. A line edit
    // gets the text part alone, so the icons and the badge beside it stay in view and the icons
    // can still be pressed.
    if (qobject_cast<QComboBox *>(editor))
        editor->setGeometry(layout.box.adjusted(1, 1, -1, -1));
    else
        editor->setGeometry(layout.text.adjusted(0, 1, 0, -1));
}

bool QuickProductGridDelegate::eventFilter(QObject *watched, QEvent *event)
{
    auto *editor = qobject_cast<QWidget *>(watched);
    if (editor && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        auto *combo = qobject_cast<QComboBox *>(editor);
        // With the list open, Enter belongs to the list, where it picks the marked entry.
        const bool popupOpen = combo && combo->view() && combo->view()->isVisible();
        // Enter commits the value and moves on to edit the next cell, as Tab does. The commit has
        // to come before the close, which gives the editor up. Returning true keeps the base class
        // from handling the key a second time.
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && !popupOpen) {
            Q_EMIT commitData(editor);
            Q_EMIT closeEditor(editor, QAbstractItemDelegate::EditNextItem);
            return true;
        }
    }
    return QStyledItemDelegate::eventFilter(watched, event);
}

} // namespace velmora
