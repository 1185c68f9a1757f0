// The field checks of the sign-in and registration screens, and the sub-domain suggested from a
// business name.
#include "features/auth/providers/login_form.h"
#include "features/auth/providers/register_form.h"
#include "support/test_main.h"

#include <QTest>

using namespace velmora;

namespace {

// Both tables live as long as the program, which is why table() can hand out references to them.
const AppLocalizationsEn kEn;
const AppLocalizationsAr kAr;

// Every language other than "ar" gets English. The cast is needed because the two operands have
// unrelated types: with one of them turned into the base class, the other converts to it too, and
// the result is a reference and not a copy.
const AppLocalizations &table(const QString &language)
{
    return language == QLatin1String("ar") ? static_cast<const AppLocalizations &>(kAr) : kEn;
}

// Empty text for "passes": readable in a data table.
QString shown(const std::optional<QString> &message)
{
    return message.value_or(QString());
}

} // namespace

// The checks are static functions that get the text and the language passed in, so the rows need
// no fixture and do not depend on their order.
class AuthFormsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The expected rule: lower-case the name, turn each run of other characters into one hyphen,
    // then drop hyphens at the ends. "My Store #1" becomes "my store #1", and the space and "#"
    // together give a single hyphen: "my-store-1".
    void suggestion_data()
    {
        QTest::addColumn<QString>("companyName");
        QTest::addColumn<QString>("subdomain");
        QTest::newRow("spaces and signs") << QStringLiteral("My Store #1") << QStringLiteral("my-store-1");
        QTest::newRow("ends trimmed") << QStringLiteral("  --Shop--  ") << QStringLiteral("shop");
        // No character survives, so only hyphens would be left and trimming removes those too. The
        // result is empty, meaning no suggestion.
        QTest::newRow("Arabic only") << QStringLiteral("متجر الأمل") << QString();
        QTest::newRow("mixed scripts") << QStringLiteral("متجر Amal 24") << QStringLiteral("amal-24");
        // Accented letters are not reduced to their base letter. In "Café Élan" the é, the space
        // and the É form one run, hence "caf-lan".
        QTest::newRow("accents become hyphens") << QStringLiteral("Café Élan") << QStringLiteral("caf-lan");
        QTest::newRow("underscore and dot") << QStringLiteral("a_b.c") << QStringLiteral("a-b-c");
        // A name that already fits comes back unchanged.
        QTest::newRow("already fine") << QStringLiteral("shop-2") << QStringLiteral("shop-2");
        QTest::newRow("empty") << QString() << QString();
    }

    void suggestion()
    {
        QFETCH(QString, companyName);
        QFETCH(QString, subdomain);
        QCOMPARE(RegisterForm::suggestSubdomain(companyName), subdomain);
    }

    // The checks run in a fixed order: required, then pattern, then taken, and the first that
    // fails gives the message. Spaces at the ends are removed before any of them.
    void subdomainField_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("availability"); // -1 undecided, 0 taken, 1 available
        // The plain literals "en" and "ar" fit this QString column because Qt Test stores a const
        // char pointer as a QString.
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("message");
        const QString pattern = QStringLiteral("Only lowercase letters, numbers and hyphens allowed");
        const QString taken = QStringLiteral("This subdomain is already taken");
        // Undecided is no error, so a missing answer does not block the form. Two characters pass
        // here, although SubdomainCheck never sends a text that short.
        QTest::newRow("two characters") << QStringLiteral("ab") << -1 << "en" << QString();
        QTest::newRow("inner hyphens") << QStringLiteral("my--store") << -1 << "en" << QString();
        QTest::newRow("trimmed first") << QStringLiteral(" shop ") << 1 << "en" << QString();
        // The pattern needs at least two characters, so a single letter gets the pattern message
        // even though it is lower case.
        QTest::newRow("one character") << QStringLiteral("a") << -1 << "en" << pattern;
        // Capitals are refused and not converted; only suggestSubdomain lower-cases.
        QTest::newRow("capital") << QStringLiteral("Shop") << -1 << "en" << pattern;
        QTest::newRow("leading hyphen") << QStringLiteral("-shop") << -1 << "en" << pattern;
        QTest::newRow("trailing hyphen") << QStringLiteral("shop-") << -1 << "en" << pattern;
        QTest::newRow("dot") << QStringLiteral("my.shop") << -1 << "en" << pattern;
        QTest::newRow("Arabic letters") << QStringLiteral("متجر") << -1 << "en" << pattern;
        // Trimmed to nothing, so it counts as missing and does not reach the pattern check.
        QTest::newRow("blank") << QStringLiteral("   ") << -1 << "en" << QStringLiteral("This field is required");
        QTest::newRow("blank ar") << QString() << -1 << "ar" << QStringLiteral("هذا الحقل مطلوب");
        QTest::newRow("pattern ar") << QStringLiteral("A") << -1 << "ar" << QStringLiteral("يُسمح فقط بالأحرف الصغيرة والأرقام والشرطات");
        QTest::newRow("taken") << QStringLiteral("shop") << 0 << "en" << taken;
        QTest::newRow("taken ar") << QStringLiteral("shop") << 0 << "ar" << QStringLiteral("هذا النطاق الفرعي مأخوذ بالفعل");
        // Both faults apply, and the pattern message wins over the taken one.
        QTest::newRow("pattern before taken") << QStringLiteral("Shop") << 0 << "en" << pattern;
    }

    void subdomainField()
    {
        QFETCH(QString, text);
        QFETCH(int, availability);
        QFETCH(QString, language);
        QFETCH(QString, message);
        // Turns the column back into the optional: -1 becomes the empty value, 0 becomes false and
        // 1 becomes true. Building it from the int directly would lose the difference between
        // undecided and taken.
        const SubdomainAvailability a = availability < 0 ? SubdomainAvailability() : SubdomainAvailability(availability == 1);
        QCOMPARE(shown(RegisterForm::subdomainError(text, a, table(language))), message);
    }

    // The first column picks the function to call, so one table covers four checks that share the
    // same shape of result.
    void accountFields_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("message");
        const QString required = QStringLiteral("This field is required");
        QTest::newRow("name blank") << "name" << QStringLiteral("  ") << "en" << required;
        QTest::newRow("name") << "name" << QStringLiteral("Sara") << "en" << QString();
        QTest::newRow("email blank") << "email" << QString() << "ar" << QStringLiteral("هذا الحقل مطلوب");
        // Passes only because the spaces are removed first. It also covers dots and a plus before
        // the "@" and a hyphen in the domain.
        QTest::newRow("email trimmed") << "email" << QStringLiteral(" sara.ali+pos@shop-1.example.org ") << "en" << QString();
        // There is no separate text for a malformed address: the message is the label of the
        // field.
        QTest::newRow("email without at") << "email" << QStringLiteral("sara.example.org") << "en" << QStringLiteral("Email");
        // A last part of one letter is too short for a top-level domain.
        QTest::newRow("email short top level") << "email" << QStringLiteral("sara@shop.o") << "en" << QStringLiteral("Email");
        QTest::newRow("email ar") << "email" << QStringLiteral("sara@") << "ar" << QStringLiteral("البريد الإلكتروني");
        QTest::newRow("password empty") << "password" << QString() << "en" << required;
        QTest::newRow("password seven") << "password" << QStringLiteral("1234567") << "en" << QStringLiteral("Password (min 8)");
        // Only the label is translated; "(min 8)" stays the same in both languages.
        QTest::newRow("password seven ar") << "password" << QStringLiteral("1234567") << "ar" << QStringLiteral("كلمة المرور (min 8)");
        QTest::newRow("password eight") << "password" << QStringLiteral("12345678") << "en" << QString();
        // Passwords are not trimmed. Eight spaces are eight characters, whereas the name field
        // treats spaces alone as blank.
        QTest::newRow("password spaces count") << "password" << QStringLiteral("        ") << "en" << QString();
        QTest::newRow("confirmation empty") << "confirmation" << QString() << "en" << required;
        // Compared exactly with the password given in accountFields, so one space at the end is
        // already a mismatch.
        QTest::newRow("confirmation trailing space") << "confirmation" << QStringLiteral("pw-12345678 ") << "en"
                                                     << QStringLiteral("Passwords do not match");
        QTest::newRow("confirmation ar") << "confirmation" << QStringLiteral("x") << "ar" << QStringLiteral("كلمات المرور غير متطابقة");
        QTest::newRow("confirmation equal") << "confirmation" << QStringLiteral("pw-12345678") << "en" << QString();
    }

    void accountFields()
    {
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(QString, language);
        QFETCH(QString, message);
        const AppLocalizations &l10n = table(language);
        // Each branch assigns the result. The last one serves "confirmation" without testing the
        // name, so a new field needs its own branch before it.
        std::optional<QString> got;
        if (field == QLatin1String("name"))
            got = RegisterForm::requiredError(text, l10n);
        else if (field == QLatin1String("email"))
            got = RegisterForm::emailError(text, l10n);
        else if (field == QLatin1String("password"))
            got = RegisterForm::passwordError(text, l10n);
        else
            got = RegisterForm::confirmationError(text, QStringLiteral("pw-12345678"), l10n);
        QCOMPARE(shown(got), message);
    }

    // The message is judged by the words it contains, since the registration result carries no
    // field name.
    void subdomainProblem_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("problem");
        QTest::newRow("subdomain") << QStringLiteral("The Subdomain is invalid") << true;
        QTest::newRow("domain") << QStringLiteral("Domain exists") << true;
        // The word "taken" is enough, so a message about the e-mail address counts as a sub-domain
        // problem too.
        QTest::newRow("taken about the e-mail") << QStringLiteral("The email has already been taken.") << true;
        QTest::newRow("Arabic taken") << QStringLiteral("الاسم مأخوذ") << true;
        QTest::newRow("Arabic domain") << QStringLiteral("النطاق غير صالح") << true;
        // The general text that RegisterRepository returns when an answer holds no usable message;
        // it must not point at the sub-domain field.
        QTest::newRow("other") << QStringLiteral("Registration failed") << false;
        QTest::newRow("empty") << QString() << false;
    }

    void subdomainProblem()
    {
        QFETCH(QString, message);
        QFETCH(bool, problem);
        QCOMPARE(RegisterForm::isSubdomainProblem(message), problem);
    }

    // Looser than registration: the domain may have capitals and outer spaces, the user name has
    // no pattern, and the password needs six characters instead of eight.
    void loginFields_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("message");
        QTest::newRow("domain blank") << "domain" << QStringLiteral("  ") << "en" << QStringLiteral("Tenant domain is required");
        QTest::newRow("domain blank ar") << "domain" << QString() << "ar" << QStringLiteral("مطلوب اسم النطاق");
        QTest::newRow("domain") << "domain" << QStringLiteral(" Shop ") << "en" << QString();
        // As with the e-mail above, the label of the field doubles as the error message.
        QTest::newRow("user blank") << "user" << QStringLiteral(" ") << "en" << QStringLiteral("Email or Username");
        QTest::newRow("user blank ar") << "user" << QString() << "ar" << QStringLiteral("البريد أو اسم المستخدم");
        QTest::newRow("user name, no pattern") << "user" << QStringLiteral("sara") << "en" << QString();
        // An empty password gets the bare label; from one to five characters the label with the
        // minimum is shown.
        QTest::newRow("password empty") << "password" << QString() << "en" << QStringLiteral("Password");
        QTest::newRow("password five") << "password" << QStringLiteral("12345") << "en" << QStringLiteral("Password (min 6)");
        QTest::newRow("password five ar") << "password" << QStringLiteral("12345") << "ar" << QStringLiteral("كلمة المرور (min 6)");
        // Six characters with the outer spaces counted. Trimmed it would have four and fail.
        QTest::newRow("password spaces count") << "password" << QStringLiteral(" 1234 ") << "en" << QString();
        QTest::newRow("password six") << "password" << QStringLiteral("123456") << "en" << QString();
    }

    void loginFields()
    {
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(QString, language);
        QFETCH(QString, message);
        std::optional<QString> got;
        // domainError takes a flag for Arabic, while the other two take the table of texts.
        if (field == QLatin1String("domain"))
            got = LoginForm::domainError(text, language == QLatin1String("ar"));
        else if (field == QLatin1String("user"))
            got = LoginForm::emailOrUsernameError(text, table(language));
        else
            got = LoginForm::passwordError(text, table(language));
        QCOMPARE(shown(got), message);
    }
};

VELMORA_TEST_GUILESS_MAIN(AuthFormsTest)
#include "tst_auth_forms.moc"
