/*
 * Shows the categories with a search field, a view mode switch and an add button, either as a tree
 * or as flat rows. The constructor builds the widgets and hands the list itself to _body, which
 * makes root tiles through the lambdas given here and flat rows through _buildFlatTile(). Search
 * text and view mode live in providers, not in members: refresh() reads both again and tells _body
 * which form to show. Adding and editing only open named routes, while root tiles and flat rows
 * both delete through _confirmDelete().
 */
#include "features/categories/ui/screens/category_list_screen.h"

#include "core/platform/exception_text.h"
#include "core/router/open_named.h"
#include "core/router/ui/page_app_bar.h"
#include "core/router/ui/screen_registrations.h"
#include "core/utils/while_alive.h"
#include "features/categories/providers/category_form.h"
#include "features/categories/providers/category_providers.h"
#include "features/categories/ui/widgets/category_tree_tile.h"
#include "shared/extensions/responsive_context.h"
#include "shared/filters/list_view_mode.h"
#include "shared/widgets/adaptive_item_grid.h"
#include "shared/widgets/editable_tree_tile.h"
#include "shared/widgets/list_view_mode_action.h"
#include "shared/widgets/tree_list_body.h"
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
#include <QVBoxLayout>

namespace velmora {

namespace {

constexpr MaterialIcon kFolder{0xe2c7};
constexpr MaterialIcon kCategory{0xe574};
// The mode action, the list body and listViewModeProvider must all get this same key; with a
// different one the mode picked in the app bar would not be the mode refresh() reads.
const QString kScreenKey = QStringLiteral("categories");

const ScreenAt<CategoryListScreen> categoryListScreens{"/categories"};

} // namespace

CategoryListScreen::CategoryListScreen(QWidget *parent) : MasterPageFrame("categories", parent)
{
    _modeAction = new ListViewModeAction(
        kScreenKey, {ListViewMode::list, ListViewMode::grid2, ListViewMode::grid3, ListViewMode::compact}, appBar());
    appBar()->addTrailing(_modeAction);

    auto *searchRow = new QVBoxLayout;
    searchRow->setContentsMargins(16, 12, 16, 4);
    // The typed text reaches the list only by way of categorySearchProvider, which refresh()
    // reads. The debounce waits for 300 ms without typing, so a quickly typed word does not query
    // once per letter.
    _search = new VSearchBar(whileAlive(this, searchInto(categorySearchProvider)), {.debounceMs = 300}, this);
    _search->setObjectName(QStringLiteral("categorySearch"));
    searchRow->addWidget(_search);
    column()->addLayout(searchRow);

    // The title and the action label are placeholders until retranslate() writes the real texts.
    // This widget has to exist before _body, which takes it as its empty state.
    _empty = new VEmptyState(QString(), {.icon = kCategory, .actionLabel = QStringLiteral(" "),
                                         .onAction = whileAlive(this, [this] { _openAdd(); })},
                             this);
    // Read once and captured by value in the divider lambda, so every divider gets the colour that
    // held when the screen was built.
    const QColor line = kit::colors(this).border;
    _body = std::make_unique<TreeListBody<CategoryTreeTile, Category>>(
        this,
        TreeListBody<CategoryTreeTile, Category>::Description{
            .screenKey = kScreenKey,
            .flatName = "categoryFlatList",
            .treeName = "categoryTree",
            .flatPadding = QMarginsF(16, 8, 16, VFloatingButton::clearance),
            // Room at the bottom so the floating button covers no row.
            .treeMargins = QMargins(8, 8, 8, int(VFloatingButton::clearance)),
        },
        whileAlive(this, [this](const Category &category, QWidget *parent) -> QWidget * { return _buildFlatTile(category, parent); }),
        _empty,
        TreeListBody<CategoryTreeTile, Category>::Roots{
            .make = [this](const Category &root, QWidget *parent) {
                // Only the id is captured, since the root passed in is a reference and the tile
                // can later be updated to a newer record. Depth 0 marks a root.
                return new CategoryTreeTile(
                    root, 0, whileAlive(this, [this, id = root.id] { _openEdit(id); }),
                    whileAlive(this,
                               [this, id = root.id] {
                                   // The category is taken from the tile at the moment of the tap,
                                   // so the delete works on what the row shows now. If no root
                                   // tile has this id any more, the tap does nothing.
                                   if (CategoryTreeTile *shown = _body->rootTile(id))
                                       _confirmDelete(shown->category());
                               }),
                    parent);
            },
            .update = &CategoryTreeTile::keepUpToDate,
            .divider = [line](QWidget *parent) -> QWidget * {
                // The layout's margins mirror in a right-to-left layout: the indent stays at the start.
                auto *holder = new QWidget(parent);
                auto *row = new QHBoxLayout(holder);
                row->setContentsMargins(24, 0, 0, 0);
                auto *rule = new QFrame(holder);
                rule->setFixedHeight(1);
                rule->setStyleSheet(QStringLiteral("background: %1; border: none;").arg(kit::css(line)));
                row->addWidget(rule);
                return holder;
            },
        });
    // The stretch of 1 gives the list all the height the search row leaves.
    column()->addWidget(_body->states(), 1);

    _add = new VFloatingButton(MaterialIcon::add, whileAlive(this, [this] { _openAdd(); }), this);
    _add->setObjectName(QStringLiteral("categoryAdd"));

    // Typing a search and picking a mode can each switch between tree and flat list, so both
    // providers have to lead to refresh().
    refreshOn(categorySearchProvider);
    refreshOn(listViewModeProvider(kScreenKey));
    // Stays last: retranslate() and refresh() use _add, _empty and _body without a null check, so
    // all three must be set before either runs.
    start();
}

// Defined here because the header only forward-declares TreeListBody, and the unique_ptr holding
// it needs the complete type to destroy it.
CategoryListScreen::~CategoryListScreen() = default;

VListStates *CategoryListScreen::states() const
{
    return _body->states();
}

AdaptiveItemGridBase *CategoryListScreen::flatList() const
{
    return _body->grid();
}

QScrollArea *CategoryListScreen::tree() const
{
    return _body->tree();
}

bool CategoryListScreen::showsTree() const
{
    return !_body->isFlat();
}

std::vector<Category> CategoryListScreen::flatCategories() const
{
    return _body->flatRows();
}

QList<CategoryTreeTile *> CategoryListScreen::rootTiles() const
{
    return _body->rootTiles();
}

// Each text is picked from an English and Arabic pair. The add button and the empty state's button
// share their words because both lead to _openAdd().
void CategoryListScreen::retranslate()
{
    const ResponsiveContext ctx(this);
    appBar()->setTitle(ctx.text(QStringLiteral("Categories"), QStringLiteral("التصنيفات")));
    _add->setToolTip(ctx.text(QStringLiteral("Add Category"), QStringLiteral("إضافة تصنيف")));
    _empty->titleText()->setText(ctx.text(QStringLiteral("No categories found"), QStringLiteral("لا توجد تصنيفات")));
    _empty->actionButton()->setLabel(ctx.text(QStringLiteral("Add Category"), QStringLiteral("إضافة تصنيف")));
}

// Decides between tree and flat list from the current provider values. In list mode with an empty
// search the flag below is false and the tree shows; list mode with "tea" typed gives the flat
// list, and so does grid2 whatever the search holds.
void CategoryListScreen::refresh()
{
    // The search and the mode are both read from the scope, so without one there is nothing to
    // show yet.
    if (!scope())
        return;
    const bool searching = !scope()->read(categorySearchProvider).isEmpty();
    const ListViewMode mode = scope()->read(listViewModeProvider(kScreenKey));
    _body->followAndShow<RepositoryStream<std::vector<Category>>>(*scope(), mode != ListViewMode::list || searching,
                                                                 categoryListProvider, categoryRootsProvider,
                                                                 whileAlive(this, [this] { refresh(); }));
}

// Makes one row for the flat list. The id and the category are copied into the callbacks because
// the reference passed in need not outlive this call, whereas a tap comes later.
QWidget *CategoryListScreen::_buildFlatTile(const Category &category, QWidget *parent)
{
    const ResponsiveContext ctx(this);
    const QString id = category.id;
    auto *tile = new VListTile({.icon = kFolder, .title = CategoryForm::displayName(category, ctx.isRtl()),
                                .onTap = whileAlive(this, [this, id] { _openEdit(id); })},
                               parent);
    // The id makes the object name differ from row to row, whereas the two buttons below have the
    // same names in each row.
    tile->setObjectName(QStringLiteral("categoryTile:") + id);
    const EditDeleteButtons buttons = editDeleteButtons(this, whileAlive(this, [this, id] { _openEdit(id); }),
                                                        whileAlive(this, [this, category] { _confirmDelete(category); }));
    buttons.edit->setObjectName(QStringLiteral("categoryEdit"));
    tile->addTrailing(buttons.edit);
    buttons.remove->setObjectName(QStringLiteral("categoryDelete"));
    tile->addTrailing(buttons.remove);
    return tile;
}

void CategoryListScreen::_openAdd()
{
    openNamed(this, QStringLiteral("category-add"));
}

void CategoryListScreen::_openEdit(const QString &id)
{
    openNamed(this, QStringLiteral("category-edit"), {{QStringLiteral("id"), id}});
}

// Takes the category by value so that the coroutine owns its copy while the dialog is open, even
// if the row it came from is rebuilt meanwhile.
QCoro::Task<void> CategoryListScreen::_confirmDelete(Category category)
{
    auto deleting = confirmCategoryDelete(this, scope(), std::move(category), {.dsIcon = VIconData::trash});
    co_await deleting;
}

} // namespace velmora
