// The category store over a migrated database: the name and children rules, what each change
// writes and queues, and the watched lists of the tree.
#include "features/categories/data/category_repository.h"
#include "features/categories/providers/category_providers.h"
#include "support/catalogue_fixture.h"
#include "support/test_main.h"

#include <QTest>

#include <algorithm>

using namespace velmora;
using namespace velmora::test;

using OptionalText = std::optional<QString>;

namespace {

// Holds the repository read from the inherited scope. The base is built before this member, so
// scope is ready by then, and the repository and the watched lists read later share that one
// scope.
struct Fixture : CatalogueFixture {
    std::shared_ptr<CategoryRepository> categories = scope.read(categoryRepositoryProvider);

    // Turns a snapshot of a watched list into names in list order. A snapshot without data becomes
    // "<loading>" instead of an empty list, so a polling compare cannot take "not loaded yet" for
    // "no categories".
    QStringList names(const StreamSnapshot<std::vector<Category>> &snapshot)
    {
        if (!snapshot.data)
            return {QStringLiteral("<loading>")};
        QStringList out;
        for (const auto &c : *snapshot.data)
            out << c.name;
        return out;
    }
};

} // namespace

// Each test body builds its own Fixture, so counts such as "two entries queued" can be absolute,
// and a data row does not inherit the categories of the row before it.
class CategoryRepositoryTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void duplicateNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("underParent");
        QTest::addColumn<bool>("firstDeleted");
        QTest::addColumn<bool>("refused");
        QTest::newRow("same root name") << "Drinks" << false << false << true;
        // Names are compared with case: "drinks" beside an active "Drinks" is accepted.
        QTest::newRow("other case") << "drinks" << false << false << false;
        // A name must be unique only among categories with the same parent, so Drinks at the root
        // does not block Drinks under Food.
        QTest::newRow("under another parent") << "Drinks" << true << false << false;
        // A deleted category gives its name free, though its row stays in the table.
        QTest::newRow("after the first was deleted") << "Drinks" << false << true << false;
    }
    void duplicateNames()
    {
        QFETCH(QString, name);
        QFETCH(bool, underParent);
        QFETCH(bool, firstDeleted);
        QFETCH(bool, refused);
        Fixture fx;
        const QString food = result(fx.categories->create("Food"));
        const QString drinks = result(fx.categories->create("Drinks"));
        if (firstDeleted)
            finish(fx.categories->remove(drinks));
        // Counted after the optional delete, because the delete queues an entry too and would
        // otherwise be mistaken for one from the create below.
        const size_t queuedBefore = fx.queue().size();

        // The second argument is the Arabic name. An empty OptionalText as the third means the
        // root, where the first Drinks lives.
        auto o = outcome(fx.categories->create(name, std::nullopt, underParent ? OptionalText(food) : OptionalText()));
        QCOMPARE(o.failed(), refused);
        if (refused) {
            QCOMPARE(o.message, QStringLiteral("CategoryDuplicateNameException(Drinks)"));
            // Only active rows are counted: the refused create must leave the first Drinks as the
            // single one.
            QCOMPARE(fx.value(QStringLiteral("SELECT COUNT(*) FROM categories WHERE name = 'Drinks' AND active = 1")),
                     QStringLiteral("1"));
            QCOMPARE(fx.queue().size(), queuedBefore);
        } else {
            QCOMPARE(fx.queue().size(), queuedBefore + 1);
        }
    }

    void rootCreateAndItsDelete()
    {
        Fixture fx;
        const QString id = result(fx.categories->create("Drinks"));
        const auto row = *result(fx.categories->getById(id));
        // A new row starts as not synced. It also has no image of its own, although the queued
        // entry below sends a file name for it.
        QVERIFY(!row.parentId && !row.image && !row.synced && row.active);
        QCOMPARE(row.sortOrder, qint64(0));
        // The fixture's clock stands still, so the creation time can be compared exactly instead
        // of within a margin.
        QCOMPARE(row.createdAt.toSecsSinceEpoch(), StillClock::kNow);

        const QString child = result(fx.categories->create("Juice", QStringLiteral("عصير"), id, 3));
        auto queued = fx.queue();
        // One entry for each create, in the order of the calls: Drinks at index 0, Juice at index
        // 1.
        QCOMPARE(queued.size(), size_t(2));
        QCOMPARE(queued[0].endpoint, QStringLiteral("/category/store"));
        QCOMPARE(queued[0].method, QStringLiteral("POST"));
        QCOMPARE(queued[0].entityType, QStringLiteral("category"));
        QCOMPARE(toJsonText(queued[0].payload),
                 toJsonText(Json{{"local_id", id.toStdString()}, {"name", "Drinks"}, {"name_ar", nullptr}, {"parent_id", 0},
                                 {"sort_order", 0}, {"image", "def.png"}}));
        // A child names its parent by the local id as text, while a root sends the number 0. The
        // stored row of a root has no parent at all, so 0 exists only in the queued entry.
        QCOMPARE(toJsonText(queued[1].payload["parent_id"]), toJsonText(Json(id.toStdString())));
        QCOMPARE(toJsonText(queued[1].payload["sort_order"]), toJsonText(Json(3)));

        // A parent with an active child stays.
        auto refused = outcome(fx.categories->remove(id));
        QVERIFY(refused.failed());
        QCOMPARE(refused.message, QStringLiteral("CategoryHasChildrenException"));
        // The refusal comes without a write: the row is still active and the queue still holds
        // just the two creates.
        QVERIFY(result(fx.categories->getById(id))->active);
        QCOMPARE(fx.queue().size(), size_t(2));

        // Once its children are deleted, it goes too, as a GET whether or not the server has it.
        finish(fx.categories->remove(child));
        // Only active children count. Juice still names Drinks as its parent, but it no longer
        // stands in the way of the delete.
        QCOMPARE(result(fx.categories->countChildren(id)), 0);
        finish(fx.categories->remove(id));
        // A delete keeps the row and clears active, so getById still finds it. Synced is false
        // because the change has yet to be sent.
        const auto gone = *result(fx.categories->getById(id));
        QVERIFY(!gone.active && !gone.synced);
        queued = fx.queue();
        // The last entry is read because the delete of Juice was queued before this one.
        QCOMPARE(queued.back().endpoint, QStringLiteral("/category/delete"));
        QCOMPARE(queued.back().method, QStringLiteral("GET"));
        QCOMPARE(queued.back().operation, QStringLiteral("delete"));
        QCOMPARE(toJsonText(queued.back().payload), toJsonText(Json({{"id", id.toStdString()}})));
    }

    // No Arabic name or parent given to update clears them; names are not tested on update.
    void updateWritesEveryValue()
    {
        Fixture fx;
        const QString root = result(fx.categories->create("Food"));
        result(fx.categories->create("Tea", std::nullopt, root));
        const QString id = result(fx.categories->create("Coffee", QStringLiteral("قهوة"), root, 2));
        // Every value is passed and written, so a caller that means to keep a field has to pass
        // its present value. Here Coffee moves from Food to the root and loses its Arabic name.
        finish(fx.categories->update(id, "Tea", std::nullopt, std::nullopt, 5));
        const auto row = *result(fx.categories->getById(id));
        QCOMPARE(row.name, QStringLiteral("Tea"));
        QVERIFY(!row.nameAr);
        QVERIFY(!row.parentId);
        QCOMPARE(row.sortOrder, qint64(5));
        const auto queued = fx.queue();
        // Three creates and one update make four.
        QCOMPARE(queued.size(), size_t(4)); // an entry of its own, beside the create
        // A root is sent as a null parent_id here, whereas a create sends 0 for it.
        QCOMPARE(queued.back().endpoint, QStringLiteral("/category/update"));
        // The image is the server's: an update leaves it. The entry names the version the edit
        // was made on and every field it changed with the value it replaced.
        QCOMPARE(toJsonText(queued.back().payload),
                 toJsonText(Json{{"id", id.toStdString()}, {"name", "Tea"}, {"name_ar", nullptr}, {"parent_id", nullptr},
                                 {"sort_order", 5}, {"version", 1},
                                 {"_edited", {{"name", "Coffee"}, {"name_ar", "قهوة"}, {"parent_id", root.toStdString()}, {"sort_order", 2}}}}));
    }

    // Food > Drinks > Juice > Fresh, and Bakery beside Food.
    void parentsThatWouldCloseALoop_data()
    {
        QTest::addColumn<QString>("moved");
        QTest::addColumn<QString>("under");
        QTest::addColumn<bool>("refused");
        QTest::newRow("under itself") << "Drinks" << "Drinks" << true;
        QTest::newRow("under its child") << "Drinks" << "Juice" << true;
        // The walk has to go further than direct children: Fresh lies under Juice, Juice under
        // Drinks and Drinks under Food, so Food under Fresh would close the ring.
        QTest::newRow("under a grandchild") << "Food" << "Fresh" << true;
        // Deleted categories count in the loop test as well, since their rows keep their parent.
        QTest::newRow("under a hidden grandchild") << "Drinks" << "Hidden" << true;
        QTest::newRow("under a sibling tree") << "Drinks" << "Bakery" << false;
        // Moving below an ancestor closes no loop: Fresh only leaves Juice and hangs directly
        // under Food.
        QTest::newRow("up to its grandparent") << "Fresh" << "Food" << false;
    }
    void parentsThatWouldCloseALoop()
    {
        QFETCH(QString, moved);
        QFETCH(QString, under);
        QFETCH(bool, refused);
        Fixture fx;
        QHash<QString, QString> ids;
        // Built from the top down, as each create needs the id of its parent.
        ids["Food"] = result(fx.categories->create("Food"));
        ids["Bakery"] = result(fx.categories->create("Bakery"));
        ids["Drinks"] = result(fx.categories->create("Drinks", std::nullopt, ids["Food"]));
        ids["Juice"] = result(fx.categories->create("Juice", std::nullopt, ids["Drinks"]));
        ids["Fresh"] = result(fx.categories->create("Fresh", std::nullopt, ids["Juice"]));
        ids["Hidden"] = result(fx.categories->create("Hidden", std::nullopt, ids["Juice"]));
        // Removed only after it was placed under Juice, which leaves an inactive row inside the
        // tree.
        finish(fx.categories->remove(ids["Hidden"]));
        // Kept as an optional because Food has no parent, and a refused move must leave that as it
        // was too.
        const std::optional<QString> parentBefore = result(fx.categories->getById(ids[moved]))->parentId;
        const size_t queuedBefore = fx.queue().size();

        // Name, Arabic name and order repeat what the row already holds, so the parent is the only
        // value that changes.
        auto o = outcome(fx.categories->update(ids[moved], moved, std::nullopt, ids[under], 0));
        QCOMPARE(o.failed(), refused);
        const auto row = *result(fx.categories->getById(ids[moved]));
        if (refused) {
            QCOMPARE(o.message, QStringLiteral("CategoryCycleException"));
            // A refused move leaves both the stored parent and the queue untouched.
            QCOMPARE(row.parentId, parentBefore);
            QCOMPARE(fx.queue().size(), queuedBefore);
        } else {
            QCOMPARE(row.parentId, OptionalText(ids[under]));
            QCOMPARE(fx.queue().size(), queuedBefore + 1);
        }
    }

    void descendantsAtEveryDepth()
    {
        Fixture fx;
        const QString food = result(fx.categories->create("Food"));
        const QString drinks = result(fx.categories->create("Drinks", std::nullopt, food));
        const QString juice = result(fx.categories->create("Juice", std::nullopt, drinks));
        const QString tea = result(fx.categories->create("Tea", std::nullopt, drinks));
        result(fx.categories->create("Bakery"));
        auto below = result(fx.categories->descendantIds(food));
        // Both sides are sorted because the ids are generated and the order of the walk is not
        // part of what is tested.
        std::sort(below.begin(), below.end());
        std::vector<QString> expected{drinks, juice, tea};
        std::sort(expected.begin(), expected.end());
        QCOMPARE(below, expected);
        // A category is not among its own descendants, so a leaf gives an empty list.
        QVERIFY(result(fx.categories->descendantIds(juice)).empty());

        // A loop already in the table (written by hand) still ends the walk.
        fx.exec(QStringLiteral("UPDATE categories SET parent_id = ? WHERE id = ?"), {juice, food});
        // With Food now below Juice, the walk from Food meets Drinks, Juice, Tea and then Food
        // itself, four ids in all. Each is reported once, which is what stops the walk.
        QCOMPARE(result(fx.categories->descendantIds(food)).size(), size_t(4));
    }

    void listsFollowTheTable()
    {
        Fixture fx;
        const QString drinks = result(fx.categories->create("Drinks", std::nullopt, std::nullopt, 2));
        // The Arabic name holds "dri" so that the search below can find Bakery by that column
        // alone.
        result(fx.categories->create("Bakery", QStringLiteral("مخبز dri"), std::nullopt, 2));
        result(fx.categories->create("Zest", std::nullopt, std::nullopt, 1));
        result(fx.categories->create("Cola", std::nullopt, drinks));
        const QString juice = result(fx.categories->create("Juice", std::nullopt, drinks));

        // Sorted by sort order, then by name: Cola and Juice have 0, Zest 1, Bakery and Drinks 2.
        // Bakery comes before Drinks although it was created later.
        QTRY_COMPARE(fx.names(fx.scope.read(categoryListProvider)), (QStringList{"Cola", "Juice", "Zest", "Bakery", "Drinks"}));
        QTRY_COMPARE(fx.names(fx.scope.read(categoryRootsProvider)), (QStringList{"Zest", "Bakery", "Drinks"}));
        QTRY_COMPARE(fx.names(fx.scope.read(categoryChildrenProvider(drinks))), (QStringList{"Cola", "Juice"}));
        fx.scope.notifier(categorySearchProvider)->set(QStringLiteral("dri"));
        // Drinks matches despite its capital letter, and Bakery matches through its Arabic name.
        QTRY_COMPARE(fx.names(fx.scope.read(categoryListProvider)), (QStringList{"Bakery", "Drinks"}));
        fx.scope.notifier(categorySearchProvider)->set(QStringLiteral("%"));
        // No name holds a percent sign, yet all five come back: the sign acts as a wildcard.
        // Growing from two names to five also shows that the new search was applied.
        QTRY_COMPARE(fx.names(fx.scope.read(categoryListProvider)).size(), 5);

        finish(fx.categories->remove(juice));
        // The children list is kept per parent id and follows the delete without being asked to
        // reload.
        QTRY_COMPARE(fx.names(fx.scope.read(categoryChildrenProvider(drinks))), QStringList{"Cola"});
    }
};

// No window is needed here, so the test runs without a GUI application. The class is declared in a
// .cpp file, which is why its moc output is included after it.
VELMORA_TEST_GUILESS_MAIN(CategoryRepositoryTest)
#include "tst_category_repository.moc"
