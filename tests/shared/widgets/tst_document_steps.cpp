// A document's step: asked first (unless it needs no confirming), written once, told in a toast;
// one step at a time, and nothing told to a page that has gone.
#include "shared/widgets/document_steps.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_modal.h"
#include "shared/widgets/v_text.h"
#include "support/test_main.h"

#include <QCoroTimer>
#include <QPointer>
#include <QTest>

#include <chrono>
#include <optional>

using namespace velmora;

namespace {

// A page that owns its DocumentSteps and records what the steps report. `steps` comes last because
// its callback writes to busyShown: members are destroyed in reverse order, so the list is still
// there while `steps` goes.
class StepPage : public QWidget {
public:
    using QWidget::QWidget;
    QList<bool> busyShown; // what the page showed each time a step started or ended running
    int writes = 0;
    DocumentSteps steps{this, [this] { busyShown << steps.busy(); }};

    // A write that ends a moment later, with `failure` when one is given.
    std::function<QCoro::Task<std::optional<QString>>()> write(std::optional<QString> failure)
    {
        // The count rises when the write is started, not when it ends, so a test can see a started
        // write before its result is known.
        return [this, failure] {
            ++writes;
            return endLater(failure);
        };
    }

private:
    // Static, with the failure taken by value: the coroutine holds nothing of the page and can
    // finish after the page is deleted.
    static QCoro::Task<std::optional<QString>> endLater(std::optional<QString> failure)
    {
        // The 20 ms pause keeps the step running long enough for a test to press again or delete
        // the page meanwhile.
        co_await QCoro::sleepFor(std::chrono::milliseconds(20));
        co_return failure;
    }
};

// The window outlives its page: a test may delete `page` by hand, which takes it out of its
// parent, and still look for toasts in the window.
struct Window {
    QWidget window;
    StepPage *page = new StepPage(&window);

    Window()
    {
        window.resize(600, 500);
        page->resize(600, 500);
        window.show();
    }
    VConfirmDialog *openQuestion() const
    {
        // A dialog can still be a child of the window when its layer has finished, so only one in
        // an unfinished layer counts as open.
        for (VConfirmDialog *d : window.findChildren<VConfirmDialog *>())
            if (VModalLayer::of(d) && !VModalLayer::of(d)->isFinished())
                return d;
        return nullptr;
    }
    int openQuestions() const
    {
        int n = 0;
        for (VConfirmDialog *d : window.findChildren<VConfirmDialog *>())
            n += VModalLayer::of(d) && !VModalLayer::of(d)->isFinished();
        return n;
    }
    QList<VToast *> toasts() const { return window.findChildren<VToast *>(); }
};

// Runs a step and keeps what it yielded.
QCoro::Task<void> runInto(DocumentSteps &steps, DocumentStepWords words, std::function<QCoro::Task<std::optional<QString>>()> write,
                          std::optional<bool> &result)
{
    // `steps` is used only before the wait, so it may be destroyed while this coroutine is
    // suspended. `result` is written after the wait and must outlive it.
    auto running = steps.run(std::move(words), {}, std::move(write));
    result = co_await running;
}

DocumentStepWords words(bool asks = true)
{
    return {.title = QStringLiteral("Approve"), .question = QStringLiteral("Approve it?"), .done = QStringLiteral("Approved"), .asks = asks};
}

} // namespace

Q_DECLARE_METATYPE(velmora::VToastKind)

class DocumentStepsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void aStepIsAskedWrittenAndTold_data()
    {
        QTest::addColumn<bool>("asks");
        QTest::addColumn<bool>("confirm");
        QTest::addColumn<QString>("failure");
        QTest::addColumn<int>("writes");
        QTest::addColumn<QString>("toast");
        QTest::addColumn<VToastKind>("kind");
        QTest::addColumn<bool>("through");
        QTest::newRow("confirmed, went through") << true << true << QString() << 1 << "Approved" << VToastKind::ok << true;
        QTest::newRow("confirmed, failed") << true << true << "Not a draft" << 1 << "Not a draft" << VToastKind::danger << false;
        QTest::newRow("dismissed") << true << false << QString() << 0 << QString() << VToastKind::neutral << false;
        QTest::newRow("needs no confirming") << false << false << QString() << 1 << "Approved" << VToastKind::ok << true;
    }
    void aStepIsAskedWrittenAndTold()
    {
        QFETCH(bool, asks);
        QFETCH(bool, confirm);
        QFETCH(QString, failure);
        QFETCH(int, writes);
        QFETCH(QString, toast);
        QFETCH(VToastKind, kind);
        QFETCH(bool, through);
        Window w;
        std::optional<bool> result;
        // The task starts at once and runs to its first wait, so the question can be looked for on
        // the next lines without turning the event loop. An empty failure in the row becomes
        // nullopt, a write that succeeds.
        auto running = runInto(w.page->steps, words(asks), w.page->write(failure.isEmpty() ? std::nullopt : std::optional(failure)), result);
        if (asks) {
            VConfirmDialog *question = w.openQuestion();
            QVERIFY(question);
            QCOMPARE(question->headingText()->text(), QStringLiteral("Approve"));
            // While the question is open the step is no longer idle, yet busyShown stays empty
            // until the write starts.
            QVERIFY(!w.page->steps.idle());
            QCOMPARE(w.page->writes, 0);
            (confirm ? question->confirmButton() : question->cancelButton())->click();
        } else {
            QVERIFY(!w.openQuestion());
        }
        QTRY_VERIFY(result.has_value());
        QCOMPARE(*result, through);
        QCOMPARE(w.page->writes, writes);
        QVERIFY(w.page->steps.idle());
        // A confirmed step reports busy exactly twice, true then false; a dismissed one never
        // reports.
        QCOMPARE(w.page->busyShown, writes ? QList<bool>({true, false}) : QList<bool>());
        const QList<VToast *> toasts = w.toasts();
        QCOMPARE(toasts.size(), toast.isEmpty() ? 0 : 1);
        if (!toasts.isEmpty()) {
            QCOMPARE(toasts.front()->message(), toast);
            QCOMPARE(toasts.front()->options().kind, kind);
        }
    }

    // A press while a step is asked about, or while it runs, starts nothing.
    void oneStepAtATime()
    {
        Window w;
        std::optional<bool> first, whileAsked, whileRunning;
        auto running = runInto(w.page->steps, words(), w.page->write(std::nullopt), first);
        QVERIFY(w.openQuestion());
        auto asked = runInto(w.page->steps, words(false), w.page->write(std::nullopt), whileAsked);
        // The refusal comes without any wait, so the result is already set here.
        QCOMPARE(whileAsked, std::optional(false));
        QCOMPARE(w.openQuestions(), 1);
        w.openQuestion()->confirmButton()->click();
        QTRY_VERIFY(w.page->steps.busy());
        // This step would ask first, but it is turned away before a question opens, as the count
        // of 0 below shows.
        auto again = runInto(w.page->steps, words(), w.page->write(std::nullopt), whileRunning);
        QCOMPARE(whileRunning, std::optional(false));
        QCOMPARE(w.openQuestions(), 0);
        QTRY_COMPARE(first, std::optional(true));
        QCOMPARE(w.page->writes, 1);
        QCOMPARE(w.toasts().size(), 1);
    }

    // The write goes on once started, but a page that has gone by its end is told nothing.
    void aPageGoneDuringTheWriteIsToldNothing()
    {
        Window w;
        std::optional<bool> result;
        auto running = runInto(w.page->steps, words(false), w.page->write(QStringLiteral("Not a draft")), result);
        // With no question to confirm, the write has started by the time runInto returns, so the
        // delete below falls inside its 20 ms pause.
        QCOMPARE(w.page->writes, 1);
        delete w.page;
        QTRY_VERIFY(result.has_value());
        // The step still ends, with false, though the DocumentSteps that ran it was destroyed
        // along with the page.
        QCOMPARE(*result, false);
        QVERIFY(w.toasts().isEmpty());
    }
};

VELMORA_TEST_MAIN(DocumentStepsTest)
#include "tst_document_steps.moc"
