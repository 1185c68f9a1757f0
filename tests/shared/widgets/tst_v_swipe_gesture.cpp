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
        QTest::newRow("still") << Qt::LeftToRight << 0 << 0 << true << qreal(-1) << true;
        QTest::newRow("towards the start") << Qt::LeftToRight << -30 << 4 << true << qreal(30) << false;
        QTest::newRow("towards the start, right to left") << Qt::RightToLeft << 30 << 0 << true << qreal(30) << false;
        QTest::newRow("towards the end") << Qt::LeftToRight << 30 << 0 << true << qreal(-1) << true;
        QTest::newRow("within the slop") << Qt::LeftToRight << -VSwipeGesture::slop << 0 << true << qreal(-1) << true;
        QTest::newRow("mostly down") << Qt::LeftToRight << -20 << 25 << true << qreal(-1) << true;
        QTest::newRow("row busy") << Qt::LeftToRight << -30 << 0 << false << qreal(-1) << true;
    }

    void aSidewaysMoveTowardsTheStartIsADragAndAnyOtherReleaseATap()
    {
        QFETCH(Qt::LayoutDirection, direction);
        QFETCH(int, dx);
        QFETCH(int, dy);
        QFETCH(bool, enabled);
        QFETCH(qreal, pull);
        QFETCH(bool, tapped);
        QWidget card;
        card.setLayoutDirection(direction);
        card.resize(300, 60);
        qreal pulled = -1;
        int releases = 0;
        int taps = 0;
        new VSwipeGesture(&card, {.enabled = [enabled] { return enabled; },
                                  .pulled = [&pulled](qreal p) { pulled = p; },
                                  .released = [&releases] { ++releases; },
                                  .tapped = [&taps] { ++taps; }});
        pressMoveRelease(&card, dx, dy);
        QCOMPARE(pulled, pull);
        QCOMPARE(releases, pull < 0 ? 0 : 1);
        QCOMPARE(taps, tapped ? 1 : 0);
    }
};

VELMORA_TEST_MAIN(VSwipeGestureTest)
#include "tst_v_swipe_gesture.moc"
