/*
 * Types into VTextField widgets with synthetic events, then checks that the field, its editor and
 * an attached VTextController agree on the text, and that validation, number entry, focus,
 * obscuring and the caret follow. Form owns the window and its fields, typeKeys feeds characters
 * one event at a time, and editorText reads the inner editor directly, so a test can tell what is
 * on screen from what field->text() says. Slots ending in _data fill the rows that the slot of the
 * same name without the suffix runs through. Fields point at controllers and captured locals they
 * do not own, so the tests declare these around the form with care for which one dies first.
 */
#include "shared/widgets/v_icon_button.h"
#include "shared/widgets/v_line_edit.h"
#include "shared/widgets/v_number_filter.h"
#include "shared/widgets/v_text_field.h"
#include "shared/widgets/v_validators.h"
#include "support/test_main.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

using namespace velmora;

namespace {

// A shown window holding fields, so that focus and typing work as on screen.
struct Form {
    // Declared before column because members are initialised in that order and the layout takes
    // &window. The window is a plain member, so leaving the test's scope destroys it together with
    // the layout and the fields in it.
    QWidget window;
    QVBoxLayout *column = new QVBoxLayout(&window);

    // The field is built without a parent; adding it to the window's layout makes it a child of
    // the window. The returned pointer is therefore borrowed: it is valid while the Form lives and
    // must not be deleted by the test.
    VTextField *add(const VTextFieldOptions &options)
    {
        auto *field = new VTextField(options);
        column->addWidget(field);
        return field;
    }
    // Returns false when the window is not exposed within Qt's timeout, so callers wrap it in
    // QVERIFY. Add the fields first: those tests that need a shown window then find them laid out
    // and visible.
    bool show()
    {
        window.show();
        return QTest::qWaitForWindowExposed(&window);
    }
};

// Reads the inner editor, not the field, so that a field and an editor that have drifted apart
// show up as different texts. The second cast is unchecked: an editor is either a QLineEdit or a
// QPlainTextEdit, and another class would need its own branch here.
QString editorText(VTextField *field)
{
    if (auto *line = qobject_cast<QLineEdit *>(field->editor()))
        return line->text();
    return static_cast<QPlainTextEdit *>(field->editor())->toPlainText();
}

// Types the text key by key; each key event carries its character, which QTest::keyClicks cannot do
// for digits outside Latin-1.
void typeKeys(QWidget *editor, const QString &text)
{
    // The loop goes by UTF-16 unit, so this suits characters that fit in one unit, as the Arabic
    // and Persian digits and the direction controls in the tables do.
    for (const QChar c : text) {
        // The key code carries no meaning here; the editor inserts the event's text. sendEvent
        // delivers before it returns, which is why the events can live on the stack, and it goes
        // straight to the given widget whether or not that widget has focus.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(editor, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(editor, &release);
    }
}

} // namespace

// Lets addColumn and QFETCH carry a NumberField in a table row. The macro specialises a Qt
// template, so it has to stand outside the anonymous namespace and ahead of the first use in the
// class.
Q_DECLARE_METATYPE(NumberField)

class VTextFieldTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Shared by two tests, so that a single line and several lines pass the same checks. Qt Test
    // does not run a slot ending in _data as a test of its own.
    void lines_data()
    {
        QTest::addColumn<int>("maxLines");
        QTest::newRow("one line") << 1;
        QTest::newRow("three lines") << 3;
    }

    // Qt Test finds a table by the test's exact name plus _data, so a shared table needs a
    // forwarding slot for each test that uses it.
    void typingUpdatesTheScreenControllerWithoutAnEcho_data() { lines_data(); }
    void typingUpdatesTheScreenControllerWithoutAnEcho()
    {
        QFETCH(int, maxLines);
        VTextController outer;
        QSignalSpy outerChanges(&outer, &VTextController::changed);
        QStringList reported;
        Form form;
        // The designated initialisers must follow the order in which VTextFieldOptions declares
        // its members. outer and reported are declared before form, so they are destroyed after it
        // and the references held by the field stay valid for its whole life.
        auto *field = form.add({.controller = &outer, .onChanged = [&](const QString &t) { reported << t; }, .maxLines = maxLines});
        QVERIFY(form.show());
        field->editor()->setFocus();
        QTest::keyClicks(field->editor(), QStringLiteral("abc"));

        QCOMPARE(outer.text(), QStringLiteral("abc"));
        QCOMPARE(outerChanges.size(), 3); // once per key, nothing sent back and forth
        QCOMPARE(reported, QStringList({QStringLiteral("a"), QStringLiteral("ab"), QStringLiteral("abc")}));
        QCOMPARE(field->text(), QStringLiteral("abc"));
        // Still typing at the end: no echo reset the editor's text under the caret.
        QTest::keyClicks(field->editor(), QStringLiteral("d"));
        QCOMPARE(outer.text(), QStringLiteral("abcd"));
    }

    void settingTheScreenControllerUpdatesTheFieldWithoutReportingAnEdit_data() { lines_data(); }
    void settingTheScreenControllerUpdatesTheFieldWithoutReportingAnEdit()
    {
        QFETCH(int, maxLines);
        VTextController outer(QStringLiteral("first"));
        QSignalSpy outerChanges(&outer, &VTextController::changed);
        int reported = 0;
        Form form;
        // The form is not shown in this test: text set from code has to reach the editor without a
        // visible window or focus.
        auto *field = form.add({.controller = &outer, .onChanged = [&](const QString &) { ++reported; }, .maxLines = maxLines});
        QSignalSpy edits(field, &VTextField::changed);
        QCOMPARE(editorText(field), QStringLiteral("first"));

        outer.setText(QStringLiteral("from code"));
        QCOMPARE(editorText(field), QStringLiteral("from code"));
        QCOMPARE(field->text(), QStringLiteral("from code"));
        outer.clear();
        QCOMPARE(editorText(field), QString());
        // One change for "from code" and one for clear(). The initial "first" went in through the
        // constructor, before the spy was attached, and a field that wrote the text back would
        // push the count past 2.
        QCOMPARE(outerChanges.size(), 2);
        QCOMPARE(reported, 0);
        QCOMPARE(edits.size(), 0);

        // The field's own setter reaches the screen's controller, still without an edit report.
        field->setText(QStringLiteral("set on the field"));
        QCOMPARE(outer.text(), QStringLiteral("set on the field"));
        QCOMPARE(outerChanges.size(), 3);
        QCOMPARE(reported, 0);
    }

    void anotherControllerIsFollowedFromThenOn()
    {
        VTextController first(QStringLiteral("one"));
        VTextController second(QStringLiteral("two"));
        Form form;
        auto *field = form.add({.controller = &first});
        QVERIFY(form.show());
        field->setController(&second);
        QCOMPARE(editorText(field), QStringLiteral("two"));
        // After the switch the old controller must be cut off both ways: its new text does not
        // reach the field, and the "!" typed next goes to second alone. The caret sits at the end
        // of the text just taken over, hence "two!".
        first.setText(QStringLiteral("ignored"));
        QCOMPARE(field->text(), QStringLiteral("two"));
        QTest::keyClicks(field->editor(), QStringLiteral("!"));
        QCOMPARE(second.text(), QStringLiteral("two!"));
        QCOMPARE(first.text(), QStringLiteral("ignored"));
    }

    void theFieldWorksWhenTheScreenControllerGoesAwayOrThereIsNone()
    {
        QStringList reported;
        Form form;
        // Allocated on the heap so that the test can destroy it while its field is still in use,
        // which a local declared beside the form could not show.
        auto *outer = new VTextController(QStringLiteral("x"));
        auto *withOuter = form.add({.controller = outer, .onChanged = [&](const QString &t) { reported << t; }});
        auto *without = form.add({.onChanged = [&](const QString &t) { reported << t; }});
        QVERIFY(form.show());
        // The field keeps the text it had: "y" typed after the deletion reports "xy", not "y".
        // controller() must then give null, not the address of the deleted object.
        delete outer;
        QTest::keyClicks(withOuter->editor(), QStringLiteral("y"));
        QTest::keyClicks(without->editor(), QStringLiteral("z"));
        QCOMPARE(reported, QStringList({QStringLiteral("xy"), QStringLiteral("z")}));
        QCOMPARE(withOuter->controller(), nullptr);
        QCOMPARE(without->text(), QStringLiteral("z"));
    }

    void theFieldNeverDeletesTheScreenController()
    {
        VTextController outer;
        {
            // The inner block ends the form and its field while outer is still alive. Since outer
            // is a local object, a field that deleted its controller would destroy it here and the
            // calls below would touch a dead object.
            Form form;
            form.add({.controller = &outer});
        }
        outer.setText(QStringLiteral("still here"));
        QCOMPARE(outer.text(), QStringLiteral("still here"));
    }

    void figuresRunLeftToRightInARightToLeftLayout_data()
    {
        QTest::addColumn<VKeyboardType>("type");
        QTest::addColumn<bool>("leftToRight");
        // Number, decimal, signed decimal and phone set their own direction; text, e-mail and url
        // follow the surrounding layout, which the test makes right to left.
        QTest::newRow("number") << VKeyboardType::number << true;
        QTest::newRow("decimal") << VKeyboardType::decimal << true;
        QTest::newRow("signed decimal") << VKeyboardType::signedDecimal << true;
        QTest::newRow("phone") << VKeyboardType::phone << true;
        QTest::newRow("text") << VKeyboardType::text << false;
        QTest::newRow("e-mail") << VKeyboardType::email << false;
        QTest::newRow("url") << VKeyboardType::url << false;
    }

    void figuresRunLeftToRightInARightToLeftLayout()
    {
        QFETCH(VKeyboardType, type);
        QFETCH(bool, leftToRight);
        QWidget screen;
        // Set on the parent, not on the field, so that the field inherits it unless its keyboard
        // type decides otherwise. That is what separates the true rows from the false ones.
        screen.setLayoutDirection(Qt::RightToLeft);
        auto *column = new QVBoxLayout(&screen);
        auto *field = new VTextField({.keyboardType = type});
        column->addWidget(field);
        QCOMPARE(field->textIsLeftToRight(), leftToRight);
        QCOMPARE(field->editor()->layoutDirection(), leftToRight ? Qt::LeftToRight : Qt::RightToLeft);
        screen.resize(300, 100);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        // The figures sit at the editor's left edge when they run left to right, else at its right.
        auto *line = qobject_cast<QLineEdit *>(field->editor());
        line->setText(QStringLiteral("12"));
        QImage image(line->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        line->render(&image);
        // Finds the leftmost and rightmost columns with a dark pixel. The break leaves only the
        // inner loop, so one dark pixel settles a column and the scan goes on to the next. For an
        // editor 280 wide, left-to-right figures must end before column 70 and right-to-left ones
        // begin after column 210.
        int first = -1, last = -1;
        for (int x = 0; x < image.width(); ++x)
            for (int y = 0; y < image.height(); ++y)
                if (image.pixelColor(x, y).lightness() < 128) {
                    if (first < 0)
                        first = x;
                    last = x;
                    break;
                }
        // Without this check a blank image would pass the left-to-right case, because last would
        // still be -1 and so less than a quarter of the width.
        QVERIFY(first >= 0);
        if (leftToRight)
            QVERIFY2(last < line->width() / 4, qPrintable(QString::number(last)));
        else
            QVERIFY2(first > line->width() * 3 / 4, qPrintable(QString::number(first)));
    }

    void validationShowsTheErrorUnderTheField()
    {
        Form form;
        // A validator returns the message to show, or nullopt when the text is fine. Trimming
        // makes a text of blanks count as empty.
        auto required = [](const QString &t) -> std::optional<QString> {
            if (t.trimmed().isEmpty())
                return QStringLiteral("Required");
            return std::nullopt;
        };
        auto *name = form.add({.label = QStringLiteral("NAME"), .validator = required, .required = true});
        auto *code = form.add({.label = QStringLiteral("CODE"), .validator = required});
        auto *free = form.add({.label = QStringLiteral("NOTE")});
        QVERIFY(form.show());
        // Taken before any validation, so that it serves twice: the height must exceed it while
        // the message shows and come back to exactly this value once the error is gone.
        const int before = name->sizeHint().height();
        // With CODE filled and NOTE having no validator, NAME alone fails. The checks below can
        // then tell that one failure makes validateAll false without marking the other fields.
        code->setText(QStringLiteral("A1"));

        QVERIFY(!VTextField::validateAll(&form.window));
        QCOMPARE(name->errorText(), std::optional<QString>(QStringLiteral("Required")));
        QCOMPARE(code->errorText(), std::nullopt);
        QCOMPARE(free->errorText(), std::nullopt);
        QVERIFY(name->sizeHint().height() > before); // the message takes room under the field

        name->setText(QStringLiteral("Tea"));
        QVERIFY(VTextField::validateAll(&form.window));
        QCOMPARE(name->errorText(), std::nullopt);
        QCOMPARE(name->sizeHint().height(), before);
    }

    // A number field says why it refuses what is typed as it is typed, and its validate() refuses
    // it before the form's own validator: nothing is left in the field unexplained.
    void aNumberFieldSaysWhyAsItIsTyped_data()
    {
        QTest::addColumn<NumberField>("number");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("error"); // empty: none
        // Plain literals reach the QString columns through Qt Test's const char overload, which
        // reads them as UTF-8, so the Arabic digits and separators in later rows arrive whole. The
        // bound itself, 9999999999999.99, is accepted, while the 17 digits of the next row are
        // refused for size and not for form.
        QTest::newRow("at the bound") << NumberField::amount(2) << "9999999999999.99" << "";
        QTest::newRow("past the bound") << NumberField::amount(2) << "99999999999999999" << "Must be at most 9,999,999,999,999.99";
        QTest::newRow("a place more") << NumberField::amount(2) << "123.456" << "At most 2 decimal places";
        QTest::newRow("two points") << NumberField::quantity() << "4.321.235" << "Must be a valid number (>= 0)";
        QTest::newRow("a separator alone") << NumberField::quantity() << "٫" << "Must be a valid number (>= 0)";
        QTest::newRow("letters") << NumberField::amount(3) << "12kg" << "Must be a valid number (>= 0)";
        // A signed amount may be below zero, so its message lacks the "(>= 0)" that amounts and
        // quantities carry.
        QTest::newRow("a sign in the middle") << NumberField::signedAmount(2) << "12-5" << "Must be a valid number";
        QTest::newRow("two scripts") << NumberField::quantity() << "١2" << "Must be a valid number (>= 0)";
        QTest::newRow("a fraction of a whole unit") << NumberField::wholeQuantity() << "2.5" << "Must be a whole number";
    }
    void aNumberFieldSaysWhyAsItIsTyped()
    {
        QFETCH(NumberField, number);
        QFETCH(QString, typed);
        QFETCH(QString, error);
        Form form;
        auto *field = form.add({.number = number});
        QVERIFY(form.show());
        // No keyboard type is given here: the number option alone has to make the text run left to
        // right.
        QVERIFY(field->textIsLeftToRight());
        field->editor()->setFocus();
        typeKeys(field->editor(), typed);
        QCOMPARE(field->text(), typed); // every key stays as typed
        // Outside a scope the kit speaks Arabic; the English rows name the message it shows.
        const QString shown = error.isEmpty() ? QString() : NumberText::faultMessage(NumberText::read(typed, number).fault, number, false);
        QCOMPARE(NumberText::fieldError(typed, number, true).value_or(QString()), error);
        // Read before validate() is called, so the message can only have come from typing. The
        // same comparison after validate() shows that it leaves the message as it was.
        QCOMPARE(field->errorText().value_or(QString()), shown);
        QCOMPARE(field->validate(), error.isEmpty());
        QCOMPARE(field->errorText().value_or(QString()), shown);
        // Mended, the message goes as the field is typed in.
        field->setText(QString());
        // "1" is a valid entry for each kind of number in the table. No validate() runs in
        // between, so the typing itself has to remove the message.
        typeKeys(field->editor(), QStringLiteral("1"));
        QCOMPARE(field->errorText(), std::nullopt);
    }

    // A one-line field keeps no embedding, override or isolate control: a name typed with a
    // right-to-left override was stored, sent and drawn reversed ("evil" as "live"). Notes over
    // several lines and a password keep what is typed.
    void aOneLineTextKeepsNoDirectionOverride_data()
    {
        QTest::addColumn<int>("lines");
        QTest::addColumn<bool>("obscure");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept");
        QTest::newRow("an override") << 1 << false << QStringLiteral("\u202Eevil\u202C") << "evil";
        // The five controls U+202A to U+202E are typed between the letters, one key event each,
        // and only "abcde" is left.
        QTest::newRow("embeddings") << 1 << false << QStringLiteral("a\u202Ab\u202Bc\u202Cd\u202De") << "abcde";
        QTest::newRow("isolates") << 1 << false << QStringLiteral("\u2066x\u2067y\u2068z\u2069") << "xyz";
        QTest::newRow("marks that reorder nothing stay") << 1 << false << QStringLiteral("a\u200Fb") << QStringLiteral("a\u200Fb");
        QTest::newRow("arabic text") << 1 << false << QStringLiteral("شاي أخضر") << QStringLiteral("شاي أخضر");
        QTest::newRow("a note over lines") << 3 << false << QStringLiteral("\u202Eevil") << QStringLiteral("\u202Eevil");
        QTest::newRow("a password") << 1 << true << QStringLiteral("\u202Ep") << QStringLiteral("\u202Ep");
    }
    void aOneLineTextKeepsNoDirectionOverride()
    {
        QFETCH(int, lines);
        QFETCH(bool, obscure);
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        Form form;
        VTextController outer;
        QString reported;
        auto *field = form.add({.obscureText = obscure,
                                .controller = &outer,
                                .onChanged = [&reported](const QString &t) { reported = t; },
                                .maxLines = lines});
        QVERIFY(form.show());
        field->editor()->setFocus();
        typeKeys(field->editor(), typed);
        // The three comparisons cover the three places that hold the text. A control stripped from
        // the field but left in the controller or the editor would still be stored or drawn.
        QCOMPARE(field->text(), kept);
        QCOMPARE(outer.text(), kept);
        QCOMPARE(editorText(field), kept);
    }

    // A number field takes the digits of an Arabic keyboard and its separators, drops other
    // characters, and reads the text as a number of its kind.
    void numberFieldsTakeEveryDigitAndReadIt_data()
    {
        // The shape travels as an int and is cast back in the test, which spares the enum a
        // metatype declaration.
        QTest::addColumn<int>("shape");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept");
        QTest::addColumn<QString>("error"); // for an amount; empty: none
        // The filter and the validator are separate steps, and a row gives the outcome of both.
        // The space and the word after the amount are dropped and the rest passes; in "۱٬۵" each
        // character is kept, yet a grouping separator with one digit after it is refused.
        QTest::newRow("arabic-indic amount") << int(VNumberShape::decimal) << "١٢٫٥٠ ريال" << "١٢٫٥٠" << "";
        QTest::newRow("persian grouped") << int(VNumberShape::decimal) << "۱٬۲۵۰" << "۱٬۲۵۰" << "";
        QTest::newRow("a separator slip") << int(VNumberShape::decimal) << "۱٬۵" << "۱٬۵" << "Must be a valid number (>= 0)";
        // A whole shape takes no decimal separator, so "٣٫٥" (3.5) is kept as "٣٥" (35), which is
        // then a valid amount.
        QTest::newRow("whole drops the point") << int(VNumberShape::whole) << "٣٫٥" << "٣٥" << "";
        QTest::newRow("a minus in front") << int(VNumberShape::signedDecimal) << "-٤" << "-٤"
                                          << "Must be a valid number (>= 0)";
    }
    void numberFieldsTakeEveryDigitAndReadIt()
    {
        QFETCH(int, shape);
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        QFETCH(QString, error);
        Form form;
        auto *field = form.add({.validator = VValidators::number(NumberText::Kind::amount, true),
                                .keyboardType = VKeyboardType::decimal});
        // Unlike a field built with the number option, which keeps each key and explains the
        // fault, a filtered field drops what its shape does not take. The validator therefore sees
        // only what was kept.
        VNumberFilter::apply(field, VNumberShape(shape));
        QVERIFY(form.show());
        field->editor()->setFocus();
        typeKeys(field->editor(), typed);
        QCOMPARE(field->text(), kept);
        QCOMPARE(field->validate(), error.isEmpty());
        QCOMPARE(field->errorText().value_or(QString()), error);
        // An empty optional field passes; a required one does not.
        field->setText(QString());
        QVERIFY(field->validate());
        // The last argument is what makes the field required. Left out above, it let the empty
        // text pass.
        field->setValidator(VValidators::number(NumberText::Kind::amount, true, false));
        QVERIFY(!field->validate());
        QCOMPARE(field->errorText(), std::optional<QString>(QStringLiteral("This field is required")));
    }

    void submittingMovesToTheNextFieldOrLetsGo()
    {
        Form form;
        QStringList submitted;
        auto *first = form.add({.textInputAction = VTextInputAction::next, .onSubmitted = [&](const QString &t) { submitted << t; }});
        auto *second = form.add({.textInputAction = VTextInputAction::done, .onSubmitted = [&](const QString &t) { submitted << t; }});
        QVERIFY(form.show());
        // A widget has keyboard focus only in the active window, and activation may arrive late,
        // hence the polling QTRY_VERIFY before the first key.
        QApplication::setActiveWindow(&form.window);
        first->editor()->setFocus();
        QTRY_VERIFY(first->editor()->hasFocus());
        QTest::keyClicks(first->editor(), QStringLiteral("a"));
        QTest::keyClick(first->editor(), Qt::Key_Return);
        // Return both reports the text and moves the focus, without any setFocus call by the test.
        // In the last field, done has nowhere to go and must give the focus up.
        QTRY_VERIFY(second->editor()->hasFocus());
        QTest::keyClicks(second->editor(), QStringLiteral("b"));
        QTest::keyClick(second->editor(), Qt::Key_Return);
        QCOMPARE(submitted, QStringList({QStringLiteral("a"), QStringLiteral("b")}));
        QVERIFY(!second->editor()->hasFocus());
    }

    void aDisabledFieldTakesNoInput()
    {
        Form form;
        auto *field = form.add({.enabled = false});
        QVERIFY(form.show());
        // Keys are sent directly to the editor, which needs no focus for them, so the text stays
        // empty because the field is disabled and not because the keys went elsewhere.
        QTest::keyClicks(field->editor(), QStringLiteral("abc"));
        QCOMPARE(field->text(), QString());
    }

    void obscuredTextIsHiddenAndTheSuffixActs()
    {
        Form form;
        // Button and field need each other: the button goes into the field's options, and its
        // action toggles the field. The pointer is captured by reference and filled in on the next
        // lines, before a click can run the action.
        VTextField *field = nullptr;
        auto *eye = new VIconButton(VIconData::eye, [&field] { field->setObscureText(!field->obscureText()); });
        field = form.add({.suffixIcon = eye, .obscureText = true});
        QVERIFY(form.show());
        auto *line = qobject_cast<QLineEdit *>(field->editor());
        QCOMPARE(line->echoMode(), QLineEdit::Password);
        QTest::mouseClick(eye, Qt::LeftButton, {}, QPoint(18, 18));
        QCOMPARE(line->echoMode(), QLineEdit::Normal);
    }

    void theCaretIsTeal()
    {
        Form form;
        auto *field = form.add({});
        QVERIFY(form.show());
        QApplication::setActiveWindow(&form.window);
        field->editor()->setFocus();
        // The caret depends on focus, so the test waits for it before asking caretShown() and
        // painting the editor.
        QTRY_VERIFY(field->editor()->hasFocus());
        auto *line = static_cast<kit::LineEdit *>(field->editor());
        QVERIFY(line->caretShown());
        QImage image(line->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        line->render(&image);
        const QRect caret = line->caretRect();
        // This teal has a lightness of (140 + 14) / 2 = 77, so the caret's own columns pass the
        // limit of 60 in the loop below, while a black caret, at 0, would fail it. The loop starts
        // at 0 at the least, to stay inside the image.
        QCOMPARE(image.pixelColor(caret.center()), QColor(0x0E, 0x8C, 0x7C));
        // Nothing dark beside it: the toolkit's own caret is not drawn.
        for (int x = std::max(0, caret.left() - 3); x <= caret.right() + 3; ++x)
            QVERIFY(image.pixelColor(x, caret.center().y()).lightness() > 60);
    }
};

// The Q_OBJECT class is defined in a .cpp, so moc's output has to be included after it, under this
// source's own base name.
VELMORA_TEST_MAIN(VTextFieldTest)
#include "tst_v_text_field.moc"
