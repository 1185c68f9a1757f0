// One row of the category tree over a migrated database: its label, count and arrow, what a tap
// does with and without children, and its children's edit and delete.
#include "core/db/database_test_support.h"
#include "core/l10n/locale_provider.h"
#include "core/router/app_router.h"
#include "core/theme/ui/app_appearance.h"
#include "features/categories/data/category_repository.h"
#include "features/categories/ui/widgets/category_tree_tile.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_confirm_dialog.h"
#include "shared/widgets/v_icon_button.h"
#include "shared/widgets/v_status_badge.h"
#include "shared/widgets/v_text.h"
#include "shared/widgets/v_toast.h"
#include "support/migrated_database.h"
#include "support/test_environment.h"
#include "support/test_main.h"
#include "support/ui/settle.h"

#include <QPointer>
#include <QTest>

using namespace velmora;

namespace {

// A scope over a database holding the categories "id|name|parent|sort|arabic" (an empty parent
// for a root), shown in a window in the given language, with a router that lets every path pass.
struct TreeTileFixture {
    test::TestEnvironment env;
    std::unique_ptr<ProviderScope> scope;
    std::unique_ptr<QWidget> window;
    // The scope is given this same object, so a test can read the location a tile navigated to.
    std::shared_ptr<AppRouter> router = std::make_shared<AppRouter>();
    // Both counters are raised by the callbacks that tile() hands to a root tile, so they stay at
    // 0 when a child row acts for itself.
    int edits = 0;
    int deletes = 0;

    TreeTileFixture(const QString &language, const QStringList &categories)
    {
        // The database file and the stored language are put in place before the scope is created,
        // so whatever a provider reads first already finds them.
        test::copyMigratedDatabase();
        QCoro::waitFor(env.preferences().setString(QStringLiteral("locale"), language));
        scope = std::make_unique<ProviderScope>(std::vector<ProviderOverride>{routerProvider.overrideWithValue(router)});
        for (const QString &spec : categories) {
            // "c-juice|Juice|c-drinks|2" gives four parts. The Arabic name may be left off because
            // value(4) answers an empty string past the end, but the parent's separator must be
            // written even for a root, since p[2] and p[3] are read directly. An empty parent or
            // Arabic name is stored as NULL.
            const QStringList p = spec.split(QLatin1Char('|'));
            test::finish(db()->customStatement(
                QStringLiteral("INSERT INTO categories (id, name, parent_id, sort_order, name_ar) VALUES (?, ?, ?, ?, ?)"),
                {p[0], p[1], p[2].isEmpty() ? SqlValue() : SqlValue(p[2]), p[3].toLongLong(),
                 p.value(4).isEmpty() ? SqlValue() : SqlValue(p[4])}));
        }
        // The locale loads asynchronously; without this wait a tile could be built and its label
        // compared before the language is known.
        QTRY_VERIFY(scope->notifier(localeProvider)->isLoaded());
        window = std::make_unique<QWidget>();
        scope->bind(window.get());
        new AppAppearance(*scope, window.get());
        window->resize(600, 500);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }
    ~TreeTileFixture()
    {
        // Teardown runs from the outside in. The widgets go first, while the scope they use still
        // exists, and the database is closed before disposeAll() because db() reads it through the
        // scope.
        window.reset();
        // Objects handed to deleteLater() would otherwise wait for an event loop that may not run
        // again before the scope is disposed.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoro::waitFor(db()->close());
        scope->disposeAll();
    }
    std::shared_ptr<AppDatabase> db() { return scope->read(appDatabaseProvider); }
    // The result is dereferenced without a check, so the id has to name a stored category.
    Category row(const QString &id) { return *test::result(scope->read(categoryRepositoryProvider)->getById(id)); }
    // A root tile, as the category list shows it, once its child count has arrived.
    CategoryTreeTile *tile(const QString &id)
    {
        auto *t = new CategoryTreeTile(row(id), 0, [this] { ++edits; }, [this] { ++deletes; }, window.get());
        t->show();
        // On failure QTRY_VERIFY leaves its function with a plain return, which does not compile
        // in one that returns a pointer, hence the void lambda. After a timeout the failure is
        // recorded and the tile is still returned.
        [&] { QTRY_VERIFY(t->childCount().has_value()); }();
        return t;
    }
    VConfirmDialog *openDialog()
    {
        VConfirmDialog *dialog = nullptr;
        // The dialog may open after the click has returned, so it is polled for; a null result
        // means the wait ran out, and the caller has to check for it.
        const bool open = QTest::qWaitFor([&] { return (dialog = window->findChild<VConfirmDialog *>()) != nullptr; });
        return open ? dialog : nullptr;
    }
    QString lastToast()
    {
        const auto toasts = window->findChildren<VToast *>();
        // An empty string stands for no toast, which is what the cancelled delete expects.
        return toasts.isEmpty() ? QString() : toasts.last()->message();
    }
};

// Keeps the tiles' own order, so one comparison checks both which children are shown and how they
// are sorted.
QStringList childIds(const CategoryTreeTile *tile)
{
    QStringList out;
    for (const CategoryTreeTile *child : tile->childTiles())
        out << child->category().id;
    return out;
}

// Juice is inserted before Cola but sorts after it, so insertion order cannot pass for sort order.
// Cola has a child of its own for the nested and refused cases, and Bread has neither children nor
// an Arabic name.
const QStringList kTree{
    QStringLiteral("c-drinks|Drinks||0|مشروبات"), QStringLiteral("c-juice|Juice|c-drinks|2"),
    QStringLiteral("c-cola|Cola|c-drinks|1"),     QStringLiteral("c-diet|Diet cola|c-cola|0"),
    QStringLiteral("c-bread|Bread||1"),
};

} // namespace

// Each test builds its own fixture on the stack, so no rows, counters or routes carry over to the
// next one.
class CategoryTreeTileTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void rowWithoutChildrenOpensTheEdit()
    {
        TreeTileFixture f(QStringLiteral("en"), kTree);
        auto *bread = f.tile(QStringLiteral("c-bread"));
        QCOMPARE(*bread->childCount(), 0);
        QCOMPARE(CategoryTreeTile::indentFor(bread->depth()), 16);
        // The two checked depths fit a step of 24 per level: 16 at depth 0 and 16 + 2 * 24 = 64 at
        // depth 2.
        QCOMPARE(CategoryTreeTile::indentFor(2), 64);
        QVERIFY(!bread->showsArrow());
        QVERIFY(bread->countBadge()->isHidden());
        bread->tap();
        QCOMPARE(f.edits, 1);
        QVERIFY(!bread->isExpanded());
        // A root's delete button runs the callback it was given at once; the confirm dialog tested
        // in childDelete() belongs to child rows.
        bread->deleteButton()->click();
        QCOMPARE(f.deletes, 1);
    }

    void rowWithChildrenOpensAndCloses()
    {
        TreeTileFixture f(QStringLiteral("en"), kTree);
        auto *drinks = f.tile(QStringLiteral("c-drinks"));
        QCOMPARE(drinks->label(), QStringLiteral("Drinks"));
        // Direct children alone are counted: Diet cola lies under Cola, so Drinks has 2 and not 3.
        QCOMPARE(*drinks->childCount(), 2);
        QVERIFY(drinks->showsArrow());
        QCOMPARE(drinks->countBadge()->label(), QStringLiteral("2"));
        // The count is known before the row is opened, but the child tiles are not there until
        // then.
        QVERIFY(drinks->childTiles().isEmpty());

        drinks->tap();
        QVERIFY(drinks->isExpanded());
        QCOMPARE(f.edits, 0);
        QTRY_COMPARE(childIds(drinks), (QStringList{"c-cola", "c-juice"})); // by sort order
        for (const CategoryTreeTile *child : drinks->childTiles())
            QCOMPARE(child->depth(), 1);

        // A new child shows in place, and the opened grandchild branch stays open.
        CategoryTreeTile *cola = drinks->childTiles().first();
        // A tap opens a row with children and edits one without, so Cola's own count has to arrive
        // before it is tapped.
        QTRY_VERIFY(cola->childCount().has_value());
        cola->tap();
        QTRY_COMPARE(childIds(cola), QStringList{"c-diet"});
        // Water is created with 0 as its last argument and is expected ahead of Cola at 1 and
        // Juice at 2.
        const QString water = test::result(f.scope->read(categoryRepositoryProvider)
                                               ->create(QStringLiteral("Water"), std::nullopt, QStringLiteral("c-drinks"), 0));
        QTRY_COMPARE(childIds(drinks), (QStringList{water, "c-cola", "c-juice"}));
        // The comparison is by pointer: a tile rebuilt for the same category would fail it, having
        // lost its open state. Checking contains() first also keeps isExpanded() from being called
        // on a tile that is gone.
        QVERIFY(drinks->childTiles().contains(cola) && cola->isExpanded());

        drinks->tap();
        QVERIFY(!drinks->isExpanded());
        // There is no wait here, so closing has to empty the list within the tap itself.
        QVERIFY(drinks->childTiles().isEmpty());
    }

    void arabicLayoutShowsTheArabicName()
    {
        TreeTileFixture f(QStringLiteral("ar"), kTree);
        QCOMPARE(f.tile(QStringLiteral("c-drinks"))->label(), QStringLiteral("مشروبات"));
        // Bread has no Arabic name and falls back to its plain one.
        QCOMPARE(f.tile(QStringLiteral("c-bread"))->label(), QStringLiteral("Bread"));
    }

    void childEditOpensItsEditRoute()
    {
        TreeTileFixture f(QStringLiteral("en"), kTree);
        auto *drinks = f.tile(QStringLiteral("c-drinks"));
        drinks->tap();
        // Both children must be present before last() is sure to be Juice, the one with the higher
        // sort order.
        QTRY_COMPARE(childIds(drinks).size(), 2);
        drinks->childTiles().last()->editButton()->click();
        QTRY_COMPARE(f.router->currentLocation(), QStringLiteral("/categories/edit/c-juice"));
        QCOMPARE(f.edits, 0); // the root's own action is not run for a child
    }

    // An empty toast means that none may appear. The last column is the stored active flag as
    // text: a confirmed delete keeps the row and sets the flag to 0.
    void childDelete_data()
    {
        QTest::addColumn<QString>("child");
        QTest::addColumn<bool>("confirm");
        QTest::addColumn<QString>("toast");
        QTest::addColumn<QString>("active");
        QTest::newRow("confirmed") << "c-juice" << true << "Delete" << "0";
        QTest::newRow("cancelled") << "c-juice" << false << "" << "1";
        QTest::newRow("refused while it has a child")
            << "c-cola" << true << "Cannot delete a category that has subcategories. Please delete the subcategories first."
            << "1";
    }
    void childDelete()
    {
        QFETCH(QString, child);
        QFETCH(bool, confirm);
        QFETCH(QString, toast);
        QFETCH(QString, active);
        TreeTileFixture f(QStringLiteral("en"), kTree);
        auto *drinks = f.tile(QStringLiteral("c-drinks"));
        drinks->tap();
        QTRY_COMPARE(childIds(drinks).size(), 2);
        CategoryTreeTile *target = nullptr;
        for (CategoryTreeTile *t : drinks->childTiles())
            if (t->category().id == child)
                target = t;
        // Stops the test before a null tile is clicked when the id is not among the children.
        QVERIFY(target);
        target->deleteButton()->click();
        VConfirmDialog *dialog = f.openDialog();
        QVERIFY(dialog);
        QCOMPARE(dialog->headingText()->text(), QStringLiteral("Delete"));
        QCOMPARE(dialog->bodyText()->text(), QStringLiteral("Are you sure you want to delete this category?"));
        (confirm ? dialog->confirmButton() : dialog->cancelButton())->click();
        if (toast.isEmpty()) {
            // A missing toast cannot be polled for, so pending work is given time to finish before
            // the check that nothing was shown.
            test::settle();
            QCOMPARE(f.lastToast(), QString());
        } else {
            QTRY_COMPARE(f.lastToast(), toast);
        }
        // Read straight from the table, because a deleted category leaves the tree while its row
        // stays behind.
        const auto rows = test::result(f.db()->customSelect(QStringLiteral("SELECT active FROM categories WHERE id = ?"), {child}).get());
        QCOMPARE(QString::number(rows.front().at(0).integer()), active);
        // The open branch has to drop the deleted child by itself, with no second tap.
        if (active == u"0")
            QTRY_COMPARE(childIds(drinks), QStringList{"c-cola"});
        QCOMPARE(f.deletes, 0);
    }
};

VELMORA_TEST_MAIN(CategoryTreeTileTest)
#include "tst_category_tree_tile.moc"
