// Renders the filter sheet blocks, the saved-filter strip and the save and manage sheets in the
// light and the dark theme, in English and Arabic, for a person to look at. The pictures go to the
// folder named by VELMORA_SCREENSHOT_DIR (nothing is written without it); the test itself only
// checks that every sheet opens and lays out without its texts being cut.
#include "core/l10n/locale_provider.h"
#include "core/theme/theme_provider.h"
#include "core/theme/ui/app_appearance.h"
#include "core/db/database_test_support.h"
#include "shared/filters/saved_filters_providers.h"
#include "shared/filters/ui/filter_criterion_editors.h"
#include "shared/filters/ui/filter_sheet_frame.h"
#include "shared/filters/ui/manage_saved_filters_sheet.h"
#include "shared/filters/ui/save_filter_sheet.h"
#include "shared/filters/ui/saved_filters_strip.h"
#include "support/test_environment.h"
#include "support/ui/gallery_look.h"
#include "support/ui/session_fixture.h"
#include "support/test_main.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QScrollArea>
#include <QTest>
#include <QVBoxLayout>

using namespace velmora;

namespace {

// Picks one of two UTF-8 literals, so each text on the sheets stands next to its translation.
QString t(bool arabic, const char *english, const char *arabicText)
{
    return arabic ? QString::fromUtf8(arabicText) : QString::fromUtf8(english);
}

// Ids count from 0 but the visible numbers from 1: id "3" is shown as "Customer 4".
std::vector<FilterPickItem> pickItems(bool arabic, int n)
{
    std::vector<FilterPickItem> out;
    for (int i = 0; i < n; ++i)
        out.push_back({QString::number(i), t(arabic, "Customer ", "عميل ") + QString::number(i + 1)});
    return out;
}

// A filter sheet as a list screen assembles it, with every kind of editor open.
QWidget *composedSheet(bool arabic, QWidget *parent)
{
    // The caller's parent widget owns the sheet, and the sheet owns the parts that are given it as
    // parent. Header and footer keep their own height while the body between them stretches.
    auto *sheet = new QWidget(parent);
    sheet->setAutoFillBackground(true);
    auto *column = new QVBoxLayout(sheet);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new FilterSheetHeader(t(arabic, "Filter orders", "تصفية الطلبات"), 3, [] {}, sheet));

    auto *body = new QWidget(sheet);
    auto *bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(16, 8, 16, 8);
    auto *from = new QLineEdit(QStringLiteral("100"));
    auto *to = new QLineEdit(QStringLiteral("500"));
    const TextFilter text{TextMatchMode::startsWith, t(arabic, "Ahmad", "أحمد")};
    QList<QWidget *> rows;
    // The summaries are fixed strings and the callbacks are empty, so nothing typed or clicked
    // would change the picture. The summary has to be kept in step with the filter value by hand,
    // here "Starts with Ahmad".
    rows << new FilterAccordionRow(MaterialIcon::person, std::nullopt, t(arabic, "Customer", "العميل"),
                                   t(arabic, "Starts with Ahmad", "يبدأ بـ أحمد"), true, [] {},
                                   new FilterTextCondition(text, [](TextFilter) {}, t(arabic, "Name or phone", "الاسم أو الهاتف")));
    rows << new FilterAccordionRow(MaterialIcon::attachMoney, QColor::fromRgba(0xFFB48A14), t(arabic, "Amount", "المبلغ"),
                                   QStringLiteral("100 – 500"), true, [] {}, new FilterRangeBody(from, to, [] {}));
    rows << new FilterAccordionRow(MaterialIcon::sync, std::nullopt, t(arabic, "Synced", "متزامن"), t(arabic, "Any", "الكل"), true,
                                   [] {},
                                   new FilterTernaryToggle(TernaryFlag::yes, [](TernaryFlag) {}, t(arabic, "Synced", "متزامن"),
                                                           t(arabic, "Not synced", "غير متزامن")));
    // The ids "3" and "7" are the two choices that the summary counts; in the picture they are
    // Customer 4 and Customer 8.
    rows << new FilterAccordionRow(MaterialIcon::person, std::nullopt, t(arabic, "Cashier", "الكاشير"),
                                   t(arabic, "2 chosen", "٢ مختار"), true, [] {},
                                   new FilterMultiPickListBase(pickItems(arabic, 12), TextFilter{}, QStringList{"3", "7"},
                                                               [](QString) {}, t(arabic, "Nothing found", "لا نتائج")));
    // The callback below captures this list by value, because it may be called after this function
    // has returned.
    const auto lookup = pickItems(arabic, 14);
    rows << new FilterAccordionRow(MaterialIcon::store, std::nullopt, t(arabic, "Warehouse", "المستودع"),
                                   t(arabic, "All", "الكل"), true, [] {},
                                   new FilterLookupMultiSelectBase(
                                       [lookup](std::function<void(std::vector<FilterPickItem>)> onItems) {
                                           // Delivers the items at once, within the call, in place
                                           // of a database watch. The returned subscription
                                           // therefore has nothing to cancel.
                                           onItems(lookup);
                                           return WatchSubscription([] {});
                                       },
                                       QStringList{"2"}, [](QStringList) {}, t(arabic, "No warehouses", "لا مستودعات")));
    // This row stays closed and has a bare widget as its body. It is here for its summary, which
    // is too long for the width.
    rows << new FilterAccordionRow(MaterialIcon::calendarToday, std::nullopt, t(arabic, "Date", "التاريخ"),
                                   t(arabic, "This month, a rather long summary that must be cut",
                                     "هذا الشهر، ملخص طويل جدا يجب أن يقطع في آخره"),
                                   false, [] {}, new QWidget, true);
    bodyColumn->addWidget(new FilterSectionLabel(t(arabic, "CRITERIA", "المعايير"), body));
    bodyColumn->addWidget(new FilterGroupedCard(rows, body));
    // Takes up the spare height below the card, so the rows stay together at the top.
    bodyColumn->addStretch(1);
    column->addWidget(body, 1);
    auto *footer = new FilterSheetFooter([] {}, [] {}, {}, sheet);
    // The number is set by hand, as no query stands behind this sheet.
    footer->setMatchCount(42);
    column->addWidget(footer);
    return sheet;
}

void waitForAnimations()
{
    // A fixed wait that also runs the event loop, so opening and closing movements can go on and a
    // picture does not catch them halfway.
    QTest::qWait(350);
}

} // namespace

class FilterGalleryTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Supplies the rows with the "dark" and "arabic" columns that the test fetches.
    void rendersTheFilterSheet_data() { test::lookRows(); }
    void rendersTheFilterSheet()
    {
        QFETCH(bool, dark);
        QFETCH(bool, arabic);
        const test::Look look{dark, arabic};
        test::TestEnvironment env;
        ProviderScope scope;
        // The look is applied before any widget is made, so the sheet is built with its theme and
        // language already in place.
        test::applyLook(scope, look);

        QWidget window;
        window.setAutoFillBackground(true);
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(composedSheet(arabic, &window));
        window.resize(480, 1180);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        waitForAnimations();
        QVERIFY(window.findChild<FilterSheetFooter *>()->isVisible());
        test::saveScreenshot(&window, look.name() + QStringLiteral("/filter-sheet"));
    }

    void rendersTheStripAndTheSheets_data() { test::lookRows(); }
    // Goes through the strip, the manage sheet with its delete question, the edit sheet and the
    // save sheet in one window. Each sheet is ended and its task waited for before the next one
    // opens, so the order of these blocks matters.
    void rendersTheStripAndTheSheets()
    {
        QFETCH(bool, dark);
        QFETCH(bool, arabic);
        const test::Look look{dark, arabic};
        test::TestEnvironment env;
        ProviderScope scope;
        test::applyLook(scope, look);
        auto controller = scope.read(savedFiltersControllerProvider);
        // The first preset stores exactly this JSON and the strip below is given the same text, so
        // the current filter matches one of the presets.
        const QString active = QStringLiteral(R"({"status":"paid"})");
        // Icon and colour are positions in the lists of choices, and a negative one leaves the
        // value unset. The four calls thus cover both set, neither set, and an icon alone.
        auto add = [&](const char *en, const char *ar, const QString &json, int icon, int colour) {
            std::optional<SavedFilterIcon> i;
            std::optional<QColor> c;
            if (icon >= 0)
                i = savedFilterIconChoices().at(icon);
            if (colour >= 0)
                c = QColor::fromRgba(savedFilterColorChoices().at(colour));
            return test::result(controller->create(QStringLiteral("orders"), t(arabic, en, ar), json, i, c));
        };
        add("Paid this month", "مدفوعة هذا الشهر", active, 1, 1);
        const QString pinned = add("Pending", "معلقة", QStringLiteral("{}"), 4, 3);
        add("A preset with a very long name that is cut", "فلتر محفوظ باسم طويل جدا يقطع في آخره", QStringLiteral("{\"a\":1}"), -1, -1);
        add("Cash", "نقدا", QStringLiteral("{\"b\":1}"), 7, -1);
        // Pinned presets sort first, so "Pending" leads the strip although it was not added first.
        test::finish(controller->togglePin(pinned, true));

        QWidget window;
        window.setAutoFillBackground(true);
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *strip = new SavedFiltersStrip(QStringLiteral("orders"), active, true, {}, {}, {}, &window);
        layout->addWidget(strip);
        layout->addStretch(1);
        window.resize(480, 760);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The strip fills after an asynchronous read, so the test waits for the four chips and
        // does not take the picture as soon as the window shows.
        QTRY_COMPARE(strip->presetChips().size(), 4);
        waitForAnimations();
        test::saveScreenshot(&window, look.name() + QStringLiteral("/saved-filters-strip"));

        // The task ends when the sheet closes. It is kept here and waited for only after the
        // second Escape, since waiting now would hold up the very key press that ends it.
        auto manage = showManageSavedFiltersSheet(&window, QStringLiteral("orders"));
        QTRY_VERIFY(window.findChild<ManageSavedFiltersSheet *>());
        auto *list = window.findChild<ManageSavedFiltersSheet *>();
        QTRY_COMPARE(list->rows().size(), 4);
        waitForAnimations();
        test::saveScreenshot(&window, look.name() + QStringLiteral("/manage-sheet"));
        auto ask = confirmDeleteSavedFilter(list, t(arabic, "Cash", "نقدا"));
        waitForAnimations();
        test::saveScreenshot(&window, look.name() + QStringLiteral("/delete-dialog"));
        // Keys go to the widget with the focus, as a person's would, or to the window if there is
        // none. The first Escape answers the delete question, the second closes the manage sheet
        // beneath it.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &window, Qt::Key_Escape);
        // Escape must count as "no", so the question gives false. It takes only the name to show,
        // and nothing is deleted here.
        QVERIFY(!QCoro::waitFor(std::move(ask)));
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &window, Qt::Key_Escape);
        QCoro::waitFor(std::move(manage));
        waitForAnimations();

        // Copied, not referenced, because saving makes the strip read its presets again and may
        // replace the list. The first one is the pinned "Pending".
        SavedFilter existing = strip->presets().front();
        auto save = showSaveFilterSheet(&window, existing);
        QTRY_VERIFY(window.findChild<SaveFilterSheet *>());
        waitForAnimations();
        test::saveScreenshot(&window, look.name() + QStringLiteral("/edit-sheet"));
        // Submits the preset unchanged; the task must then give true, which tells a save from a
        // dismissal.
        window.findChild<SaveFilterSheet *>()->submit();
        QVERIFY(QCoro::waitFor(std::move(save)));
        waitForAnimations();

        auto fresh = showSaveFilterSheet(&window, std::nullopt, t(arabic, "Paid", "مدفوعة"));
        QTRY_VERIFY(window.findChildren<SaveFilterSheet *>().size() >= 1);
        waitForAnimations();
        test::saveScreenshot(&window, look.name() + QStringLiteral("/save-sheet"));
        // The sheet used for editing may still be a child of the window until its deferred
        // deletion runs, so the last one found is taken as the new one.
        window.findChildren<SaveFilterSheet *>().last()->submit();
        QVERIFY(QCoro::waitFor(std::move(fresh)));
        // Carries out pending deferred deletions now, while the window, the scope and the
        // environment still exist. Otherwise closed sheets could outlive the values they use.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The locale is set for the whole application and not per window, so it is put back to English
    // once all rows have run.
    void cleanupTestCase() { ThemeApplier::applyLocale(Locale(QStringLiteral("en"))); }
};

// This test shows real widgets and so needs a QApplication, unlike the tests that use the main
// without a GUI.
VELMORA_TEST_MAIN(FilterGalleryTest)
#include "tst_filter_gallery.moc"
