// The category form in the signed-in shell: what it reads from its fields and stores and queues,
// the edit loaded once, the parent choices without the category and what lies below it, an id
// that names no category, a refused save that keeps the form, and Save busy while it runs.
#include "features/categories/providers/category_providers.h"
#include "features/categories/ui/screens/add_edit_category_screen.h"
#include "features/categories/ui/screens/category_list_screen.h"
#include "core/platform/json.h"
#include "core/router/ui/page_app_bar.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_dropdown_field.h"
#include "shared/widgets/v_text_field.h"
#include "support/test_main.h"
#include "support/ui/catalogue_screen_fixture.h"

#include <QProgressBar>
#include <QTest>

using namespace velmora;
using test::CatalogueScreenFixture;

namespace {

// Drinks > Juice (Arabic name, sort 3) > Fresh, Bakery, and a hidden root.
void addCategories(CatalogueScreenFixture &f)
{
    // The rows go straight into the table under fixed ids, which the routes and conditions below
    // can name. Nothing is queued for them, so any entry found later comes from the form.
    f.change(QStringLiteral("categories"),
             QStringLiteral("INSERT INTO categories (id, name, name_ar, parent_id, sort_order, active) VALUES "
                            "('c-drinks', 'Drinks', 'مشروبات', NULL, 2, 1), "
                            "('c-juice', 'Juice', 'عصير', 'c-drinks', 3, 1), "
                            "('c-fresh', 'Fresh', NULL, 'c-juice', 0, 1), "
                            "('c-bakery', 'Bakery', 'مخبز', NULL, 1, 1), "
                            "('c-gone', 'Gone', NULL, NULL, 0, 0)"));
}

// Joins one stored category into a text such as "Juices|-|-|3": name, Arabic name, parent, order.
// In SQL, joining a NULL makes the whole text NULL, hence the "-" for missing values. The
// condition should pick a single row.
QString row(CatalogueScreenFixture &f, const QString &where)
{
    return f.value(QStringLiteral("SELECT name || '|' || ifnull(name_ar, '-') || '|' || ifnull(parent_id, '-') || '|' || "
                                  "sort_order FROM categories WHERE ")
                   + where);
}

} // namespace

// Each test body opens the form by its route in a fixture of its own, so what one case types,
// stores or queues is not seen by the next.
class AddEditCategoryScreenTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void addReadsTheFields_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("nameAr");
        QTest::addColumn<QString>("sortOrder");
        QTest::addColumn<QString>("stored"); // empty: refused
        QTest::newRow("only a name") << "Tea" << "" << "0" << "Tea|-|-|0";
        // Blanks are cut from all three fields before anything is stored, and " 4 " still reads as
        // the number 4.
        QTest::newRow("blanks around") << "  Tea  " << "  شاي " << " 4 " << "Tea|شاي|-|4";
        // An order that is not a whole number is refused under its field, not saved as 0.
        QTest::newRow("letters as the order") << "Tea" << "   " << "abc" << "";
        // A decimal is a number but not a whole one, so it gets a message of its own, unlike plain
        // letters.
        QTest::newRow("a decimal order") << "Tea" << "" << "2.5" << "";
        // Digits typed in Arabic-Indic form are read as the same number, here 12.
        QTest::newRow("an order in arabic-indic digits") << "Tea" << "" << "١٢" << "Tea|-|-|12";
        // Negative orders are accepted and stored as they are.
        QTest::newRow("a negative order") << "Tea" << "" << "-1" << "Tea|-|-|-1";
        // Blanks alone do not count as a name, and an Arabic name does not stand in for it.
        QTest::newRow("blank name") << "   " << "شاي" << "0" << "";
    }
    void addReadsTheFields()
    {
        QFETCH(QString, name);
        QFETCH(QString, nameAr);
        QFETCH(QString, sortOrder);
        QFETCH(QString, stored);
        CatalogueScreenFixture f;
        auto *form = f.open<AddEditCategoryScreen>(QStringLiteral("/categories/add"));
        QVERIFY(form);
        QCOMPARE(form->appBar()->title(), QStringLiteral("Add Category"));
        // A new category is offered order 0, so saving without touching the field is valid.
        QCOMPARE(form->sortOrderField()->text(), QStringLiteral("0"));
        form->nameField()->setText(name);
        form->arabicNameField()->setText(nameAr);
        form->sortOrderField()->setText(sortOrder);
        // Saving runs asynchronously. It has to end before the fields, the table and the queue are
        // looked at.
        test::finish(form->save());
        if (stored.isEmpty()) {
            if (name.trimmed().isEmpty())
                QCOMPARE(form->nameField()->errorText(), std::optional<QString>(QStringLiteral("This field is required")));
            else
                QCOMPARE(form->sortOrderField()->errorText(),
                         std::optional<QString>(sortOrder.contains(u'.') ? QStringLiteral("Must be a whole number")
                                                                         : QStringLiteral("Must be a valid number")));
            // Refused input gets no further than the form: no row, no queued entry, and the same
            // screen is still on top.
            QCOMPARE(f.value(QStringLiteral("SELECT COUNT(*) FROM categories")), QStringLiteral("0"));
            QVERIFY(f.queue().empty());
            QCOMPARE(f.current<AddEditCategoryScreen>(), form);
            // What follows holds only for a save that went through.
            return;
        }
        // The condition "1" is true for every row. The table was empty before the save, so this is
        // the new category.
        QCOMPARE(row(f, QStringLiteral("1")), stored);
        const auto queued = f.queue();
        QCOMPARE(queued.size(), size_t(1));
        QCOMPARE(queued.back().endpoint, QStringLiteral("/category/store"));
        // With no parent chosen the entry carries the number 0.
        QCOMPARE(toJsonText(queued.back().payload["parent_id"]), toJsonText(Json(0)));
        // The toast and the return to the list are waited for, as they need not be there the
        // moment the save ends.
        QTRY_COMPARE(f.lastToast(), QStringLiteral("Success"));
        QTRY_VERIFY(f.current<CategoryListScreen>());
    }

    void editLoadsOnceAndOffersNoParentBelowItself_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QStringList>("choices");
        // Bakery comes before Drinks because the choices follow the sort order, 1 before 2. The
        // entry for the root stands first.
        QTest::newRow("English") << "en" << QStringList{"Root Category (None)", "Bakery", "Drinks"};
        // The choices show the Arabic names, in the same order as the English ones.
        QTest::newRow("Arabic") << "ar" << QStringList{"تصنيف رئيسي (بدون)", "مخبز", "مشروبات"};
    }
    void editLoadsOnceAndOffersNoParentBelowItself()
    {
        QFETCH(QString, language);
        QFETCH(QStringList, choices);
        CatalogueScreenFixture f(language);
        addCategories(f);
        auto *form = f.open<AddEditCategoryScreen>(QStringLiteral("/categories/edit/c-juice"));
        QVERIFY(form);
        // The category is loaded after the form opens. Until editing() is set, the fields do not
        // yet hold its values.
        QTRY_VERIFY(form->editing());
        QCOMPARE(form->appBar()->title(), language == QLatin1String("en") ? QStringLiteral("Edit Category")
                                                                          : QStringLiteral("تعديل تصنيف"));
        QCOMPARE(form->nameField()->text(), QStringLiteral("Juice"));
        QCOMPARE(form->arabicNameField()->text(), QStringLiteral("عصير"));
        QCOMPARE(form->sortOrderField()->text(), QStringLiteral("3"));
        QCOMPARE(form->parentId(), std::optional<QString>(QStringLiteral("c-drinks")));
        // Neither Juice nor Fresh, which lies below it, nor the hidden root.
        QTRY_COMPARE(form->parentField()->labels(), choices);
        // The field's value is the id of the category, while its labels are what the user reads.
        QCOMPARE(form->parentField()->value(), std::optional<QVariant>(QStringLiteral("c-drinks")));
        QVERIFY(form->parentProgress()->isHidden());
        // Lets pending layout and events run, so that the picture shows the finished form.
        test::settle(2);
        f.screenshot(QStringLiteral("category-form-edit-") + language);

        // A change of the list does not read the category again over what the user typed.
        form->nameField()->setText(QStringLiteral("Juices"));
        f.change(QStringLiteral("categories"), QStringLiteral("UPDATE categories SET sort_order = 9 WHERE id = 'c-bakery'"));
        // Order 9 puts Bakery behind Drinks, so the last label becomes the one that stood at index
        // 1. Waiting for that proves the change reached the form before the typed name is checked.
        QTRY_COMPARE(form->parentField()->labels().last(), choices.at(1));
        QCOMPARE(form->nameField()->text(), QStringLiteral("Juices"));

        // Root, and no Arabic name: the category becomes a root without one.
        form->parentField()->choose(0);
        // An emptied field is stored as no Arabic name, not as an empty text; row() shows it as
        // "-".
        form->arabicNameField()->setText(QString());
        test::finish(form->save());
        // The order 3 was not touched and is written back as it was loaded.
        QCOMPARE(row(f, QStringLiteral("id = 'c-juice'")), QStringLiteral("Juices|-|-|3"));
        QCOMPARE(f.queue().back().endpoint, QStringLiteral("/category/update"));
        // An update sends null for a root, where a new root sends 0.
        QVERIFY(f.queue().back().payload["parent_id"].is_null());
    }

    // A category placed below this one after the form was read is still offered; the store refuses
    // the loop and the form stays with what was typed.
    void aParentBelowItselfIsRefusedOnSave()
    {
        CatalogueScreenFixture f;
        addCategories(f);
        auto *form = f.open<AddEditCategoryScreen>(QStringLiteral("/categories/edit/c-drinks"));
        QVERIFY(form);
        QTRY_VERIFY(form->editing());
        // Juice and Fresh lie below Drinks and the hidden root is never offered, which leaves
        // Bakery.
        QTRY_COMPARE(form->parentField()->labels(), (QStringList{"Root Category (None)", "Bakery"}));
        // Late goes under Fresh, so choosing it would make the ring Drinks, Juice, Fresh, Late,
        // Drinks. Its order 5 places it after Bakery, at index 2.
        f.change(QStringLiteral("categories"),
                 QStringLiteral("INSERT INTO categories (id, name, parent_id, sort_order) VALUES ('c-late', 'Late', 'c-fresh', 5)"));
        // The choice by index below needs the new row to have arrived first.
        QTRY_COMPARE(form->parentField()->labels().size(), qsizetype(3));
        form->parentField()->choose(2);
        QCOMPARE(form->parentId(), std::optional<QString>(QStringLiteral("c-late")));
        // Taken before the save, so the check afterwards shows that the refused update queued
        // nothing.
        const size_t queued = f.queue().size();
        test::finish(form->save());
        QTRY_COMPARE(f.lastToast(), QStringLiteral("Error: CategoryCycleException"));
        QCOMPARE(row(f, QStringLiteral("id = 'c-drinks'")), QStringLiteral("Drinks|مشروبات|-|2"));
        QCOMPARE(f.queue().size(), queued);
        QCOMPARE(f.current<AddEditCategoryScreen>(), form);
        // The busy state has to end after a failure too, or the user could not correct the parent
        // and save again.
        QVERIFY(!form->isSaving());
    }

    void anUnknownIdGivesAnEmptyFormThatAdds()
    {
        CatalogueScreenFixture f;
        addCategories(f);
        auto *form = f.open<AddEditCategoryScreen>(QStringLiteral("/categories/edit/nope"));
        QVERIFY(form);
        // No category will ever arrive for this id, so there is no state to wait for; the test
        // just gives the form time to look.
        test::settle(3);
        // The title follows the route, not whether a category was found.
        QCOMPARE(form->appBar()->title(), QStringLiteral("Edit Category"));
        QVERIFY(!form->editing());
        QCOMPARE(form->nameField()->text(), QString());
        QCOMPARE(form->sortOrderField()->text(), QStringLiteral("0"));
        // Without a loaded category nothing is left out: the root entry and all four active
        // categories make five.
        QTRY_COMPARE(form->parentField()->labels().size(), qsizetype(5));
        form->nameField()->setText(QStringLiteral("Snacks"));
        // The label is looked up in the loaded choices. The wait above matters, since a missing
        // label would give the index -1.
        form->parentField()->choose(form->parentField()->labels().indexOf(QStringLiteral("Bakery")));
        test::finish(form->save());
        // With nothing loaded, save takes the path of a new category, including the chosen parent.
        QCOMPARE(row(f, QStringLiteral("name = 'Snacks'")), QStringLiteral("Snacks|-|c-bakery|0"));
        QCOMPARE(f.queue().back().endpoint, QStringLiteral("/category/store"));
        // The id from the route is not used for the new row.
        QCOMPARE(f.value(QStringLiteral("SELECT COUNT(*) FROM categories WHERE id = 'nope'")), QStringLiteral("0"));
    }

    void theListSearchNarrowsTheChoices()
    {
        CatalogueScreenFixture f;
        addCategories(f);
        // Set before the form opens. The parent choices come from the same searched list that the
        // category list shows, so its search applies here as well.
        f.scope().notifier(categorySearchProvider)->set(QStringLiteral("r"));
        auto *form = f.open<AddEditCategoryScreen>(QStringLiteral("/categories/add"));
        QVERIFY(form);
        // Juice has no "r" in either name and drops out. The others keep their sort order: Fresh
        // 0, Bakery 1, Drinks 2.
        QTRY_COMPARE(form->parentField()->labels(), (QStringList{"Root Category (None)", "Fresh", "Bakery", "Drinks"}));
    }

    void aDuplicateKeepsTheFormAndSaveIsBusyWhileItRuns()
    {
        CatalogueScreenFixture f("en");
        addCategories(f);
        auto *form = f.open<AddEditCategoryScreen>(QStringLiteral("/categories/add"));
        QVERIFY(form);
        // Asks whether the field would show if the form does, which also holds when no real window
        // is on screen.
        QTRY_VERIFY(form->parentField()->isVisibleTo(form));
        test::settle(2);
        f.screenshot(QStringLiteral("category-form-add-en"));
        // The blanks are cut before the name is compared, so this still clashes with the stored
        // Drinks.
        form->nameField()->setText(QStringLiteral(" Drinks "));
        // The task is kept and not waited for, so that the form can be looked at in the middle of
        // the save.
        auto first = form->save();
        QVERIFY(form->isSaving());
        // Save can be started from the bar and from the form, and both buttons show the same busy
        // state.
        QVERIFY(form->barSaveButton()->isLoading() && form->saveButton()->isLoading());
        // A second call and a click on the bar button while the first save is still running;
        // neither may upset it.
        auto second = form->save();
        form->barSaveButton()->click();
        // Both tasks are handed over and run to their end before the result is read.
        test::finish(std::move(first));
        test::finish(std::move(second));
        QTRY_COMPARE(f.lastToast(), QStringLiteral("Error: CategoryDuplicateNameException(Drinks)"));
        QVERIFY(!form->barSaveButton()->isLoading() && !form->saveButton()->isLoading());
        // The field keeps the text exactly as typed, blanks included; only the stored value is
        // trimmed.
        QCOMPARE(form->nameField()->text(), QStringLiteral(" Drinks "));
        QCOMPARE(f.value(QStringLiteral("SELECT COUNT(*) FROM categories WHERE name = 'Drinks'")), QStringLiteral("1"));

        form->nameField()->setText(QStringLiteral("Dairy"));
        // The same form saves normally after the failure, once the name is free.
        test::finish(form->save());
        // Gives anything still pending time to run, so a second row or entry would be seen by the
        // counts.
        test::settle(3);
        QCOMPARE(f.value(QStringLiteral("SELECT COUNT(*) FROM categories WHERE name = 'Dairy'")), QStringLiteral("1"));
        // The single entry is Dairy. The seeded rows and the refused saves added none.
        QCOMPARE(f.queue().size(), size_t(1));
    }

    void theArabicAddForm()
    {
        CatalogueScreenFixture f(QStringLiteral("ar"));
        addCategories(f);
        auto *form = f.open<AddEditCategoryScreen>(QStringLiteral("/categories/add"));
        QVERIFY(form);
        // The title is already right when the form opens, while the parent choices below are
        // waited for.
        QCOMPARE(form->appBar()->title(), QStringLiteral("إضافة تصنيف"));
        QTRY_VERIFY(form->parentField()->isVisibleTo(form));
        test::settle(2);
        f.screenshot(QStringLiteral("category-form-add-ar"));
    }
};

VELMORA_TEST_MAIN(AddEditCategoryScreenTest)
#include "tst_add_edit_category_screen.moc"
