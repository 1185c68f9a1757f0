/*
 * Sends hand-made mouse events to a card watched by a VSwipeGesture and checks which of its hooks
 * run. A drag towards the start calls pulled and then released, and another release calls tapped;
 * the two outcomes exclude each other. The second case lays a child over the card that keeps its
 * mouse events, to see whether a drag can begin on it and who receives the release. The pulled
 * value starts at -1, so finding -1 afterwards means the hook never ran.
 */
#include "shared/widgets/v_swipe_gesture.h"
#include "support/test_main.h"

#include <QMouseEvent>
#include <QTest>
#include <QWidget>

using namespace velmora;

class VSwipeGestureTest : public QObject {
    Q_OBJECT

    // A press at the card's centre, one move by (dx, dy), and the release where the move ended.
    static void pressMoveRelease(QWidget *card, int dx, int dy)
    {
        const QPointF from = QRectF(card->rect()).center();
        const QPointF to = from + QPointF(dx, dy);
        QMouseEvent press(QEvent::MouseButtonPress, from, card->mapToGlobal(from), Qt::LeftButton, Qt::LeftButton, {});
        QCoreApplication::sendEvent(card, &press);
        // A move is caused by no button, so the left one appears only among those held down; the
        // release below has it the other way round. sendEvent returns after delivery, so the hooks
        // have run by the time this helper ends.
        QMouseEvent move(QEvent::MouseMove, to, card->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, {});
        QCoreApplication::sendEvent(card, &move);
        QMouseEvent release(QEvent::MouseButtonRelease, to, card->mapToGlobal(to), Qt::LeftButton, Qt::NoButton, {});
        QCoreApplication::sendEvent(card, &release);
    }

private Q_SLOTS:
    void aSidewaysMoveTowardsTheStartIsADragAndAnyOtherReleaseATap_data()
    {
        QTest::addColumn<Qt::LayoutDirection>("direction");
        QTest::addColumn<int>("dx");
        QTest::addColumn<int>("dy");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<qreal>("pull"); // -1: never pulled
        QTest::addColumn<bool>("tapped");
        QTest::addColumn<bool>("sidewaysOnly");
        QTest::newRow("still") << Qt::LeftToRight << 0 << 0 << true << qreal(-1) << true << true;
        // The pull is the sideways distance towards the start, positive in both directions: -30
        // from left to right and +30 from right to left both give 30, and the 4 pixels down add
        // nothing.
        QTest::newRow("towards the start") << Qt::LeftToRight << -30 << 4 << true << qreal(30) << false << true;
        QTest::newRow("towards the start, right to left") << Qt::RightToLeft << 30 << 0 << true << qreal(30) << false << true;
        QTest::newRow("towards the end") << Qt::LeftToRight << 30 << 0 << true << qreal(-1) << true << true;
        // A move of exactly the slop is still a tap; a drag has to go further.
        QTest::newRow("within the slop") << Qt::LeftToRight << -VSwipeGesture::slop << 0 << true << qreal(-1) << true << true;
        // 25 down outweighs 20 sideways, so with sidewaysOnly this is no drag. The next row makes
        // the same move without that option and is pulled by 20.
        QTest::newRow("mostly down") << Qt::LeftToRight << -20 << 25 << true << qreal(-1) << true << true;
        QTest::newRow("mostly down, any slant taken") << Qt::LeftToRight << -20 << 25 << true << qreal(20) << false << false;
        // A gesture that is not enabled gives up only the drag: the release still counts as a tap.
        QTest::newRow("row busy") << Qt::LeftToRight << -30 << 0 << false << qreal(-1) << true << true;
    }

    void aSidewaysMoveTowardsTheStartIsADragAndAnyOtherReleaseATap()
    {
        QFETCH(Qt::LayoutDirection, direction);
        QFETCH(int, dx);
        QFETCH(int, dy);
        QFETCH(bool, enabled);
        QFETCH(qreal, pull);
        QFETCH(bool, tapped);
        QFETCH(bool, sidewaysOnly);
        QWidget card;
        card.setLayoutDirection(direction);
        card.resize(300, 60);
        qreal pulled = -1;
        int releases = 0;
        int taps = 0;
        new VSwipeGesture(&card, {.enabled = [enabled] { return enabled; },
                                  .pulled = [&pulled](qreal p) { pulled = p; },
                                  .released = [&releases] { ++releases; },
                                  .tapped = [&taps] { ++taps; }},
                          {.sidewaysOnly = sidewaysOnly});
        pressMoveRelease(&card, dx, dy);
        QCOMPARE(pulled, pull);
        // A drag ends in exactly one released call, and a release after no drag makes none.
        QCOMPARE(releases, pull < 0 ? 0 : 1);
        QCOMPARE(taps, tapped ? 1 : 0);
    }

    // A card whose children take presses (a card of buttons and texts) is dragged from them only
    // when asked; without a tap hook a release that was no drag is the card's own.
    void childrenAndReleasesWithoutATapHook_data()
    {
        QTest::addColumn<bool>("watchChildren");
        QTest::addColumn<int>("dx");
        QTest::addColumn<qreal>("pull"); // -1: never pulled
        QTest::addColumn<bool>("releaseReachesTheChild");
        QTest::newRow("child watched, dragged") << true << -30 << qreal(30) << false;
        QTest::newRow("child watched, still") << true << 0 << qreal(-1) << true;
        QTest::newRow("child not watched") << false << -30 << qreal(-1) << true;
    }

    void childrenAndReleasesWithoutATapHook()
    {
        QFETCH(bool, watchChildren);
        QFETCH(int, dx);
        QFETCH(qreal, pull);
        QFETCH(bool, releaseReachesTheChild);
        class Child : public QWidget {
        public:
            using QWidget::QWidget;
            int releases = 0;

        protected:
            // Takes its presses, as a button does, so they never reach the card by themselves.
            void mousePressEvent(QMouseEvent *) override {}
            void mouseMoveEvent(QMouseEvent *) override {}
            void mouseReleaseEvent(QMouseEvent *) override { ++releases; }
        };
        QWidget card;
        card.resize(300, 60);
        auto *child = new Child(&card);
        // The child covers the whole card, so there is no bare part of the card to press.
        child->setGeometry(card.rect());
        qreal pulled = -1;
        // Only pulled is given. The dragged row still expects a pull of 30, so a missing enabled
        // hook counts as enabled, and the missing released hook must be tolerated.
        new VSwipeGesture(&card, {.pulled = [&pulled](qreal p) { pulled = p; }}, {.watchChildren = watchChildren});
        pressMoveRelease(child, dx, 0);
        QCOMPARE(pulled, pull);
        // The release that ends a drag is kept from the child, so a button under the finger would
        // not click as well. A release without a drag must still reach it.
        QCOMPARE(child->releases, releaseReachesTheChild ? 1 : 0);
    }
};

VELMORA_TEST_MAIN(VSwipeGestureTest)
#include "tst_v_swipe_gesture.moc"
