// The printing facade: the thermal path that cannot reach a printer here, the printer scan that
// never fails, and the one print service of a scope.
#include "core/platform/debug_log.h"
#include "features/pos/data/print_service.h"
#include "support/test_environment.h"
#include "support/test_main.h"

#include <QTest>

#include <stdexcept>

using namespace velmora;

namespace {

// Gives the scan a fixed answer to the support question, so its three outcomes can be tested
// without a radio.
class ScriptedBluetooth : public BluetoothAdapter {
public:
    enum class Answer { unsupported, supported, fails };
    explicit ScriptedBluetooth(Answer answer) : _answer(answer) {}
    QCoro::Task<bool> isSupported() override
    {
        // The co_return below makes this a coroutine, so the exception is kept in the task and
        // comes out where the answer is awaited, not where the question is asked.
        if (_answer == Answer::fails)
            throw std::runtime_error("radio gone");
        co_return _answer == Answer::supported;
    }

private:
    Answer _answer;
};

class NeverOpened : public SystemPrintDialog {
public:
    // The thermal test never reaches this; the A4 service merely needs a dialog to be constructed
    // with.
    QCoro::Task<bool> open(QString, QPageSize, PaintPage, std::shared_ptr<CancelToken>) override { co_return false; }
};

// Turns a print task into comparable text: "done", or the message of a PrintException. Other
// exceptions pass through to the caller. The task is taken by value, so this coroutine owns it
// while waiting.
QCoro::Task<QString> outcomeOf(QCoro::Task<> task)
{
    try {
        co_await task;
        co_return QStringLiteral("done");
    } catch (const PrintException &e) {
        co_return e.message();
    }
}

} // namespace

class PrintServiceTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void theThermalPathIsNotConnected()
    {
        PrintService service(std::make_shared<ThermalPrinterService>(),
                             std::make_shared<A4PrinterService>(std::make_shared<NeverOpened>()));
        QCOMPARE(QCoro::waitFor(outcomeOf(service.printThermal())), QStringLiteral("Not connected to a printer"));
    }

    void aScanFindsNothingAndSaysWhy_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("line");
        QTest::newRow("no Bluetooth") << int(ScriptedBluetooth::Answer::unsupported)
                                      << "ThermalPrinterService: Bluetooth not supported";
        QTest::newRow("Bluetooth off") << int(ScriptedBluetooth::Answer::supported)
                                       << "ThermalPrinterService: Bluetooth adapter is off";
        // The tail "radio gone" is the what() text thrown by ScriptedBluetooth, so this row also
        // shows that the scan passes the cause on.
        QTest::newRow("question fails") << int(ScriptedBluetooth::Answer::fails) << "ThermalPrinterService: scan error: radio gone";
    }

    void aScanFindsNothingAndSaysWhy()
    {
        QFETCH(int, answer);
        QFETCH(QString, line);
        // Capture starts before the scan, so the line written during it is caught.
        DebugLogCapture log;
        ThermalPrinterService thermal(std::make_shared<ScriptedBluetooth>(ScriptedBluetooth::Answer(answer)));
        // The list is empty in all three rows, so the log line is what tells the causes apart.
        QVERIFY(QCoro::waitFor(thermal.scanBluetoothPrinters()).empty());
        QVERIFY2(log.contains(line), qPrintable(log.lines().join(QLatin1Char('\n'))));
    }

    void onThisPlatformTheScanFailsQuietly()
    {
        test::TestEnvironment env;
        ProviderScope scope;
        DebugLogCapture log;
        // Read through the provider, with no scripted adapter, so this exercises the adapter the
        // platform itself supplies.
        auto service = scope.read(printServiceProvider);
        QVERIFY(QCoro::waitFor(service->scanBluetoothPrinters()).empty());
        QVERIFY(log.contains(QStringLiteral("ThermalPrinterService: scan error: Bluetooth is not available on this platform")));
        // One service for the life of the scope, so its fonts are loaded once per run.
        QCOMPARE(scope.read(printServiceProvider), service);
        scope.disposeAll();
    }

    void withoutTheWidgetsThereIsNoDialogToPrintWith()
    {
        // The core library alone has no print dialog; the A4 print fails instead of pretending.
        test::TestEnvironment env;
        ProviderScope scope;
        ReceiptData receipt;
        receipt.labels = ReceiptLabels::english();
        // A lambda coroutine reaches its captures through the closure, not through its own frame.
        // The closure is therefore a named local that lives until waitFor returns; a temporary one
        // destroyed earlier would leave the captures dangling.
        auto attempt = [&scope, receipt]() -> QCoro::Task<QString> {
            try {
                // Both the call and the await sit inside the try, so a refusal is caught whichever
                // of them raises it.
                auto print = scope.read(printServiceProvider)->printA4(receipt);
                co_await print;
                co_return QStringLiteral("done");
            } catch (const PrintException &e) {
                co_return e.message();
            }
        };
        QCOMPARE(QCoro::waitFor(attempt()), QStringLiteral("No print dialog is available"));
        scope.disposeAll();
    }
};

VELMORA_TEST_MAIN(PrintServiceTest)
#include "tst_print_service.moc"
