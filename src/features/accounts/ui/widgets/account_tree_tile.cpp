/*
 * Builds one row of the account tree and keeps it in step with its account and that account's
 * watched children. The constructor creates the row's widgets once, mostly with empty texts, and
 * hands the row to the base tile. refreshRow() then fills in texts, colours and visibility from
 * the current record, and can be run again whenever that changes. A tap first offers itself to the
 * base tile's opening and closing, and goes to the detail route only if that did not apply.
 * Editing and deleting a child act on the child's record but start from this tile.
 */
#include "features/accounts/ui/widgets/account_tree_tile.h"

#include "core/db/stream_notifier.h"
#include "core/platform/provider_scope.h"
#include "core/theme/app_metrics.h"
#include "core/utils/while_alive.h"
#include "features/accounts/providers/account_form.h"
#include "features/accounts/providers/account_providers.h"
#include "features/accounts/ui/widgets/account_ui_support.h"
#include "shared/extensions/responsive_context.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/glyphs.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/v_icon_button.h"
#include "shared/widgets/v_kit_support.h"
#include "shared/widgets/v_mono_text.h"
#include "shared/widgets/v_text.h"

#include <QHBoxLayout>


namespace velmora {

// The account is moved into the base tile, so the body reads it back through record(). The row's
// indent grows with the depth: at depth 2 it is 12 + 20 × 2 = 52 pixels.
AccountTreeTile::AccountTreeTile(Account account, int depth, std::function<void()> onEdit, std::function<void()> onDelete,
                                 QWidget *parent)
    : RecordTreeTile({.name = "accountTreeTile",
                      .childrenName = "accountTreeChildren",
                      .progressName = "accountTreeProgress",
                      .baseIndent = kBaseIndent,
                      .indentPerLevel = kIndentPerLevel,
                      .rowHeightFloor = kRowHeightFloor},
                     accountChildrenProvider, std::move(account), depth, std::move(onEdit), std::move(onDelete), parent)
{
    // A tile built without a parent looks up its theme through itself.
    const ResponsiveContext ctx(parent ? parent : this);
    const auto theme = ctx.theme();
    const KitColors k = theme->kit;
    const TextTheme &texts = theme->textTheme;

    _row = new AccountTapRow(whileAlive(this, [this] { tap(); }), this);
    _row->setObjectName(QStringLiteral("accountTreeRow"));
    // The layout mirrors itself in a right-to-left layout, so the indent stands at the row's start.
    auto *line = rowIn(_row, QMargins(indentFor(depth), 6, 8, 6), 8);

    addArrow(line, _row, k.muted);

    _code = accountCodeChip(record().code, _row);
    line->addWidget(_code);

    auto *names = columnIn(nullptr, {}, 0);
    _label = new VText(QString(), texts.bodyMedium.withColor(k.text), _row);
    _label->setObjectName(QStringLiteral("accountTreeLabel"));
    _label->setMaxLines(1);
    _label->setElide(true);
    names->addWidget(_label);
    // A widget and not a bare layout, so one setVisible() hides the folder icon and the text
    // together.
    _parentLine = new QWidget(_row);
    auto *parentRow = rowIn(_parentLine, {}, 4);
    parentRow->addWidget(new MaterialIconView(Glyphs::folder, 12, k.muted, _parentLine));
    _parentText = new VText(QString(), texts.bodySmall.withColor(k.muted), _parentLine);
    // One line: a text that may wrap is measured at every pass over the tree's layout.
    _parentText->setMaxLines(1);
    parentRow->addWidget(_parentText);
    parentRow->addStretch(1);
    names->addWidget(_parentLine);
    // The stretch gives the names all the spare width, which pushes the balance, the pill and the
    // buttons to the row's end.
    line->addLayout(names, 1);

    _balance = new VMonoText(QString(), {.size = VMonoSize::sm, .maxLines = 1}, _row);
    _balance->setObjectName(QStringLiteral("accountTreeBalance"));
    line->addWidget(_balance);

    _count = new LabelPill(QString(), {.fill = kit::withOpacity(k.primary, 0.12),
                                       .text = texts.labelSmall.withColor(k.primary),
                                       .radius = AppCorner::pill,
                                       .paddingH = 7,
                                       .paddingV = 2,
                                       .textOverPadding = true},
                           _row);
    _count->setObjectName(QStringLiteral("accountTreeCount"));
    line->addWidget(_count);

    // Below the top level no badge is made and typeBadge() returns null, so callers have to check
    // it.
    if (depth == 0) {
        _typeBadge = new AccountTypeBadge(record().type, _row);
        line->addWidget(_typeBadge);
    }

    _lock = new MaterialIconView(MaterialIcon::lock, 18, k.muted, _row);
    _lock->setObjectName(QStringLiteral("accountTreeLock"));
    line->addWidget(_lock);
    addEditDelete(line, _row, QStringLiteral("accountTreeEdit"), QStringLiteral("accountTreeDelete"));
    setRow(_row);

    followChildren();
    // It writes to the widgets made above, so it can run only once they exist. A call from the
    // base constructor would not reach this override, as the derived part is not built by then.
    refreshRow();
}

QString AccountTreeTile::label() const
{
    return AccountForm::rowName(account(), ResponsiveContext(this).isRtl());
}

bool AccountTreeTile::showsLock() const
{
    // isHidden() tells what refreshRow() last set, even while the window itself is not on screen;
    // isVisible() would be false then.
    return !_lock->isHidden();
}

bool AccountTreeTile::showsParentLine() const
{
    return !_parentLine->isHidden();
}

QString AccountTreeTile::balanceText() const
{
    return _balance->isHidden() ? QString() : _balance->text();
}

QColor AccountTreeTile::balanceColor() const
{
    // On a parent account the hidden balance keeps its last style, so this colour means something
    // only when balanceText() is not empty.
    return _balance->textStyle().color;
}

QString AccountTreeTile::countText() const
{
    return _count->isHidden() ? QString() : _count->label();
}

void AccountTreeTile::tap()
{
    // A parent account opens even while its children are unknown or there are none: the arrow
    // says it can hold some. A failed children query leaves the row without a known count: the
    // tap then does nothing.
    if (openOrClose(account().isParent) || !childCount())
        return;
    // Reached only with a known child count that openOrClose() did not act on.
    openAccountRoute(this, QStringLiteral("account-detail"), account().id);
}

void AccountTreeTile::refreshRow()
{
    // Theme and direction are looked up at each call and not kept from the constructor, so a
    // refresh takes up a change of either.
    const ResponsiveContext ctx(this);
    const TextTheme &texts = ctx.theme()->textTheme;
    const KitColors k = ctx.theme()->kit;
    const Account &shown = account();
    _code->setLabel(shown.code);
    _label->setText(label());
    _label->setToolTip(label());
    _label->setTextStyle(texts.bodyMedium.withWeight(shown.isParent ? 600 : 400).withColor(k.text));
    _parentText->setText(ctx.text(QStringLiteral("Parent Account"), QStringLiteral("حساب رئيسي")));
    _parentLine->setVisible(shown.isParent);

    // Either sign is enough for an arrow: a parent account with 0 children has one but no count
    // pill, while an account with 3 children that is not marked as a parent has both.
    const int count = knownChildren();
    // With no arrow the place stays empty, so the codes of one level stand in one column.
    showArrow(count > 0 || shown.isParent);

    // Visibility is set both ways, because a record may turn from a posting account into a parent,
    // or back, between two refreshes.
    _balance->setVisible(!shown.isParent);
    if (!shown.isParent) {
        _balance->setText(formatAccountBalance(shown.currentBalance));
        _balance->setOptions({.size = VMonoSize::sm, .color = accountBalanceColor(shown.currentBalance), .maxLines = 1});
    }
    _count->setVisible(count > 0);
    if (count > 0)
        _count->setLabel(QString::number(count));

    // The lock and the two buttons hang on the same flag, so a row shows either the lock or the
    // buttons.
    _lock->setVisible(shown.isSystem);
    editButton()->setVisible(!shown.isSystem);
    deleteButton()->setVisible(!shown.isSystem);
    layoutChildren();
}

void AccountTreeTile::editChild(const Account &child)
{
    openAccountRoute(this, QStringLiteral("account-edit"), child.id);
}

QWidget *AccountTreeTile::_screenContext()
{
    // The messages belong to the screen, which outlives a row the delete takes away.
    for (QWidget *w = this; w; w = w->parentWidget()) {
        if (w->objectName() == u"accounts")
            return w;
    }
    // With no "accounts" widget above it the tile serves as its own context, so the result is
    // never null.
    return this;
}

QCoro::Task<void> AccountTreeTile::deleteChild(Account child)
{
    // The child is held by value, since the row that passed it may be gone before the user
    // answers. The tile itself is used only here, before the wait.
    auto deleting = confirmAccountDelete(_screenContext(), std::move(child));
    co_await deleting;
}

} // namespace velmora
