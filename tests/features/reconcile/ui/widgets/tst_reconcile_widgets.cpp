// The display pieces of the reconciliation screen: the label tables, the card and its list
// delegate, the detail sheet with its rows and its ways of closing, the summary header's
// percentage, colours and notes, and the share dialog of the report export. Pictures of each,
// light and dark, with the program in English and in Arabic, go to VELMORA_SCREENSHOT_DIR.
#include "core/theme/reconcile_colors.h"
#include "features/reconcile/ui/widgets/divergence_card.h"
#include "features/reconcile/ui/widgets/divergence_detail_sheet.h"
#include "features/reconcile/ui/widgets/reconcile_ui.h"
#include "features/reconcile/ui/widgets/summary_header.h"
#include "shared/widgets/v_bottom_sheet.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_mono_text.h"
#include "shared/widgets/v_text.h"
#include "support/test_environment.h"
#include "support/test_main.h"
#include "support/ui/gallery_look.h"
#include "support/ui/session_fixture.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QSet>
#include <QCoroTask>
#include <QListView>
#include <QScrollArea>
#include <QStandardItemModel>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

using namespace velmora;

// Data-driven Qt Test cases that build the reconciliation widgets directly and check what they
// show and which callbacks or results they give. The builders in the unnamed namespace supply two
// contrasting divergences and a summary, and individual tests change just the fields they are
// about. Sheet tests go through openSheet, which starts a coroutine that awaits the sheet and
// writes its outcome into a shared SheetRun; a test must see that run done before its window goes
// away. A provider scope is shared by the whole run, and the picture test at the end applies each
// look to it and then restores the plain one. The metatype declaration lets a severity be used as
// a test data column.
Q_DECLARE_METATYPE(velmora::DivergenceSeverity)

namespace {

// The fuller of the two fixtures: it has a subtitle and field differences but sets no error and no
// queue age, so the sheet shows neither for it. Tests compare against the labels of this category,
// cause and fix, so changing those values here breaks expectations further down.
Divergence sample(DivergenceSeverity severity = DivergenceSeverity::safe)
{
    Divergence d;
    d.entity = QStringLiteral("products");
    d.id = QStringLiteral("42");
    d.localUuid = QStringLiteral("5b0c0c7e-1111-4222-8333-944455556666");
    d.title = QStringLiteral("قهوة عربية 250 غ");
    d.subtitle = QStringLiteral("COF-250");
    d.category = DivergenceCategory::modifiedDiffers;
    d.cause = DivergenceCause::concurrentEdit;
    d.suggestedFix = DivergenceFixAction::overwriteFromServer;
    d.severity = severity;
    // Each entry is a field with its local value first and its server value second. The null
    // server value of name_ar is deliberate: the sheet test expects it to be shown as "(فارغ)".
    d.fieldDiff = {{QStringLiteral("selling_price"), {QStringLiteral("12.50"), QStringLiteral("13.00")}},
                   {QStringLiteral("name_ar"), {QStringLiteral("قهوة"), QString()}}};
    return d;
}

// The counterpart of sample(): a rejected upload with an error text and a queue age but no field
// differences. Its 1500 minutes read as one day and one hour, and they are what makes the sheet
// add its age row.
Divergence unsynced()
{
    Divergence d;
    d.entity = QStringLiteral("orders");
    d.id = QStringLiteral("9f1b2c3d-aaaa-4bbb-8ccc-0123456789ab");
    d.localUuid = d.id;
    d.title = QStringLiteral("طلب #1024");
    d.category = DivergenceCategory::unsyncedLocal;
    d.cause = DivergenceCause::serverPermanentReject;
    d.suggestedFix = DivergenceFixAction::rollbackRejected;
    d.severity = DivergenceSeverity::needsConfirm;
    d.lastError = QStringLiteral("HTTP 422: {\"message\":\"The customer_id field is invalid.\"}");
    d.queueAgeMinutes = 1500;
    return d;
}

// Keeps the totals consistent with the two counts: the local rows are the matching and the
// diverging ones together, so summary(10, 4) has 14 local and 10 server rows. Whatever is not set
// here stays as empty() gives it, and a test sets the safe count and the partial state itself.
DivergenceSummary summary(int inSync, int divergences)
{
    DivergenceSummary s = DivergenceSummary::empty();
    s.inSyncCount = inSync;
    s.divergenceCount = divergences;
    s.totalLocalRows = inSync + divergences;
    s.totalServerRows = inSync;
    return s;
}

// Gathers the text of each T at any depth below root, hidden ones included, since findChildren
// does not look at visibility.
template <typename T> QStringList textsOf(QWidget *root)
{
    QStringList texts;
    for (auto *t : root->findChildren<T *>())
        texts << t->text();
    return texts;
}

// Holds what a sheet ended with. An empty action has two readings, still open or closed without a
// choice, and done tells them apart, so check done first.
struct SheetRun {
    std::optional<DivergenceSheetAction> action;
    bool done = false;
};

// The divergence and the shared pointer are taken by value because the coroutine goes on after its
// caller has returned, and parameters by value live in its frame. The window is a bare pointer and
// has to outlive the wait.
QCoro::Task<void> runSheet(QWidget *window, Divergence d, std::shared_ptr<SheetRun> run)
{
    auto showing = DivergenceDetailSheet::show(window, std::move(d));
    run->action = co_await showing;
    run->done = true;
}

// Starts the sheet and runs the event loop for 320 ms, so that it exists and has settled before a
// test measures or clicks it. The task goes into the caller's optional, which keeps it for as long
// as the test runs. Returns null if no sheet turned up, which callers check with QVERIFY.
DivergenceDetailSheet *openSheet(QWidget *window, const Divergence &d, std::shared_ptr<SheetRun> run,
                                 std::optional<QCoro::Task<void>> &task)
{
    task.emplace(runSheet(window, d, run));
    QTest::qWait(320);
    auto sheets = window->findChildren<DivergenceDetailSheet *>();
    return sheets.isEmpty() ? nullptr : sheets.last();
}

// Makes a top-level window owned by the caller. Widgets parented to it are deleted along with it,
// which is why tests create their cards and layouts with plain new.
std::unique_ptr<QWidget> page(int width = 720, int height = 720)
{
    auto window = std::make_unique<QWidget>();
    window->setAutoFillBackground(true);
    window->resize(width, height);
    return window;
}

} // namespace

class ReconcileWidgetsTest : public QObject {
    Q_OBJECT

private:
    // Declared before the scope, so it is destroyed after it.
    test::TestEnvironment _env;
    std::unique_ptr<ProviderScope> _scope;

private Q_SLOTS:
    void initTestCase() { _scope = std::make_unique<ProviderScope>(); }

    // Runs once, after the last test.
    void cleanupTestCase()
    {
        // Widgets waiting on deleteLater are destroyed here, while the provider scope still
        // exists; resetting the scope first would leave them to be torn down without it.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        _scope.reset();
    }

    void anEntityOutsideTheTableIsShownAsItIs_data()
    {
        QTest::addColumn<QString>("entity");
        QTest::addColumn<QString>("label");
        QTest::newRow("contacts") << QStringLiteral("contacts") << QStringLiteral("جهات اتصال");
        QTest::newRow("product variants") << QStringLiteral("product_variants") << QStringLiteral("متغيرات");
        QTest::newRow("stock takes") << QStringLiteral("stock_takes") << QStringLiteral("جرد");
        // An entity the table does not know comes back unchanged, and so does an empty one in the
        // next row, so the interface shows the raw name rather than a blank or a failure.
        QTest::newRow("warehouses") << QStringLiteral("warehouses") << QStringLiteral("warehouses");
        QTest::newRow("no name") << QString() << QString();
    }

    void anEntityOutsideTheTableIsShownAsItIs()
    {
        QFETCH(QString, entity);
        QFETCH(QString, label);
        QCOMPARE(entityLabel(entity), label);
    }

    // A set keeps one copy of equal strings, so if two values shared a label the set would be
    // smaller than the number of values. The same set is cleared and used again for categories,
    // causes and fix actions.
    void everyValueHasItsOwnLabel()
    {
        QSet<QString> seen;
        for (auto c : allDivergenceCategories())
            seen.insert(categoryLabel(c));
        QCOMPARE(seen.size(), kDivergenceCategoryCount);
        seen.clear();
        for (auto c : allDivergenceCauses())
            seen.insert(causeLabel(c));
        QCOMPARE(seen.size(), int(allDivergenceCauses().size()));
        seen.clear();
        for (auto a : allDivergenceFixActions())
            seen.insert(fixActionLabel(a));
        QCOMPARE(seen.size(), int(allDivergenceFixActions().size()));
        // The parentheses around the braced value are needed: without them the preprocessor would
        // split the macro's arguments at the comma inside the braces.
        QCOMPARE(severityLabel(DivergenceSeverity::manual), (SeverityLabel{QStringLiteral("يدوي فقط"), VBadgeVariant::danger}));
    }

    void theDarkPillsAreAFifthOfTheirColour()
    {
        const ToneColors dark = categoryColors(DivergenceCategory::onlyLocal, Brightness::dark);
        // 0x33 is 51, and 51 of 255 is a fifth.
        QCOMPARE(dark.fill.alpha(), 0x33);
        // rgb() puts a full alpha in the top byte, so the mask leaves just the colour to compare
        // with the six hex digits.
        QCOMPARE(dark.fill.rgb() & 0xFFFFFF, 0xA37E12u);
        // The unsynced category is the exception: its dark fill is fully opaque.
        QCOMPARE(categoryColors(DivergenceCategory::unsyncedLocal, Brightness::dark).fill.alpha(), 0xFF);
        QCOMPARE(noteToneColors(ReconcileNoteTone::info, Brightness::light).foreground.rgb() & 0xFFFFFF, 0x3D6FA8u);
    }

    // The rows sit on both sides of the two steps, 60 minutes to an hour and 1440 to a day. At
    // most two units are shown and a zero second unit is left out, so 120 is "2 س". From a day
    // upwards minutes are dropped: 1530 is 1440 + 90, which gives one day and one hour, and the
    // remaining 30 are not shown.
    void theAgeIsShortArabic_data()
    {
        QTest::addColumn<qint64>("minutes");
        QTest::addColumn<QString>("text");
        QTest::newRow("45") << qint64(45) << QStringLiteral("45 د");
        QTest::newRow("59") << qint64(59) << QStringLiteral("59 د");
        QTest::newRow("60") << qint64(60) << QStringLiteral("1 س");
        QTest::newRow("90") << qint64(90) << QStringLiteral("1 س 30 د");
        QTest::newRow("120") << qint64(120) << QStringLiteral("2 س");
        QTest::newRow("1439") << qint64(1439) << QStringLiteral("23 س 59 د");
        QTest::newRow("1440") << qint64(1440) << QStringLiteral("1 يوم");
        QTest::newRow("1500") << qint64(1500) << QStringLiteral("1 يوم 1 س");
        QTest::newRow("1530, the minutes dropped") << qint64(1530) << QStringLiteral("1 يوم 1 س");
        QTest::newRow("2880") << qint64(2880) << QStringLiteral("2 يوم");
    }

    void theAgeIsShortArabic()
    {
        QFETCH(qint64, minutes);
        QFETCH(QString, text);
        QCOMPARE(DivergenceDetailSheet::_formatAge(minutes), text);
    }

    // The text is rounded to one decimal but the grade is taken from the exact share. 9497 of
    // 10000 is 94.97, shown as 95.0 yet graded fair because it is below 95; 8499 of 10000 is
    // 84.99, shown as 85.0 yet graded poor. The limits 95 and 85 belong to the better grade. With
    // no rows at all the share counts as 100, which also avoids dividing by zero.
    void theHeaderGradesTheUnroundedPercentage_data()
    {
        QTest::addColumn<int>("inSync");
        QTest::addColumn<int>("divergences");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("grade");
        QTest::addColumn<double>("bar");
        QTest::newRow("no rows at all") << 0 << 0 << QStringLiteral("100.0") << QStringLiteral("good") << 1.0;
        QTest::newRow("950 and 50") << 950 << 50 << QStringLiteral("95.0") << QStringLiteral("good") << 0.95;
        QTest::newRow("949 and 51") << 949 << 51 << QStringLiteral("94.9") << QStringLiteral("fair") << 0.949;
        QTest::newRow("9497 and 503, 94.97") << 9497 << 503 << QStringLiteral("95.0") << QStringLiteral("fair") << 0.9497;
        QTest::newRow("85 exactly") << 85 << 15 << QStringLiteral("85.0") << QStringLiteral("fair") << 0.85;
        QTest::newRow("just under 85") << 8499 << 1501 << QStringLiteral("85.0") << QStringLiteral("poor") << 0.8499;
        QTest::newRow("nothing in sync") << 0 << 4 << QStringLiteral("0.0") << QStringLiteral("poor") << 0.0;
    }

    void theHeaderGradesTheUnroundedPercentage()
    {
        QFETCH(int, inSync);
        QFETCH(int, divergences);
        QFETCH(QString, text);
        QFETCH(QString, grade);
        QFETCH(double, bar);
        SummaryHeader header(summary(inSync, divergences));
        const ReconcileColors colors = ReconcileColors::of(Brightness::light);
        const QColor expected = grade == u"good" ? colors.gradeGood : grade == u"fair" ? colors.gradeFair : colors.gradePoor;
        QCOMPARE(header.percentageText(), text);
        QCOMPARE(header.percentageColor(), expected);
        // An absolute tolerance treats the row with a bar of 0.0 like the others, where a relative
        // comparison would leave no slack at all.
        QVERIFY(qAbs(header.barFraction() - bar) < 1e-9);
        // The label is looked up by its object name, so renaming it in the header breaks this
        // check. Comparing it as well as the getters proves that the computed text and colour
        // reach the screen.
        auto *shown = header.findChild<VMonoText *>(QStringLiteral("matchPercentage"));
        QVERIFY(shown);
        QCOMPARE(shown->text(), text);
        QCOMPARE(shown->textStyle().color, expected);
    }

    // A partial fetch without a reason still gets its note, with a stock phrase in the brackets
    // where the reason would stand.
    void theHeaderShowsItsFiguresAndNotes_data()
    {
        QTest::addColumn<int>("safe");
        QTest::addColumn<bool>("partial");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("partialText"); // empty: no partial note
        QTest::newRow("complete, nothing safe") << 0 << false << QString() << QString();
        QTest::newRow("partial with a reason")
            << 3 << true << QStringLiteral("orders: timeout")
            << QStringLiteral("البيانات من السيرفر جُلبت جزئياً (orders: timeout). أعد المسح بعد استقرار الشبكة.");
        QTest::newRow("partial without a reason")
            << 1 << true << QString()
            << QStringLiteral("البيانات من السيرفر جُلبت جزئياً (تفاصيل غير متاحة). أعد المسح بعد استقرار الشبكة.");
    }

    void theHeaderShowsItsFiguresAndNotes()
    {
        QFETCH(int, safe);
        QFETCH(bool, partial);
        QFETCH(QString, reason);
        QFETCH(QString, partialText);
        DivergenceSummary s = summary(10, 4);
        s.safeAutoFixable = safe;
        s.partial = partial;
        // Set only when the row has one, so the last row exercises a partial summary whose reason
        // was never filled in.
        if (!reason.isEmpty())
            s.partialReason = reason;
        SummaryHeader header(s);
        const auto figures = header.figures();
        QCOMPARE(figures.size(), 4);
        QCOMPARE(figures[0]->label(), QStringLiteral("محلي"));
        // The local figure is the 10 matching rows plus the 4 divergences.
        QCOMPARE(figures[0]->valueText(), QStringLiteral("14"));
        QCOMPARE(figures[2]->label(), QStringLiteral("متطابق"));
        QCOMPARE(figures[3]->label(), QStringLiteral("آمن للإصلاح"));
        const ReconcileColors colors = ReconcileColors::of(Brightness::light);
        // Comparing two booleans checks both directions: the fourth figure takes the good colour
        // as soon as one row is safe to fix, and must not have it at zero.
        QCOMPARE(figures[3]->color() == colors.gradeGood, safe >= 1);
        // The protection note is expected in every row, partial or not, unlike the partial note
        // below, which must be null when the fetch was complete.
        QVERIFY(header.protectionNote());
        QCOMPARE(header.protectionNote()->title(), std::optional<QString>(QStringLiteral("حماية بياناتك")));
        QVERIFY(header.protectionNote()->text().contains(QStringLiteral("\"محلي فقط\" قد يكون")));
        QCOMPARE(header.partialNote() != nullptr, !partialText.isEmpty());
        if (header.partialNote()) {
            QCOMPARE(header.partialNote()->text(), partialText);
            QCOMPARE(header.partialNote()->tone(), ReconcileNoteTone::warn);
        }
    }

    void aCardWithoutAFixActionHasNoButton_data()
    {
        QTest::addColumn<bool>("withFix");
        QTest::newRow("with a fix action") << true;
        QTest::newRow("without") << false;
    }

    void aCardWithoutAFixActionHasNoButton()
    {
        QFETCH(bool, withFix);
        int taps = 0, fixes = 0;
        auto window = page(480, 300);
        auto *column = new QVBoxLayout(window.get());
        // An empty fix action is how a card is told to have no button; there is no separate flag
        // for it.
        auto *card = new DivergenceCard(sample(), [&] { ++taps; }, withFix ? std::function<void()>([&] { ++fixes; }) : nullptr);
        column->addWidget(card);
        column->addStretch(1);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QCOMPARE(card->hasFixButton(), withFix);
        QCOMPARE(card->pill()->label(), QStringLiteral("بيانات مختلفة"));
        QCOMPARE(card->entityText()->text(), QStringLiteral("منتجات"));
        QCOMPARE(card->causeText()->text(), causeLabel(DivergenceCause::concurrentEdit));
        // The card's content width, after its padding of 14 on each side.
        const int inner = card->width() - 2 * 14;
        if (withFix) {
            // Strictly less, because the cause has to leave room for the button and a gap beside
            // it. Without a button it takes the whole inner width, as the other branch checks.
            QVERIFY(card->causeText()->width() < inner - card->fixButton()->width());
            QTest::mouseClick(card->fixButton(), Qt::LeftButton);
            QCOMPARE(fixes, 1);
            // The button must keep its click to itself; if it also reached the card, one press
            // would both fix the divergence and open it.
            QCOMPARE(taps, 0);
        } else {
            QCOMPARE(card->causeText()->width(), inner);
        }
        // Clicks the card itself at a point over its title, away from the button, so only the tap
        // may count. The fix count must stay where the button click left it.
        QTest::mouseClick(card, Qt::LeftButton, {}, card->titleText()->geometry().center());
        QCOMPARE(taps, 1);
        QCOMPARE(fixes, withFix ? 1 : 0);
    }

    // A card handed another divergence shows it as a card made for it would, whichever parts
    // (subtitle, fix button) the two have, and its tap and fix button run the new actions.
    void aCardHandedAnotherDivergenceShowsItAsANewCardWould_data()
    {
        QTest::addColumn<bool>("subtitleBefore");
        QTest::addColumn<bool>("fixBefore");
        QTest::addColumn<bool>("subtitleAfter");
        QTest::addColumn<bool>("fixAfter");
        QTest::newRow("same parts") << true << true << true << true;
        QTest::newRow("loses the subtitle and the fix") << true << true << false << false;
        QTest::newRow("gains the subtitle and the fix") << false << false << true << true;
        // One part goes while the other comes, which catches code that shows or hides the two
        // together.
        QTest::newRow("trades the fix for a subtitle") << false << true << true << false;
    }

    void aCardHandedAnotherDivergenceShowsItAsANewCardWould()
    {
        QFETCH(bool, subtitleBefore);
        QFETCH(bool, fixBefore);
        QFETCH(bool, subtitleAfter);
        QFETCH(bool, fixAfter);
        Divergence first = sample();
        if (!subtitleBefore)
            first.subtitle.reset();
        Divergence second = unsynced();
        second.subtitle = subtitleAfter ? std::optional<QString>(QStringLiteral("INV-7")) : std::nullopt;
        // The old counters belong to the actions the card was built with. They must still be zero
        // at the end, or the card has kept a callback that was replaced.
        int oldTaps = 0, oldFixes = 0, taps = 0, fixes = 0;
        auto window = page(480, 420);
        auto *column = new QVBoxLayout(window.get());
        auto *card = new DivergenceCard(first, [&] { ++oldTaps; }, fixBefore ? std::function<void()>([&] { ++oldFixes; }) : nullptr);
        // The yardstick: a card built straight from the second divergence, in the same column and
        // so at the same width.
        auto *made = new DivergenceCard(second, [] {}, fixAfter ? std::function<void()>([] {}) : nullptr);
        column->addWidget(card);
        column->addWidget(made);
        column->addStretch(1);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        // There and back and there again: parts hidden on the way are shown again.
        for (int round = 0; round < 3; ++round) {
            // Rounds 0 and 2 show the second divergence and round 1 goes back to the first, so the
            // card always ends on the one that the other card was made for.
            const bool there = round != 1;
            card->setDivergence(there ? second : first, [&] { ++taps; },
                                (there ? fixAfter : fixBefore) ? std::function<void()>([&] { ++fixes; }) : nullptr);
            QCOMPARE(card->divergence().id, (there ? second : first).id);
        }
        // Lets pending layout work run, since the widths and heights compared below are otherwise
        // those from before the last change.
        QTest::qWait(0);
        QCOMPARE(card->pill()->label(), made->pill()->label());
        QCOMPARE(card->pill()->background(), made->pill()->background());
        QCOMPARE(card->pill()->foreground(), made->pill()->foreground());
        QCOMPARE(card->entityText()->text(), made->entityText()->text());
        QCOMPARE(card->titleText()->text(), made->titleText()->text());
        QCOMPARE(card->subtitleText() != nullptr, subtitleAfter);
        if (subtitleAfter) {
            QCOMPARE(card->subtitleText()->text(), QStringLiteral("INV-7"));
            QVERIFY(card->subtitleText()->isVisible());
        }
        QCOMPARE(card->causeText()->text(), made->causeText()->text());
        QCOMPARE(card->hasFixButton(), fixAfter);
        QCOMPARE(card->heightForWidth(440), made->heightForWidth(440));
        QCOMPARE(card->causeText()->width(), made->causeText()->width());
        // Counts the buttons really on screen. hasFixButton() alone would not notice an old button
        // left visible, or two of them after the card went back and forth.
        int shownButtons = 0;
        for (VButton *button : card->findChildren<VButton *>())
            shownButtons += button->isVisible() ? 1 : 0;
        QCOMPARE(shownButtons, fixAfter ? 1 : 0);
        if (fixAfter) {
            QTest::mouseClick(card->fixButton(), Qt::LeftButton);
            QCOMPARE(fixes, 1);
        }
        QTest::mouseClick(card, Qt::LeftButton, {}, card->titleText()->geometry().center());
        QCOMPARE(taps, 1);
        // Neither the first tap action nor the first fix action may have run, whatever was
        // clicked.
        QCOMPARE(oldTaps, 0);
        QCOMPARE(oldFixes, 0);
    }

    void theDelegateTellsATapFromAFix()
    {
        // Row 0 is safe and has a subtitle; row 1 needs confirmation and has none. The delegate
        // receives pointers into this vector, so it must not grow or be reassigned while the view
        // is in use. Being declared before the window, it also outlives the view.
        std::vector<Divergence> list{sample(), unsynced()};
        list[1].subtitle.reset();
        // The model only supplies row numbers; the content of a row comes from the first callback
        // given to the delegate.
        QStandardItemModel model(int(list.size()), 1);
        auto window = page(520, 420);
        window->setLayoutDirection(Qt::RightToLeft);
        auto *view = new QListView(window.get());
        auto *column = new QVBoxLayout(window.get());
        column->addWidget(view);
        auto *delegate = new DivergenceCardDelegate(
            [&](const QModelIndex &i) { return &list[std::size_t(i.row())]; },
            [&](const QModelIndex &i) { return list[std::size_t(i.row())].severity == DivergenceSeverity::safe; }, view);
        view->setItemDelegate(delegate);
        view->setModel(&model);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QList<int> taps, fixes;
        connect(delegate, &DivergenceCardDelegate::tapped, this, [&](const QModelIndex &i) { taps << i.row(); });
        connect(delegate, &DivergenceCardDelegate::fixRequested, this, [&](const QModelIndex &i) { fixes << i.row(); });

        // Rebuilds by hand the option the view would pass, with the row's rectangle and direction,
        // so that fixButtonRect() answers for the place where the button is on screen. A different
        // rectangle or direction would move the result and the click would miss.
        QStyleOptionViewItem option;
        option.initFrom(view->viewport());
        option.rect = view->visualRect(model.index(0, 0));
        option.direction = Qt::RightToLeft;
        const QRect fix = delegate->fixButtonRect(option, model.index(0, 0));
        QVERIFY(!fix.isEmpty());
        // Right to left: the button stands at the card's left end.
        QVERIFY(fix.center().x() < option.rect.center().x());
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, fix.center());
        // The button is at the left end here, so 100 pixels right of the centre is plain card, and
        // the click counts as a tap.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, option.rect.center() + QPoint(100, 0));
        option.rect = view->visualRect(model.index(1, 0));
        // An empty rectangle is the delegate's way of saying that a row has no button, so a click
        // anywhere on it is a tap.
        QVERIFY(delegate->fixButtonRect(option, model.index(1, 0)).isEmpty());
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, option.rect.center());
        // Three clicks in all: the one on the button gives a fix for row 0 and no tap, the other
        // two give taps for rows 0 and 1, in that order.
        QCOMPARE(fixes, QList<int>({0}));
        QCOMPARE(taps, QList<int>({0, 1}));

        // A subtitle adds a line; the width alone decides the rest.
        Divergence withSubtitle = list[1];
        withSubtitle.subtitle = QStringLiteral("x");
        QVERIFY(delegate->rowHeight(withSubtitle, 520, false, view) > delegate->rowHeight(list[1], 520, false, view));
    }

    // Only manual severity takes the fix button away, and a single danger note then appears; the
    // other two severities have the button and no note.
    void theSheetShowsTheRowsThatApply_data()
    {
        QTest::addColumn<DivergenceSeverity>("severity");
        QTest::addColumn<bool>("fixButton");
        QTest::newRow("safe") << DivergenceSeverity::safe << true;
        QTest::newRow("needs confirmation") << DivergenceSeverity::needsConfirm << true;
        QTest::newRow("manual") << DivergenceSeverity::manual << false;
    }

    void theSheetShowsTheRowsThatApply()
    {
        QFETCH(DivergenceSeverity, severity);
        QFETCH(bool, fixButton);
        // Built without a window and not shown, which is enough here because the test reads only
        // its child widgets.
        DivergenceDetailSheet sheet(sample(severity));
        QCOMPARE(sheet.fixButton() != nullptr, fixButton);
        if (fixButton)
            QCOMPARE(sheet.fixButton()->label(), QStringLiteral("استبدال بقيم السيرفر"));
        const auto notes = sheet.findChildren<ReconcileNote *>();
        QCOMPARE(notes.size(), fixButton ? 0 : 1);
        if (!fixButton)
            QCOMPARE(notes[0]->tone(), ReconcileNoteTone::danger);
        QCOMPARE(sheet.closeButton()->label(), QStringLiteral("إغلاق"));

        QStringList labels;
        for (auto *row : sheet.findChildren<_InfoRow *>())
            labels << row->label();
        // The list is compared in order, so it also fixes the sequence of the rows. There is no
        // age row because sample() sets no queue age.
        QCOMPARE(labels, QStringList({"السبب", "الفعل المقترح", "المعرّف"}));
        const auto diffs = sheet.findChildren<_FieldDiffRow *>();
        QCOMPARE(diffs.size(), 2);
        QCOMPARE(diffs[0]->field(), QStringLiteral("selling_price"));
        QCOMPARE(diffs[1]->localRow()->shownValue(), QStringLiteral("قهوة"));
        // The missing server value becomes a visible placeholder, so an emptied field is not
        // mistaken for a row that failed to load.
        QCOMPARE(diffs[1]->serverRow()->shownValue(), QStringLiteral("(فارغ)"));
        QVERIFY(sheet.findChildren<_ErrorBox *>().isEmpty());
    }

    // An id or error that is present but empty is treated as absent. The age row stays in all
    // three cases, as it depends on neither.
    void anEmptyIdOrErrorLeavesItsRowOut_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<bool>("errorBox");
        QTest::newRow("both") << QStringLiteral("77") << QStringLiteral("boom")
                              << QStringList({"السبب", "الفعل المقترح", "المعرّف", "عمر المحاولة"}) << true;
        QTest::newRow("an empty id") << QString() << QStringLiteral("boom")
                                     << QStringList({"السبب", "الفعل المقترح", "عمر المحاولة"}) << true;
        QTest::newRow("an empty error") << QStringLiteral("77") << QString()
                                        << QStringList({"السبب", "الفعل المقترح", "المعرّف", "عمر المحاولة"}) << false;
    }

    void anEmptyIdOrErrorLeavesItsRowOut()
    {
        QFETCH(QString, id);
        QFETCH(QString, error);
        QFETCH(QStringList, labels);
        QFETCH(bool, errorBox);
        Divergence d = unsynced();
        d.id = id;
        d.lastError = error;
        DivergenceDetailSheet sheet(d);
        QStringList shown;
        for (auto *row : sheet.findChildren<_InfoRow *>())
            shown << row->label();
        QCOMPARE(shown, labels);
        const auto boxes = sheet.findChildren<_ErrorBox *>();
        QCOMPARE(boxes.size(), errorBox ? 1 : 0);
        // The box limits its text to six lines, so a long server reply cannot push the rest of the
        // sheet away.
        if (errorBox)
            QCOMPARE(boxes[0]->text()->maxLines(), 6);
    }

    // The results are kept as int so that -1 can mean no choice. The close button counts as a
    // choice and yields skip, while a tap above the sheet, a drag down or Escape yields nothing,
    // and callers can tell the two apart.
    void theSheetEndsWithItsChoiceOrWithNone_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("expected"); // -1: no result
        QTest::newRow("fix button") << QStringLiteral("fix") << int(DivergenceSheetAction::fix);
        QTest::newRow("close button") << QStringLiteral("close") << int(DivergenceSheetAction::skip);
        QTest::newRow("tap above it") << QStringLiteral("above") << -1;
        QTest::newRow("drag it down") << QStringLiteral("drag down") << -1;
        QTest::newRow("escape") << QStringLiteral("escape") << -1;
    }

    void theSheetEndsWithItsChoiceOrWithNone()
    {
        QFETCH(QString, how);
        QFETCH(int, expected);
        auto window = page();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        auto run = std::make_shared<SheetRun>();
        std::optional<QCoro::Task<void>> task;
        // This severity has a fix button, which the fix and escape cases both use.
        DivergenceDetailSheet *sheet = openSheet(window.get(), sample(DivergenceSeverity::needsConfirm), run, task);
        QVERIFY(sheet);
        QCOMPARE(sheet->height(), window->height());
        // The sheet widget covers the whole window and only its surface is the visible panel,
        // which opens at 0.7 of the height: 504 of 720 pixels.
        QCOMPARE(sheet->surfaceRect().height(), qRound(window->height() * 0.7));
        if (how == u"fix") {
            // The content can be taller than the panel, so the button is scrolled into view before
            // it is clicked.
            sheet->scrollArea()->ensureWidgetVisible(sheet->fixButton());
            QTest::mouseClick(sheet->fixButton(), Qt::LeftButton);
        } else if (how == u"close") {
            sheet->scrollArea()->ensureWidgetVisible(sheet->closeButton());
            QTest::mouseClick(sheet->closeButton(), Qt::LeftButton);
        } else if (how == u"above") {
            // With the surface taking the lower 504 pixels of 720, a point 20 pixels from the top
            // is well above it.
            QTest::mouseClick(sheet, Qt::LeftButton, {}, QPoint(sheet->width() / 2, 20));
        } else if (how == u"drag down") {
            const QPoint grip = sheet->handleRect().center();
            QTest::mousePress(sheet, Qt::LeftButton, {}, grip);
            // Built by hand so that the event reports the left button as held while no button
            // changes state, which is what a drag looks like to the sheet. Half the window's
            // height takes the extent from 0.7 to about 0.2, far enough below the least of 0.4 to
            // close it; compare the drag test, where 0.37 snaps back.
            QMouseEvent move(QEvent::MouseMove, QPointF(grip + QPoint(0, int(window->height() * 0.5))),
                             sheet->mapToGlobal(QPointF(grip + QPoint(0, int(window->height() * 0.5)))), Qt::NoButton,
                             Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(sheet, &move);
            QTest::mouseRelease(sheet, Qt::LeftButton, {}, grip + QPoint(0, int(window->height() * 0.5)));
        } else {
            // The key goes to a button inside the sheet, not to the sheet itself, so this also
            // checks that Escape works while a child has the focus.
            QTest::keyClick(sheet->fixButton(), Qt::Key_Escape);
        }
        // The result arrives through the event loop after the click or key, so it is waited for
        // rather than read at once.
        QTRY_VERIFY(run->done);
        if (expected < 0)
            QCOMPARE(run->action, std::nullopt);
        else
            QCOMPARE(run->action, std::optional<DivergenceSheetAction>(DivergenceSheetAction(expected)));
        // Keeps the event loop running a little after the result, so the sheet can finish closing
        // before its window is destroyed.
        QTest::qWait(260);
    }

    // Each drag starts from the opening extent of 0.7. Up by 0.6 would be 1.3 and is held at 0.95;
    // down by 0.33 would be 0.37, which is under the least of 0.4 but close enough to return to it
    // instead of closing.
    void theHandleDragsTheSheetBetweenItsLimits_data()
    {
        QTest::addColumn<double>("moveBy"); // share of the window's height, upwards
        QTest::addColumn<double>("extent");
        QTest::newRow("up a little") << 0.1 << 0.8;
        QTest::newRow("up past the top") << 0.6 << 0.95;
        QTest::newRow("down a little") << -0.2 << 0.5;
        QTest::newRow("down just past the least, snapping back") << -0.33 << 0.4;
    }

    void theHandleDragsTheSheetBetweenItsLimits()
    {
        QFETCH(double, moveBy);
        QFETCH(double, extent);
        auto window = page(600, 800);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        auto run = std::make_shared<SheetRun>();
        std::optional<QCoro::Task<void>> task;
        DivergenceDetailSheet *sheet = openSheet(window.get(), sample(), run, task);
        QVERIFY(sheet);
        const QPoint grip = sheet->handleRect().center();
        // Screen coordinates grow downwards, so an upward share is subtracted: 0.1 of 800 moves
        // the pointer up by 80 pixels, and -0.33 moves it down by 264.
        const QPoint to = grip - QPoint(0, int(std::round(moveBy * sheet->height())));
        QTest::mousePress(sheet, Qt::LeftButton, {}, grip);
        QMouseEvent move(QEvent::MouseMove, QPointF(to), sheet->mapToGlobal(QPointF(to)), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(sheet, &move);
        QTest::mouseRelease(sheet, Qt::LeftButton, {}, to);
        // A tolerance of 0.01 is 8 pixels at this height, enough for the rounding to whole pixels.
        // The message prints the extent actually reached.
        QVERIFY2(qAbs(sheet->extent() - extent) < 0.01, qPrintable(QString::number(sheet->extent())));
        // Even the drag past the lower limit must leave the sheet open and its coroutine waiting.
        QVERIFY(!run->done);
        // Ends the sheet so that the coroutine completes before the window goes.
        QTest::keyClick(sheet, Qt::Key_Escape);
        QTRY_VERIFY(run->done);
        QTest::qWait(260);
    }

    void theShareDialogNamesTheFileAndCopiesItsPath()
    {
        auto window = page(640, 480);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        const QString path = _env.documentsDir() + QStringLiteral("/reconcile_reports/reconcile_20261217_215038.json");
        // Captured by reference by the coroutine, so the test has to wait for it to be set before
        // returning.
        bool closed = false;
        // The closure outlives its coroutine: a coroutine lambda reads its captures through it.
        auto run = [&]() -> QCoro::Task<void> {
            auto task = ReconcileShareDialog::show(window.get(), path, QStringLiteral("Velmora reconciliation report"),
                                                   QStringLiteral("تقرير التطابق والإصلاح — 20261217_215038"));
            co_await task;
            closed = true;
        };
        auto showing = run();
        QTest::qWait(200);
        auto *dialog = window->findChild<ReconcileShareDialog *>();
        QVERIFY(dialog);
        // The folder is derived from the report's path, while the dialog's text is expected to
        // show the file name on its own.
        QCOMPARE(dialog->folderPath(), _env.documentsDir() + QStringLiteral("/reconcile_reports"));
        QVERIFY(textsOf<VText>(dialog).contains(QStringLiteral("reconcile_20261217_215038.json")));
        test::saveScreenshot(window.get(), QStringLiteral("reconcile_widgets/share_dialog"));
        QTest::mouseClick(dialog->copyPathButton(), Qt::LeftButton);
        // The copied path uses the platform's separators, so on Windows it has backslashes and can
        // be pasted into a file manager.
        QCOMPARE(QGuiApplication::clipboard()->text(), QDir::toNativeSeparators(path));
        QTest::mouseClick(dialog->closeButton(), Qt::LeftButton);
        QTRY_VERIFY(closed);
        QTest::qWait(200);
    }

    // Supplies the dark and arabic columns that the test fetches.
    void picturesInEveryLook_data() { test::lookRows(); }

    void picturesInEveryLook()
    {
        QFETCH(bool, dark);
        QFETCH(bool, arabic);
        const test::Look look{dark, arabic};
        // Applied before any widget is built, so each of them is created with the colours and
        // language of this look.
        test::applyLook(*_scope, look);
        // Gives each look its own folder, so the pictures of one do not overwrite those of
        // another.
        const QString prefix = QStringLiteral("reconcile_widgets/") + look.name() + QLatin1Char('/');
        {
            auto window = page(760, 900);
            // The screen is right to left in either language.
            window->setLayoutDirection(Qt::RightToLeft);
            auto *scroll = new QScrollArea(window.get());
            scroll->setWidgetResizable(true);
            auto *body = new QWidget;
            auto *column = new QVBoxLayout(body);
            column->setContentsMargins(16, 16, 16, 16);
            column->setSpacing(8);
            // Chosen to bring out as much as possible: 94.9 percent gives the middle grade, the
            // safe count colours the fourth figure and the partial state adds the warning note.
            DivergenceSummary s = summary(949, 51);
            s.safeAutoFixable = 12;
            s.partial = true;
            s.partialReason = QStringLiteral("orders: timeout");
            column->addWidget(new SummaryHeader(s));
            column->addWidget(new DivergenceCard(sample(), [] {}, [] {}));
            // Leaving out the third argument gives a card without a fix button, next to one that
            // has it.
            column->addWidget(new DivergenceCard(unsynced(), [] {}));
            Divergence local = sample(DivergenceSeverity::manual);
            local.category = DivergenceCategory::onlyLocal;
            local.cause = DivergenceCause::serverDeletedMissedLocally;
            // Outside the label table, so the picture shows how a raw entity name looks on a card;
            // this one has no subtitle either.
            local.entity = QStringLiteral("warehouses");
            local.subtitle.reset();
            column->addWidget(new DivergenceCard(local, [] {}));
            column->addStretch(1);
            scroll->setWidget(body);
            auto *outer = new QVBoxLayout(window.get());
            outer->setContentsMargins(0, 0, 0, 0);
            outer->addWidget(scroll);
            window->show();
            QVERIFY(QTest::qWaitForWindowExposed(window.get()));
            QTest::qWait(50);
            test::saveScreenshot(window.get(), prefix + QStringLiteral("header_and_cards"));
        }
        // One sheet for each layout: field differences with a fix button, an error box with an age
        // row, and the manual note without a button. Each gets a new window, so no earlier sheet
        // is in the picture.
        for (const auto &[name, d] : {std::pair{QStringLiteral("sheet_diff"), sample(DivergenceSeverity::needsConfirm)},
                                      std::pair{QStringLiteral("sheet_error"), unsynced()},
                                      std::pair{QStringLiteral("sheet_manual"), sample(DivergenceSeverity::manual)}}) {
            auto window = page(760, 900);
            window->show();
            QVERIFY(QTest::qWaitForWindowExposed(window.get()));
            auto run = std::make_shared<SheetRun>();
            std::optional<QCoro::Task<void>> task;
            DivergenceDetailSheet *sheet = openSheet(window.get(), d, run, task);
            QVERIFY(sheet);
            test::saveScreenshot(window.get(), prefix + name);
            QTest::keyClick(sheet, Qt::Key_Escape);
            // The sheet must have ended before this pass is over, because window, run and task are
            // all destroyed at the end of it.
            QTRY_VERIFY(run->done);
            QTest::qWait(260);
        }
        // The scope is shared by the whole run, so the light look in English is put back; other
        // tests compare with light colours.
        test::applyLook(*_scope, {false, false});
    }
};

// The class is declared in a source file, so its generated meta-object code has to be included
// below it, or the Q_OBJECT members would be missing at link time.
VELMORA_TEST_MAIN(ReconcileWidgetsTest)

#include "tst_reconcile_widgets.moc"
