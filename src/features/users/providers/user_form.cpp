/*
 * Checks one form field at a time and returns the message to show, or std::nullopt when the value
 * is accepted. A check with several rules runs them in a fixed order and stops at the first that
 * fails, so a field gets one message per pass. The functions share no changing state, and the
 * english flag picks the language on every call.
 */
#include "features/users/providers/user_form.h"

#include <QRegularExpression>

namespace velmora {

namespace {

QString say(bool english, const char *en, const char *ar)
{
    return english ? QString::fromUtf8(en) : QString::fromUtf8(ar);
}

// The result is never empty; the optional type just lets a check return it as it is.
std::optional<QString> required(bool english)
{
    return say(english, "This field is required", "هذا الحقل مطلوب");
}

// Both ends count. The comparison is by character code, so with 'A' to 'Z' an accented capital
// such as É does not match.
bool containsAny(const QString &text, QChar from, QChar to)
{
    for (const QChar c : text)
        if (c >= from && c <= to)
            return true;
    return false;
}

} // namespace

const QString &UserForm::passwordSymbols()
{
    static const QString symbols = QStringLiteral("!@#$%^&*(),.?\":{}|<>_-+=[]\\/~`");
    return symbols;
}

std::optional<QString> UserForm::nameError(const QString &text, bool english)
{
    if (text.trimmed().isEmpty())
        return required(english);
    return std::nullopt;
}

std::optional<QString> UserForm::emailError(const QString &text, bool english)
{
    if (text.trimmed().isEmpty())
        return required(english);
    if (!text.contains(QLatin1Char('@')))
        return say(english, "Invalid email", "بريد إلكتروني غير صالح");
    return std::nullopt;
}

std::optional<QString> UserForm::phoneError(const QString &text, bool english)
{
    static const QRegularExpression allowed(QStringLiteral("^[0-9\\s\\-\\+\\(\\)]+$"));
    if (text.trimmed().isEmpty())
        return required(english);
    // Length is judged before content: "abc" gets the length message, while nine letters pass here
    // and fail the pattern below.
    if (text.size() < minPhoneLength)
        return say(english, "At least 9 digits", "9 أرقام على الأقل");
    if (!allowed.match(text).hasMatch())
        return say(english, "Invalid phone", "رقم غير صالح");
    return std::nullopt;
}

std::optional<QString> UserForm::roleError(const std::optional<QString> &roleId, bool english)
{
    if (!roleId || roleId->isEmpty())
        return required(english);
    return std::nullopt;
}

std::optional<QString> UserForm::passwordError(const QString &text, bool english)
{
    // There is no separate test for an empty field: its size is 0, so this message covers it.
    if (text.size() < minPasswordLength)
        return say(english, "At least 8 characters", "8 أحرف على الأقل");
    if (!containsAny(text, QLatin1Char('A'), QLatin1Char('Z')))
        return say(english, "Must contain an uppercase letter", "يجب أن يحتوي حرفاً كبيراً");
    if (!containsAny(text, QLatin1Char('a'), QLatin1Char('z')))
        return say(english, "Must contain a lowercase letter", "يجب أن يحتوي حرفاً صغيراً");
    if (!containsAny(text, QLatin1Char('0'), QLatin1Char('9')))
        return say(english, "Must contain a number", "يجب أن يحتوي رقماً");
    bool symbol = false;
    // Listed symbols alone count: "Abcdef1;" meets the four rules above but fails here, because
    // ';' is not in passwordSymbols().
    for (const QChar c : text)
        symbol = symbol || passwordSymbols().contains(c);
    if (!symbol)
        return say(english, "Must contain a symbol", "يجب أن يحتوي رمزاً خاصاً");
    return std::nullopt;
}

std::optional<QString> UserForm::roleNameError(const QString &text, bool english)
{
    if (text.trimmed().isEmpty())
        return required(english);
    return std::nullopt;
}

} // namespace velmora
