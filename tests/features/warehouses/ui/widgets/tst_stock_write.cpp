// How a warehouse screen's write ends: the store's refusal in its own words, any other failure
// kept for its "Error: " text, and a write that went through with what it gave back.
#include "core/platform/exception_text.h"
#include "features/warehouses/ui/widgets/stock_write.h"
#include "support/test_main.h"

#include <QCoroTimer>
#include <QTest>
#include <QWidget>

#include <stdexcept>

using namespace velmora;

namespace {

// The ways a write can end here: with a value, with the store's own exception, or with another
// one.
enum class Ending { through, refused, failed };

// Sleeps first so that the task really suspends: an exception then comes out of a later
// resumption, and attemptStockWrite has to catch it while awaiting, not at the call.
QCoro::Task<int> write(Ending ending)
{
    co_await QCoro::sleepFor(std::chrono::milliseconds(1));
    if (ending == Ending::refused)
        throw WarehouseException(QStringLiteral("المستودع غير موجود"));
    if (ending == Ending::failed)
        throw std::runtime_error("database is locked");
    co_return 7;
}

// The same endings without a value: the 7 is dropped, and an exception of the inner task passes on
// through co_await.
QCoro::Task<void> writeNothing(Ending ending)
{
    auto inner = write(ending);
    co_await inner;
}

} // namespace

Q_DECLARE_METATYPE(Ending)

class StockWriteTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // At most one of the two texts is filled in a row; an empty one means that kind of failure
    // must be absent.
    void endingIsKept_data()
    {
        QTest::addColumn<Ending>("ending");
        QTest::addColumn<bool>("failed");
        QTest::addColumn<QString>("refusal");
        QTest::addColumn<QString>("otherFailure");
        QTest::newRow("went through") << Ending::through << false << QString() << QString();
        QTest::newRow("refused by the store") << Ending::refused << true << QStringLiteral("المستودع غير موجود") << QString();
        QTest::newRow("failed otherwise") << Ending::failed << true << QString() << QStringLiteral("database is locked");
    }

    void endingIsKept()
    {
        QFETCH(Ending, ending);
        QFETCH(bool, failed);
        QFETCH(QString, refusal);
        QFETCH(QString, otherFailure);
        QWidget context; // outside any scope: only a refusal's text may be asked for

        // Each attempt gets a fresh task. A value must be present exactly when nothing failed.
        const StockWriteOutcome<int> valued = QCoro::waitFor(attemptStockWrite(write(ending)));
        QCOMPARE(valued.failed(), failed);
        QCOMPARE(valued.value.has_value(), !failed);
        if (!failed)
            QCOMPARE(*valued.value, 7);
        QCOMPARE(valued.refusal.value_or(QString()), refusal);
        if (valued.refusal)
            QCOMPARE(valued.text(&context), refusal);
        // A refusal must not be kept as a failure as well, so this is null for the refused row.
        QCOMPARE(bool(valued.failure), !otherFailure.isEmpty());
        if (valued.failure)
            QCOMPARE(exceptionText(valued.failure), otherFailure);

        const StockWriteOutcome<void> plain = QCoro::waitFor(attemptStockWrite(writeNothing(ending)));
        QCOMPARE(plain.failed(), failed);
        QCOMPARE(plain.refusal.value_or(QString()), refusal);
        QCOMPARE(bool(plain.failure), !otherFailure.isEmpty());
    }
};

VELMORA_TEST_MAIN(StockWriteTest)
#include "tst_stock_write.moc"
