#include "features/categories/ui/widgets/category_tree_tile.h"

#include "core/l10n/locale_provider.h"
#include "core/platform/exception_text.h"
#include "core/platform/provider_scope.h"
#include "core/router/app_router.h"
#include "features/categories/providers/category_providers.h"
#include "shared/extensions/responsive_context.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/v_confirm_dialog.h"
#include "shared/widgets/v_icon_button.h"
#include "shared/widgets/v_status_badge.h"
#include "shared/widgets/v_text.h"
#include "shared/widgets/v_toast.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPointer>
#include <QProgressBar>
#include <QVBoxLayout>

namespace velmora {

namespace {

constexpr MaterialIcon kFolder{0xe2c7};
constexpr MaterialIcon kExpandMore{0xe5cf};
constexpr MaterialIcon kChevronRight{0xe5cc};
constexpr MaterialIcon kChevronLeft{0xe5cb};

// The row answers a click released over itself, as a tap.
class TileRow : public QWidget {
public:
    explicit TileRow(std::function<void()> onTap, QWidget *parent) : QWidget(parent), _onTap(std::move(onTap))
    {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        QWidget::mouseReleaseEvent(event);
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onTap)
            _onTap();
    }

private:
    std::function<void()> _onTap;
};

} // namespace

CategoryTreeTile::CategoryTreeTile(Category category, int depth, std::function<void()> onEdit,
                                   std::function<void()> onDelete, QWidget *parent)
    : QWidget(parent)
    , _scope(ProviderScope::of(parent ? static_cast<QObject *>(parent) : this))
    , _category(std::move(category))
    , _depth(depth)
    , _onEdit(std::move(onEdit))
    , _onDelete(std::move(onDelete))
{
    setObjectName(QStringLiteral("categoryTreeTile"));
    const ResponsiveContext ctx(this);
    const auto theme = ctx.theme();

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    QPointer<CategoryTreeTile> self(this);
    _row = new TileRow([self] { if (self) self->tap(); }, this);
    _row->setObjectName(QStringLiteral("categoryTreeRow"));
    auto *line = new QHBoxLayout(_row);
    // The layout mirrors itself in a right-to-left layout, so the indent stands at the row's start.
    line->setContentsMargins(indentFor(_depth), 4, 8, 4);
    line->setSpacing(6);

    auto *arrowBox = new QWidget(_row);
    arrowBox->setFixedWidth(kArrowWidth);
    auto *arrowLine = new QHBoxLayout(arrowBox);
    arrowLine->setContentsMargins(0, 0, 0, 0);
    _arrow = new MaterialIconView(kChevronRight, 20, theme->palette.textMuted, arrowBox);
    arrowLine->addWidget(_arrow, 0, Qt::AlignCenter);
    line->addWidget(arrowBox);

    line->addWidget(new MaterialIconView(kFolder, 20, theme->colorScheme.primary, _row));

    _label = new VText(QString(), theme->textTheme.bodyMedium, _row);
    _label->setObjectName(QStringLiteral("categoryTreeLabel"));
    _label->setMaxLines(1);
    _label->setElide(true);
    line->addWidget(_label, 1);

    _countBadge = new VStatusBadge(QString(), {.variant = VBadgeVariant::def}, _row);
    _countBadge->setObjectName(QStringLiteral("categoryTreeCount"));
    line->addWidget(_countBadge);

    _edit = new VIconButton(VIconData::edit, [self] { if (self && self->_onEdit) self->_onEdit(); },
                            {.tooltip = ctx.text(QStringLiteral("Edit"), QStringLiteral("تعديل"))}, _row);
    _edit->setObjectName(QStringLiteral("categoryTreeEdit"));
    line->addWidget(_edit);
    _delete = new VIconButton(VIconData::trash, [self] { if (self && self->_onDelete) self->_onDelete(); },
                              {.tooltip = ctx.text(QStringLiteral("Delete"), QStringLiteral("حذف")),
                               .color = theme->palette.error},
                              _row);
    _delete->setObjectName(QStringLiteral("categoryTreeDelete"));
    line->addWidget(_delete);
    outer->addWidget(_row);

    _children = new QWidget(this);
    _children->setObjectName(QStringLiteral("categoryTreeChildren"));
    _childrenLayout = new QVBoxLayout(_children);
    _childrenLayout->setContentsMargins(0, 0, 0, 0);
    _childrenLayout->setSpacing(0);
    _children->hide();
    outer->addWidget(_children);

    if (_scope) {
        auto again = [self](const auto &) {
            if (self)
                self->_refresh();
        };
        _scope->watch(this, categoryChildrenProvider(_category.id),
                      std::function<void(const StreamSnapshot<std::vector<Category>> &)>(again));
        _scope->watch(this, appLocalizationsProvider,
                      std::function<void(const std::shared_ptr<const AppLocalizations> &)>(again));
    }
    _refresh();
}

void CategoryTreeTile::setCategory(Category category)
{
    _category = std::move(category);
    _refresh();
}

std::optional<int> CategoryTreeTile::childCount() const
{
    if (!_scope)
        return std::nullopt;
    const auto snapshot = _scope->read(categoryChildrenProvider(_category.id));
    if (!snapshot.data || snapshot.error)
        return std::nullopt;
    return int(snapshot.data->size());
}

QString CategoryTreeTile::label() const
{
    const ResponsiveContext ctx(this);
    if (ctx.isRtl() && _category.nameAr && !_category.nameAr->isEmpty())
        return *_category.nameAr;
    return _category.name;
}

bool CategoryTreeTile::showsArrow() const
{
    return !_arrow->isHidden();
}

void CategoryTreeTile::tap()
{
    const std::optional<int> count = childCount();
    if (count && *count > 0) {
        _expanded = !_expanded;
        _refresh();
        return;
    }
    if (_onEdit)
        _onEdit();
}

QList<CategoryTreeTile *> CategoryTreeTile::childTiles() const
{
    return _expanded ? _childOrder : QList<CategoryTreeTile *>{};
}

void CategoryTreeTile::_refresh()
{
    const ResponsiveContext ctx(this);
    _label->setText(label());
    _label->setToolTip(label());
    const std::optional<int> count = childCount();
    const bool hasChildren = count && *count > 0;
    // Without children, or while the count is unknown, the arrow's place stays empty so the
    // folders of one level stand in one column.
    _arrow->setVisible(hasChildren);
    _arrow->setIcon(_expanded ? kExpandMore : ctx.isRtl() ? kChevronLeft : kChevronRight);
    _countBadge->setVisible(hasChildren);
    if (hasChildren)
        _countBadge->setLabel(QString::number(*count));
    _edit->setTooltip(ctx.text(QStringLiteral("Edit"), QStringLiteral("تعديل")));
    _delete->setTooltip(ctx.text(QStringLiteral("Delete"), QStringLiteral("حذف")));
    _layoutChildren();
}

void CategoryTreeTile::_layoutChildren()
{
    if (!_expanded || !_scope) {
        _children->hide();
        return;
    }
    const auto snapshot = _scope->read(categoryChildrenProvider(_category.id));
    const bool loading = snapshot.isLoading();
    if (loading && !_progress) {
        auto *holder = new QWidget(_children);
        auto *line = new QHBoxLayout(holder);
        line->setContentsMargins(indentFor(_depth + 1), 2, 8, 2);
        auto *bar = new QProgressBar(holder);
        bar->setObjectName(QStringLiteral("categoryTreeProgress"));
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
    std::vector<Category> rows;
    if (snapshot.data && !snapshot.error)
        rows = *snapshot.data;
    QHash<QString, CategoryTreeTile *> kept;
    QList<CategoryTreeTile *> order;
    QPointer<CategoryTreeTile> self(this);
    for (const Category &row : rows) {
        CategoryTreeTile *tile = _childTiles.take(row.id);
        if (tile) {
            if (!(tile->category() == row))
                tile->setCategory(row);
        } else {
            // The child's actions name it by id: the row they act on is the one shown at the time.
            tile = new CategoryTreeTile(
                row, _depth + 1,
                [self, id = row.id] {
                    if (CategoryTreeTile *child = self ? self->_childTiles.value(id) : nullptr)
                        self->_navigateEdit(child->category());
                },
                [self, id = row.id] {
                    if (CategoryTreeTile *child = self ? self->_childTiles.value(id) : nullptr)
                        self->_triggerDelete(child->category());
                },
                _children);
        }
        kept.insert(row.id, tile);
        order << tile;
    }
    for (CategoryTreeTile *gone : std::as_const(_childTiles)) {
        gone->hide();
        gone->deleteLater();
    }
    for (CategoryTreeTile *tile : std::as_const(_childOrder))
        _childrenLayout->removeWidget(tile);
    _childTiles = kept;
    _childOrder = order;
    const int first = _progress ? 1 : 0;
    for (int i = 0; i < order.size(); ++i)
        _childrenLayout->insertWidget(first + i, order[i]);
    _children->show();
}

void CategoryTreeTile::_navigateEdit(const Category &child)
{
    if (auto router = AppRouter::of(this))
        router->pushNamed(QStringLiteral("category-edit"), {{QStringLiteral("id"), child.id}});
}

QCoro::Task<void> CategoryTreeTile::_triggerDelete(Category child)
{
    QPointer<CategoryTreeTile> self(this);
    const ResponsiveContext ctx(this);
    const QString deleted = ctx.text(QStringLiteral("Delete"), QStringLiteral("حذف"));
    const QString hasChildren =
        ctx.text(QStringLiteral("Cannot delete a category that has subcategories. Please delete the subcategories first."),
                 QStringLiteral("لا يمكن حذف تصنيف يحتوي على تصنيفات فرعية. يرجى حذف التصنيفات الفرعية أولاً."));
    const QString errorPrefix = ctx.text(QStringLiteral("Error"), QStringLiteral("خطأ")) + QStringLiteral(": ");
    auto asking = VConfirmDialog::show(this,
                                       ctx.text(QStringLiteral("Are you sure you want to delete this category?"),
                                                QStringLiteral("هل أنت متأكد من حذف هذا التصنيف؟")),
                                       deleted, {.destructive = true});
    const bool confirmed = co_await asking;
    if (!confirmed || !self || !self->_scope)
        co_return;
    std::shared_ptr<CategoryRepository> repository = self->_scope->read(categoryRepositoryProvider);
    try {
        auto removing = repository->remove(child.id);
        co_await removing;
    } catch (const CategoryHasChildrenException &) {
        if (self)
            VToast::show(self, hasChildren);
        co_return;
    } catch (...) {
        if (self)
            VToast::show(self, errorPrefix + exceptionText(std::current_exception()), {.kind = VToastKind::danger});
        co_return;
    }
    if (self)
        VToast::show(self, deleted);
}

} // namespace velmora
