/*
 * Plays short stories of showing, hiding and deleting a widget and counts the runs of the step
 * handed to afterFirstShow. The count is compared twice: before any event is processed, when it
 * must still be 0, and after the event loop has turned.
 */
#include "shared/widgets/after_first_show.h"
#include "support/test_main.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTest>
#include <QWidget>

#include <memory>

using namespace velmora;

class AfterFirstShowTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void theStepRunsOnceOnTheTurnAfterTheFirstShow_data()
    {
        QTest::addColumn<QString>("story");
        QTest::addColumn<int>("runsDuringShow");
        QTest::addColumn<int>("runsAfter");
        QTest::newRow("shown once") << "show" << 0 << 1;
        QTest::newRow("shown, hidden and shown again") << "show hide show" << 0 << 1;
        QTest::newRow("shown twice before the turn") << "show hide show before turn" << 0 << 1;
        QTest::newRow("never shown") << "none" << 0 << 0;
        QTest::newRow("gone before the turn") << "show delete" << 0 << 0;
    }

    void theStepRunsOnceOnTheTurnAfterTheFirstShow()
    {
        QFETCH(QString, story);
        QFETCH(int, runsDuringShow);
        QFETCH(int, runsAfter);
        int runs = 0;
        auto widget = std::make_unique<QWidget>();
        // The step writes to `runs` by reference, so `runs` is declared before the widget and
        // outlives it.
        afterFirstShow(widget.get(), [&runs] { ++runs; });
        if (story != "none")
            widget->show();
        QCOMPARE(runs, runsDuringShow);
        if (story == "show hide show before turn") {
            widget->hide();
            widget->show();
        }
        // The widget goes while its step is still pending; the 0 expected after processEvents()
        // shows the step is dropped with it.
        if (story == "show delete")
            widget.reset();
        QCoreApplication::processEvents();
        if (story == "show hide show") {
            widget->hide();
            widget->show();
            QCoreApplication::processEvents();
        }
        QCOMPARE(runs, runsAfter);
    }
};

VELMORA_TEST_MAIN(AfterFirstShowTest)
#include "tst_after_first_show.moc"
