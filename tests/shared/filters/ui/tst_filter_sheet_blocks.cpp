/*
 * Exercises the parts of a filter sheet one widget at a time, from header and footer through the
 * value editors to the list, chip and accordion widgets. Each slot builds its widget directly with
 * callbacks that write into local variables, drives it with clicks, keys or setters, and compares
 * what was recorded with what is shown. The ternary toggle and the accordion row only report a tap
 * and keep their state until the test sets the new one. Counts and lookup lists arrive through
 * callbacks that the test stores and calls by hand, so their order is fixed. Slots ending in _data
 * supply the rows for the slot of the same name.
 */
#include "shared/filters/ui/filter_criterion_editors.h"
#include "shared/filters/ui/filter_sheet_frame.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_chip.h"
#include "shared/widgets/v_icon_button.h"
#include "support/test_environment.h"
#include "support/test_main.h"

#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>

using namespace velmora;

namespace {

// The id is the number at the end of the label: items(3, "Brand") gives ids "0", "1", "2" with
// labels "Brand 0" to "Brand 2". Expected labels can therefore be read straight from the ids in a
// data row.
std::vector<FilterPickItem> items(int n, const char *prefix = "Item")
{
    std::vector<FilterPickItem> out;
    for (int i = 0; i < n; ++i)
        out.push_back({QString::number(i), QString::fromUtf8(prefix) + QLatin1Char(' ') + QString::number(i)});
    return out;
}

QStringList labels(const std::vector<FilterPickItem> &list)
{
    QStringList out;
    for (const auto &i : list)
        out << i.label;
    return out;
}

// A stream the test drives by hand.
struct FakeStream {
    // Empty until a widget subscribes, and calling it before that would throw. The tests push a
    // list right after building the lookup, which relies on the lookup subscribing in its
    // constructor.
    std::function<void(std::vector<FilterPickItem>)> sink;
    // Turns true when the subscription is cancelled, which is how a test sees that the widget let
    // go of its source.
    bool closed = false;
    FilterLookupMultiSelectBase::Source source()
    {
        // Both lambdas hold this, so the stream must outlive the widget that uses it. The tests
        // declare the stream before the lookup, so it is destroyed after it.
        return [this](std::function<void(std::vector<FilterPickItem>)> onItems) {
            sink = std::move(onItems);
            return WatchSubscription([this] { closed = true; });
        };
    }
};

} // namespace

class FilterSheetBlocksTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void headerShowsTheBadgeFromOne()
    {
        test::TestEnvironment env;
        int closes = 0;
        FilterSheetHeader header(QStringLiteral("Filter orders"), 0, [&] { ++closes; });
        // isVisible() is true only for a child of a shown window, so without this the badge check
        // below would fail even with a count of 12.
        header.show();
        QVERIFY(header.badge()->isHidden());
        header.setActiveCount(12);
        QVERIFY(header.badge()->isVisible());
        QCOMPARE(header.badge()->text(), QStringLiteral("12"));
        QCOMPARE(header.closeButton()->toolTip(), QStringLiteral("Close"));
        // The texts follow the layout direction of the widget, so switching it translates the
        // existing header and no new one has to be built.
        header.setLayoutDirection(Qt::RightToLeft);
        QCOMPARE(header.closeButton()->toolTip(), QStringLiteral("إغلاق"));
        QTest::mouseClick(header.closeButton(), Qt::LeftButton);
        QCOMPARE(closes, 1);
    }

    void footerShowsTheLatestCount()
    {
        test::TestEnvironment env;
        // Receives the footer's own count callback when the footer subscribes, and the test then
        // plays the source of the counts.
        std::function<void(int)> push;
        bool closed = false;
        int applied = 0;
        // The reset callback is empty, and the reset button is expected to be disabled with it.
        // The footer is on the heap so that the test can destroy it while the locals captured by
        // reference are still alive.
        auto footer = std::make_unique<FilterSheetFooter>(std::function<void()>{}, [&] { ++applied; },
                                                          [&](std::function<void(int)> onCount) {
                                                              push = onCount;
                                                              return WatchSubscription([&] { closed = true; });
                                                          });
        QCOMPARE(footer->applyButton()->text(), QStringLiteral("Apply"));
        QVERIFY(!footer->resetButton()->isEnabled());
        // Each count replaces the one before: after 3 and then 27 the button reads "Apply (27)".
        // Until the first count arrives it is plain "Apply".
        push(3);
        push(27);
        QCOMPARE(footer->applyButton()->text(), QStringLiteral("Apply (27)"));
        footer->setLayoutDirection(Qt::RightToLeft);
        // The count survives the language switch without another push, so the footer has to
        // remember the last number and not only the finished text.
        QCOMPARE(footer->applyButton()->text(), QStringLiteral("تطبيق (27)"));
        QCOMPARE(footer->resetButton()->text(), QStringLiteral("إعادة"));
        footer->applyButton()->click();
        QCOMPARE(applied, 1);
        // Destroying the footer must cancel its subscription, otherwise a later count would call
        // into a deleted widget.
        footer.reset();
        QVERIFY(closed);
    }

    void ternaryToggleReportsEveryTap()
    {
        test::TestEnvironment env;
        std::vector<TernaryFlag> seen;
        FilterTernaryToggle toggle(TernaryFlag::yes, [&](TernaryFlag f) { seen.push_back(f); }, QStringLiteral("Synced"),
                                   QStringLiteral("Not synced"));
        QVERIFY(toggle.chip(TernaryFlag::yes)->isSelected());
        QCOMPARE(toggle.chip(TernaryFlag::any)->text(), QStringLiteral("Any"));
        // This chip is already selected, and the tap is still reported. That is why the recorded
        // list holds yes and then no, not just the change to no.
        toggle.chip(TernaryFlag::yes)->click();
        toggle.chip(TernaryFlag::no)->click();
        QCOMPARE(seen, (std::vector<TernaryFlag>{TernaryFlag::yes, TernaryFlag::no}));
        // Controlled: the value changes when the screen passes it back.
        QVERIFY(toggle.chip(TernaryFlag::yes)->isSelected());
        // Setting the value moves the selection: the new chip becomes selected and the old one
        // loses it.
        toggle.setValue(TernaryFlag::no);
        QVERIFY(toggle.chip(TernaryFlag::no)->isSelected());
        QVERIFY(!toggle.chip(TernaryFlag::yes)->isSelected());
    }

    void rangeFieldsKeepDigitsAndPoints_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept");
        QTest::newRow("digits") << "120" << "120";
        QTest::newRow("letters dropped") << "1a2b" << "12";
        // Dropped characters leave no gap, so the digits on both sides join: "-1,5" becomes "15".
        // A Latin comma does not count as a decimal separator here.
        QTest::newRow("minus and comma dropped") << "-1,5" << "15";
        // The filter looks at single characters and not at the whole number, so text such as
        // "1.2.3" stays and need not parse as a number.
        QTest::newRow("several points kept") << "1.2.3" << "1.2.3";
        QTest::newRow("letters only") << "abc" << "";
    }

    void rangeFieldsKeepDigitsAndPoints()
    {
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        test::TestEnvironment env;
        int changes = 0;
        FilterRangeBody body(new QLineEdit, new QLineEdit, [&] { ++changes; });
        QCOMPARE(body.fromLabel()->text(), QStringLiteral("From"));
        body.show();
        body.toField()->setFocus();
        QTest::keyClicks(body.toField(), typed);
        QCOMPARE(body.toField()->text(), kept);
        // The callback runs once per key, also for keys whose character is dropped: "1a2b" gives 4
        // changes for 2 kept characters, and "abc" gives 3 with the field still empty. The count
        // is checked before the other field is set, as that could add to it.
        QCOMPARE(changes, typed.size());
        body.fromField()->setText(typed); // pasted or set by the screen
        QCOMPARE(body.fromField()->text(), kept);
        // Digits of an Arabic keyboard are digits too, and its decimal separator a point.
        body.fromField()->setText(QStringLiteral("١٢٣4٫۵x"));
        // Accepted characters stay as typed and are not converted to Latin digits; only the x is
        // removed.
        QCOMPARE(body.fromField()->text(), QStringLiteral("١٢٣4٫۵"));
    }

    void textConditionReportsTextAndMode()
    {
        test::TestEnvironment env;
        std::vector<TextFilter> seen;
        FilterTextCondition cond(TextFilter{TextMatchMode::startsWith, QStringLiteral("ab")},
                                 [&](TextFilter f) { seen.push_back(f); }, QStringLiteral("Customer"));
        QCOMPARE(cond.field()->text(), QStringLiteral("ab"));
        QCOMPARE(cond.field()->placeholderText(), QStringLiteral("Customer"));
        cond.show();
        // The key goes in behind the initial text, so "ab" becomes "abc" while the mode stays as
        // it was given.
        QTest::keyClick(cond.field(), Qt::Key_C);
        QCOMPARE(seen.back(), (TextFilter{TextMatchMode::startsWith, QStringLiteral("abc")}));

        // The menu offers four modes with the current one checked.
        auto *button = cond.input()->modeButton();
        QCOMPARE(button->text(), QStringLiteral("Starts with"));
        QCOMPARE(button->toolTip(), QStringLiteral("Match mode"));
        const auto actions = button->menu()->actions();
        QCOMPARE(actions.size(), 4);
        QStringList texts;
        for (auto *a : actions)
            texts << a->text();
        QCOMPARE(texts, (QStringList{"Contains", "Starts with", "Ends with", "Equals"}));
        QVERIFY(actions.at(1)->isChecked());
        // Index 3 is "Equals" in the order checked above.
        actions.at(3)->trigger();
        // The typed c was reported but never handed back through setValue, so the new mode is
        // combined with the value the editor was last given. The result is equals with "ab", not
        // with "abc".
        QCOMPARE(seen.back(), (TextFilter{TextMatchMode::startsWith, QStringLiteral("ab")}.copyWith(TextMatchMode::equals)));

        // Reset: a value with an empty query clears the text.
        cond.setValue(TextFilter::empty());
        QCOMPARE(cond.field()->text(), QString());
        QCOMPARE(button->text(), QStringLiteral("Contains"));
        // A value that already has notContains still shows its label.
        cond.setValue(TextFilter{TextMatchMode::notContains, QString()});
        QCOMPARE(button->text(), QStringLiteral("Not contains"));
        button->setLayoutDirection(Qt::RightToLeft);
        QCOMPARE(button->text(), QStringLiteral("لا يحتوي"));
    }

    void pickListShowsSelectedFirstThenMatches_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QStringList>("selected");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<int>("hidden");
        QTest::addColumn<bool>("empty");
        // The selected ids are given as 22, 5, 10 but shown in list order as 5, 10, 22. Of the 20
        // other matches the first 5 follow, which makes 8 rows and leaves 20 - 5 = 15 hidden.
        QTest::newRow("3 selected, 20 more match") << 23 << QStringList{"22", "5", "10"} << ""
                                                   << QStringList{"Item 5", "Item 10", "Item 22", "Item 0", "Item 1", "Item 2", "Item 3", "Item 4"}
                                                   << 15 << false;
        // A selected item stays in the list even when the search does not match it, so it can
        // still be unselected, and the empty text does not appear.
        QTest::newRow("search matches nothing") << 5 << QStringList{"4"} << "zzz" << QStringList{"Item 4"} << 0 << false;
        QTest::newRow("nothing at all") << 5 << QStringList{} << "zzz" << QStringList{} << 0 << true;
        // The search is plain text: a percent sign is not a wildcard that would match every item.
        QTest::newRow("percent is literal") << 5 << QStringList{} << "%" << QStringList{} << 0 << true;
        // The leading space is trimmed and case is ignored, so " item 1" finds 1, 10 and 11 among
        // the 12 items.
        QTest::newRow("search trims") << 12 << QStringList{} << " item 1" << QStringList{"Item 1", "Item 10", "Item 11"} << 0 << false;
    }

    void pickListShowsSelectedFirstThenMatches()
    {
        QFETCH(int, count);
        QFETCH(QStringList, selected);
        QFETCH(QString, search);
        QFETCH(QStringList, shown);
        QFETCH(int, hidden);
        QFETCH(bool, empty);
        test::TestEnvironment env;
        QStringList toggled;
        FilterMultiPickListBase list(items(count), TextFilter{TextMatchMode::contains, search}, selected,
                                     [&](QString id) { toggled << id; }, QStringLiteral("No matches"));
        QCOMPARE(labels(list.shownItems()), shown);
        QCOMPARE(list.hiddenCount(), hidden);
        // The label must exist exactly when nothing is shown, so its presence is compared with the
        // flag and not its visibility.
        QCOMPARE(list.findChild<QLabel *>(QStringLiteral("emptyText")) != nullptr, empty);
        // One data row has hidden items, and the texts below hold its number 15. A new row with
        // another hidden count needs these texts to be built from that count.
        if (hidden) {
            QCOMPARE(list.findChild<QLabel *>(QStringLiteral("moreText"))->text(), QStringLiteral("15 more — refine search"));
            list.setLayoutDirection(Qt::RightToLeft);
            QCOMPARE(list.moreText(), QStringLiteral("و 15 — استخدم البحث"));
        }
        if (!shown.isEmpty()) {
            list.resize(320, 480);
            list.show();
            // The click goes to the middle of the row, so the list has to be on screen and laid
            // out before it is sent.
            QVERIFY(QTest::qWaitForWindowExposed(&list));
            const QString id = list.shownItems().front().id;
            QTest::mouseClick(list.rowFor(id), Qt::LeftButton);
            // One click reports one id, also for a row that is already selected, such as "5" in
            // the first data row.
            QCOMPARE(toggled, QStringList{id});
        }
    }

    void lookupShowsTenThenMore_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("chips");
        QTest::addColumn<bool>("more");
        QTest::newRow("exactly ten") << 10 << 10 << false;
        // The limit is ten chips, so eleven items are the smallest list that needs the extra chip,
        // which then reads "Show 1 more".
        QTest::newRow("eleven") << 11 << 10 << true;
        QTest::newRow("one") << 1 << 1 << false;
    }

    void lookupShowsTenThenMore()
    {
        QFETCH(int, count);
        QFETCH(int, chips);
        QFETCH(bool, more);
        test::TestEnvironment env;
        FakeStream stream;
        FilterLookupMultiSelectBase lookup(stream.source(), {}, [](QStringList) {}, QStringLiteral("No brands"));
        // Before the first list arrives the lookup is in the same state as with an empty list.
        QVERIFY(lookup.showsEmptyText());
        stream.sink(items(count, "Brand"));
        QCOMPARE(lookup.shownLabels().size(), chips);
        QCOMPARE(lookup.showMoreChip() != nullptr, more);
        if (more) {
            QCOMPARE(lookup.showMoreChip()->text(), QStringLiteral("Show 1 more"));
            lookup.showMoreChip()->click();
            // QTRY keeps the event loop running while it waits, so the chips need not be rebuilt
            // inside the click itself.
            QTRY_COMPARE(lookup.shownLabels().size(), count);
            QVERIFY(!lookup.showMoreChip());
            // Still all after the next list arrives.
            stream.sink(items(count + 5, "Brand"));
            // 11 + 5 = 16 labels are expected: the opened state belongs to the widget and is not
            // reset by new data.
            QCOMPARE(lookup.shownLabels().size(), count + 5);
        }
    }

    void lookupOrdersSelectedThenByLabelAndToggles()
    {
        test::TestEnvironment env;
        FakeStream stream;
        QStringList changed;
        auto lookup = std::make_unique<FilterLookupMultiSelectBase>(stream.source(), QStringList{"c"},
                                                                    [&](QStringList ids) { changed = ids; }, QString());
        stream.sink({{"a", "Zeta"}, {"b", "Alpha"}, {"c", "Mid"}, {"d", "Beta"}});
        // "Mid" leads because its id is selected; the others follow by label and not in the order
        // in which they arrived.
        QCOMPARE(lookup->shownLabels(), (QStringList{"Mid", "Alpha", "Beta", "Zeta"}));
        QVERIFY(lookup->chipFor("c")->isSelected());
        lookup->chipFor("d")->click();
        // The callback gets the whole new selection, with the added id at the end, not just the id
        // that was clicked.
        QCOMPARE(changed, (QStringList{"c", "d"}));
        lookup->setSelectedIds(changed);
        // The selected group is not sorted by label: "Mid" stays before "Beta", in the order of
        // the ids c and d.
        QCOMPARE(lookup->shownLabels(), (QStringList{"Mid", "Beta", "Alpha", "Zeta"}));
        lookup->chipFor("c")->click();
        // Clicking a selected chip reports the selection without it. The result is worked out from
        // the ids set above, so it would differ if the test had not passed them back.
        QCOMPARE(changed, QStringList{"d"});
        // Ids are still selected at this point, but without items there are no labels to show for
        // them, so the empty text returns.
        stream.sink({});
        QVERIFY(lookup->showsEmptyText());
        lookup.reset();
        QVERIFY(stream.closed);
    }

    void accordionRowOpensAndCloses()
    {
        test::TestEnvironment env;
        int taps = 0;
        auto *body = new QLabel(QStringLiteral("editor"));
        FilterAccordionRow row(MaterialIcon::search, std::nullopt, QStringLiteral("Customer"), QStringLiteral("Contains: ali"),
                               false, [&] { ++taps; }, body);
        row.resize(360, 200);
        row.show();
        QVERIFY(row.body()->isHidden());
        QTest::mouseClick(row.headerLine(), Qt::LeftButton);
        QCOMPARE(taps, 1);
        QVERIFY(!row.isExpanded()); // the screen decides
        row.setExpanded(true);
        QVERIFY(row.body()->isVisible());
        QTRY_COMPARE(row.chevronTurn(), 1.0);
        // QWIDGETSIZE_MAX is Qt's value for no height limit. The open row must return to it, or an
        // editor that grows later would be cut off.
        QTRY_COMPARE(row.body()->maximumHeight(), QWIDGETSIZE_MAX);
        row.setExpanded(false);
        // The body is hidden some time after the call and not at once, hence the wait. The chevron
        // is then compared without waiting, so it has to be back at 0 by the moment the body
        // disappears.
        QTRY_VERIFY(row.body()->isHidden());
        QCOMPARE(row.chevronTurn(), 0.0);
        row.setSummary(QStringLiteral("Any"));
        QCOMPARE(row.summary(), QStringLiteral("Any"));
    }
};

// The class has Q_OBJECT inside a .cpp file, so the moc file has to be included after it.
VELMORA_TEST_MAIN(FilterSheetBlocksTest)
#include "tst_filter_sheet_blocks.moc"
