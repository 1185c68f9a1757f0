/*
 * Judges the registration inputs and derives a sub-domain from a business name, without keeping
 * state between calls. The field checks build on requiredError or on the same wording, so a blank
 * input is reported before its form is judged. subdomainError also takes in the server's verdict
 * on availability, and isSubdomainProblem works the other way round, reading a refusal text to
 * tell which input it concerns.
 */
#include "features/auth/providers/register_form.h"

#include <QRegularExpression>

namespace velmora {

bool RegisterForm::isSubdomain(const QString &trimmed)
{
    // Callers trim first, since a space at either end fails the match. "my-shop1" passes; "a",
    // "-shop" and "My" do not.
    static const QRegularExpression pattern(QStringLiteral("^[a-z0-9][a-z0-9\\-]*[a-z0-9]$"));
    return pattern.match(trimmed).hasMatch();
}

QString RegisterForm::suggestSubdomain(const QString &companyName)
{
    static const QRegularExpression others(QStringLiteral("[^a-z0-9]+"));
    static const QRegularExpression edges(QStringLiteral("^-+|-+$"));
    // Lower-casing comes first, otherwise capitals would be replaced as foreign characters. "Noor
    // & Sons!" becomes "noor & sons!", then "noor-sons-", then "noor-sons". A result of one
    // character is possible and would not pass isSubdomain.
    QString s = companyName.toLower();
    s.replace(others, QStringLiteral("-"));
    s.replace(edges, QString());
    return s;
}

std::optional<QString> RegisterForm::requiredError(const QString &text, const AppLocalizations &l10n)
{
    if (text.trimmed().isEmpty())
        return l10n.choose(QStringLiteral("This field is required"), QStringLiteral("هذا الحقل مطلوب"));
    return std::nullopt;
}

QString RegisterForm::takenMessage(const AppLocalizations &l10n)
{
    return l10n.choose(QStringLiteral("This subdomain is already taken"), QStringLiteral("هذا النطاق الفرعي مأخوذ بالفعل"));
}

QString RegisterForm::termsSentence(const AppLocalizations &l10n)
{
    return l10n.choose(QStringLiteral("I agree to the Terms of Service"), QStringLiteral("أوافق على شروط الخدمة"));
}

std::optional<QString> RegisterForm::subdomainError(const QString &text, SubdomainAvailability availability,
                                                    const AppLocalizations &l10n)
{
    if (auto e = requiredError(text, l10n))
        return e;
    if (!isSubdomain(text.trimmed()))
        return l10n.choose(QStringLiteral("Only lowercase letters, numbers and hyphens allowed"),
                           QStringLiteral("يُسمح فقط بالأحرف الصغيرة والأرقام والشرطات"));
    // Compared with false rather than negated, because negating would also catch the undecided
    // value.
    if (availability == false)
        return takenMessage(l10n);
    return std::nullopt;
}

std::optional<QString> RegisterForm::emailError(const QString &text, const AppLocalizations &l10n)
{
    if (auto e = requiredError(text, l10n))
        return e;
    static const QRegularExpression pattern(QStringLiteral("^[a-zA-Z0-9._%+-]+@[a-zA-Z0-9.-]+\\.[a-zA-Z]{2,}$"));
    if (!pattern.match(text.trimmed()).hasMatch())
        return l10n.choose(QStringLiteral("Email"), QStringLiteral("البريد الإلكتروني"));
    return std::nullopt;
}

std::optional<QString> RegisterForm::passwordError(const QString &text, const AppLocalizations &l10n)
{
    if (text.isEmpty())
        return l10n.choose(QStringLiteral("This field is required"), QStringLiteral("هذا الحقل مطلوب"));
    // Seven characters fail and eight pass. The 8 in the text must change together with
    // minPasswordLength.
    if (text.size() < minPasswordLength)
        return QString(l10n.choose(QStringLiteral("Password"), QStringLiteral("كلمة المرور")) + QStringLiteral(" (min 8)"));
    return std::nullopt;
}

std::optional<QString> RegisterForm::confirmationError(const QString &text, const QString &password,
                                                       const AppLocalizations &l10n)
{
    if (text.isEmpty())
        return l10n.choose(QStringLiteral("This field is required"), QStringLiteral("هذا الحقل مطلوب"));
    // An exact comparison: a difference in case or a trailing space counts as a mismatch.
    if (text != password)
        return l10n.choose(QStringLiteral("Passwords do not match"), QStringLiteral("كلمات المرور غير متطابقة"));
    return std::nullopt;
}

bool RegisterForm::isSubdomainProblem(const QString &message)
{
    // Lower-cased so that "Subdomain" at the start of a sentence is found too. One word is enough,
    // and the wording of takenMessage is recognised in both languages.
    const QString lower = message.toLower();
    for (const QString &word : {QStringLiteral("subdomain"), QStringLiteral("domain"), QStringLiteral("taken"),
                                QStringLiteral("مأخوذ"), QStringLiteral("النطاق")}) {
        if (lower.contains(word))
            return true;
    }
    return false;
}

} // namespace velmora
