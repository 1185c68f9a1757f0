/*
 * Builds a small menu of text rows beside an anchor and turns the tapped row into its entry's
 * value. open() creates the rows and the layer, and show() also waits for the result. Rows and
 * entries are linked by index alone: a choice reaches chosen(), which finishes the layer with the
 * value at that index.
 */
#include "features/warehouses/ui/widgets/action_menu.h"

#include "core/theme/app_metrics.h"
#include "shared/extensions/responsive_context.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/v_hover_row.h"
#include "shared/widgets/v_text.h"

#include <QHBoxLayout>

#include <functional>

namespace velmora {

namespace {

// One entry drawn as a row. A row without an icon gets no placeholder, so its text starts further
// out than in rows that have one.
class ActionMenuRow : public VHoverRow {
public:
    ActionMenuRow(const ActionMenuEntry &entry, std::function<void()> onTap, QWidget *parent)
        : VHoverRow(std::move(onTap), {.inset = QMarginsF(4, 1, 4, 1), .radius = AppCorner::tag}, parent)
    {
        setObjectName(QStringLiteral("actionMenuRow"));
        const ResponsiveContext ctx(parent);
        const KitColors &kit = ctx.theme()->kit;
        const QColor ink = entry.danger ? kit.danger : kit.text;
        auto *line = rowIn(this, QMargins(12, 7, 16, 7), 10);
        if (entry.icon)
            line->addWidget(new MaterialIconView(*entry.icon, 18, entry.danger ? kit.danger : kit.muted, this));
        auto *text = new VText(entry.text, ctx.textTheme().bodyMedium.withColor(ink), this);
        text->setMaxLines(1);
        text->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
        line->addWidget(text, 1);
    }
};

} // namespace

// The base is initialised before _entries, so the size is read before the list is moved from.
ActionMenu::ActionMenu(QWidget *anchor, QWidget *content, QList<ActionMenuEntry> entries)
    : AnchoredMenuLayer(anchor, content, int(entries.size()), 180), _entries(std::move(entries))
{
    setObjectName(QStringLiteral("actionMenu"));
}

ActionMenu *ActionMenu::open(QWidget *anchor, QList<ActionMenuEntry> entries)
{
    // The row builder reads entries by reference, so the list may be moved into the menu only
    // after the body is built.
    QWidget *content = body(anchor, QStringLiteral("actionMenuBody"), int(entries.size()),
                            [&entries](int i, std::function<void()> choose, QWidget *parent) -> QWidget * {
                                return new ActionMenuRow(entries[i], std::move(choose), parent);
                            });
    auto *menu = new ActionMenu(anchor, content, std::move(entries));
    menu->openIn(anchor);
    return menu;
}

QCoro::Task<std::optional<QString>> ActionMenu::show(QWidget *anchor, QList<ActionMenuEntry> entries)
{
    // The awaited type must match what chosen() passes to finish(), a QString.
    auto waiting = open(anchor, std::move(entries))->awaitResult<QString>();
    co_return co_await waiting;
}

ActionMenu *ActionMenu::current(const QWidget *window)
{
    if (!window)
        return nullptr;
    // Finished menus can still be among the window's children, so they are skipped rather than
    // taken for the open one.
    for (ActionMenu *menu : window->window()->findChildren<ActionMenu *>()) {
        if (!menu->isFinished())
            return menu;
    }
    return nullptr;
}

void ActionMenu::chosen(int index)
{
    finish(_entries[index].value);
}

} // namespace velmora
