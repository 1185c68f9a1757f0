// "Print Options": the A4 print and what each of its outcomes shows, the printer search, the
// controls held back while printing, both languages, and the system print preview it relies on.
#include "core/l10n/locale_provider.h"
#include "features/pos/ui/widgets/print_dialog.h"
#include "features/pos/ui/widgets/print_preview_dialog.h"
#include "features/pos/data/print_service.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_dialog.h"
#include "shared/widgets/v_icon_button.h"
#include "shared/widgets/v_text.h"
#include "shared/widgets/v_toast.h"
#include "support/test_environment.h"
#include "support/ui/session_fixture.h"
#include "support/test_main.h"

#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QTest>

#include <QCoroSignal>

using namespace velmora;

namespace {

// Holds an awaited answer back until the test releases it.
class Gate : public QObject {
    Q_OBJECT
public:
    // Counts waits that have begun, not releases, so a test can prove that the fake was reached
    // and how many times.
    int opened = 0;
    // The signal is not remembered: a release with nobody waiting is lost, and one release resumes
    // every wait pending at that moment. Tests therefore release only after the tap that starts
    // the wait.
    void release() { Q_EMIT released(); }
    QCoro::Task<> wait()
    {
        // Counted before the coroutine suspends, so the number is already right when the tap that
        // led here returns.
        ++opened;
        co_await qCoro(this, &Gate::released);
    }
Q_SIGNALS:
    void released();
};

// Stands in for the system print dialog: it records the job name, blocks on the gate, then gives
// the chosen answer.
class HeldPrintDialog : public SystemPrintDialog {
public:
    enum class Answer { print, cancel, fail };
    explicit HeldPrintDialog(Gate *gate) : _gate(gate) {}
    Answer answer = Answer::print;
    QString jobName;

    QCoro::Task<bool> open(QString name, QPageSize, PaintPage, std::shared_ptr<CancelToken>) override
    {
        jobName = name;
        // Copied before suspending, so changing the field while a print is held affects only the
        // next call.
        const Answer given = answer;
        auto held = _gate->wait();
        co_await held;
        // The outcome is delivered only after the release, which leaves the test time to inspect
        // the busy state first. A cancel returns false, while a failure surfaces as an exception
        // where the task is awaited.
        if (given == Answer::fail)
            throw PrintException(QStringLiteral("printer jammed"));
        co_return given == Answer::print;
    }

private:
    // Does not own the gate, which is a member of Screen, and becomes null when the gate is
    // destroyed.
    QPointer<Gate> _gate;
};

class HeldBluetooth : public BluetoothAdapter {
public:
    explicit HeldBluetooth(Gate *gate) : _gate(gate) {}
    QCoro::Task<bool> isSupported() override
    {
        auto held = _gate->wait();
        co_await held;
        // Once released, the radio reports itself as unsupported, so a search can only end without
        // a printer.
        co_return false;
    }

private:
    QPointer<Gate> _gate;
};

// A receipt with fixed values and no items or totals. Its labels are English even when the screen
// is Arabic, and its number yields the job name Receipt-0F3A9C7E that the tests expect.
ReceiptData receipt()
{
    ReceiptData r;
    r.receiptNumber = QStringLiteral("0F3A9C7E");
    r.date = QDateTime(QDate(2024, 5, 1), QTime(14, 30));
    r.labels = ReceiptLabels::english();
    r.paymentMethodLabel = r.labels.cash;
    return r;
}

// A screen in a window of its own scope, with a print dialog and a printer radio the test answers.
struct Screen {
    // Declaration order matters here: the gates must exist before the fakes that take their
    // addresses, and the fakes before the scope that holds them. Destruction runs the other way,
    // starting with the window.
    test::TestEnvironment env;
    Gate printGate;
    Gate scanGate;
    std::shared_ptr<HeldPrintDialog> printDialog = std::make_shared<HeldPrintDialog>(&printGate);
    // Both overrides must be in place before a dialog opens, so that a print or a search reaches
    // the held fakes and not real devices.
    ProviderScope scope{{systemPrintDialogProvider.overrideWithValue(printDialog),
                         bluetoothAdapterProvider.overrideWithValue(std::make_shared<HeldBluetooth>(&scanGate))}};
    QWidget window;

    explicit Screen(const QString &language)
    {
        // Blocks until the language is set, so a dialog opened later shows the right captions from
        // the start.
        QCoro::waitFor(scope.notifier(localeProvider)->setLocale(Locale(language)));
        scope.bind(&window);
        window.setLayoutDirection(language == QLatin1String("ar") ? Qt::RightToLeft : Qt::LeftToRight);
        window.resize(700, 620);
    }
    // Runs before any member is destroyed, so the scope is disposed while the window bound to it
    // still exists.
    ~Screen() { scope.disposeAll(); }

    bool show()
    {
        window.show();
        return QTest::qWaitForWindowExposed(&window);
    }
    PrintDialog *open()
    {
        PrintDialog *d = PrintDialog::open(&window, receipt());
        // Waits for the opening animation to end so that clicks land on a settled dialog. A
        // timeout only logs a warning, and the dialog is returned anyway.
        if (!QTest::qWaitFor([d] { return d->dialog()->progress() == 1.0; }))
            qWarning("the print dialog did not finish opening");
        return d;
    }
    QStringList toasts() const
    {
        QStringList messages;
        for (const VToast *t : window.findChildren<VToast *>())
            if (t->isVisible())
                messages.append(t->message());
        return messages;
    }
};

void tap(QWidget *w)
{
    // Sends a real mouse click, not a direct call, so a disabled button ignores it just as it
    // would for a user.
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
}

} // namespace

class PrintDialogTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void captionsFollowTheLanguage_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QStringList>("captions"); // title, A4, thermal, skip
        QTest::newRow("English") << "en" << QStringList{"Print Options", "A4 Printer", "Thermal Printer", "Skip"};
        QTest::newRow("Arabic") << "ar" << QStringList{"خيارات الطباعة", "طابعة A4", "طابعة حرارية", "تخطي"};
    }

    void captionsFollowTheLanguage()
    {
        QFETCH(QString, language);
        QFETCH(QStringList, captions);
        Screen screen(language);
        QVERIFY(screen.show());
        PrintDialog *d = screen.open();
        // Relies on the title being the first VText found in the dialog.
        QCOMPARE(d->findChildren<VText *>().first()->text(), captions[0]);
        QCOMPARE(d->a4Option()->title(), captions[1]);
        QCOMPARE(d->thermalOption()->title(), captions[2]);
        QCOMPARE(d->skipButton()->label(), captions[3]);
        QVERIFY(d->width() <= 420);
        QVERIFY(!d->errorBox()->isVisible());
        QVERIFY(!d->printerList()->isVisible());
        tap(d->skipButton());
        QVERIFY(d->dialog()->isFinished());
    }

    void anA4PrintEndsAsItsOutcomeSays_data()
    {
        QTest::addColumn<QString>("language");
        // Holds a HeldPrintDialog::Answer as an int, which the test casts back.
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("staysOpen");
        QTest::addColumn<QString>("toast");
        QTest::addColumn<QString>("error");
        QTest::newRow("printed") << "en" << int(HeldPrintDialog::Answer::print) << false << "Receipt printed successfully" << "";
        QTest::newRow("printed, Arabic") << "ar" << int(HeldPrintDialog::Answer::print) << false << "تمت طباعة الإيصال بنجاح"
                                         << "";
        // Closing the system dialog without printing is not reported as a printed receipt.
        QTest::newRow("cancelled") << "en" << int(HeldPrintDialog::Answer::cancel) << true << "" << "";
        // The prefix is translated, but the text after the colon is the exception's own message,
        // so it stays English in the Arabic row too.
        QTest::newRow("failed") << "en" << int(HeldPrintDialog::Answer::fail) << true << ""
                                << "Print failed: printer jammed";
        QTest::newRow("failed, Arabic") << "ar" << int(HeldPrintDialog::Answer::fail) << true << ""
                                        << "فشلت الطباعة: printer jammed";
    }

    void anA4PrintEndsAsItsOutcomeSays()
    {
        QFETCH(QString, language);
        QFETCH(int, answer);
        QFETCH(bool, staysOpen);
        QFETCH(QString, toast);
        QFETCH(QString, error);
        Screen screen(language);
        QVERIFY(screen.show());
        // Must be set before the tap, because the fake copies the answer as soon as it is opened.
        screen.printDialog->answer = HeldPrintDialog::Answer(answer);
        // Lasts a minute so that it cannot expire during the test. It must survive a cancel or a
        // failure, and give way to the new message after a successful print.
        VToast::show(&screen.window, QStringLiteral("an older message"), {.durationMs = 60000});
        PrintDialog *d = screen.open();
        tap(d->a4Option());
        QCOMPARE(screen.printGate.opened, 1);
        QCOMPARE(screen.printDialog->jobName, QStringLiteral("Receipt-0F3A9C7E"));

        // While the system dialog is open nothing else can be started or closed here.
        QVERIFY(d->isPrinting());
        QVERIFY(d->a4Option()->isBusy());
        QVERIFY(!d->a4Option()->hasTapAction() && !d->thermalOption()->hasTapAction());
        QVERIFY(!d->closeButton()->isEnabled() && !d->skipButton()->isEnabled());
        // Checks the effect as well as the flag: a click on the disabled button must leave the
        // dialog open.
        tap(d->skipButton());
        QVERIFY(!d->dialog()->isFinished());

        screen.printGate.release();
        if (staysOpen) {
            QTRY_VERIFY(!d->isPrinting());
            QVERIFY(!d->dialog()->isFinished());
            QVERIFY(d->a4Option()->hasTapAction() && d->skipButton()->isEnabled());
            // A cancelled print leaves no message at all, which value_or turns into the empty
            // string of that row.
            QCOMPARE(d->errorMessage().value_or(QString()), error);
            QCOMPARE(d->errorBox()->isVisible(), !error.isEmpty());
            QCOMPARE(screen.toasts(), QStringList{QStringLiteral("an older message")});
            // The row name becomes part of the file name: "failed, Arabic" turns into
            // "failed,-Arabic" and then "failed-Arabic".
            test::saveScreenshot(&screen.window, QStringLiteral("print-dialog-") + QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-')).remove(QLatin1Char(',')));
        } else {
            // The dialog may be deleted once it closes, so the guarded pointer accepts either
            // state, gone or finished. Nothing may use d after this point.
            QPointer<VDialog> layer = d->dialog();
            QTRY_VERIFY(!layer || layer->isFinished());
            // The screen beneath shows the one new message.
            QTRY_COMPARE(screen.toasts(), QStringList{toast});
        }
    }

    void aFailedPrintsMessageStaysUntilTheNextTry()
    {
        Screen screen(QStringLiteral("en"));
        QVERIFY(screen.show());
        screen.printDialog->answer = HeldPrintDialog::Answer::fail;
        PrintDialog *d = screen.open();
        tap(d->a4Option());
        screen.printGate.release();
        QTRY_VERIFY(d->errorMessage().has_value());
        tap(d->a4Option());
        // Checked straight after the tap, while the second print is still held: the old message
        // goes when a try starts, not when it ends.
        QVERIFY(!d->errorMessage().has_value());
        QVERIFY(!d->errorBox()->isVisible());
        // The second print waits on the gate afresh, so it needs its own release. The answer is
        // still fail, so a message returns.
        screen.printGate.release();
        QTRY_VERIFY(d->errorMessage().has_value());
    }

    void aPrinterSearchFindsNothingHere()
    {
        Screen screen(QStringLiteral("en"));
        QVERIFY(screen.show());
        PrintDialog *d = screen.open();
        tap(d->thermalOption());
        QVERIFY(d->isScanning());
        QCOMPARE(d->thermalOption()->subtitle(), QStringLiteral("Search for printers"));
        QVERIFY(d->thermalOption()->isBusy());
        // A tap during a search starts another one.
        QVERIFY(d->thermalOption()->hasTapAction());
        tap(d->thermalOption());
        QCOMPARE(screen.scanGate.opened, 2);
        // Both searches are waiting by now, and this single release ends them both.
        screen.scanGate.release();
        QTRY_VERIFY(!d->isScanning());
        QCOMPARE(d->thermalOption()->subtitle(), QString());
        QCOMPARE(d->errorMessage(), std::optional<QString>(QStringLiteral("No printer found")));
        QVERIFY(d->errorBox()->isVisible());
        QVERIFY(!d->printerList()->isVisible());
        QVERIFY(!d->dialog()->isFinished());
        test::saveScreenshot(&screen.window, QStringLiteral("print-dialog-no-printer"));
    }

    void theReceiptShowsInThePreviewAndCancelIsNotPrinted()
    {
        QWidget window;
        window.resize(900, 700);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        A4PrinterService a4(std::make_shared<PrintPreviewDialog>(&window));
        ReceiptData r = receipt();
        // Two at 400 minor units make the line total of 800, which the subtotal and grand total
        // below repeat.
        r.items = {{QStringLiteral("Green Tea"), 2, Money::fromMinor(400), Money::fromMinor(800)}};
        r.subtotal = r.grandTotal = Money::fromMinor(800);
        // The task is kept so that its result can be read after the preview closes; awaiting it
        // here would block with nobody to dismiss the preview.
        auto shown = a4.printReceipt(r);
        QTRY_VERIFY(PrintPreviewDialog::current() && PrintPreviewDialog::current()->isVisible());
        QPrintPreviewDialog *preview = PrintPreviewDialog::current();
        QCOMPARE(preview->printer()->docName(), QStringLiteral("Receipt-0F3A9C7E"));
        QCOMPARE(preview->printer()->pageLayout().pageSize().id(), QPageSize::A4);
        QCOMPARE(preview->printer()->pageLayout().orientation(), QPageLayout::Portrait);
        QVERIFY(preview->isModal() || preview->windowModality() != Qt::NonModal);
        preview->resize(800, 900);
        test::saveScreenshot(preview, QStringLiteral("print-preview"));
        // Closes the preview as a user's cancel would. The raw pointer must not be used
        // afterwards, since the preview goes away.
        preview->reject();
        QCOMPARE(QCoro::waitFor(shown), false);
        QTRY_VERIFY(!PrintPreviewDialog::current());
    }

    // The print's token fires (the cashier signed out): the preview closes as cancelled.
    void aCancelledPrintClosesThePreview()
    {
        QWidget window;
        window.resize(900, 700);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        A4PrinterService a4(std::make_shared<PrintPreviewDialog>(&window));
        auto token = CancelToken::create();
        auto shown = a4.printReceipt(receipt(), token);
        QTRY_VERIFY(PrintPreviewDialog::current() && PrintPreviewDialog::current()->isVisible());
        // Fired only once the preview is visible, so this covers closing an open preview, not
        // refusing to open one. The result is a plain false, not an exception.
        token->cancel(QStringLiteral("signed out"));
        QCOMPARE(QCoro::waitFor(shown), false);
        QTRY_VERIFY(!PrintPreviewDialog::current());
    }

    void aPageThatCannotBeDrawnFailsThePrint()
    {
        QWidget window;
        window.resize(600, 400);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        PrintPreviewDialog preview(&window);
        // The lambda is kept in a named variable because its coroutine reads the captured
        // reference through the closure, which must live until waitFor returns.
        auto attempt = [&preview]() -> QCoro::Task<QString> {
            try {
                // The paint callback throws instead of drawing, and the exception has to travel
                // out of the preview to the co_await below. The last argument is an empty token,
                // so nothing can cancel this print.
                auto shown = preview.open(QStringLiteral("Receipt-1"), QPageSize(QPageSize::A4),
                                          [](QPagedPaintDevice &) { throw PrintException(QStringLiteral("no fonts")); }, {});
                const bool printed = co_await shown;
                // Distinct words for the two wrong outcomes make a failed comparison show which
                // one happened.
                co_return printed ? QStringLiteral("printed") : QStringLiteral("cancelled");
            } catch (const PrintException &e) {
                co_return e.message();
            }
        };
        QCOMPARE(QCoro::waitFor(attempt()), QStringLiteral("no fonts"));
    }
};

// The .moc include after this is needed because Gate and PrintDialogTest declare Q_OBJECT in a
// source file and not in a header.
VELMORA_TEST_MAIN(PrintDialogTest)
#include "tst_print_dialog.moc"
