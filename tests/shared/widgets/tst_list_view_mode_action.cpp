/*
 * Exercises the view mode button's menu: its texts in both layout directions, the modes it offers,
 * and what choosing an entry changes. A choice is followed from the menu into the provider keyed
 * by the button's name, and in one test on to the button, its entries and the stored preferences.
 * Each test sets up the environment and the provider scope before the button, which is therefore
 * destroyed first.
 */
#include "shared/widgets/list_view_mode_action.h"
#include "support/test_environment.h"
#include "support/test_main.h"

#include <QLabel>
#include <QMenu>
#include <QTest>
#include <QWidgetAction>

using namespace velmora;

Q_DECLARE_METATYPE(Qt::LayoutDirection)

namespace {

// Texts come in menu order, so comparing the lists checks the order as well as the wording.
QStringList entryTexts(const ListViewModeAction &button)
{
    QStringList out;
    for (auto *a : button.modeMenu()->actions())
        out << a->text();
    return out;
}

// Matches on the mode each action keeps as an int in its data. Null if the button does not offer
// the mode; the tests use the result unchecked, so ask only for offered modes.
QWidget *entryOf(const ListViewModeAction &button, ListViewMode mode)
{
    for (auto *a : button.modeMenu()->actions()) {
        if (a->data().toInt() == static_cast<int>(mode))
            return static_cast<QWidgetAction *>(a)->defaultWidget();
    }
    return nullptr;
}

} // namespace

class ListViewModeActionTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void menuTextsFollowTheLayoutDirection_data()
    {
        QTest::addColumn<Qt::LayoutDirection>("direction");
        QTest::addColumn<QString>("tooltip");
        QTest::addColumn<QStringList>("entries");
        QTest::newRow("left to right") << Qt::LeftToRight << "View mode"
                                       << QStringList{"List", "Grid (2)", "Grid (3)", "Compact"};
        // The column counts are expected in Arabic digits too, not just the words around them.
        QTest::newRow("right to left") << Qt::RightToLeft << QStringLiteral("طريقة العرض")
                                       << QStringList{QStringLiteral("قائمة"), QStringLiteral("شبكة (٢)"),
                                                      QStringLiteral("شبكة (٣)"), QStringLiteral("مضغوط")};
    }

    // The language setting plays no part: English tables with a right-to-left layout give Arabic.
    void menuTextsFollowTheLayoutDirection()
    {
        QFETCH(Qt::LayoutDirection, direction);
        QFETCH(QString, tooltip);
        QFETCH(QStringList, entries);
        test::TestEnvironment env;
        ProviderScope scope;
        ListViewModeAction button(QStringLiteral("products"));
        // Set after the button is built, so the texts have to follow a later change of direction.
        button.setLayoutDirection(direction);
        QCOMPARE(button.toolTip(), tooltip);
        QCOMPARE(entryTexts(button), entries);
    }

    void offeredModesKeepTheDeclarationOrder()
    {
        test::TestEnvironment env;
        ProviderScope scope;
        // Passed as compact, kanban, list and expected back as list, kanban, compact: the caller's
        // order does not count.
        ListViewModeAction button(QStringLiteral("vouchers"), {ListViewMode::compact, ListViewMode::kanban, ListViewMode::list});
        QCOMPARE(button.menuModes(), (QList<ListViewMode>{ListViewMode::list, ListViewMode::kanban, ListViewMode::compact}));
        QCOMPARE(ListViewModeAction::defaultModes().size(), 4);
        QVERIFY(!ListViewModeAction::defaultModes().contains(ListViewMode::kanban));
    }

    void choosingAnEntrySetsAndStoresTheMode()
    {
        test::TestEnvironment env;
        ProviderScope scope;
        ListViewModeAction button(QStringLiteral("attendance"));
        // Waits for the stored mode to be loaded, so that the load cannot interfere with the
        // choice made below.
        QTRY_VERIFY(scope.notifier(listViewModeProvider(QStringLiteral("attendance")))->isLoaded());
        QVERIFY(entryOf(button, ListViewMode::list)->property("current").toBool());

        // Counted from zero in the default menu: list, grid (2), grid (3).
        button.modeMenu()->actions().at(2)->trigger(); // grid (3)
        QCOMPARE(scope.read(listViewModeProvider(QStringLiteral("attendance"))), ListViewMode::grid3);
        QCOMPARE(button.currentMode(), ListViewMode::grid3);
        QVERIFY(entryOf(button, ListViewMode::grid3)->property("current").toBool());
        QVERIFY(!entryOf(button, ListViewMode::list)->property("current").toBool());
        auto *label = entryOf(button, ListViewMode::grid3)->findChild<QLabel *>(QStringLiteral("label"));
        QVERIFY(label->font().bold());
        // The provider and the button are compared at once, while the preference is polled for, as
        // it may be written later.
        QTRY_COMPARE(env.preferences().string(QStringLiteral("list_view_mode.attendance")), std::optional<QString>("grid3"));

        // The current entry again: stored again, nothing else changes.
        QVERIFY(QCoro::waitFor(env.preferences().remove(QStringLiteral("list_view_mode.attendance"))));
        // With the stored value removed, only a fresh write can bring it back; otherwise the value
        // from the first choice would satisfy the comparison.
        button.modeMenu()->actions().at(2)->trigger();
        QTRY_COMPARE(env.preferences().string(QStringLiteral("list_view_mode.attendance")), std::optional<QString>("grid3"));
        QCOMPARE(button.currentMode(), ListViewMode::grid3);
    }

    void clickOnAnEntryChoosesItAfterTheClick()
    {
        test::TestEnvironment env;
        ProviderScope scope;
        ListViewModeAction button(QStringLiteral("taxes"));
        button.show();
        // Unlike exec(), popup() returns at once, which lets the test go on to click.
        button.modeMenu()->popup(QPoint(0, 0));
        QWidget *entry = entryOf(button, ListViewMode::compact);
        QTRY_VERIFY(entry->isVisible());
        // Sent to the entry's widget, so it covers the mouse handling that trigger() in the test
        // above bypasses.
        QTest::mouseClick(entry, Qt::LeftButton);
        QTRY_COMPARE(scope.read(listViewModeProvider(QStringLiteral("taxes"))), ListViewMode::compact);
        QVERIFY(!button.modeMenu()->isVisible());
    }
};

VELMORA_TEST_MAIN(ListViewModeActionTest)
#include "tst_list_view_mode_action.moc"
