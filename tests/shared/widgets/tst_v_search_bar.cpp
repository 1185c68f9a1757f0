/*
 * Types, clicks and moves focus in a search bar, then checks what it reports, shows and draws.
 * Most cases go through a Harness, which places the bar in a window, hands it a manual clock and
 * stores each report with its time, so an hour's wait is a single call. Typed or set text is
 * reported only once a case moves that clock past the pause, while the clear button reports
 * without it. The hint cases look instead at drawn pixels and at the language in force.
 */
#include "core/l10n/locale_provider.h"
#include "core/platform/clock.h"
#include "shared/widgets/v_line_edit.h"
#include "shared/widgets/v_search_bar.h"
#include "support/test_environment.h"
#include "support/test_main.h"

#include <QAbstractButton>
#include <QImage>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>

using namespace velmora;
using namespace std::chrono_literals;

namespace {

struct Report {
    QString text;
    qint64 at; // ms on the test's clock
};

// The pause runs on a manual clock that the test moves.
struct Harness {
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    // Members are built in the order they are declared, so this must stay below clock, which it
    // reads. Times are kept as differences from it, so the clock's starting value never matters.
    const qint64 t0 = clock->nowMs();
    QList<Report> reports;
    // Declared after clock and reports so that it is destroyed before them: the bar inside it goes
    // while the list its callback writes to still exists.
    QWidget window;
    VSearchBar *bar = nullptr;

    // The controller stays the caller's. Cases that pass one declare it before the Harness, so it
    // is destroyed after the bar.
    explicit Harness(int debounceMs, VTextController *controller = nullptr)
    {
        auto *column = new QVBoxLayout(&window);
        bar = new VSearchBar([this](const QString &t) { reports << Report{t, elapsed()}; },
                             {.debounceMs = debounceMs, .controller = controller, .clock = clock});
        // The bar is made without a parent; adding it to a layout already set on the window makes
        // it the window's child, and the window deletes it.
        column->addWidget(bar);
        window.resize(400, 80);
    }
    qint64 elapsed() const { return clock->nowMs() - t0; }
    void advance(int ms) const { clock->advance(std::chrono::milliseconds(ms)); }
    bool show()
    {
        window.show();
        return QTest::qWaitForWindowExposed(&window);
    }
    // Takes the first button in the bar that is not hidden. isVisibleTo(bar) leaves out whether
    // the window itself is shown. With no such button the result is null, so callers check it
    // before clicking.
    QAbstractButton *clearButton() const
    {
        for (auto *b : bar->findChildren<QAbstractButton *>())
            if (b->isVisibleTo(bar))
                return b;
        return nullptr;
    }
};

} // namespace

class VSearchBarTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void aBurstOfTypingIsReportedOnceAfterThePause_data()
    {
        QTest::addColumn<int>("debounceMs");
        QTest::newRow("300 ms") << 300;
        QTest::newRow("150 ms") << 150;
    }

    void aBurstOfTypingIsReportedOnceAfterThePause()
    {
        QFETCH(int, debounceMs);
        Harness h(debounceMs);
        QVERIFY(h.show());
        for (Qt::Key key : {Qt::Key_T, Qt::Key_E, Qt::Key_A}) {
            // Each key after the first comes two thirds of a pause after the one before: 200 of
            // 300 ms, or 100 of 150. The two gaps together (400 or 200 ms) are longer than the
            // pause, so a pause counted from the first key would have run out during the burst.
            if (key != Qt::Key_T)
                h.advance(debounceMs * 2 / 3);
            QTest::keyClick(h.bar->editor(), key);
        }
        const qint64 lastKey = h.elapsed();
        QVERIFY(h.reports.isEmpty());
        // Stops one millisecond short, at 299 or 149, so that the single step after it pins the
        // exact moment of the report.
        h.advance(debounceMs - 1);
        QVERIFY(h.reports.isEmpty());
        h.advance(1);
        QCOMPARE(h.reports.size(), 1);
        QCOMPARE(h.reports.first().text, QStringLiteral("tea"));
        QCOMPARE(h.reports.first().at - lastKey, qint64(debounceMs));
        // An hour without input shows that the pause fires once and does not repeat.
        h.advance(3600'000);
        QCOMPARE(h.reports.size(), 1);
    }

    void clearingReportsAtOnceAndAgainAfterThePause()
    {
        Harness h(150);
        QVERIFY(h.show());
        QVERIFY(!h.bar->isClearButtonShown());
        QTest::keyClicks(h.bar->editor(), QStringLiteral("ab"));
        QVERIFY(h.bar->isClearButtonShown());
        // The clock stood still while both letters were typed, so they share one pause and give
        // one report.
        h.advance(150);
        QCOMPARE(h.reports.size(), 1);

        QAbstractButton *clear = h.clearButton();
        QVERIFY(clear);
        QTest::mouseClick(clear, Qt::LeftButton, {}, clear->rect().center());
        QCOMPARE(h.reports.size(), 2); // at once
        QCOMPARE(h.reports.last().text, QString());
        QVERIFY(!h.bar->isClearButtonShown());
        QCOMPARE(h.bar->text(), QString());
        // The click also starts a pause of its own, counted from the click, so the second empty
        // report is due at 150 ms and not at 149. Whoever receives the reports must accept the
        // same empty text twice.
        h.advance(149);
        QCOMPARE(h.reports.size(), 2);
        h.advance(1);
        QCOMPARE(h.reports.size(), 3); // and once more when the pause is over
        QCOMPARE(h.reports.last().text, QString());
    }

    void aChangeFromCodeIsReportedToo()
    {
        VTextController controller;
        Harness h(150, &controller);
        controller.setText(QStringLiteral("milk"));
        QVERIFY(h.bar->isClearButtonShown());
        QCOMPARE(static_cast<QLineEdit *>(h.bar->editor())->text(), QStringLiteral("milk"));
        h.advance(150);
        QCOMPARE(h.reports.size(), 1);
        QCOMPARE(h.reports.first().text, QStringLiteral("milk"));
        // The bar writes what is typed into the screen's controller.
        QVERIFY(h.show());
        QTest::keyClicks(h.bar->editor(), QStringLiteral("s"));
        // The clock has not moved since the key: typed text reaches the controller at once, and
        // only the report waits.
        QCOMPARE(controller.text(), QStringLiteral("milks"));
    }

    void aPendingReportIsDroppedWhenTheBarGoesAway()
    {
        int reports = 0;
        auto clock = std::make_shared<ManualClock>();
        // Made outside the inner block so that it is still there when the window has deleted the
        // bar, and can then be changed with no bar listening.
        auto *controller = new VTextController;
        {
            QWidget window;
            new VSearchBar([&reports](const QString &) { ++reports; },
                           {.debounceMs = 100, .controller = controller, .clock = clock}, &window);
            controller->setText(QStringLiteral("pending"));
            QCOMPARE(clock->pendingCount(), 1);
        }
        // Destroying the bar must itself take the report off the clock. The hour that follows
        // would run anything left behind.
        QCOMPARE(clock->pendingCount(), 0);
        clock->advance(1h);
        QCOMPARE(reports, 0);
        // The screen's controller outlives the bar that used it.
        controller->setText(QStringLiteral("still usable"));
        delete controller;
    }

    void theBarStartsWithTheControllersText()
    {
        VTextController controller(QStringLiteral("bread"));
        Harness h(300, &controller);
        QVERIFY(h.bar->hasText());
        QVERIFY(h.bar->isClearButtonShown());
        // Taking over the controller's first text is not a change, so no pause is started for it.
        QCOMPARE(h.clock->pendingCount(), 0);
        h.advance(3600'000);
        QVERIFY(h.reports.isEmpty()); // nothing changed yet
    }

    void focusTurnsTheFrameTeal()
    {
        Harness h(300);
        auto *column = static_cast<QVBoxLayout *>(h.window.layout());
        auto *elsewhere = new QLineEdit;
        column->addWidget(elsewhere);
        QVERIFY(h.show());
        // A widget receives keyboard focus only while its window is the active one, so the window
        // is activated before any setFocus.
        QApplication::setActiveWindow(&h.window);
        const QColor idle = h.bar->borderColor();
        QCOMPARE(idle, QColor(0xE3, 0xDD, 0xD4));
        h.bar->editor()->setFocus();
        // The level is waited for, and the colour is read only once it is exactly 1 or 0, because
        // an exact colour can be expected only at the two ends.
        QTRY_COMPARE(h.bar->focusLevel(), 1.0);
        QCOMPARE(h.bar->borderColor(), QColor(0x0E, 0x8C, 0x7C));
        elsewhere->setFocus();
        QTRY_COMPARE(h.bar->focusLevel(), 0.0);
        QCOMPARE(h.bar->borderColor(), idle);
    }

    // The caret of the empty field stands where the text starts, and so does the hint: its first
    // letter stands beside the caret, not under it, whichever side that is.
    void theHintStandsClearOfTheCaret_data()
    {
        QTest::addColumn<Qt::LayoutDirection>("direction");
        QTest::addColumn<QString>("hint");
        QTest::newRow("English") << Qt::LeftToRight << QStringLiteral("Search");
        QTest::newRow("Arabic") << Qt::RightToLeft << QStringLiteral("بحث");
        QTest::newRow("Arabic, an alef first") << Qt::RightToLeft << QStringLiteral("ابحث عن منتج");
    }

    void theHintStandsClearOfTheCaret()
    {
        QFETCH(Qt::LayoutDirection, direction);
        QFETCH(QString, hint);
        QWidget window;
        window.setLayoutDirection(direction);
        auto *bar = new VSearchBar([](const QString &) {}, {.hint = hint});
        (new QVBoxLayout(&window))->addWidget(bar);
        window.resize(400, 80);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QApplication::setActiveWindow(&window);
        auto *line = static_cast<kit::LineEdit *>(bar->editor());
        line->setFocus();
        QTRY_VERIFY(line->caretShown());
        auto drawn = [line] {
            // One image pixel stands for one widget pixel, so the columns compared below can be
            // indexed straight from caretRect.
            QImage image(line->size(), QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::white);
            line->render(&image);
            return image;
        };
        // The hint's letters are what the field shows more than it does without them; the caret is
        // kept out of both pictures so that it hides nothing.
        line->clearFocus();
        QVERIFY(!line->caretShown());
        const QImage withHint = drawn();
        line->setHint(QString());
        const QImage bare = drawn();
        // How much of each column the hint's letters cover, 0 to 1 (white under a light grey).
        const int full = 255 - line->hintColor().red();
        QVERIFY(full > 40);
        QList<qreal> cover(withHint.width(), 0);
        for (int x = 0; x < withHint.width(); ++x)
            for (int y = 0; y < withHint.height(); ++y)
                cover[x] = std::max(cover[x], qreal(qRed(bare.pixel(x, y)) - qRed(withHint.pixel(x, y))) / full);
        QString seen;
        for (int x = 0; x < cover.size(); ++x)
            if (cover[x] > 0)
                seen += QStringLiteral("%1:%2 ").arg(x).arg(cover[x], 0, 'f', 2);

        // The caret stands at the start, the hint's first letter right beside it: under the caret
        // no more than the faint edge of a letter.
        const QRect caret = line->caretRect();
        seen = QStringLiteral("caret %1-%2; ").arg(caret.left()).arg(caret.right()) + seen;
        const bool ltr = direction == Qt::LeftToRight;
        QVERIFY2(ltr ? caret.left() < 4 : caret.right() > line->width() - 6, qPrintable(seen));
        for (int x = caret.left(); x <= caret.right(); ++x)
            QVERIFY2(cover[x] < 0.25, qPrintable(seen));
        // The column next to the caret on the text's side, and then the one beyond it. A caret on
        // columns 2-3 gives 4 and 5 from left to right; one on 290-291 gives 289 and 288 from
        // right to left. Either may hold the letter's solid part, as a smoothed edge can fall on
        // the first.
        const int beside = ltr ? caret.right() + 1 : caret.left() - 1;
        const int next = ltr ? beside + 1 : beside - 1;
        QVERIFY2(std::max(cover[beside], cover[next]) > 0.5, qPrintable(seen));
    }

    void theHintFollowsTheLanguage()
    {
        {
            // Built before any provider scope exists, where the hint is the English one.
            Harness alone(300);
            QCOMPARE(alone.bar->hint(), QStringLiteral("Search"));
        }
        test::TestEnvironment env;
        ProviderScope scope;
        QCoro::waitFor(scope.notifier(localeProvider)->setLocale(Locale(QStringLiteral("ar"))));
        Harness h(300);
        QCOMPARE(h.bar->hint(), QStringLiteral("بحث"));
        QCoro::waitFor(scope.notifier(localeProvider)->setLocale(Locale(QStringLiteral("en"))));
        // The same bar as two lines above, not a new one: a bar already built has to follow a
        // change of language.
        QCOMPARE(h.bar->hint(), QStringLiteral("Search"));
        VSearchBar given([](const QString &) {}, {.hint = QStringLiteral("Search products")});
        QCOMPARE(given.hint(), QStringLiteral("Search products"));
    }
};

VELMORA_TEST_MAIN(VSearchBarTest)
#include "tst_v_search_bar.moc"
