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
};

VELMORA_TEST_GUILESS_MAIN(FailureOfTest)
#include "tst_failure_of.moc"
