/*
 * Shows a titled, scrolling list of choices in a bottom sheet and returns the index of the tapped
 * one. Each row's tap calls choose(), which finishes the modal layer around the sheet with that
 * index, and this resumes showChoiceSheet(). The caller gets a position in the list it supplied,
 * so it must keep that order to read the answer.
 */
#include "features/warehouses/ui/widgets/choice_sheet.h"
#include "core/theme/app_metrics.h"
#include "core/utils/while_alive.h"

#include "shared/extensions/responsive_context.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/v_bottom_sheet.h"
#include "shared/widgets/v_page_parts.h"
#include "shared/widgets/v_tap_area.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include <functional>

namespace velmora {

namespace {

// Draws one choice: a check mark, the title with an optional subtitle, and an optional badge. The
// chosen state is fixed when the row is built.
class ChoiceRowView : public VTapArea {
public:
    ChoiceRowView(const ChoiceSheetRow &row, std::function<void()> onTap, QWidget *parent) : VTapArea(std::move(onTap), parent)
    {
        setObjectName(QStringLiteral("choiceRow"));
        // Lets a custom widget paint the background and border from its style sheet. The
        // #choiceRow selector keeps that frame off the labels inside, and needs the object name
        // set above.
        setAttribute(Qt::WA_StyledBackground);
        const ResponsiveContext ctx(this);
        const KitColors &kit = ctx.theme()->kit;
        setStyleSheet(QString(QStringLiteral("#choiceRow { background: %1; border: 1px solid %2; ") + cssRadius(AppCorner::field) + QStringLiteral(" }"))
                          .arg((row.chosen ? kit.primaryTint : kit.card).name(), (row.chosen ? kit.primary : kit.border).name()));
        auto *line = rowIn(this, QMargins(12, 8, 12, 8), 10);
        auto *mark = new QLabel(this);
        // The label keeps its 20 by 20 size when empty, so titles line up whether or not a row is
        // chosen.
        mark->setFixedSize(20, 20);
        if (row.chosen)
            mark->setPixmap(MaterialIcon::check.toIcon(kit.primary, 20).pixmap(20, 20));
        line->addWidget(mark);
        auto *texts = columnIn(nullptr, {}, 1);
        auto *title = new QLabel(row.title, this);
        title->setObjectName(QStringLiteral("choiceTitle"));
        title->setStyleSheet(QStringLiteral("font-weight: 600; color: %1;").arg(kit.text.name()));
        texts->addWidget(title);
        if (!row.subtitle.isEmpty()) {
            auto *sub = new QLabel(row.subtitle, this);
            sub->setStyleSheet(QString(cssFontSize(AppTypeSize::caption) + QStringLiteral(" color: %1;")).arg(kit.muted.name()));
            texts->addWidget(sub);
        }
        line->addLayout(texts, 1);
        if (!row.badge.isEmpty()) {
            auto *badge = new QLabel(row.badge, this);
            badge->setObjectName(QStringLiteral("choiceBadge"));
            // Keeps the badge left to right even when the rest of the row is mirrored for Arabic.
            badge->setLayoutDirection(Qt::LeftToRight);
            badge->setStyleSheet(QString(QStringLiteral("background: %1; color: %2; ") + cssRadius(AppCorner::chip) + QStringLiteral(" padding: 2px 8px; ") + cssFontSize(AppTypeSize::caption))
                                     .arg(kit.hover.name(), kit.textSoft.name()));
            line->addWidget(badge);
        }
    }
};

} // namespace

// Builds the heading and one row per choice. The list asks for 58 pixels a row up to 360: 3 rows
// give 174, 6 give 348, and 7 would give 406 but stop at 360, with the rest reached by scrolling.
ChoiceSheet::ChoiceSheet(const QString &title, QList<ChoiceSheetRow> rows, QWidget *parent)
    : QWidget(parent), _title(title), _rows(std::move(rows))
{
    setObjectName(QStringLiteral("choiceSheet"));
    const ResponsiveContext ctx(this);
    auto *column = columnIn(this, QMargins(16, 4, 16, 12), 8);
    auto *heading = new QLabel(_title, this);
    heading->setStyleSheet(QString(QStringLiteral("font-weight: 700; ") + cssFontSize(AppTypeSize::title) + QStringLiteral(" color: %1;")).arg(ctx.theme()->kit.text.name()));
    column->addWidget(heading);
    auto *scroll = pageScroll(this);
    auto *list = new QWidget(scroll);
    auto *listColumn = columnIn(list, {}, 6);
    for (int i = 0; i < _rows.size(); ++i)
        listColumn->addWidget(new ChoiceRowView(_rows[i], whileAlive(this, [this, i] {
            choose(i);
        }), list));
    // Takes up spare height, so that a short list stays at the top instead of spreading its rows.
    listColumn->addStretch(1);
    scroll->setWidget(list);
    // As tall as the rows up to a point; the sheet's own limit takes over for long lists.
    scroll->setMinimumHeight(std::min(360, int(_rows.size()) * 58));
    column->addWidget(scroll, 1);
}

// The first row marked as chosen, or -1 when none is. This is the initial mark; choose() does not
// change it.
int ChoiceSheet::chosenIndex() const
{
    for (int i = 0; i < _rows.size(); ++i)
        if (_rows[i].chosen)
            return i;
    return -1;
}

void ChoiceSheet::choose(int index)
{
    // An index outside the list is ignored and the sheet stays open, as callers other than the
    // rows can pass any number.
    if (index < 0 || index >= _rows.size())
        return;
    // Outside a modal layer there is nothing to finish, so a choice has no effect. The int passed
    // here must match the type in VBottomSheet::show<int>().
    if (auto *layer = VModalLayer::of(this))
        layer->finish(index);
}

// Gives no value when the sheet is closed without a choice, which differs from index 0, the first
// row.
QCoro::Task<std::optional<int>> showChoiceSheet(QWidget *context, ChoiceSheet *sheet)
{
    auto shown = VBottomSheet::show<int>(context, sheet, {.maxHeightFactor = 0.7, .dragHandle = true});
    co_return co_await shown;
}

} // namespace velmora
