/*
 * Clicks, presses keys and calls tap() on tap areas and cards to pin down when an action runs and
 * when a card looks pressed. A tap needs a left press and a release inside, or one of three keys
 * where the area takes keys. An area without an action is inert: it shows no pointing hand, cannot
 * be reached with Tab and leaves presses to its parent. Actions count their runs in local
 * variables, which the cases compare after the events have been delivered.
 */
#include "shared/widgets/v_tap_area.h"
#include "shared/widgets/v_tap_card.h"
#include "support/test_main.h"

#include <QMouseEvent>
#include <QTest>

using namespace velmora;

class VTapAreaTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void aTapEndsInsideWithTheLeftButton_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("gesture");
        QTest::addColumn<bool>("fires");
        QTest::addColumn<bool>("pointing");
        QTest::newRow("click") << "action" << "click" << true << true;
        QTest::newRow("released outside: taken back") << "action" << "out" << false << true;
        QTest::newRow("right button") << "action" << "right" << false << true;
        QTest::newRow("no action") << "none" << "click" << false << false;
        QTest::newRow("action given later") << "late" << "click" << true << true;
        QTest::newRow("action taken away") << "taken" << "click" << false << false;
    }

    void aTapEndsInsideWithTheLeftButton()
    {
        QFETCH(QString, setup);
        QFETCH(QString, gesture);
        QFETCH(bool, fires);
        QFETCH(bool, pointing);
        int runs = 0;
        const std::function<void()> action = [&runs] { ++runs; };
        QWidget window;
        // The "late" and "none" setups both start with an empty function; only "late" is given an
        // action afterwards.
        auto *area = new VTapArea(setup == "action" || setup == "taken" ? action : std::function<void()>(), &window);
        if (setup == "late")
            area->setOnTap(action);
        // An empty function takes the action away again, and the pointing hand has to go with it.
        if (setup == "taken")
            area->setOnTap({});
        area->setGeometry(0, 0, 120, 40);
        window.resize(200, 100);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        const QPoint inside = area->rect().center();
        if (gesture == "click") {
            QTest::mouseClick(area, Qt::LeftButton, {}, inside);
        } else if (gesture == "right") {
            QTest::mouseClick(area, Qt::RightButton, {}, inside);
        } else {
            QTest::mousePress(area, Qt::LeftButton, {}, inside);
            // The release goes to the area that was pressed, but at x = 150 on an area 120 wide,
            // which is how a user takes a press back.
            QTest::mouseRelease(area, Qt::LeftButton, {}, QPoint(area->width() + 30, inside.y()));
        }
        QCOMPARE(runs, fires ? 1 : 0);
        // cursor() falls back to the parent's shape when a widget has none of its own, so the
        // attribute is checked too: the hand must be set on the area itself, and be unset again
        // without an action.
        QCOMPARE(area->testAttribute(Qt::WA_SetCursor) && area->cursor().shape() == Qt::PointingHandCursor, pointing);
    }

    void keysTapOnlyAnAreaThatTakesThem_data()
    {
        QTest::addColumn<bool>("keys");
        QTest::addColumn<bool>("action");
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("fires");
        QTest::addColumn<bool>("tabbable");
        QTest::newRow("space") << true << true << int(Qt::Key_Space) << true << true;
        QTest::newRow("return") << true << true << int(Qt::Key_Return) << true << true;
        QTest::newRow("enter") << true << true << int(Qt::Key_Enter) << true << true;
        QTest::newRow("another key") << true << true << int(Qt::Key_A) << false << true;
        QTest::newRow("no action") << true << false << int(Qt::Key_Space) << false << false;
        QTest::newRow("keys not taken") << false << true << int(Qt::Key_Space) << false << false;
    }

    void keysTapOnlyAnAreaThatTakesThem()
    {
        QFETCH(bool, keys);
        QFETCH(bool, action);
        QFETCH(int, key);
        QFETCH(bool, fires);
        QFETCH(bool, tabbable);
        int runs = 0;
        QWidget window;
        auto *area = new VTapArea(action ? std::function<void()>([&runs] { ++runs; }) : std::function<void()>(), &window,
                                  {.keys = keys});
        area->setGeometry(0, 0, 120, 40);
        // Tests the Tab bit alone, so a wider policy that includes Tab passes as well.
        QCOMPARE(bool(area->focusPolicy() & Qt::TabFocus), tabbable);
        // The key is sent straight to the area, so the window need not be shown or the area
        // focused. An area that does not take keys must therefore ignore the key itself, and not
        // just stay out of the Tab order.
        QTest::keyClick(area, Qt::Key(key));
        QCOMPARE(runs, fires ? 1 : 0);
    }

    // A press on an area that takes presses stays with it only while it has an action: without
    // one, the card under it gets the press.
    void pressIsTakenOnlyWithAnAction_data()
    {
        QTest::addColumn<bool>("action");
        QTest::newRow("with an action") << true;
        QTest::newRow("without") << false;
    }

    void pressIsTakenOnlyWithAnAction()
    {
        QFETCH(bool, action);
        class Card : public QWidget {
        public:
            int presses = 0;

        protected:
            // Qt hands a mouse press the area does not accept on to its parent, so this counts
            // exactly the presses the area let through.
            void mousePressEvent(QMouseEvent *) override { ++presses; }
        };
        Card card;
        auto *area = new VTapArea(action ? std::function<void()>([] {}) : std::function<void()>(), &card, {.takesPress = true});
        area->setGeometry(0, 0, 120, 40);
        card.resize(200, 100);
        card.show();
        QVERIFY(QTest::qWaitForWindowExposed(&card));
        QTest::mousePress(area, Qt::LeftButton, {}, area->rect().center());
        // Checked before the release, since only the press decides who owns the gesture.
        QCOMPARE(card.presses, action ? 0 : 1);
        QTest::mouseRelease(area, Qt::LeftButton, {}, area->rect().center());
    }

    // A card shows its pressed face from a left press until that button comes up, wherever the
    // release lands; a press of another button leaves it as it is.
    void aCardIsPressedWhileTheLeftButtonIsDown_data()
    {
        QTest::addColumn<int>("button");
        QTest::addColumn<bool>("releasedInside");
        QTest::addColumn<bool>("pressedWhileDown");
        QTest::addColumn<int>("taps");
        QTest::newRow("left, released inside") << int(Qt::LeftButton) << true << true << 1;
        QTest::newRow("left, released outside") << int(Qt::LeftButton) << false << true << 0;
        QTest::newRow("right") << int(Qt::RightButton) << true << false << 0;
    }

    void aCardIsPressedWhileTheLeftButtonIsDown()
    {
        QFETCH(int, button);
        QFETCH(bool, releasedInside);
        QFETCH(bool, pressedWhileDown);
        QFETCH(int, taps);
        int runs = 0;
        QWidget window;
        auto *card = new VTapCard([&runs] { ++runs; }, &window);
        card->setGeometry(0, 0, 120, 40);
        window.resize(200, 100);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QPoint inside = card->rect().center();
        QTest::mousePress(card, Qt::MouseButton(button), {}, inside);
        QCOMPARE(card->pressed(), pressedWhileDown);
        // Released outside means x = 150 on a card 120 wide. The pressed face must clear there
        // too, although no tap is counted; otherwise the card would stay pressed after a press
        // that was taken back.
        QTest::mouseRelease(card, Qt::MouseButton(button), {}, releasedInside ? inside : QPoint(card->width() + 30, inside.y()));
        QVERIFY(!card->pressed());
        QCOMPARE(runs, taps);
    }

    // An action may give the area another action while it runs, and still read what it holds.
    void anActionMayReplaceItself()
    {
        QWidget window;
        const QString label = QStringLiteral("held by the first action");
        qsizetype first = 0;
        int second = 0;
        auto *area = new VTapArea({}, &window);
        // The action holds its own copy of label and replaces itself before reading it. That works
        // only if the area keeps the running function alive until it returns; destroying it inside
        // setOnTap would take label away in the middle of the call.
        area->setOnTap([area, label, &first, &second] {
            area->setOnTap([&second] { ++second; });
            first += label.size();
        });
        area->tap();
        // The second tap runs the replacement: first stays at one label length, 24, and second
        // becomes 1.
        area->tap();
        QCOMPARE(first, label.size());
        QCOMPARE(second, 1);
    }
};

VELMORA_TEST_MAIN(VTapAreaTest)
#include "tst_v_tap_area.moc"
