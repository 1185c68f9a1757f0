// A callback bound to an object's life runs while the object lives and is a no-op after it is gone.
#include "core/utils/while_alive.h"
#include "support/test_main.h"

#include <QTest>

#include <functional>
#include <memory>

using namespace velmora;

class WhileAliveTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void runsOnlyWhileTheOwnerLives()
    {
        auto owner = std::make_unique<QObject>();
        int calls = 0;
        std::function<void(int)> callback = whileAlive(owner.get(), [&calls](int step) { calls += step; });
        callback(2);
        QCOMPARE(calls, 2);
        owner.reset();
        // The call after the reset must not reach the lambda: had it run, calls would be 7 rather
        // than 2.
        callback(5);
        QCOMPARE(calls, 2);
    }

    void aValueIsEmptyOnceTheOwnerIsGone()
    {
        auto owner = std::make_unique<QObject>();
        std::function<QString(const QString &)> name = whileAlive(owner.get(), [](const QString &s) -> QString { return s + "!"; });
        QCOMPARE(name(QStringLiteral("till")), QStringLiteral("till!"));
        owner.reset();
        // The wrapped lambda returns a QString, so a skipped call still has to hand one back; an
        // empty one is easily told from the "till!" above.
        QVERIFY(name(QStringLiteral("till")).isEmpty());
    }

    void movesOnlyCallablesKeepTheirState()
    {
        QObject owner;
        auto held = std::make_unique<int>(7);
        // Kept in auto because std::function takes only copyable callables, and a lambda that
        // holds a unique_ptr can only be moved.
        auto callback = whileAlive(&owner, [held = std::move(held)] { return *held; });
        QCOMPARE(callback(), 7);
    }
};

VELMORA_TEST_GUILESS_MAIN(WhileAliveTest)
#include "tst_while_alive.moc"
