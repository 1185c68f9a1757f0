/*
 * Builds a picker sheet as a column of title, search row, optional hint and a stack of three
 * faces. A subclass constructs the frame, hands over its model and delegate, then calls start().
 * From there each change of the search text goes to the subclass's query(), whose answer comes
 * back through showRows() and picks the face. A click on a row goes to choose().
 */
#include "shared/widgets/picker_sheet_frame.h"

#include "core/utils/while_alive.h"
#include "shared/extensions/responsive_context.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/v_icon_button.h"
#include "shared/widgets/v_icons.h"
#include "shared/widgets/v_kit_support.h"
#include "shared/widgets/v_loading_shimmer.h"
#include "shared/widgets/v_text.h"

#include <QAbstractItemDelegate>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListView>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace velmora {

PickerSheetFrame::PickerSheetFrame(Description d, const std::function<Texts(const ResponsiveContext &)> &wording, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QLatin1String(d.name));
    // The language and theme come from the parent when there is one; they are read once here, so
    // the sheet keeps the wording it opened with.
    const ResponsiveContext ctx(parent ? parent : this);
    const Texts texts = wording(ctx);
    const KitColors k = ctx.theme()->kit;
    const TextTheme &styles = ctx.theme()->textTheme;
    auto *column = columnIn(this, QMargins(16, 4, 16, 8), 10);
    column->addWidget(new VText(texts.title, styles.titleMedium.withWeight(700).withColor(k.text), this));

    auto *searchRow = new QHBoxLayout;
    if (d.searchSpacing >= 0)
        searchRow->setSpacing(d.searchSpacing);
    _search = new QLineEdit(this);
    _search->setObjectName(QLatin1String(d.searchName));
    _search->setPlaceholderText(texts.placeholder);
    _search->addAction(MaterialIcon::search.toIcon(k.muted, 18), QLineEdit::LeadingPosition);
    searchRow->addWidget(_search, 1);
    // Clearing the box emits textChanged, and the handler connected in start() then hides this
    // button and runs the query for every record.
    _clear = new VIconButton(VIconData::close, whileAlive(this, [this] { _search->clear(); }),
                             {.tooltip = ctx.text(QStringLiteral("Clear"), QStringLiteral("مسح")), .size = 32, .iconSize = 16}, this);
    if (d.clearName)
        _clear->setObjectName(QLatin1String(d.clearName));
    _clear->hide();
    searchRow->addWidget(_clear);
    column->addLayout(searchRow);

    if (!texts.hint.isEmpty())
        column->addWidget(new VText(texts.hint, styles.bodySmall.withColor(k.muted), this));

    _body = new QStackedWidget(this);
    auto *loading = new QWidget(_body);
    auto *loadingColumn = new QVBoxLayout(loading);
    loadingColumn->addWidget(new VLoadingShimmer({.type = VShimmerType::list, .count = d.shimmerRows, .itemHeight = 48}, loading));
    loadingColumn->addStretch(1);
    // The first widget added to a stack becomes its current one, so the shimmer shows until
    // showRows() is called.
    _body->addWidget(loading);

    _list = new QListView(_body);
    _list->setObjectName(QLatin1String(d.listName));
    _list->setFrameShape(QFrame::NoFrame);
    // Lets the view measure a single row and use its size for the rest, so a delegate must give
    // equal heights.
    _list->setUniformItemSizes(true);
    _list->setMouseTracking(true);
    _list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    _list->setStyleSheet(QStringLiteral("QListView { background: transparent; border: none; }"));
    connect(_list, &QListView::clicked, this, [this](const QModelIndex &index) { choose(index.row()); });
    _body->addWidget(_list);

    _empty = new QWidget(_body);
    auto *emptyColumn = new QVBoxLayout(_empty);
    // One part of the spare height goes above and two below, so the message sits above the middle:
    // 300 spare pixels split into 100 and 200.
    emptyColumn->addStretch(1);
    if (d.emptyIcon)
        emptyColumn->addWidget(new MaterialIconView(*d.emptyIcon, 40, kit::withOpacity(k.text, 0.3), _empty), 0, Qt::AlignHCenter);
    auto *emptyText = new VText(texts.empty, styles.bodyMedium.withColor(k.muted), _empty);
    emptyText->setAlignment(Qt::AlignHCenter);
    emptyColumn->addWidget(emptyText);
    emptyColumn->addStretch(2);
    _body->addWidget(_empty);
    column->addWidget(_body, 1);
}

void PickerSheetFrame::setModel(QAbstractItemModel *model, QAbstractItemDelegate *delegate)
{
    _list->setModel(model);
    _list->setItemDelegate(delegate);
}

// Must come from the subclass's constructor, after the model is set: query() is pure virtual here
// and cannot be reached while this base is still being built.
void PickerSheetFrame::start()
{
    connect(_search, &QLineEdit::textChanged, this, [this](const QString &text) {
        _clear->setVisible(!text.isEmpty());
        query(text);
    });
    // The box is already empty, so no textChanged will fire for the first load; it has to be asked
    // for directly.
    query(QString());
    QTimer::singleShot(0, this, [this] { _search->setFocus(); });
}

void PickerSheetFrame::showRows(bool empty)
{
    // Never set back, so isLoading() stays false during later searches and the earlier face
    // remains until new rows arrive.
    _loaded = true;
    _body->setCurrentWidget(empty ? _empty : static_cast<QWidget *>(_list));
}

bool PickerSheetFrame::showsEmpty() const
{
    return _body->currentWidget() == _empty;
}

} // namespace velmora
