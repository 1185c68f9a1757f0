// The category list in the signed-in shell: the tree in list mode, the flat list in the grid modes
// and while a search is typed, the delete that asks first and keeps a category with subcategories,
// and the empty list that leads to the form.
#include "features/categories/ui/screens/add_edit_category_screen.h"
#include "features/categories/ui/screens/category_list_screen.h"
#include "features/categories/ui/widgets/category_tree_tile.h"
#include "core/router/ui/page_app_bar.h"
#include "shared/filters/list_view_mode.h"
#include "shared/widgets/adaptive_item_grid.h"
#include "shared/widgets/list_view_mode_action.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_empty_state.h"
#include "shared/widgets/v_icon_button.h"
#include "shared/widgets/v_list_states.h"
#include "shared/widgets/v_list_tile.h"
#include "shared/widgets/v_search_bar.h"
#include "shared/widgets/v_text.h"
#include "support/test_main.h"
#include "support/ui/catalogue_screen_fixture.h"

#include <QTest>

using namespace velmora;
using test::CatalogueScreenFixture;

namespace {

// Drinks (2) > Juice > Fresh, Bakery (1) with a hidden child, and a hidden root.
void addCategories(CatalogueScreenFixture &f)
{
    // The hidden rows have order 0 and would come early in the lists if they were shown. Old Bread
    // is there to be an inactive child of Bakery, and Juice has no Arabic name.
    f.change(QStringLiteral("categories"),
             QStringLiteral("INSERT INTO categories (id, name, name_ar, parent_id, sort_order, active) VALUES "
                            "('c-drinks', 'Drinks', 'مشروبات', NULL, 2, 1), "
                            "('c-juice', 'Juice', NULL, 'c-drinks', 0, 1), "
                            "('c-fresh', 'Fresh Juice', 'عصير طازج', 'c-juice', 0, 1), "
                            "('c-bakery', 'Bakery', 'مخبز', NULL, 1, 1), "
                            "('c-old', 'Old Bread', NULL, 'c-bakery', 0, 0), "
                            "('c-gone', 'Gone', NULL, NULL, 0, 0)"));
}

// Reads the labels as shown, so the result depends on the language, unlike flatNames, which reads
// the stored name.
QStringList rootLabels(CategoryListScreen *screen)
{
    QStringList out;
    for (CategoryTreeTile *tile : screen->rootTiles())
        out << tile->label();
    return out;
}

// Gives the names behind the flat list in its order. They are the same in both languages, so one
// expected list serves both data rows.
QStringList flatNames(CategoryListScreen *screen)
{
    QStringList out;
    for (const Category &c : screen->flatCategories())
        out << c.name;
    return out;
}

// Gives null when there is no widget at the index or it is of another type. Callers wait for a row
// with QTRY_VERIFY before they use it.
VListTile *flatRow(CategoryListScreen *screen, int index)
{
    return qobject_cast<VListTile *>(screen->flatList()->itemWidget(index));
}

} // namespace

// Each test body opens the list on a database of its own, so the tests may delete categories and
// change the view mode without affecting one another.
class CategoryListScreenTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void treeOrFlatByModeAndSearch_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QStringList>("roots");
        // The title expected at index 2 of the flat list: the first root after the two juice
        // categories, not the first row.
        QTest::addColumn<QString>("firstFlatTitle");
        QTest::newRow("English") << "en" << QStringList{"Bakery", "Drinks"} << "Bakery";
        QTest::newRow("Arabic") << "ar" << QStringList{"مخبز", "مشروبات"} << "مخبز";
    }
    void treeOrFlatByModeAndSearch()
    {
        QFETCH(QString, language);
        QFETCH(QStringList, roots);
        QFETCH(QString, firstFlatTitle);
        CatalogueScreenFixture f(language);
        addCategories(f);
        auto *screen = f.open<CategoryListScreen>(QStringLiteral("/categories"));
        QVERIFY(screen);
        QCOMPARE(screen->modeAction()->menuModes(), (QList<ListViewMode>{ListViewMode::list, ListViewMode::grid2,
                                                                           ListViewMode::grid3, ListViewMode::compact}));
        // Bakery with order 1 stands before Drinks with 2. Hidden roots and categories with a
        // parent are not among the roots.
        QTRY_COMPARE(rootLabels(screen), roots);
        QVERIFY(screen->showsTree());
        QCOMPARE(screen->states()->face(), VListStates::Face::content);
        // Every root starts collapsed; opening one shows its children one level deeper.
        CategoryTreeTile *drinks = screen->rootTiles().at(1);
        QVERIFY(!drinks->isExpanded());
        // Counts direct children only: Juice, but not Fresh Juice below it. The count is optional
        // because it is loaded on its own, so it is waited for before the tap.
        QTRY_COMPARE(drinks->childCount(), std::optional<int>(1));
        drinks->tap();
        QTRY_COMPARE(drinks->childTiles().size(), qsizetype(1));
        // The depth counts the levels below the root, so a direct child has 1.
        QCOMPARE(drinks->childTiles().front()->depth(), 1);
        test::settle(2);
        f.screenshot(QStringLiteral("categories-tree-") + language);

        // A search shows the flat list of every active match, at any depth.
        screen->searchBar()->controller()->setText(QStringLiteral("juice"));
        // Both have order 0, so the name decides. The stored English name is searched in the
        // Arabic shell too.
        QTRY_COMPARE(flatNames(screen), (QStringList{"Fresh Juice", "Juice"}));
        QVERIFY(!screen->showsTree());
        screen->searchBar()->controller()->setText(QString());
        QTRY_VERIFY(screen->showsTree());
        // The root tiles are looked up again for the next check, so it does not rely on the
        // earlier pointer still being valid after the search.
        QTRY_COMPARE(rootLabels(screen), roots);
        // The tree kept the branch the user opened.
        QVERIFY(screen->rootTiles().at(1)->isExpanded());

        // All three modes show the same flat list: the active categories of every depth by order,
        // then name. The first step leaves the tree, and the other two change only the layout.
        for (ListViewMode mode : {ListViewMode::grid2, ListViewMode::compact, ListViewMode::grid3}) {
            screen->modeAction()->choose(mode);
            QTRY_COMPARE(flatNames(screen), (QStringList{"Fresh Juice", "Juice", "Bakery", "Drinks"}));
        }
        // Index 2 is Bakery, after Fresh Juice and Juice. The row widget may come later than the
        // data, hence the wait.
        QTRY_VERIFY(flatRow(screen, 2));
        QCOMPARE(flatRow(screen, 2)->titleText()->text(), firstFlatTitle);
        test::settle(2);
        f.screenshot(QStringLiteral("categories-grid-") + language);
        screen->modeAction()->choose(ListViewMode::list);
        // Going back to list mode brings back the tree, as no search is typed.
        QTRY_VERIFY(screen->showsTree());

        // A flat row opens the form of its category.
        screen->modeAction()->choose(ListViewMode::compact);
        // Index 1 is Juice, which the id at the end confirms.
        QTRY_VERIFY(flatRow(screen, 1));
        flatRow(screen, 1)->tap();
        test::settle(3);
        auto *form = f.current<AddEditCategoryScreen>();
        QVERIFY(form);
        // The form loads its category after it opens, so the id can be read only once editing() is
        // set.
        QTRY_VERIFY(form->editing());
        QCOMPARE(form->editing()->id, QStringLiteral("c-juice"));
    }

    void deleteAsksAndKeepsAParentOfActiveSubcategories_data()
    {
        QTest::addColumn<bool>("flat");
        // Both rows run the same steps and expect the same messages, since the tree and the flat
        // list must delete by the same rules.
        QTest::newRow("tree row") << false;
        QTest::newRow("flat row") << true;
    }
    void deleteAsksAndKeepsAParentOfActiveSubcategories()
    {
        QFETCH(bool, flat);
        CatalogueScreenFixture f;
        addCategories(f);
        auto *screen = f.open<CategoryListScreen>(QStringLiteral("/categories"));
        QVERIFY(screen);
        if (flat)
            screen->modeAction()->choose(ListViewMode::grid2);
        // Finds the delete button of a category in whichever view is tested. It searches anew on
        // each call, because a delete changes the rows and an older pointer or index might no
        // longer fit.
        auto deleteButton = [&](const QString &id) -> VIconButton * {
            if (flat) {
                const auto shown = screen->flatCategories();
                // The position in flatCategories() is also the position of the row widget. A row
                // without a widget is passed over.
                for (int i = 0; i < int(shown.size()); ++i)
                    if (VListTile *row = shown[size_t(i)].id == id ? flatRow(screen, i) : nullptr)
                        return row->findChild<VIconButton *>(QStringLiteral("categoryDelete"));
                return nullptr;
            }
            // Looking through the roots is enough, as both categories deleted here are roots.
            for (CategoryTreeTile *tile : screen->rootTiles())
                if (tile->category().id == id)
                    return tile->deleteButton();
            return nullptr;
        };
        auto pressDelete = [&](const QString &id) {
            VIconButton *button = deleteButton(id);
            QVERIFY(button);
            button->click();
        };
        // Waits for the loaded list: four active categories in the flat view, two active roots in
        // the tree.
        QTRY_COMPARE(flat ? int(screen->flatCategories().size()) : int(screen->rootTiles().size()), flat ? 4 : 2);
        const size_t queued = f.queue().size();

        pressDelete(QStringLiteral("c-drinks"));
        VConfirmDialog *dialog = f.waitFor<VConfirmDialog>();
        QVERIFY(dialog);
        QCOMPARE(dialog->bodyText()->text(), QStringLiteral("Are you sure you want to delete this category?"));
        // Answering no closes the matter: nothing is queued.
        QVERIFY(f.answer(false));
        QCOMPARE(f.queue().size(), queued);

        pressDelete(QStringLiteral("c-drinks"));
        QVERIFY(f.answer(true));
        // The refusal of the store reaches the user as a full sentence, not as the name of the
        // exception.
        QTRY_COMPARE(f.lastToast(),
                     QStringLiteral("Cannot delete a category that has subcategories. Please delete the subcategories first."));
        QCOMPARE(f.value(QStringLiteral("SELECT active FROM categories WHERE id = 'c-drinks'")), QStringLiteral("1"));
        // Confirming was not enough to write anything: the row is still active and the queue has
        // not grown.
        QCOMPARE(f.queue().size(), queued);

        // A hidden child does not hold its parent back.
        pressDelete(QStringLiteral("c-bakery"));
        // Old Bread is the only child of Bakery and is inactive, so this delete goes through.
        QVERIFY(f.answer(true));
        QTRY_COMPARE(f.lastToast(), QStringLiteral("Delete"));
        QCOMPARE(f.value(QStringLiteral("SELECT active FROM categories WHERE id = 'c-bakery'")), QStringLiteral("0"));
        QCOMPARE(f.queue().back().endpoint, QStringLiteral("/category/delete"));
        // The deleted category leaves the view by itself, without a reload. Juice and Fresh Juice
        // appear only in the flat list, as Drinks is collapsed in the tree.
        if (flat)
            QTRY_COMPARE(flatNames(screen), (QStringList{"Fresh Juice", "Juice", "Drinks"}));
        else
            QTRY_COMPARE(rootLabels(screen), QStringList{"Drinks"});
    }

    void emptyListLeadsToTheForm()
    {
        // No categories are added here, so the list has nothing to show.
        CatalogueScreenFixture f;
        auto *screen = f.open<CategoryListScreen>(QStringLiteral("/categories"));
        QVERIFY(screen);
        // The empty state is waited for, as the list must first have loaded to know that it is
        // empty.
        QTRY_COMPARE(screen->states()->face(), VListStates::Face::empty);
        QCOMPARE(screen->states()->emptyState()->titleText()->text(), QStringLiteral("No categories found"));
        QCOMPARE(screen->appBar()->title(), QStringLiteral("Categories"));
        // The button of the empty state opens the same form as the add route, which its title
        // shows below.
        screen->states()->emptyState()->actionButton()->click();
        test::settle(3);
        auto *form = f.current<AddEditCategoryScreen>();
        QVERIFY(form);
        QCOMPARE(form->appBar()->title(), QStringLiteral("Add Category"));
    }
};

// These tests build real widgets and therefore need the main with a GUI application.
VELMORA_TEST_MAIN(CategoryListScreenTest)
#include "tst_category_list_screen.moc"
