// The checks of the user sheet: the first failing rule of each field gives its message.
#include "features/users/providers/user_form.h"
#include "support/test_main.h"

#include <QTest>

using namespace velmora;

// Qt Test runs each private slot as a test and calls the slot of the same name ending in _data
// first to supply its rows. A row fills the columns in the order they were added, and QFETCH reads
// them back by column name, so the name and type must match in both slots.
class UserFormTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void phone_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("arabic");
        QTest::newRow("digits, spaces, plus and dash") << "+966 50-123" << QString() << QString();
        QTest::newRow("brackets") << "(050) 1234" << QString() << QString();
        // Spaces alone count as no input, so the required message comes before the length message.
        QTest::newRow("empty") << "   " << "This field is required" << "هذا الحقل مطلوب";
        QTest::newRow("8 characters") << "12345678" << "At least 9 digits" << "9 أرقام على الأقل";
        // Every character counts, spaces too.
        QTest::newRow("8 digits and a space") << "1234 5678" << QString() << QString();
        // Nine characters long, so the length rule passes and only the letter can fail.
        QTest::newRow("a letter") << "05012345a" << "Invalid phone" << "رقم غير صالح";
    }

    void phone()
    {
        QFETCH(QString, text);
        QFETCH(QString, english);
        QFETCH(QString, arabic);
        // A valid text gives no value, which value_or turns into the empty string that the passing
        // rows expect.
        QCOMPARE(UserForm::phoneError(text, true).value_or(QString()), english);
        QCOMPARE(UserForm::phoneError(text, false).value_or(QString()), arabic);
    }

    void password_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        QTest::newRow("every rule") << "Abcdefg1!" << QString();
        QTest::newRow("backslash is a symbol") << "Abcdefg1\\" << QString();
        QTest::newRow("backtick is a symbol") << "Abcdefg1`" << QString();
        QTest::newRow("double quote is a symbol") << "Abcdefg1\"" << QString();
        // Upper case, lower case, digit and symbol are all there, so only the length of 7 can
        // fail. The rows below likewise break one rule each at 9 characters.
        QTest::newRow("7 characters") << "Abcde1!" << "At least 8 characters";
        QTest::newRow("no upper case") << "abcdefg1!" << "Must contain an uppercase letter";
        QTest::newRow("no lower case") << "ABCDEFG1!" << "Must contain a lowercase letter";
        QTest::newRow("no digit") << "Abcdefgh!" << "Must contain a number";
        QTest::newRow("a space is no symbol") << "Abcdefg1 " << "Must contain a symbol";
        // The capital A and the small letters already meet the case rules, so the last character
        // is tested only as a symbol.
        QTest::newRow("a non-Latin letter is no symbol") << "Abcdefg1é" << "Must contain a symbol";
        // Not trimmed: the spaces count towards the length.
        QTest::newRow("spaces count") << "  Ab1!  " << QString();
    }

    void password()
    {
        QFETCH(QString, text);
        QFETCH(QString, message);
        QCOMPARE(UserForm::passwordError(text, true).value_or(QString()), message);
    }

    void otherFields()
    {
        QCOMPARE(UserForm::nameError(QStringLiteral("  "), true), std::optional<QString>(QStringLiteral("This field is required")));
        QCOMPARE(UserForm::nameError(QStringLiteral("Ann"), true), std::nullopt);
        QCOMPARE(UserForm::emailError(QStringLiteral(" "), true), std::optional<QString>(QStringLiteral("This field is required")));
        QCOMPARE(UserForm::emailError(QStringLiteral("ann.shop"), false), std::optional<QString>(QStringLiteral("بريد إلكتروني غير صالح")));
        // A domain without a dot is accepted; the address refused above has a dot but no @.
        QCOMPARE(UserForm::emailError(QStringLiteral("ann@shop"), true), std::nullopt);
        QCOMPARE(UserForm::roleError(std::nullopt, true), std::optional<QString>(QStringLiteral("This field is required")));
        // An empty role id counts as no choice, just like a missing one.
        QCOMPARE(UserForm::roleError(QString(), true), std::optional<QString>(QStringLiteral("This field is required")));
        QCOMPARE(UserForm::roleError(QStringLiteral("r-1"), true), std::nullopt);
    }
};

VELMORA_TEST_GUILESS_MAIN(UserFormTest)
#include "tst_user_form.moc"
