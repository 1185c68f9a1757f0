#include "shared/widgets/adaptive_item_grid.h"
#include "support/test_environment.h"
#include "support/test_main.h"

#include <QLabel>
#include <QResizeEvent>
#include <QTimer>
#include <QVBoxLayout>
#include <QScrollBar>
#include <QTest>

using namespace velmora;

Q_DECLARE_METATYPE(velmora::ListViewMode)

namespace {

// A row that asks for a given height, so positions can be worked out by hand.
class Row : public QWidget {
public:
    Row(int height, QWidget *parent) : QWidget(parent), _height(height) {}
    QSize sizeHint() const override { return {100, _height}; }
    void grow(int height)
    {
        _height = height;
        updateGeometry();
    }

private:
    int _height;
};

QWidget *fixedRow(int height, int, QWidget *parent)
{
    return new Row(height, parent);
}

using Grid = AdaptiveItemGrid<int>;

// A grid over row numbers that takes a new source keeping the widgets a mapping names, as a
// screen that filters a long list does.
class IndexGrid : public AdaptiveItemGridBase {
public:
    using AdaptiveItemGridBase::AdaptiveItemGridBase;
    using AdaptiveItemGridBase::setSource;
};

std::vector<int> range(int n)
{
    std::vector<int> v(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        v[size_t(i)] = i;
    return v;
}

void setStoredMode(ProviderScope &scope, const QString &key, ListViewMode mode)
{
    QCoro::waitFor(scope.notifier(listViewModeProvider(key))->setMode(mode));
}

std::unique_ptr<Grid> makeGrid(const QString &key, int count, int rowHeight = 40, QMarginsF padding = {16, 20, 24, 30},
                               std::optional<qreal> ratio = std::nullopt)
{
    auto grid = std::make_unique<Grid>(
        key, range(count), [rowHeight](const int &i, QWidget *parent) { return fixedRow(rowHeight, i, parent); }, padding,
        ratio);
    grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid->resize(400, 600);
    grid->show();
    return grid;
}

// A card that, like the order cards, takes a taller form once it is wide enough, or grows once its
// figures have been read a moment after it is shown.
class ShapedRow : public QWidget {
public:
    enum class Shape { widens, growsLater };
    ShapedRow(Shape shape, QWidget *parent) : QWidget(parent), _shape(shape)
    {
        setObjectName(QStringLiteral("shapedRow"));
        if (_shape == Shape::growsLater)
            QTimer::singleShot(0, this, [this] {
                _grown = true;
                updateGeometry();
                update();
            });
    }
    QSize sizeHint() const override
    {
        if (_shape == Shape::widens)
            return {100, width() < 240 ? 50 : 120};
        return {100, _grown ? 120 : 50};
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        if ((event->oldSize().width() < 240) != (width() < 240))
            updateGeometry();
    }

private:
    Shape _shape;
    bool _grown = false;
};

// A frame around a card, as a swipe-to-return row is: no layout of its own, the card's size.
class PlainFrame : public QWidget {
public:
    PlainFrame(QWidget *card, QWidget *parent) : QWidget(parent), _card(card) { _card->setParent(this); }
    QSize sizeHint() const override { return _card->sizeHint(); }

protected:
    void resizeEvent(QResizeEvent *) override { _card->setGeometry(rect()); }

private:
    QWidget *_card;
};

// Notes every paint of a shaped card shorter than it asks to be.
class ClippedPaints : public QObject {
public:
    QStringList seen;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && watched->objectName() == QLatin1String("shapedRow")) {
            auto *w = static_cast<QWidget *>(watched);
            if (w->height() < w->sizeHint().height())
                seen << QStringLiteral("%1 of %2").arg(w->height()).arg(w->sizeHint().height());
        }
        return false;
    }
};

} // namespace

class AdaptiveItemGridTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void layoutFollowsTheMode_data()
    {
        QTest::addColumn<ListViewMode>("mode");
        QTest::addColumn<QMargins>("padding");
        QTest::addColumn<QRect>("first");
        QTest::addColumn<QRect>("second");
        QTest::addColumn<QRect>("fourth");
        // Viewport 400 wide; padding left 16, top 20, right 24, bottom 30; rows 40 high.
        QTest::newRow("list") << ListViewMode::list << QMargins(16, 20, 24, 30) << QRect(16, 20, 360, 40)
                              << QRect(16, 70, 360, 40) << QRect(16, 170, 360, 40);
        QTest::newRow("kanban shows the list") << ListViewMode::kanban << QMargins(16, 20, 24, 30) << QRect(16, 20, 360, 40)
                                               << QRect(16, 70, 360, 40) << QRect(16, 170, 360, 40);
        // (360 - 10) / 2 = 175 wide, square; no top padding.
        QTest::newRow("grid2") << ListViewMode::grid2 << QMargins(16, 0, 24, 30) << QRect(16, 0, 175, 175)
                               << QRect(201, 0, 175, 175) << QRect(201, 185, 175, 175);
        // (360 - 20) / 3 = 113.3 wide, 0.75 of the height: 151.
        QTest::newRow("grid3") << ListViewMode::grid3 << QMargins(16, 0, 24, 30) << QRect(16, 0, 113, 151)
                               << QRect(139, 0, 114, 151) << QRect(16, 161, 113, 151);
        // Half the sides, no gap between rows.
        QTest::newRow("compact") << ListViewMode::compact << QMargins(8, 20, 12, 30) << QRect(8, 20, 380, 40)
                                 << QRect(8, 60, 380, 40) << QRect(8, 140, 380, 40);
    }

    void layoutFollowsTheMode()
    {
        QFETCH(ListViewMode, mode);
        QFETCH(QMargins, padding);
        QFETCH(QRect, first);
        QFETCH(QRect, second);
        QFETCH(QRect, fourth);
        test::TestEnvironment env;
        ProviderScope scope;
        setStoredMode(scope, QStringLiteral("products"), mode);
        auto grid = makeGrid(QStringLiteral("products"), 7);
        QCOMPARE(grid->mode(), mode);
        QCOMPARE(grid->effectivePadding(), padding);
        QCOMPARE(grid->itemWidget(0)->geometry(), first);
        QCOMPARE(grid->itemWidget(1)->geometry(), second);
        QCOMPARE(grid->itemWidget(3)->geometry(), fourth);
        QCOMPARE(grid->itemRect(3), fourth);
    }

    void gridFillsRowsInTheReadingDirection()
    {
        test::TestEnvironment env;
        ProviderScope scope;
        setStoredMode(scope, QStringLiteral("taxes"), ListViewMode::grid2);
        auto grid = makeGrid(QStringLiteral("taxes"), 3, 40, {10, 10, 10, 10}, 1.5);
        grid->setLayoutDirection(Qt::RightToLeft);
        // (380 - 10) / 2 = 185 wide, 185 / 1.5 = 123 high; the first item on the right.
        QCOMPARE(grid->itemWidget(0)->geometry(), QRect(205, 0, 185, 123));
        QCOMPARE(grid->itemWidget(1)->geometry(), QRect(10, 0, 185, 123));
        QCOMPARE(grid->itemWidget(2)->geometry(), QRect(205, 133, 185, 123));
        QCOMPARE(grid->contentHeight(), 123 + 10 + 123 + 10);
    }

    // Only what is in view has widgets, however long the list.
    void onlyRowsInViewAreBuilt()
    {
        test::TestEnvironment env;
        ProviderScope scope;
        const int n = 100000;
        int builds = 0;
        Grid grid(QStringLiteral("contacts"), range(n), [&builds](const int &i, QWidget *parent) {
            ++builds;
            return fixedRow(40, i, parent);
        }, QMarginsF(16, 20, 24, 30));
        grid.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        grid.resize(400, 600);
        grid.show();
        QCOMPARE(grid.contentHeight(), 20 + n * 40 + (n - 1) * 10 + 30);
        // 600 / 50 = 12 rows in view, and one past the bottom edge.
        QCOMPARE(grid.builtIndexes().size(), size_t(13));
        QVERIFY(builds <= 13);

        grid.scrollToIndex(50000);
        const auto built = grid.builtIndexes();
        QCOMPARE(built.front(), 49999);
        QVERIFY(built.size() <= 15);
        QCOMPARE(grid.itemWidget(50000)->geometry().top(), 0);
        QCOMPARE(grid.verticalScrollBar()->value(), 20 + 50000 * 50);

        grid.verticalScrollBar()->setValue(grid.verticalScrollBar()->maximum());
        QVERIFY(grid.itemWidget(n - 1));
        QCOMPARE(grid.itemWidget(n - 1)->geometry().bottom() + 1 + 30, grid.viewport()->height());
        QVERIFY(grid.builtIndexes().size() <= 15);
    }

    // Rows of different heights: the row scrolled to lands exactly at the top once measured.
    void measuredRowsKeepTheAnchorInPlace()
    {
        test::TestEnvironment env;
        ProviderScope scope;
        setStoredMode(scope, QStringLiteral("users"), ListViewMode::compact);
        Grid grid(QStringLiteral("users"), range(2000),
                  [](const int &i, QWidget *parent) { return fixedRow(i % 3 == 0 ? 90 : 30, i, parent); });
        grid.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        grid.resize(300, 400);
        grid.show();
        for (int target : {1200, 301, 1999, 5}) {
            grid.scrollToIndex(target);
            QVERIFY(grid.itemWidget(target));
            if (target != 1999)
                QCOMPARE(grid.itemWidget(target)->geometry().top(), 0);
            for (int i : grid.builtIndexes()) {
                if (grid.itemWidget(i + 1))
                    QCOMPARE(grid.itemWidget(i + 1)->geometry().top(), grid.itemWidget(i)->geometry().bottom() + 1);
            }
        }
    }

    void viewsWithOneKeyChangeTogether()
    {
        test::TestEnvironment env;
        ProviderScope scope;
        auto a = makeGrid(QStringLiteral("products"), 10);
        auto b = makeGrid(QStringLiteral("products"), 10);
        auto other = makeGrid(QStringLiteral("categories"), 10);
        QTRY_VERIFY(scope.notifier(listViewModeProvider(QStringLiteral("products")))->isLoaded());
        setStoredMode(scope, QStringLiteral("products"), ListViewMode::grid3);
        QCOMPARE(a->mode(), ListViewMode::grid3);
        QCOMPARE(b->mode(), ListViewMode::grid3);
        QCOMPARE(other->mode(), ListViewMode::list);
        QCOMPARE(a->itemWidget(2)->geometry().top(), 0);
        QCOMPARE(other->itemWidget(2)->geometry().top(), 120);
    }

    // A list no view-mode control governs keeps the layout it was given.
    void aFixedModeIgnoresTheSetting()
    {
        test::TestEnvironment env;
        ProviderScope scope;
        setStoredMode(scope, QStringLiteral("products"), ListViewMode::grid3);
        auto grid = makeGrid(QStringLiteral("products"), 10);
        QCOMPARE(grid->mode(), ListViewMode::grid3);
        grid->setFixedMode(ListViewMode::compact);
        QCOMPARE(grid->mode(), ListViewMode::compact);
        QCOMPARE(grid->itemWidget(1)->geometry(), QRect(8, 60, 380, 40));
        setStoredMode(scope, QStringLiteral("products"), ListViewMode::grid2);
        QCOMPARE(grid->mode(), ListViewMode::compact);
        QCOMPARE(grid->itemWidget(1)->geometry(), QRect(8, 60, 380, 40));

        auto keyless = makeGrid(QString(), 10);
        QCOMPARE(keyless->mode(), ListViewMode::list);
    }

    // The bar shows only while the rows outgrow the view, and the rows take the width it leaves.
    void theScrollBarFollowsTheRows_data()
    {
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("second");
        QTest::newRow("few, then many") << 3 << 200;
        QTest::newRow("many, then few") << 200 << 3;
        QTest::newRow("none, then many") << 0 << 200;
    }
    void theScrollBarFollowsTheRows()
    {
        QFETCH(int, first);
        QFETCH(int, second);
        test::TestEnvironment env;
        ProviderScope scope;
        auto grid = makeGrid(QStringLiteral("products"), first);
        grid->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        QCoreApplication::processEvents();
        for (int count : {first, second}) {
            grid->setItems(range(count));
            QCoreApplication::processEvents();
            const bool outgrows = count > 10;
            QCOMPARE(grid->verticalScrollBar()->isVisible(), outgrows);
            if (count > 0)
                QCOMPARE(grid->itemWidget(0)->geometry().right(), grid->viewport()->width() - 24 - 1);
        }
    }

    // With a page of reach, the page below is built while the event loop is idle and a page down
    // builds only what lies beyond it; the page left behind stays built.
    void prefetchBuildsThePageBelowWhileIdle()
    {
        test::TestEnvironment env;
        ProviderScope scope;
        int builds = 0;
        // Rows 40 high and 10 apart: a 600 high view holds rows 0 to 11, and one beyond is built.
        auto grid = std::make_unique<Grid>(
            QStringLiteral("products"), range(200),
            [&builds](const int &i, QWidget *parent) {
                ++builds;
                return fixedRow(40, i, parent);
            },
            QMarginsF());
        grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        grid->resize(400, 600);
        grid->show();
        grid->setPrefetchPages(1);
        QCOMPARE(grid->builtIndexes().back(), 12);
        QTRY_VERIFY(grid->itemWidget(23));
        QVERIFY(!grid->itemWidget(24));
        const int before = builds;
        grid->setScrollOffset(600);
        QCOMPARE(builds - before, 1); // row 24, the one beyond the new view
        QVERIFY(grid->itemWidget(0));
        QCOMPARE(grid->itemWidget(12)->geometry().top(), 0);
        QTRY_VERIFY(grid->itemWidget(35));
        QVERIFY(!grid->itemWidget(36));
    }

    void newItemsKeepTheScrollOffset()
    {
        test::TestEnvironment env;
        ProviderScope scope;
        auto grid = makeGrid(QStringLiteral("stock_takes"), 1000);
        grid->setScrollOffset(5000);
        QPointer<QWidget> old = grid->itemWidget(grid->builtIndexes().front());
        grid->setItems(range(900));
        QCOMPARE(grid->scrollOffset(), 5000);
        QCOMPARE(grid->itemCount(), 900);
        QVERIFY(grid->itemWidget(grid->builtIndexes().front()) != old.data());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(old.isNull());
        grid->setItems({});
        QVERIFY(grid->builtIndexes().empty());
        QCOMPARE(grid->contentHeight(), 50);
    }

    // The widgets the mapping keeps move to their new rows untouched; those it drops go; only the
    // rows that came into view are built.
    void aNewSourceKeepsTheWidgetsItIsToldTo()
    {
        test::TestEnvironment env;
        ProviderScope scope;
        IndexGrid grid(QStringLiteral("brands"));
        grid.setPadding({16, 20, 24, 30});
        grid.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        grid.resize(400, 600);
        grid.show();
        std::vector<int> built;
        auto builder = [&built](int i, QWidget *parent) {
            built.push_back(i);
            return fixedRow(40, i, parent);
        };
        grid.setSource(1000, builder);
        QCOMPARE(grid.builtIndexes(), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
        QPointer<QWidget> second = grid.itemWidget(1), third = grid.itemWidget(2), fifth = grid.itemWidget(4);
        built.clear();
        // Row 1 becomes row 0, row 4 stays, row 2 goes to a row out of view, the others have no place.
        grid.setSource(500, builder, [](int old) { return old == 1 ? 0 : old == 4 ? 4 : old == 2 ? 300 : -1; });
        QCOMPARE(grid.itemWidget(0), second.data());
        QCOMPARE(grid.itemWidget(4), fifth.data());
        QCOMPARE(grid.itemWidget(0)->geometry(), QRect(16, 20, 360, 40));
        QCOMPARE(grid.itemWidget(4)->geometry(), QRect(16, 220, 360, 40));
        QCOMPARE(built, (std::vector<int>{1, 2, 3, 5, 6, 7, 8, 9, 10, 11, 12}));
        QCOMPARE(grid.itemCount(), 500);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(third.isNull());
        QVERIFY(second && fifth);
    }

    // A new source forgets the old rows' heights, also those of rows long out of view.
    void aNewSourceForgetsTheOldHeights()
    {
        test::TestEnvironment env;
        ProviderScope scope;
        IndexGrid grid(QStringLiteral("units"));
        grid.setPadding({16, 20, 24, 30});
        grid.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        grid.resize(400, 600);
        grid.show();
        grid.setSource(100, [](int i, QWidget *parent) { return fixedRow(40, i, parent); });
        for (int offset = 0; offset < grid.contentHeight(); offset += 300)
            grid.setScrollOffset(offset);
        QCOMPARE(grid.contentHeight(), 20 + 100 * 40 + 99 * 10 + 30);
        grid.setScrollOffset(0);
        // Every row of the new source is 70 high: no row may keep its old 40, measured or not.
        grid.setSource(100, [](int i, QWidget *parent) { return fixedRow(70, i, parent); }, [](int) { return -1; });
        QCOMPARE(grid.contentHeight(), 20 + 100 * 70 + 99 * 10 + 30);
        QCOMPARE(grid.itemRect(99).top(), 20 + 99 * 80);
        grid.setScrollOffset(grid.contentHeight());
        QCOMPARE(grid.itemWidget(99)->geometry().bottom() + 1, 600 - 30);
    }

    void widgetThatGrowsIsMeasuredAgain()
    {
        test::TestEnvironment env;
        ProviderScope scope;
        auto grid = makeGrid(QStringLiteral("payrolls"), 5);
        static_cast<Row *>(grid->itemWidget(0))->grow(100);
        QTRY_COMPARE(grid->itemWidget(1)->geometry().top(), 20 + 100 + 10);
    }

    // A row is never drawn shorter than it asks to be: not when a card takes its taller form on
    // getting its width (a list built before its screen was laid out, as on coming back to it),
    // not when it sits in a frame of its own, and not when its content grows a moment later.
    void aRowIsNeverDrawnShorterThanItAsks_data()
    {
        QTest::addColumn<int>("shape");
        QTest::addColumn<bool>("framed");
        QTest::newRow("widens") << int(ShapedRow::Shape::widens) << false;
        QTest::newRow("widens in a frame") << int(ShapedRow::Shape::widens) << true;
        QTest::newRow("grows later") << int(ShapedRow::Shape::growsLater) << false;
        QTest::newRow("grows later in a frame") << int(ShapedRow::Shape::growsLater) << true;
    }

    void aRowIsNeverDrawnShorterThanItAsks()
    {
        QFETCH(int, shape);
        QFETCH(bool, framed);
        ClippedPaints clipped;
        qApp->installEventFilter(&clipped);
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        // Made, with its rows, before its window has a size.
        auto *grid = new Grid(QStringLiteral("shaped_rows"), range(4), [shape, framed](const int &, QWidget *parent) -> QWidget * {
            auto *card = new ShapedRow(ShapedRow::Shape(shape), parent);
            return framed ? static_cast<QWidget *>(new PlainFrame(card, parent)) : card;
        }, {}, std::nullopt, &window);
        layout->addWidget(grid);
        window.resize(600, 700);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        for (int i = 0; i < 10; ++i)
            QTest::qWait(5);
        qApp->removeEventFilter(&clipped);
        QVERIFY2(clipped.seen.isEmpty(), qPrintable(clipped.seen.join(QStringLiteral(", "))));
        for (int index : grid->builtIndexes())
            QCOMPARE(grid->itemRect(index).height(), 120);
    }
};

VELMORA_TEST_MAIN(AdaptiveItemGridTest)
#include "tst_adaptive_item_grid.moc"
