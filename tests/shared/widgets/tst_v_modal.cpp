/*
 * Opens confirm dialogs, plain dialogs and bottom sheets over a small test screen and checks how
 * they end, what they return and what they keep from the screen beneath. Input is mostly sent to
 * the native window, so that Qt's own routing decides whether the modal or the screen gets it. A
 * modal first animates in, so tests wait for its progress to reach 1 before they click at or
 * measure its positions. A result can be awaited before or after the end, and QCoro::waitFor runs
 * the event loop until it is there.
 */
#include "core/l10n/locale_provider.h"
#include "shared/widgets/v_bottom_sheet.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_confirm_dialog.h"
#include "shared/widgets/v_dialog.h"
#include "shared/widgets/v_text_field.h"
#include "support/test_environment.h"
#include "support/test_main.h"

#include <QLineEdit>
#include <QPointer>
#include <QShortcut>
#include <QTest>
#include <QVBoxLayout>

using namespace velmora;

namespace {

// A screen with a button, a text input and a window shortcut, to show what a modal holds back.
struct Screen {
    QWidget window;
    // Owned by the window through its layout, like the input below, so neither pointer may be used
    // once the window is gone.
    VButton *button;
    QLineEdit *input;
    int buttonTaps = 0;
    int shortcuts = 0;

    Screen()
    {
        window.resize(800, 600);
        auto *column = new QVBoxLayout(&window);
        // The lambda, like the shortcut's below, holds a pointer to this Screen, so the object has
        // to stay at one address while its window can still receive input.
        button = new VButton(QStringLiteral("Under"), [this] { ++buttonTaps; }, {.expanded = true});
        input = new QLineEdit;
        column->addWidget(button);
        column->addWidget(input);
        column->addStretch();
        auto *save = new QShortcut(QKeySequence(QStringLiteral("Ctrl+S")), &window);
        QObject::connect(save, &QShortcut::activated, &window, [this] { ++shortcuts; });
    }
    bool show()
    {
        window.show();
        // Keyboard focus and window shortcuts work only in the active window, so the tests that
        // type wait for that and not merely for the window to appear. A false result means the
        // wait timed out.
        QApplication::setActiveWindow(&window);
        return QTest::qWaitForWindowActive(&window);
    }
    // Takes a point in window coordinates and clicks the native window, not a widget. A click sent
    // straight to the button would reach it even under an open dialog and so prove nothing about
    // the barrier.
    void clickAt(QPoint p) { QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, p); }
    // Null once the layer has been deleted, which is what the tests poll for after a dialog has
    // ended.
    VConfirmDialog *confirmDialog() const { return window.findChild<VConfirmDialog *>(); }
};

// A sheet's content that ends the sheet with the text of its field.
class PickName : public QWidget {
public:
    PickName()
    {
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(24, 24, 24, 24);
        field = new VTextField({.label = QStringLiteral("NAME")});
        // The layer is looked up at the click and not in the constructor, where the content has
        // not yet been put into one. The result is a QString, the type the sheet test asks for in
        // awaitResult.
        ok = new VButton(QStringLiteral("Use"), [this] { VModalLayer::of(this)->finish(field->text()); });
        column->addWidget(field);
        column->addWidget(ok);
    }
    VTextField *field;
    VButton *ok;
};

} // namespace

class VModalTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void theConfirmDialogAnswers_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("answer");
        QTest::newRow("confirm button") << "confirm" << true;
        QTest::newRow("cancel button") << "cancel" << false;
        QTest::newRow("tap outside") << "outside" << false;
        QTest::newRow("escape") << "escape" << false;
        QTest::newRow("tap on the dialog itself") << "card-then-confirm" << true;
    }

    void theConfirmDialogAnswers()
    {
        QFETCH(QString, how);
        QFETCH(bool, answer);
        Screen screen;
        QVERIFY(screen.show());
        // The dialog is there as soon as show() returns, although the answer comes later, so it
        // can be looked up on the next line.
        auto task = VConfirmDialog::show(&screen.window, QStringLiteral("Delete this unit?"), QStringLiteral("Delete"),
                                         {.destructive = true});
        VConfirmDialog *dialog = screen.confirmDialog();
        QVERIFY(dialog);
        // Until the entrance animation is over the card may still be moving, and a position read
        // now could miss its button later.
        QTRY_COMPARE(dialog->dialog()->progress(), 1.0);
        // Ten pixels below the middle of the card's top edge: on the card, but clear of both
        // buttons.
        const QPoint onCard = dialog->mapTo(&screen.window, QPoint(dialog->width() / 2, 10));
        if (how == "confirm") {
            screen.clickAt(dialog->confirmButton()->mapTo(&screen.window, dialog->confirmButton()->rect().center()));
        } else if (how == "cancel") {
            screen.clickAt(dialog->cancelButton()->mapTo(&screen.window, dialog->cancelButton()->rect().center()));
        } else if (how == "outside") {
            // The bottom left corner of the 800 by 600 window. The card is centred and at most 440
            // wide, so it starts no further left than x 180.
            screen.clickAt(QPoint(10, 590));
        } else if (how == "escape") {
            QTest::keyClick(screen.window.windowHandle(), Qt::Key_Escape);
        } else {
            screen.clickAt(onCard);
            QVERIFY(!dialog->dialog()->isFinished()); // a tap on the card does not dismiss it
            screen.clickAt(dialog->confirmButton()->mapTo(&screen.window, dialog->confirmButton()->rect().center()));
        }
        QCOMPARE(QCoro::waitFor(task), answer);
        // The button underneath must not be triggered by a click meant for the dialog, whichever
        // way it ended.
        QCOMPARE(screen.buttonTaps, 0);
        // The layer goes away by itself after its exit animation.
        QTRY_VERIFY(!screen.confirmDialog());
    }

    void aDestructiveQuestionIsRedAPlainOneTeal_data()
    {
        QTest::addColumn<bool>("destructive");
        QTest::addColumn<VButtonVariant>("confirmLook");
        QTest::addColumn<QColor>("box");
        QTest::addColumn<QColor>("icon");
        QTest::newRow("destructive") << true << VButtonVariant::danger << QColor(0xF5, 0xE6, 0xE1) << QColor(0xB4, 0x50, 0x3B);
        QTest::newRow("plain") << false << VButtonVariant::primary << QColor(0xE4, 0xF2, 0xF0) << QColor(0x0A, 0x6E, 0x62);
    }

    void aDestructiveQuestionIsRedAPlainOneTeal()
    {
        QFETCH(bool, destructive);
        QFETCH(VButtonVariant, confirmLook);
        QFETCH(QColor, box);
        QFETCH(QColor, icon);
        Screen screen;
        QVERIFY(screen.show());
        VConfirmDialog *dialog = VConfirmDialog::open(&screen.window, QStringLiteral("Body"), QStringLiteral("Heading"),
                                                      {.destructive = destructive, .dsIcon = VIconData::trash});
        QCOMPARE(dialog->confirmButton()->variant(), confirmLook);
        QCOMPARE(dialog->cancelButton()->variant(), VButtonVariant::outlined);
        QVERIFY(dialog->hasIcon());
        QCOMPARE(dialog->iconBoxColor(), box);
        QCOMPARE(dialog->iconColor(), icon);
        // Cancel takes one share of the row, confirm two.
        QTRY_COMPARE(dialog->dialog()->progress(), 1.0);
        const int cancel = dialog->cancelButton()->width();
        const int confirm = dialog->confirmButton()->width();
        // The two pixels allow for widths that do not divide evenly by three.
        QVERIFY2(std::abs(confirm - 2 * cancel) <= 2, qPrintable(QStringLiteral("%1 / %2").arg(cancel).arg(confirm)));
        // At most 440 wide, 20 clear of the window's edges.
        QCOMPARE(dialog->width(), 440);
        dialog->dialog()->dismiss();
        QTRY_VERIFY(!screen.confirmDialog());
    }

    void theDefaultButtonLabelsFollowTheLanguage_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("cancel");
        QTest::addColumn<QString>("confirm");
        QTest::newRow("english") << "en" << "Cancel" << "Confirm";
        QTest::newRow("arabic") << "ar" << "إلغاء" << "تأكيد";
    }

    void theDefaultButtonLabelsFollowTheLanguage()
    {
        QFETCH(QString, language);
        QFETCH(QString, cancel);
        QFETCH(QString, confirm);
        // Declared before the scope and so destroyed after it: the environment is still there
        // while the providers shut down.
        test::TestEnvironment env;
        ProviderScope scope;
        // The change is awaited before any dialog opens, so the default labels are read with the
        // new language already in place.
        QCoro::waitFor(scope.notifier(localeProvider)->setLocale(Locale(language)));
        Screen screen;
        auto *plain = VConfirmDialog::open(&screen.window, QStringLiteral("Body"), QStringLiteral("Heading"));
        QCOMPARE(plain->cancelButton()->label(), cancel);
        QCOMPARE(plain->confirmButton()->label(), confirm);
        QVERIFY(!plain->hasIcon());
        auto *given = VConfirmDialog::open(&screen.window, QStringLiteral("Body"), QStringLiteral("Heading"),
                                           {.cancelLabel = QStringLiteral("Keep"), .confirmLabel = QStringLiteral("Dispose")});
        QCOMPARE(given->cancelButton()->label(), QStringLiteral("Keep"));
        QCOMPARE(given->confirmButton()->label(), QStringLiteral("Dispose"));
        // Both dialogs are open on one window at this point, and the upper one is ended first.
        given->dialog()->dismiss();
        plain->dialog()->dismiss();
    }

    void anOpenDialogHoldsBackInputToTheScreen()
    {
        Screen screen;
        QVERIFY(screen.show());
        screen.input->setFocus();
        QTRY_VERIFY(screen.input->hasFocus());
        // Not dismissible, so that a click on the barrier leaves it open.
        VDialog *dialog = VDialog::open(&screen.window, new PickName, {.dismissible = false});
        QTRY_COMPARE(dialog->progress(), 1.0);

        // The click lands where the button is, 10 pixels in from its top left corner, but the
        // barrier lies above it.
        screen.clickAt(screen.button->mapTo(&screen.window, QPoint(10, 10)));
        QTest::keyClick(screen.window.windowHandle(), Qt::Key_S, Qt::ControlModifier);
        // Even a widget that takes the focus from code gets no keys, nor its window's shortcuts.
        screen.input->setFocus();
        QTest::keyClicks(screen.input, QStringLiteral("typed"));
        QTest::keyClick(screen.window.windowHandle(), Qt::Key_S, Qt::ControlModifier);
        // Shows that the dialog was still open through all of the input above. Had it closed
        // early, the zeros below would say nothing about holding input back.
        QVERIFY(!dialog->isFinished());
        QCOMPARE(screen.buttonTaps, 0);
        QCOMPARE(screen.shortcuts, 0);
        QCOMPARE(screen.input->text(), QString());

        // Not being dismissible concerns only the user's click outside and Escape; a call from
        // code still closes the dialog.
        dialog->dismiss();
        QTRY_VERIFY(!screen.window.findChild<VDialog *>());
        screen.clickAt(screen.button->mapTo(&screen.window, QPoint(10, 10)));
        QTest::keyClick(screen.window.windowHandle(), Qt::Key_S, Qt::ControlModifier);
        // The same click and shortcut now work, so the zeros above came from the dialog and not
        // from a dead button. Exactly 1 also shows that the input held back earlier is not
        // delivered late.
        QCOMPARE(screen.buttonTaps, 1);
        QCOMPARE(screen.shortcuts, 1);
    }

    void tabStaysInsideTheDialogAndTheFocusComesBackAfterwards()
    {
        Screen screen;
        QVERIFY(screen.show());
        screen.input->setFocus();
        QTRY_VERIFY(screen.input->hasFocus());
        VConfirmDialog *dialog = VConfirmDialog::open(&screen.window, QStringLiteral("Body"), QStringLiteral("Heading"));
        // The focus leaves the screen as soon as the dialog opens, with no wait for its animation.
        QVERIFY(!screen.input->hasFocus());
        QList<QWidget *> visited;
        // Five steps for two buttons, so the focus has to wrap round at the end of the row. If it
        // could leave the dialog, it would turn up on the screen's button or input instead.
        for (int i = 0; i < 5; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            visited << QApplication::focusWidget();
        }
        for (QWidget *w : visited)
            QVERIFY(w == dialog->cancelButton() || w == dialog->confirmButton());
        QVERIFY(visited.contains(dialog->cancelButton()) && visited.contains(dialog->confirmButton()));
        dialog->dialog()->finish(true);
        // The input had the focus before the dialog opened and gets it back without any call from
        // the test.
        QTRY_VERIFY(screen.input->hasFocus());
    }

    void aSheetEndsWithItsContentsResultOrNone_data()
    {
        QTest::addColumn<bool>("pick");
        QTest::newRow("picked") << true;
        QTest::newRow("dismissed") << false;
    }

    void aSheetEndsWithItsContentsResultOrNone()
    {
        QFETCH(bool, pick);
        Screen screen;
        QVERIFY(screen.show());
        auto *content = new PickName;
        VBottomSheet *sheet = VBottomSheet::open(&screen.window, content);
        auto result = sheet->awaitResult<QString>();
        QTRY_COMPARE(sheet->progress(), 1.0);
        // Risen to the bottom edge of the window, no wider than 640.
        QCOMPARE(content->geometry().bottom(), 599);
        QCOMPARE(content->width(), 640);
        QCOMPARE(content->x(), 80);
        if (pick) {
            content->field->setText(QStringLiteral("Paid this month"));
            // Sent straight to the button, since this case is about the result and not about
            // routing. The button calls finish() with the text of the field, which is therefore
            // set first.
            QTest::mouseClick(content->ok, Qt::LeftButton, {}, content->ok->rect().center());
        } else {
            screen.clickAt(QPoint(400, 20)); // above the sheet
        }
        const std::optional<QString> name = QCoro::waitFor(result);
        // A sheet that is dismissed yields no value at all, which differs from an empty text
        // picked on purpose.
        QCOMPARE(name, pick ? std::optional<QString>(QStringLiteral("Paid this month")) : std::nullopt);
    }

    void aDialogResultCanBeAwaitedAfterItEnded()
    {
        Screen screen;
        auto *content = new PickName;
        VDialog *dialog = VDialog::open(&screen.window, content);
        content->field->setText(QStringLiteral("late"));
        // The dialog ends before anyone awaits it, so the outcome has to be kept for a later
        // caller. The field's text "late" must not replace it.
        dialog->finish(QStringLiteral("early"));
        auto result = dialog->awaitResult<QString>();
        QCOMPARE(QCoro::waitFor(result), std::optional<QString>(QStringLiteral("early")));
        // A result of another type reads as none.
        auto asNumber = VModalLayer::waitForResult<int>(std::make_shared<VModalOutcome>(VModalOutcome{true, QStringLiteral("x"), {}}));
        QCOMPARE(QCoro::waitFor(asNumber), std::nullopt);
    }

    void aDialogThatGoesWithItsWindowAnswersNo()
    {
        auto screen = std::make_unique<Screen>();
        QVERIFY(screen->show());
        auto task = VConfirmDialog::show(&screen->window, QStringLiteral("Body"), QStringLiteral("Heading"));
        // Destroys the window while the question is still open; the screen is on the heap so that
        // this can happen in mid-test. The waiting task has to finish with false, or a caller
        // would wait for ever.
        screen.reset();
        QCOMPARE(QCoro::waitFor(task), false);
    }

    void aDialogGrowsWithWhatItsContentShows()
    {
        Screen screen;
        QVERIFY(screen.show());
        auto *content = new QWidget;
        auto *column = new QVBoxLayout(content);
        column->addWidget(new QLineEdit);
        auto *message = new QWidget;
        message->setMinimumHeight(80);
        // Hidden explicitly, so that it stays hidden when the dialog shows its content and takes
        // no room in the layout. The height measured before therefore leaves it out.
        message->hide();
        column->addWidget(message);
        VDialog *dialog = VDialog::open(&screen.window, content);
        QTRY_COMPARE(dialog->progress(), 1.0);
        const int before = content->height();
        message->show();
        // At least 80, because the layout may add spacing along with the widget. The new size
        // comes through posted events, so the check is repeated until it holds.
        QTRY_VERIFY(content->height() >= before + 80);
        QVERIFY(message->geometry().bottom() < content->height());
        dialog->dismiss();
    }

    void onlyTheFirstEndCounts()
    {
        Screen screen;
        auto *dialog = VDialog::open(&screen.window, new QWidget);
        int ends = 0;
        connect(dialog, &VModalLayer::finished, this, [&ends] { ++ends; });
        dialog->finish(1);
        dialog->finish(2);
        dialog->dismiss();
        // Read without waiting, as the signal is sent from within finish().
        QCOMPARE(ends, 1);
        // The result is kept as a std::any, and the cast needs the exact type that was passed in,
        // here int; any other type throws.
        QCOMPARE(std::any_cast<int>(dialog->result()), 1);
    }

    void aNotDismissibleSheetIgnoresTheBarrierAndEscape()
    {
        Screen screen;
        QVERIFY(screen.show());
        auto *sheet = VBottomSheet::open(&screen.window, new PickName, {.heightFactor = 0.5, .dismissible = false});
        QTRY_COMPARE(sheet->progress(), 1.0);
        // Half of the window's height of 600.
        QCOMPARE(sheet->content()->height(), 300);
        screen.clickAt(QPoint(400, 20));
        QTest::keyClick(screen.window.windowHandle(), Qt::Key_Escape);
        QVERIFY(!sheet->isFinished());
        // The user cannot close this sheet, so the test ends it from code before the screen is
        // destroyed.
        sheet->finish(QString());
    }
};

VELMORA_TEST_MAIN(VModalTest)
#include "tst_v_modal.moc"
