#include "features/accounts/ui/widgets/account_tree_tile.h"

#include "core/db/stream_notifier.h"
#include "core/platform/provider_scope.h"
#include "core/theme/app_metrics.h"
#include "features/accounts/providers/account_form.h"
#include "features/accounts/providers/account_providers.h"
#include "features/accounts/ui/widgets/account_ui_support.h"
#include "shared/extensions/responsive_context.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/v_icon_button.h"
#include "shared/widgets/v_icons.h"
#include "shared/widgets/v_kit_support.h"
#include "shared/widgets/v_mono_text.h"
#include "shared/widgets/v_text.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QHBoxLayout>
#include <QPointer>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

namespace velmora {

AccountTreeTile::AccountTreeTile(Account account, int depth, std::function<void()> onEdit, std::function<void()> onDelete,
                                 QWidget *parent)
    : QWidget(parent)
    , _scope(ProviderScope::of(parent ? static_cast<QObject *>(parent) : this))
    , _account(std::move(account))
    , _depth(depth)
    , _onEdit(std::move(onEdit))
    , _onDelete(std::move(onDelete))
{
    setObjectName(QStringLiteral("accountTreeTile"));
    const ResponsiveContext ctx(parent ? parent : this);
    const auto theme = ctx.theme();
    const KitColors k = theme->kit;
    const TextTheme &texts = theme->textTheme;

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    QPointer<AccountTreeTile> self(this);
    _row = new AccountTapRow([self] { if (self) self->tap(); }, this);
    _row->setObjectName(QStringLiteral("accountTreeRow"));
    auto *line = new QHBoxLayout(_row);
    // The layout mirrors itself in a right-to-left layout, so the indent stands at the row's start.
    line->setContentsMargins(indentFor(_depth), 6, 8, 6);
    line->setSpacing(8);

    _arrowBox = new QWidget(_row);
    _arrowBox->setFixedWidth(kArrowWidth);
    auto *arrowLine = new QHBoxLayout(_arrowBox);
    arrowLine->setContentsMargins(0, 0, 0, 0);
    _arrow = new MaterialIconView(MaterialIcon::chevronRight, 20, k.muted, _arrowBox);
    arrowLine->addWidget(_arrow, 0, Qt::AlignCenter);
    line->addWidget(_arrowBox);

    _code = accountCodeChip(_account.code, _row);
    line->addWidget(_code);

    auto *names = new QVBoxLayout;
    names->setSpacing(0);
    _label = new VText(QString(), texts.bodyMedium.withColor(k.text), _row);
    _label->setObjectName(QStringLiteral("accountTreeLabel"));
    _label->setMaxLines(1);
    _label->setElide(true);
    names->addWidget(_label);
    _parentLine = new QWidget(_row);
    auto *parentRow = new QHBoxLayout(_parentLine);
    parentRow->setContentsMargins(0, 0, 0, 0);
    parentRow->setSpacing(4);
    parentRow->addWidget(new MaterialIconView(AccountIcons::folder, 12, k.muted, _parentLine));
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

    _count = new AccountPill(QString(), {.fill = kit::withOpacity(k.primary, 0.12),
                                         .text = texts.labelSmall.withColor(k.primary),
                                         .radius = AppCorner::pill,
                                         .paddingH = 7},
                             _row);
    _count->setObjectName(QStringLiteral("accountTreeCount"));
    line->addWidget(_count);

    if (_depth == 0) {
        _typeBadge = new AccountTypeBadge(_account.type, _row);
        line->addWidget(_typeBadge);
    }

    _lock = new MaterialIconView(MaterialIcon::lock, 18, k.muted, _row);
    _lock->setObjectName(QStringLiteral("accountTreeLock"));
    line->addWidget(_lock);
    _edit = new VIconButton(VIconData::edit, [self] { if (self && self->_onEdit) self->_onEdit(); },
                            {.tooltip = ctx.text(QStringLiteral("Edit"), QStringLiteral("تعديل"))}, _row);
    _edit->setObjectName(QStringLiteral("accountTreeEdit"));
    line->addWidget(_edit);
    _delete = new VIconButton(VIconData::trash, [self] { if (self && self->_onDelete) self->_onDelete(); },
                              {.tooltip = ctx.text(QStringLiteral("Delete"), QStringLiteral("حذف")), .color = theme->palette.error},
                              _row);
    _delete->setObjectName(QStringLiteral("accountTreeDelete"));
    line->addWidget(_delete);
    outer->addWidget(_row);

    _children = new QWidget(this);
    _children->setObjectName(QStringLiteral("accountTreeChildren"));
    _childrenLayout = new QVBoxLayout(_children);
    _childrenLayout->setContentsMargins(0, 0, 0, 0);
    _childrenLayout->setSpacing(0);
    _children->hide();
    outer->addWidget(_children);

    if (_scope) {
        _scope->watch(this, accountChildrenProvider(_account.id), [self](const StreamSnapshot<std::vector<Account>> &) {
            if (self)
                self->_refresh();
        });
    }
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
    if (!_scope)
        return std::nullopt;
    const auto snapshot = _scope->read(accountChildrenProvider(_account.id));
    if (!snapshot.data || snapshot.error)
        return std::nullopt;
    return int(snapshot.data->size());
}

QString AccountTreeTile::label() const
{
    return AccountForm::rowName(_account, ResponsiveContext(this).isRtl());
}

bool AccountTreeTile::showsArrow() const
{
    return !_arrow->isHidden();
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
        _expanded = !_expanded;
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
    return _expanded ? _childOrder : QList<AccountTreeTile *>{};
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
    _arrow->setVisible(hasChildren || _account.isParent);
    _arrow->setIcon(_expanded ? MaterialIcon::expandMore : ctx.isRtl() ? AccountIcons::chevronLeft : MaterialIcon::chevronRight);

    _balance->setVisible(!_account.isParent);
    if (!_account.isParent) {
        _balance->setText(formatAccountBalance(_account.currentBalance));
        _balance->setOptions({.size = VMonoSize::sm, .color = accountBalanceColor(_account.currentBalance), .maxLines = 1});
    }
    _count->setVisible(hasChildren);
    if (hasChildren)
        _count->setLabel(QString::number(*count));

    _lock->setVisible(_account.isSystem);
    _edit->setVisible(!_account.isSystem);
    _delete->setVisible(!_account.isSystem);
    _layoutChildren();
}

void AccountTreeTile::_layoutChildren()
{
    if (!_expanded || !_scope) {
        _children->hide();
        _placed = 0;
        return;
    }
    const auto snapshot = _scope->read(accountChildrenProvider(_account.id));
    const bool loading = snapshot.isLoading();
    if (loading && !_progress) {
        auto *holder = new QWidget(_children);
        auto *line = new QHBoxLayout(holder);
        line->setContentsMargins(indentFor(_depth + 1), 2, 8, 2);
        auto *bar = new QProgressBar(holder);
        bar->setObjectName(QStringLiteral("accountTreeProgress"));
        bar->setRange(0, 0);
        bar->setTextVisible(false);
        bar->setFixedHeight(3);
        line->addWidget(bar);
        _childrenLayout->insertWidget(0, holder);
        _progress = holder;
    } else if (!loading && _progress) {
        delete _progress;
        _progress = nullptr;
    }

    // A failed load shows nothing; a delivered list shows one tile per child, keeping the tiles of
    // children still there so an opened branch stays open.
    std::vector<Account> rows;
    if (snapshot.data && !snapshot.error)
        rows = *snapshot.data;
    QHash<QString, AccountTreeTile *> kept;
    QList<AccountTreeTile *> order;
    order.reserve(qsizetype(rows.size()));
    QPointer<AccountTreeTile> self(this);
    // A level of hundreds of rows would take many frames to build or show at once: the tap shows
    // what can be in view, and each later turn of the event loop the next screenful, in order.
    const size_t limit = std::min(rows.size(), size_t(_placed) + size_t(_rowsPerTurn()));
    size_t at = 0;
    for (; at < limit; ++at) {
        Account &row = rows[at];
        AccountTreeTile *tile = _childTiles.take(row.id);
        if (tile) {
            if (!(tile->account() == row))
                tile->setAccount(std::move(row));
        } else {
            // The child's actions name it by id: the row they act on is the one shown at the time.
            const QString id = row.id;
            tile = new AccountTreeTile(
                std::move(row), _depth + 1,
                [self, id] {
                    if (self)
                        openAccountRoute(self, QStringLiteral("account-edit"), id);
                },
                [self, id] {
                    if (AccountTreeTile *child = self ? self->_childTiles.value(id) : nullptr)
                        self->_triggerDelete(child->account());
                },
                _children);
        }
        kept.insert(tile->account().id, tile);
        order << tile;
    }
    // Tiles of rows not reached yet wait, hidden, for their turn.
    _placed = int(limit);
    const bool more = limit < rows.size();
    for (; at < rows.size(); ++at) {
        if (AccountTreeTile *waiting = _childTiles.take(rows[at].id)) {
            _childrenLayout->removeWidget(waiting);
            waiting->hide();
            kept.insert(rows[at].id, waiting);
        }
    }
    for (AccountTreeTile *gone : std::as_const(_childTiles)) {
        gone->hide();
        gone->deleteLater();
    }
    for (AccountTreeTile *tile : std::as_const(_childOrder))
        _childrenLayout->removeWidget(tile);
    _childTiles = kept;
    _childOrder = order;
    const int first = _progress ? 1 : 0;
    for (int i = 0; i < order.size(); ++i)
        _childrenLayout->insertWidget(first + i, order[i]);
    // Showing a row inside the shown level would lay out the whole tree again for each row: the
    // level is taken off screen while the rows of this turn come in, and comes back once.
    const auto rowsToShow = std::count_if(order.begin(), order.end(), [](AccountTreeTile *t) { return t->isHidden(); });
    QPointer<QWidget> focused;
    if (rowsToShow > 1 && _children->isVisible()) {
        // The row that has the keyboard keeps it.
        if (QWidget *f = QApplication::focusWidget(); f && _children->isAncestorOf(f))
            focused = f;
        _children->hide();
    }
    for (AccountTreeTile *tile : std::as_const(order)) {
        if (tile->isHidden())
            tile->show();
    }
    _children->show();
    if (focused && focused->isVisible())
        focused->setFocus(Qt::OtherFocusReason);
    if (more) {
        // A timer, not a queued call: the event loop paints the rows built so far before it fires.
        if (!_nextRows) {
            _nextRows = new QTimer(this);
            _nextRows->setSingleShot(true);
            _nextRows->setInterval(0);
            connect(_nextRows, &QTimer::timeout, this, &AccountTreeTile::_layoutChildren);
        }
        _nextRows->start();
    }
}

int AccountTreeTile::_rowsPerTurn() const
{
    // The rows the nearest scrolled view can show at once, and one more; a tile outside any such
    // view shows every row at once.
    for (const QWidget *w = parentWidget(); w; w = w->parentWidget()) {
        if (const auto *area = qobject_cast<const QAbstractScrollArea *>(w))
            return std::max(area->viewport()->height(), 1) / kRowHeightFloor + 2;
    }
    return std::numeric_limits<int>::max() / 2;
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
