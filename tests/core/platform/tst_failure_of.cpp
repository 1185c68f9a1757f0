// A step awaited for its failure's text: none when it went through, what() of a standard
// exception, and a fixed text for anything else; it never throws.
#include "core/platform/failure_of.h"
#include "support/test_main.h"

#include <QCoroTimer>
#include <QTest>

#include <stdexcept>

using namespace velmora;

namespace {

enum class Ending { through, standard, other };

QCoro::Task<void> step(Ending ending)
{
    co_await QCoro::sleepFor(std::chrono::milliseconds(1));
    if (ending == Ending::standard)
        throw std::runtime_error("no such stock take");
    if (ending == Ending::other)
        throw 42;
}

} // namespace

Q_DECLARE_METATYPE(Ending)

class FailureOfTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void failureText_data()
    {
        QTest::addColumn<Ending>("ending");
        QTest::addColumn<QString>("expected"); // null: no failure
        QTest::newRow("went through") << Ending::through << QString();
        QTest::newRow("standard exception") << Ending::standard << QStringLiteral("no such stock take");
        QTest::newRow("anything else") << Ending::other << QStringLiteral("Unknown error");
    }

    void failureText()
    {
        QFETCH(Ending, ending);
        QFETCH(QString, expected);
        const std::optional<QString> failure = QCoro::waitFor(failureOf(step(ending)));
        QCOMPARE(failure.has_value(), !expected.isNull());
        if (failure)
            QCOMPARE(*failure, expected);
    }

    // The exception itself comes back, whether the work threw while it ran or before it began, so
    // that the caller can rethrow it as it was.
    void theExceptionComesBackAsThrown_data()
    {
        QTest::addColumn<int>("when"); // 0: never, 1: while running, 2: on starting
        QTest::newRow("went through") << 0;
        QTest::newRow("while running") << 1;
        QTest::newRow("on starting") << 2;
    }

    void theExceptionComesBackAsThrown()
    {
        QFETCH(int, when);
        int started = 0;
        const Thrown thrown = QCoro::waitFor(exceptionOf([when, &started]() -> QCoro::Task<void> {
            ++started;
            if (when == 2)
                throw std::logic_error("refused at once");
            return step(when == 1 ? Ending::standard : Ending::through);
        }));
        QCOMPARE(started, 1);
        QCOMPARE(bool(thrown.failure), when != 0);
        if (!thrown.failure)
            return;
        try {
            std::rethrow_exception(thrown.failure);
        } catch (const std::runtime_error &e) {
            QCOMPARE(when, 1);
            QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("no such stock take"));
        } catch (const std::logic_error &e) {
            QCOMPARE(when, 2);
            QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("refused at once"));
        }
    }
};

VELMORA_TEST_GUILESS_MAIN(FailureOfTest)
#include "tst_failure_of.moc"
