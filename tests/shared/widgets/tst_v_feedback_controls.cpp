/*
 * Checks the empty state, a message card with an optional action button, and the loading shimmer
 * that stands in for a list, a card or a grid. A test with a _data twin runs once per row, and the
 * expected values sit in the row beside the inputs. The empty-state tests that measure or click
 * first show the widget and wait for it to be exposed, so that its layout has settled. The
 * shimmer's shapes are asked for by width alone and need no window.
 */
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_card.h"
#include "shared/widgets/v_empty_state.h"
#include "shared/widgets/v_loading_shimmer.h"
#include "shared/widgets/v_text.h"
#include "support/test_main.h"

#include <QScrollBar>
#include <QTest>

using namespace velmora;

class VFeedbackControlsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void theEmptyStateOffersAnActionOnlyWithLabelAndAction_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<bool>("withAction");
        QTest::addColumn<bool>("button");
        QTest::newRow("label and action") << "Add" << true << true;
        QTest::newRow("label alone") << "Add" << false << false;
        QTest::newRow("action alone") << "" << true << false;
    }

    void theEmptyStateOffersAnActionOnlyWithLabelAndAction()
    {
        QFETCH(QString, label);
        QFETCH(bool, withAction);
        QFETCH(bool, button);
        int runs = 0;
        // With withAction false the handler is an empty std::function, which tests false, so the
        // row "label alone" passes a label and nothing to run. The lambda holds runs by reference,
        // so runs has to be declared before the widget.
        VEmptyState empty(QStringLiteral("No units"),
                          {.dsIcon = VIconData::product, .actionLabel = label,
                           .onAction = withAction ? std::function<void()>([&runs] { ++runs; }) : std::function<void()>()});
        QCOMPARE(empty.actionButton() != nullptr, button);
        if (button) {
            QCOMPARE(empty.actionButton()->variant(), VButtonVariant::primary);
            QCOMPARE(empty.actionButton()->buttonSize(), VButtonSize::sm);
            empty.resize(400, 500);
            empty.show();
            QVERIFY(QTest::qWaitForWindowExposed(&empty));
            QTest::mouseClick(empty.actionButton(), Qt::LeftButton, {}, empty.actionButton()->rect().center());
            // Exactly one run: a click wired up twice would show here as 2.
            QCOMPARE(runs, 1);
        }
    }

    void aCompactEmptyStateUsesTighterVerticalSpacing_data()
    {
        QTest::addColumn<bool>("compact");
        QTest::addColumn<int>("outer");
        QTest::addColumn<int>("inner");
        QTest::newRow("regular") << false << 40 << 40;
        QTest::newRow("compact") << true << 24 << 28;
    }

    void aCompactEmptyStateUsesTighterVerticalSpacing()
    {
        QFETCH(bool, compact);
        QFETCH(int, outer);
        QFETCH(int, inner);
        VEmptyState empty(QStringLiteral("Nothing matches"), {.subtitle = QStringLiteral("Try another search."), .compact = compact});
        // Too short for the block: it is not centred, it scrolls, and its spacing shows plainly.
        empty.resize(400, 120);
        empty.show();
        QVERIFY(QTest::qWaitForWindowExposed(&empty));
        QCOMPARE(empty.card()->y(), outer);
        QCOMPARE(empty.card()->child()->y(), inner);
        // QRect::bottom() is the last row inside the rectangle, top + height - 1, hence the extra
        // 1. For a child 100 high at y 28 in a card 156 high, bottom is 127 and 156 - 127 - 1
        // gives 28, the same space as above it.
        QCOMPARE(empty.card()->height() - empty.card()->child()->geometry().bottom() - 1, inner);
        QVERIFY(empty.verticalScrollBar()->maximum() > 0);
        QVERIFY(empty.card()->isDashed());
        QVERIFY(empty.card()->width() <= 360);
    }

    void aTallAreaCentresTheBlock()
    {
        VEmptyState empty(QStringLiteral("No orders yet"));
        empty.resize(600, 800);
        empty.show();
        QVERIFY(QTest::qWaitForWindowExposed(&empty));
        const QRect card = empty.card()->geometry();
        // Half of 800 and, below, half of 600. The tolerance of 2 absorbs the rounding of centring
        // and of QRect::center(), which yields whole pixels.
        QVERIFY(std::abs(card.center().y() - 400) <= 2);
        QVERIFY(std::abs(card.center().x() - 300) <= 2);
    }

    void shimmerPlaceholders_data()
    {
        QTest::addColumn<VShimmerType>("type");
        QTest::addColumn<int>("count");
        QTest::addColumn<std::optional<qreal>>("itemHeight");
        QTest::addColumn<int>("items");
        QTest::addColumn<qreal>("itemHeightDrawn");
        // With no height given a list row counts as 72 and is drawn at 0.7 of that, 50.4. A given
        // 60 is scaled the same way, to 42, whereas a card draws its height unscaled.
        QTest::newRow("list of six") << VShimmerType::list << 6 << std::optional<qreal>() << 6 << 0.7 * 72;
        QTest::newRow("short list") << VShimmerType::list << 4 << std::optional<qreal>(60.0) << 4 << 0.7 * 60;
        QTest::newRow("card ignores the count") << VShimmerType::card << 6 << std::optional<qreal>(120.0) << 1 << 120.0;
        QTest::newRow("card default") << VShimmerType::card << 4 << std::optional<qreal>() << 1 << 160.0;
        // 412 wide: two cells of 200 with a 12 gap, each 200 / 0.85 high, whatever height is asked.
        QTest::newRow("grid") << VShimmerType::grid << 5 << std::optional<qreal>(100.0) << 5 << 200 / 0.85;
    }

    void shimmerPlaceholders()
    {
        QFETCH(VShimmerType, type);
        QFETCH(int, count);
        QFETCH(std::optional<qreal>, itemHeight);
        QFETCH(int, items);
        QFETCH(qreal, itemHeightDrawn);
        VLoadingShimmer shimmer({.type = type, .count = count, .itemHeight = itemHeight});
        const QList<QRectF> rects = shimmer.itemRects(412);
        QCOMPARE(rects.size(), items);
        for (const QRectF &r : rects)
            QVERIFY(qFuzzyCompare(r.height(), itemHeightDrawn));
        if (type == VShimmerType::list) {
            for (int i = 1; i < rects.size(); ++i)
                QVERIFY(qFuzzyCompare(rects[i].top() - rects[i - 1].bottom(), 12.0));
            // The height is rounded up so that the last row is not cut off. Six rows of 50.4 with
            // five gaps of 12 make 362.4, so 363.
            QCOMPARE(shimmer.heightForWidth(412), int(std::ceil(items * itemHeightDrawn + (items - 1) * 12)));
            // Each row: a square, a full bar and a short one.
            QCOMPARE(shimmer.shapes(412).size(), 3 * items);
        }
        if (type == VShimmerType::grid) {
            // The second cell starts after one cell and one gap, 200 + 12. With two cells to a
            // row, index 2 opens the second row and index 4, the odd one out, opens the third at
            // the left edge.
            QVERIFY(qFuzzyCompare(rects[1].left(), 212.0));
            QVERIFY(qFuzzyCompare(rects[2].top() - rects[0].bottom(), 12.0));
            QCOMPARE(rects[4].left(), 0.0);
        }
    }

    void theShimmerSweepsOnlyWhileShown()
    {
        VLoadingShimmer shimmer;
        // No event loop runs between these steps, because show() and hide() deliver their events
        // before they return.
        QVERIFY(!shimmer.isSweeping());
        shimmer.show();
        QVERIFY(shimmer.isSweeping());
        shimmer.hide();
        QVERIFY(!shimmer.isSweeping());
    }
};

VELMORA_TEST_MAIN(VFeedbackControlsTest)
#include "tst_v_feedback_controls.moc"
