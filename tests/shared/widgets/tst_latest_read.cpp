/*
 * Settles one awaited read by hand in four ways and checks which of its two callbacks runs, if
 * either. The promise finishes only after the owner has been destroyed or the read overtaken, and
 * an empty outcome stands for neither callback having run.
 */
#include "shared/widgets/latest_read.h"
#include "support/test_main.h"

#include <QPromise>
#include <QTest>

#include <memory>
#include <stdexcept>

using namespace velmora;

class LatestReadTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void onlyTheLatestReadOfALivingOwnerIsHandedOn_data()
    {
        QTest::addColumn<QString>("story");
        QTest::addColumn<QString>("outcome");
        QTest::newRow("answered") << "answered" << "loaded 7";
        QTest::newRow("failed") << "failed" << "failed the store is locked";
        QTest::newRow("owner gone before the answer") << "gone" << "";
        QTest::newRow("overtaken by a newer read") << "overtaken" << "";
    }

    void onlyTheLatestReadOfALivingOwnerIsHandedOn()
    {
        QFETCH(QString, story);
        QFETCH(QString, outcome);
        QPromise<int> promise;
        promise.start();
        auto owner = std::make_unique<QObject>();
        // Captured by reference in the check handed to the read, so flipping it later makes the
        // read already under way count as overtaken.
        bool latest = true;
        QString seen;
        auto reading = awaitLatestRead(
            owner.get(), promise.future(), [&latest] { return latest; }, [&seen](int value) { seen = "loaded " + QString::number(value); },
            [&seen](const QString &failure) { seen = "failed " + failure; });
        if (story == "failed")
            promise.setException(std::make_exception_ptr(std::runtime_error("the store is locked")));
        else
            promise.addResult(7);
        if (story == "gone")
            owner.reset();
        if (story == "overtaken")
            latest = false;
        promise.finish();
        // A dropped answer must still end the read. Waiting for that end is what makes an empty
        // outcome proof that nothing was called.
        QTRY_VERIFY(reading.isReady());
        QCOMPARE(seen, outcome);
    }
};

VELMORA_TEST_MAIN(LatestReadTest)
#include "tst_latest_read.moc"
