/*
 * Builds the check-marked rows of the menu and hands them to the shared menu layer. The
 * constructor is private, so open() is the way in: it makes the content with a MenuRow builder,
 * wraps it in an AnchoredMenu and opens that on the anchor.
 */
#include "features/pos/ui/widgets/anchored_menu.h"
#include "core/theme/app_metrics.h"

#include "shared/extensions/responsive_context.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/v_hover_row.h"
#include "shared/widgets/v_text.h"

#include <QHBoxLayout>

#include <functional>

namespace velmora {

namespace {

class MenuRow : public VHoverRow {
public:
    MenuRow(const AnchoredMenuEntry &entry, std::function<void()> onTap, QWidget *parent)
        : VHoverRow(std::move(onTap), {.inset = QMarginsF(4, 1, 4, 1), .radius = AppCorner::tag}, parent)
    {
        setObjectName(QStringLiteral("menuRow"));
        const KitColors &kit = ResponsiveContext(parent).theme()->kit;
        auto *line = rowIn(this, QMargins(10, 6, 14, 6), 8);
        // Unchecked rows keep the mark's room, so every entry's text starts at the same place.
        auto *mark = new MaterialIconView(MaterialIcon::check, 18, kit.primary, this);
        QSizePolicy keepRoom = mark->sizePolicy();
        // A layout normally closes up around a hidden widget, so the policy has to be set for the
        // mark to go on taking its width.
        keepRoom.setRetainSizeWhenHidden(true);
        mark->setSizePolicy(keepRoom);
        mark->setVisible(entry.checked);
        line->addWidget(mark);
        auto *text = new VText(entry.text, ResponsiveContext(parent).theme()->textTheme.bodyMedium.withColor(kit.text), this);
        text->setMaxLines(1);
        text->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
        line->addWidget(text, 1);
    }
};

} // namespace

// The base class is initialised before `_entries`, so the size is read while the list is still
// whole and not yet moved from.
AnchoredMenu::AnchoredMenu(QWidget *anchor, QWidget *content, QList<AnchoredMenuEntry> entries)
    : AnchoredMenuLayer(anchor, content, int(entries.size()), 160), _entries(std::move(entries))
{
}

AnchoredMenu *AnchoredMenu::open(QWidget *anchor, QList<AnchoredMenuEntry> entries)
{
    // The builder refers to the local `entries` and moves `choose` into the row, so it must not be
    // kept for use after open() returns.
    QWidget *content = body(anchor, QStringLiteral("anchoredMenu"), int(entries.size()),
                            [&entries](int i, std::function<void()> choose, QWidget *parent) -> QWidget * {
                                return new MenuRow(entries[i], std::move(choose), parent);
                            });
    // The menu gets its own copy of the list, which entries() then reports.
    auto *menu = new AnchoredMenu(anchor, content, entries);
    menu->openIn(anchor);
    return menu;
}

} // namespace velmora
