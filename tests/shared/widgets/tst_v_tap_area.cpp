#include "shared/widgets/v_tap_area.h"
#include "support/test_main.h"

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
        auto *area = new VTapArea(setup == "action" || setup == "taken" ? action : std::function<void()>(), &window);
        if (setup == "late")
            area->setOnTap(action);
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
            QTest::mouseRelease(area, Qt::LeftButton, {}, QPoint(area->width() + 30, inside.y()));
        }
        QCOMPARE(runs, fires ? 1 : 0);
        QCOMPARE(area->testAttribute(Qt::WA_SetCursor) && area->cursor().shape() == Qt::PointingHandCursor, pointing);
    }

    // A list row tapped from the keyboard: only with the keys option, and only by Space and Enter.
    void keysTapOnlyWhereAsked_data()
    {
        QTest::addColumn<bool>("keys");
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("fires");
        QTest::newRow("space") << true << int(Qt::Key_Space) << true;
        QTest::newRow("return") << true << int(Qt::Key_Return) << true;
        QTest::newRow("enter") << true << int(Qt::Key_Enter) << true;
        QTest::newRow("another key") << true << int(Qt::Key_A) << false;
        QTest::newRow("no keys option") << false << int(Qt::Key_Space) << false;
    }

    void keysTapOnlyWhereAsked()
    {
        QFETCH(bool, keys);
        QFETCH(int, key);
        QFETCH(bool, fires);
        int runs = 0;
        QWidget window;
        auto *area = new VTapArea([&runs] { ++runs; }, &window, {.keys = keys});
        area->setGeometry(0, 0, 120, 40);
        QCOMPARE(area->focusPolicy(), keys ? Qt::TabFocus : Qt::NoFocus);
        QTest::keyClick(area, Qt::Key(key));
        QCOMPARE(runs, fires ? 1 : 0);
    }
};

VELMORA_TEST_MAIN(VTapAreaTest)
#include "tst_v_tap_area.moc"
