/*
 * Checks the hub's grid arithmetic as plain functions of the page width, with no window or screen.
 */
#include "features/more/ui/module_hub.h"
#include "support/test_main.h"

#include <QTest>

using namespace velmora;

class ModuleHubTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void grid_data()
    {
        QTest::addColumn<qreal>("pageWidth");
        QTest::addColumn<int>("columns");
        QTest::addColumn<qreal>("tileWidth");
        QTest::newRow("phone 360") << 360.0 << 2 << 158.0;
        QTest::newRow("tablet 1000 less the sidebar") << 740.0 << 5 << 132.0;
        QTest::newRow("exactly one tile and a gap") << 204.0 << 1 << 172.0;
        // One more pixel than the row above adds a column. The figures fit 32 taken off the page
        // and gaps of 12: (205 - 32 - 12) / 2 = 80.5, and for 740, (708 - 48) / 5 = 132.
        QTest::newRow("just over") << 205.0 << 2 << 80.5;
        QTest::newRow("narrow") << 100.0 << 1 << 68.0;
        QTest::newRow("no room") << 20.0 << 1 << 0.0;
    }

    void grid()
    {
        QFETCH(qreal, pageWidth);
        QFETCH(int, columns);
        QFETCH(qreal, tileWidth);
        QCOMPARE(HubGrid::columnCount(pageWidth), columns);
        QCOMPARE(HubGrid::tileWidth(pageWidth), tileWidth);
        QVERIFY(HubGrid::tileWidth(pageWidth) <= HubGrid::maxTileWidth + HubGrid::spacing);
    }
};

VELMORA_TEST_MAIN(ModuleHubTest)
#include "tst_module_hub.moc"
