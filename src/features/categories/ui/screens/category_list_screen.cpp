#include "features/categories/ui/screens/category_list_screen.h"

#include "core/l10n/locale_provider.h"
#include "core/platform/exception_text.h"
#include "core/router/app_router.h"
#include "core/router/ui/page_app_bar.h"
#include "core/router/ui/screen_registry.h"
#include "core/utils/while_alive.h"
#include "features/categories/providers/category_form.h"
#include "features/categories/providers/category_providers.h"
#include "features/categories/ui/widgets/category_tree_tile.h"
#include "shared/extensions/responsive_context.h"
#include "shared/filters/list_view_mode.h"
#include "shared/widgets/adaptive_item_grid.h"
#include "shared/widgets/list_view_mode_action.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_confirm_dialog.h"
#include "shared/widgets/v_empty_state.h"
#include "shared/widgets/v_floating_button.h"
#include "shared/widgets/v_icon_button.h"
#include "shared/widgets/v_kit_support.h"
#include "shared/widgets/v_list_states.h"
#include "shared/widgets/v_list_tile.h"
#include "shared/widgets/v_search_bar.h"
#include "shared/widgets/v_text.h"
#include "shared/widgets/v_toast.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace velmora {

namespace {

constexpr MaterialIcon kFolder{0xe2c7};
constexpr MaterialIcon kCategory{0xe574};
const QString kScreenKey = QStringLiteral("categories");

const ScreenRegistration categoryListScreens{
    {"/categories", [](const RouteMatch &) -> QWidget * { return new CategoryListScreen; }},
};

} // namespace

CategoryListScreen::CategoryListScreen(QWidget *parent) : QWidget(parent), _scope(ProviderScope::of(this))
{
    setObjectName(QStringLiteral("categories"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    _bar = new PageAppBar(QString(), this);
    _modeAction = new ListViewModeAction(
        kScreenKey, {ListViewMode::list, ListViewMode::grid2, ListViewMode::grid3, ListViewMode::compact}, _bar);
    _bar->addTrailing(_modeAction);
    layout->addWidget(_bar);

    QPointer<CategoryListScreen> self(this);
    auto *searchRow = new QVBoxLayout;
    searchRow->setContentsMargins(16, 12, 16, 4);
    _search = new VSearchBar(
        whileAlive(this, [this](const QString &text) {
            if (_scope)
                _scope->notifier(categorySearchProvider)->set(text);
        }),
        {.debounceMs = 300}, this);
    _search->setObjectName(QStringLiteral("categorySearch"));
    searchRow->addWidget(_search);
    layout->addLayout(searchRow);

    _lists = new QStackedWidget(this);
    _grid = new AdaptiveItemGrid<Category>(
        kScreenKey, {},
        [self](const Category &category, QWidget *parent) -> QWidget * {
            return self ? self->_buildFlatTile(category, parent) : new QWidget(parent);
        },
        QMarginsF(16, 8, 16, VFloatingButton::clearance), std::nullopt, _lists);
    _grid->setObjectName(QStringLiteral("categoryFlatList"));
    _lists->addWidget(_grid);

    _tree = new QScrollArea(_lists);
    _tree->setObjectName(QStringLiteral("categoryTree"));
    _tree->setFrameShape(QFrame::NoFrame);
    _tree->setWidgetResizable(true);
    _tree->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _tree->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    auto *treeBody = new QWidget;
    _treeColumn = new QVBoxLayout(treeBody);
    // Room at the bottom so the floating button covers no row.
    _treeColumn->setContentsMargins(8, 8, 8, int(VFloatingButton::clearance));
    _treeColumn->setSpacing(0);
    _treeColumn->addStretch(1);
    _tree->setWidget(treeBody);
    _lists->addWidget(_tree);

    _empty = new VEmptyState(QString(), {.icon = kCategory, .actionLabel = QStringLiteral(" "),
                                         .onAction = whileAlive(this, [this] { _openAdd(); })},
                             this);
    _states = new VListStates(_lists, _empty, this);
    layout->addWidget(_states, 1);

    _add = new VFloatingButton(MaterialIcon::add, whileAlive(this, [this] { _openAdd(); }), this);
    _add->setObjectName(QStringLiteral("categoryAdd"));

    if (_scope) {
        _scope->watch(this, categorySearchProvider, whileAlive(this, [this](const QString &) {
            _refresh();
        }));
        _scope->watch(this, listViewModeProvider(kScreenKey), whileAlive(this, [this](const ListViewMode &) {
            _refresh();
        }));
        _scope->watch(this, appLocalizationsProvider, whileAlive(this, [this](const std::shared_ptr<const AppLocalizations> &) {
            _retranslate();
            _refresh();
        }));
    }
    _retranslate();
    _refresh();
}

std::vector<Category> CategoryListScreen::flatCategories() const
{
    return _flat ? static_cast<AdaptiveItemGrid<Category> *>(_grid)->items() : std::vector<Category>{};
}

void CategoryListScreen::_retranslate()
{
    const ResponsiveContext ctx(this);
    _bar->setTitle(ctx.text(QStringLiteral("Categories"), QStringLiteral("التصنيفات")));
    _add->setToolTip(ctx.text(QStringLiteral("Add Category"), QStringLiteral("إضافة تصنيف")));
    _empty->titleText()->setText(ctx.text(QStringLiteral("No categories found"), QStringLiteral("لا توجد تصنيفات")));
    _empty->actionButton()->setLabel(ctx.text(QStringLiteral("Add Category"), QStringLiteral("إضافة تصنيف")));
}

void CategoryListScreen::_follow(bool flat)
{
    if (_following && _flat == flat)
        return;
    _flat = flat;
    _following = true;
    // Only the list shown is followed; the other one's rows would be thrown away.
    _rows = _scope->listen(flat ? categoryListProvider : categoryRootsProvider,
                           whileAlive(this, [this](const std::optional<StreamSnapshot<std::vector<Category>>> &,
                                  const StreamSnapshot<std::vector<Category>> &) {
                               _refresh();
                           }));
}

void CategoryListScreen::_refresh()
{
    if (!_scope)
        return;
    const ResponsiveContext ctx(this);
    const bool searching = !_scope->read(categorySearchProvider).isEmpty();
    const ListViewMode mode = _scope->read(listViewModeProvider(kScreenKey));
    _follow(mode != ListViewMode::list || searching);
    const auto snapshot = _scope->read(_flat ? categoryListProvider : categoryRootsProvider);
    if (snapshot.error) {
        _states->showError(ctx.text(QStringLiteral("Error"), QStringLiteral("خطأ")) + QStringLiteral(": ") + *snapshot.error);
        return;
    }
    if (!snapshot.data) {
        _states->showLoading();
        return;
    }
    if (_flat) {
        static_cast<AdaptiveItemGrid<Category> *>(_grid)->setItems(*snapshot.data);
        _lists->setCurrentWidget(_grid);
    } else {
        _layoutTree(*snapshot.data);
        _lists->setCurrentWidget(_tree);
    }
    if (snapshot.data->empty())
        _states->showEmpty();
    else
        _states->showContent();
}

void CategoryListScreen::_layoutTree(const std::vector<Category> &roots)
{
    QWidget *body = _tree->widget();
    const QColor line = kit::colors(this).border;
    layoutTreeRoots<CategoryTreeTile, Category>(
        _treeColumn, _rootTiles, _rootOrder, _dividers, roots,
        [this, body](const Category &root) {
            return new CategoryTreeTile(
                root, 0, whileAlive(this, [this, id = root.id] { _openEdit(id); }),
                whileAlive(this,
                           [this, id = root.id] {
                               if (CategoryTreeTile *shown = _rootTiles.value(id))
                                   _confirmDelete(shown->category());
                           }),
                body);
        },
        [](CategoryTreeTile *tile, const Category &root) {
            if (!(tile->category() == root))
                tile->setCategory(root);
        },
        [body, line]() -> QWidget * {
            // The layout's margins mirror in a right-to-left layout: the indent stays at the start.
            auto *holder = new QWidget(body);
            auto *row = new QHBoxLayout(holder);
            row->setContentsMargins(24, 0, 0, 0);
            auto *rule = new QFrame(holder);
            rule->setFixedHeight(1);
            rule->setStyleSheet(QStringLiteral("background: %1; border: none;").arg(kit::css(line)));
            row->addWidget(rule);
            return holder;
        });
}

QWidget *CategoryListScreen::_buildFlatTile(const Category &category, QWidget *parent)
{
    const ResponsiveContext ctx(this);
    const QString id = category.id;
    auto *tile = new VListTile({.icon = kFolder, .title = CategoryForm::displayName(category, ctx.isRtl()),
                                .onTap = whileAlive(this, [this, id] { _openEdit(id); })},
                               parent);
    tile->setObjectName(QStringLiteral("categoryTile:") + id);
    auto *edit = new VIconButton(VIconData::edit, whileAlive(this, [this, id] { _openEdit(id); }),
                                 {.tooltip = ctx.text(QStringLiteral("Edit"), QStringLiteral("تعديل"))});
    edit->setObjectName(QStringLiteral("categoryEdit"));
    tile->addTrailing(edit);
    auto *remove = new VIconButton(VIconData::trash, whileAlive(this, [this, category] { _confirmDelete(category); }),
                                   {.tooltip = ctx.text(QStringLiteral("Delete"), QStringLiteral("حذف")),
                                    .color = ctx.theme()->palette.error});
    remove->setObjectName(QStringLiteral("categoryDelete"));
    tile->addTrailing(remove);
    return tile;
}

void CategoryListScreen::_openAdd()
{
    if (auto router = AppRouter::of(this)) {
        auto pushed = router->pushNamed(QStringLiteral("category-add"));
        Q_UNUSED(pushed);
    }
}

void CategoryListScreen::_openEdit(const QString &id)
{
    if (auto router = AppRouter::of(this)) {
        auto pushed = router->pushNamed(QStringLiteral("category-edit"), {{QStringLiteral("id"), id}});
        Q_UNUSED(pushed);
    }
}

QCoro::Task<void> CategoryListScreen::_confirmDelete(Category category)
{
    QPointer<CategoryListScreen> self(this);
    const ResponsiveContext ctx(this);
    const QString deleted = ctx.text(QStringLiteral("Delete"), QStringLiteral("حذف"));
    const QString hasChildren =
        ctx.text(QStringLiteral("Cannot delete a category that has subcategories. Please delete the subcategories first."),
                 QStringLiteral("لا يمكن حذف تصنيف يحتوي على تصنيفات فرعية. يرجى حذف التصنيفات الفرعية أولاً."));
    const QString errorPrefix = ctx.text(QStringLiteral("Error"), QStringLiteral("خطأ")) + QStringLiteral(": ");
    auto asking = VConfirmDialog::show(this,
                                       ctx.text(QStringLiteral("Are you sure you want to delete this category?"),
                                                QStringLiteral("هل أنت متأكد من حذف هذا التصنيف؟")),
                                       deleted, {.destructive = true, .dsIcon = VIconData::trash});
    const bool confirmed = co_await asking;
    if (!confirmed || !self || !self->_scope)
        co_return;
    std::shared_ptr<CategoryRepository> repository = self->_scope->read(categoryRepositoryProvider);
    // The row leaves when the watched list delivers again.
    try {
        auto removing = repository->remove(category.id);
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
