/*
 * Checks that DeviceInfo::init() keeps a device id already stored in the preferences and otherwise
 * makes one, a random UUID of 36 lower-case characters. Each row seeds the environment's
 * preferences, runs init(), then compares deviceId() with what a second store reads from the same
 * file and with the id after another init().
 */
#include "core/utils/device_info.h"
#include "support/test_environment.h"
#include "support/test_main.h"

#include <QTest>
#include <QUuid>

using namespace velmora;


class DeviceInfoTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initReadsOrMakesTheDeviceId_data()
    {
        QTest::addColumn<std::optional<QString>>("stored");
        QTest::addColumn<bool>("keepsStored");
        QTest::newRow("missing") << std::optional<QString>() << false;
        QTest::newRow("empty") << std::optional<QString>(QString()) << false;
        QTest::newRow("present") << std::optional<QString>(QStringLiteral("3b241101-e2bb-4255-8caf-4136c566a962")) << true;
    }

    void initReadsOrMakesTheDeviceId()
    {
        QFETCH(std::optional<QString>, stored);
        QFETCH(bool, keepsStored);
        test::TestEnvironment env;
        const QString key = QStringLiteral("velmora_device_id");
        // The missing row leaves the key absent, while the empty row stores an empty text; both
        // must end in a new id.
        if (stored)
            QVERIFY(QCoro::waitFor(env.preferences().setString(key, *stored)));

        QCoro::waitFor(DeviceInfo::init());
        const QString id = DeviceInfo::deviceId();
        if (keepsStored) {
            QCOMPARE(id, *stored);
        } else {
            QCOMPARE(id.size(), 36);
            QCOMPARE(QUuid::fromString(id).version(), QUuid::Random);
            QCOMPARE(id, id.toLower());
        }
        QVERIFY(QCoro::waitFor(env.preferences().flush()));
        // On disk, so the next start sends the same id.
        PreferenceStore reopened(env.preferences().filePath());
        QCOMPARE(reopened.string(key).value_or(QString()), id);

        // A second init() must find the id the first one stored, not make another.
        QCoro::waitFor(DeviceInfo::init());
        QCOMPARE(DeviceInfo::deviceId(), id);
    }
};

VELMORA_TEST_GUILESS_MAIN(DeviceInfoTest)
#include "tst_device_info.moc"
