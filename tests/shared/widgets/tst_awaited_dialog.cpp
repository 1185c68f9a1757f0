/*
 * Checks that awaitFileChoice turns the ending of a file dialog into the result of a coroutine. A
 * small coroutine awaits the choice while the test accepts, rejects or deletes the dialog, then
 * polls until the answer is there.
 */
#include "shared/widgets/awaited_dialog.h"
#include "support/test_main.h"

#include <QCoroTask>
#include <QFileDialog>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

using namespace velmora;

class AwaitedDialogTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The chosen file once the dialog is accepted; none when it is rejected or destroyed first.
    // Either way the dialog is gone afterwards.
    void aFileDialogAnswersWithTheFileChosen_data()
    {
        QTest::addColumn<QString>("ending");
        QTest::addColumn<bool>("chosen");
        QTest::newRow("accepted") << "accept" << true;
        QTest::newRow("rejected") << "reject" << false;
        QTest::newRow("destroyed") << "delete" << false;
    }

    void aFileDialogAnswersWithTheFileChosen()
    {
        QFETCH(QString, ending);
        QFETCH(bool, chosen);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString target = folder.filePath(QStringLiteral("out.csv"));
        QWidget window;
        window.show();
        QPointer<QFileDialog> dialog = new QFileDialog(&window, QStringLiteral("Save"), folder.path());
        dialog->setOption(QFileDialog::DontUseNativeDialog);
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        // AnyFile accepts a name that does not exist yet, and out.csv is never created here.
        dialog->setFileMode(QFileDialog::AnyFile);

        // The outer optional says the coroutine has ended, the inner one whether a file was
        // chosen: a rejected dialog gives a set outer holding an empty inner.
        std::optional<std::optional<QString>> answer;
        // A lambda coroutine reads its captures from the closure object, so `run` has to live
        // until the coroutine ends.
        auto run = [&answer](QPointer<QFileDialog> d) -> QCoro::Task<void> {
            auto choosing = awaitFileChoice(d);
            answer = co_await choosing;
        };
        auto running = run(dialog);
        QVERIFY(dialog && dialog->isVisible());
        QVERIFY(!answer);
        if (ending == QLatin1String("accept")) {
            dialog->selectFile(target);
            static_cast<QDialog *>(dialog.data())->accept(); // the file dialog keeps its own override protected
        } else if (ending == QLatin1String("reject")) {
            dialog->reject();
        } else {
            delete dialog.data();
        }
        QTRY_VERIFY(answer.has_value());
        QCOMPARE(answer->has_value(), chosen);
        if (chosen)
            QCOMPARE(QFileInfo(**answer).absoluteFilePath(), QFileInfo(target).absoluteFilePath());
        QVERIFY(!dialog);
    }
};

VELMORA_TEST_MAIN(AwaitedDialogTest)
#include "tst_awaited_dialog.moc"
