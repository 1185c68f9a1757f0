/*
 * Turns the raw text of the sign-in inputs into a message or nothing. The checks keep no state and
 * do not depend on each other, so they can run in any order.
 */
#include "features/auth/providers/login_form.h"

namespace velmora {

std::optional<QString> LoginForm::domainError(const QString &text, bool arabic)
{
    if (text.trimmed().isEmpty())
        return arabic ? QStringLiteral("مطلوب اسم النطاق") : QStringLiteral("Tenant domain is required");
    return std::nullopt;
}

std::optional<QString> LoginForm::emailOrUsernameError(const QString &text, const AppLocalizations &l10n)
{
    if (text.trimmed().isEmpty())
        return l10n.choose(QStringLiteral("Email or Username"), QStringLiteral("البريد أو اسم المستخدم"));
    return std::nullopt;
}

std::optional<QString> LoginForm::passwordError(const QString &text, const AppLocalizations &l10n)
{
    const QString label = l10n.choose(QStringLiteral("Password"), QStringLiteral("كلمة المرور"));
    if (text.isEmpty())
        return label;
    // "abc" gives the label with " (min 6)". The 6 is written out, so it must change together with
    // minPasswordLength.
    if (text.size() < minPasswordLength)
        return QString(label + QStringLiteral(" (min 6)"));
    return std::nullopt;
}

} // namespace velmora
