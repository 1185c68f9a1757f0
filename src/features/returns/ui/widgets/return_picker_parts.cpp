/*
 * Builds the pieces the return pickers share and joins them into the searched picker. The free
 * functions make single widgets as children of the sheet, with the theme and language read from
 * it. addSearchedList puts search box, empty text and list into a column and wires them: typing
 * reaches the picker's setQuery, a picked row its onPick. It has to run before the first showRows,
 * which uses the widgets it makes.
 */
#include "features/returns/ui/widgets/return_picker_parts.h"

#include "shared/extensions/responsive_context.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/v_bottom_sheet.h"
#include "shared/widgets/v_text.h"
#include "shared/widgets/v_text_field.h"

#include <QVBoxLayout>

namespace velmora::ReturnPicker {

QVBoxLayout *column(QWidget *sheet)
{
    auto *column = columnIn(sheet, QMargins(16, 18, 16, 12), 10);
    return column;
}

VText *heading(QWidget *sheet, const QString &text, int weight, const char *name)
{
    const ResponsiveContext ctx(sheet);
    auto *heading = new VText(text, ctx.textTheme().titleMedium.withWeight(weight).withColor(ctx.theme()->kit.text), sheet);
    if (name)
        heading->setObjectName(QString::fromLatin1(name));
    return heading;
}

VTextField *search(QWidget *sheet, const char *name, std::function<void(const QString &)> onChanged)
{
    const ResponsiveContext ctx(sheet);
    auto *search = new VTextField({.hint = ctx.text(QStringLiteral("Search"), QStringLiteral("بحث")),
                                   .prefixIcon = MaterialIcon::search,
                                   .onChanged = std::move(onChanged),
                                   .autofocus = true,
                                   .textInputAction = VTextInputAction::search},
                                  sheet);
    search->setObjectName(QString::fromLatin1(name));
    return search;
}

VText *emptyFace(QWidget *sheet, const QString &text, const char *name)
{
    const ResponsiveContext ctx(sheet);
    auto *empty = new VText(text, ctx.textTheme().bodyMedium.withColor(ctx.theme()->kit.muted), sheet);
    empty->setObjectName(QString::fromLatin1(name));
    empty->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    return empty;
}

void showRows(ReturnPickList *list, VText *empty, std::vector<ReturnPickRow> rows)
{
    // Read before the move, after which the vector's content can no longer be relied on.
    const bool none = rows.empty();
    list->setRows(std::move(rows));
    empty->setVisible(none);
    list->setVisible(!none);
}

void rise(QWidget *context, QWidget *sheet, Height height)
{
    // Set on the sheet itself, so its children inherit it and the list's delegate knows whether to
    // mirror its rows.
    sheet->setLayoutDirection(ResponsiveContext(context).isRtl() ? Qt::RightToLeft : Qt::LeftToRight);
    if (height == Height::tall)
        VBottomSheet::open(context, sheet, {.heightFactor = 0.7, .maxHeightFactor = 0.95, .dragHandle = true});
    else
        VBottomSheet::open(context, sheet, {.heightFactor = 0.5, .maxHeightFactor = 0.85, .dragHandle = true});
}

} // namespace velmora::ReturnPicker

namespace velmora {

void ReturnSearchPicker::addSearchedList(QVBoxLayout *column, const QString &emptyText, Names names, std::function<void(int)> onPick)
{
    // setQuery is virtual and runs when the text changes, so typing reaches the derived picker's
    // version.
    _search = ReturnPicker::search(this, names.search, [this](const QString &text) { setQuery(text); });
    column->addWidget(_search);
    _empty = ReturnPicker::emptyFace(this, emptyText, names.empty);
    // The empty text and the list have the same stretch, and showRows keeps just one of them
    // visible; a hidden widget takes no room, so the visible one fills the space below the search.
    column->addWidget(_empty, 1);
    _list = new ReturnPickList(this);
    _list->setObjectName(QString::fromLatin1(names.list));
    column->addWidget(_list, 1);
    connect(_list, &ReturnPickList::picked, this, std::move(onPick));
}

} // namespace velmora
