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

AccountTreeTile::AccountTreeTile(Account account, int depth, std::function<void()> onEdit, std::function<void()> onDelete,
                                 QWidget *parent)
    : EditableTreeTile({.name = "accountTreeTile",
                        .childrenName = "accountTreeChildren",
                        .progressName = "accountTreeProgress",
                        .baseIndent = kBaseIndent,
                        .indentPerLevel = kIndentPerLevel,
                        .rowHeightFloor = kRowHeightFloor},
                       depth, std::move(onEdit), std::move(onDelete), parent)
    , _account(std::move(account))
{
    const ResponsiveContext ctx(parent ? parent : this);
    const auto theme = ctx.theme();
    const KitColors k = theme->kit;
    const TextTheme &texts = theme->textTheme;

    _row = new AccountTapRow(whileAlive(this, [this] { tap(); }), this);
    _row->setObjectName(QStringLiteral("accountTreeRow"));
    auto *line = new QHBoxLayout(_row);
    // The layout mirrors itself in a right-to-left layout, so the indent stands at the row's start.
    line->setContentsMargins(indentFor(depth), 6, 8, 6);
    line->setSpacing(8);

    addArrow(line, _row, k.muted);

    _code = accountCodeChip(_account.code, _row);
    line->addWidget(_code);

    auto *names = columnIn(nullptr, {}, 0);
    _label = new VText(QString(), texts.bodyMedium.withColor(k.text), _row);
    _label->setObjectName(QStringLiteral("accountTreeLabel"));
    _label->setMaxLines(1);
    _label->setElide(true);
    names->addWidget(_label);
    _parentLine = new QWidget(_row);
    auto *parentRow = rowIn(_parentLine, {}, 4);
    parentRow->addWidget(new MaterialIconView(Glyphs::folder, 12, k.muted, _parentLine));
    _parentText = new VText(QString(), texts.bodySmall.withColor(k.muted), _parentLine);
    // One line: a text that may wrap is measured at every pass over the tree's layout.
    _parentText->setMaxLines(1);
    parentRow->addWidget(_parentText);
    parentRow->addStretch(1);
    names->addWidget(_parentLine);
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

    if (depth == 0) {
        _typeBadge = new AccountTypeBadge(_account.type, _row);
        line->addWidget(_typeBadge);
    }

    _lock = new MaterialIconView(MaterialIcon::lock, 18, k.muted, _row);
    _lock->setObjectName(QStringLiteral("accountTreeLock"));
    line->addWidget(_lock);
    addEditDelete(line, _row, QStringLiteral("accountTreeEdit"), QStringLiteral("accountTreeDelete"));
    setRow(_row);

    if (ProviderScope *watched = scope())
        watched->watch(this, accountChildrenProvider(_account.id),
                      std::function<void(const StreamSnapshot<std::vector<Account>> &)>(
                          whileAlive(this, [this](const StreamSnapshot<std::vector<Account>> &) { _refresh(); })));
    _refresh();
}

void AccountTreeTile::setAccount(Account account)
{
    _account = std::move(account);
    _code->setLabel(_account.code);
    _refresh();
}

std::optional<int> AccountTreeTile::childCount() const
{
    if (!scope())
        return std::nullopt;
    return treeChildCount(scope()->read(accountChildrenProvider(_account.id)));
}

QString AccountTreeTile::label() const
{
    return AccountForm::rowName(_account, ResponsiveContext(this).isRtl());
}

bool AccountTreeTile::showsLock() const
{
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
    return _balance->textStyle().color;
}

QString AccountTreeTile::countText() const
{
    return _count->isHidden() ? QString() : _count->label();
}

void AccountTreeTile::tap()
{
    const std::optional<int> count = childCount();
    // A parent account opens even while its children are unknown or there are none: the arrow
    // says it can hold some.
    if ((count && *count > 0) || _account.isParent) {
        setExpanded(!isExpanded());
        _refresh();
        return;
    }
    // A failed children query leaves the row without a known count: the tap then does nothing.
    if (!count)
        return;
    openAccountRoute(this, QStringLiteral("account-detail"), _account.id);
}

QList<AccountTreeTile *> AccountTreeTile::childTiles() const
{
    return childTilesAs<AccountTreeTile>();
}

void AccountTreeTile::_refresh()
{
    const ResponsiveContext ctx(this);
    const TextTheme &texts = ctx.theme()->textTheme;
    const KitColors k = ctx.theme()->kit;
    _label->setText(label());
    _label->setToolTip(label());
    _label->setTextStyle(texts.bodyMedium.withWeight(_account.isParent ? 600 : 400).withColor(k.text));
    _parentText->setText(ctx.text(QStringLiteral("Parent Account"), QStringLiteral("حساب رئيسي")));
    _parentLine->setVisible(_account.isParent);

    const std::optional<int> count = childCount();
    const bool hasChildren = count && *count > 0;
    // With no arrow the place stays empty, so the codes of one level stand in one column.
    arrow()->setVisible(hasChildren || _account.isParent);
    arrow()->setIcon(isExpanded() ? MaterialIcon::expandMore : ctx.isRtl() ? Glyphs::chevronLeft : MaterialIcon::chevronRight);

    _balance->setVisible(!_account.isParent);
    if (!_account.isParent) {
        _balance->setText(formatAccountBalance(_account.currentBalance));
        _balance->setOptions({.size = VMonoSize::sm, .color = accountBalanceColor(_account.currentBalance), .maxLines = 1});
    }
    _count->setVisible(hasChildren);
    if (hasChildren)
        _count->setLabel(QString::number(*count));

    _lock->setVisible(_account.isSystem);
    editButton()->setVisible(!_account.isSystem);
    deleteButton()->setVisible(!_account.isSystem);
    layoutChildren();
}

TreeTileFrame::Children AccountTreeTile::children()
{
    if (!scope())
        return {};
    const auto snapshot = scope()->read(accountChildrenProvider(_account.id));
    // A failed load shows nothing.
    return treeChildrenOf<AccountTreeTile, Account>(
        snapshot.isLoading(), snapshot.data && !snapshot.error ? *snapshot.data : std::vector<Account>{},
        [this](const Account &row, QWidget *parent) {
            // The child's actions name it by id: the row they act on is the one shown at the time.
            const QString id = row.id;
            return new AccountTreeTile(
                row, depth() + 1, whileAlive(this, [this, id] { openAccountRoute(this, QStringLiteral("account-edit"), id); }),
                whileAlive(this, [this, id] {
                    if (auto *child = static_cast<AccountTreeTile *>(childById(id)))
                        _triggerDelete(child->account());
                }),
                parent);
        },
        [](AccountTreeTile *child, const Account &row) {
            if (!(child->account() == row))
                child->setAccount(row);
        });
}

QWidget *AccountTreeTile::_screenContext()
{
    // The messages belong to the screen, which outlives a row the delete takes away.
    for (QWidget *w = this; w; w = w->parentWidget()) {
        if (w->objectName() == u"accounts")
            return w;
    }
    return this;
}

QCoro::Task<void> AccountTreeTile::_triggerDelete(Account child)
{
    auto deleting = confirmAccountDelete(_screenContext(), std::move(child));
    co_await deleting;
}

} // namespace velmora
