#pragma once

// A refusal a screen shows as it is: message() is the text alone, and what() leads it with the
// refusal's name ("ReturnValidationException: Sales return not found"), as logs and callers that
// only see a std::exception read it. Each refusal is its own type, so a caller can catch one kind
// and let the others pass:
//
//     using ReturnValidationException = MessageError<"ReturnValidationException">;
//     throw ReturnValidationException(QStringLiteral("Sales return not found"));

#include <QString>

#include <algorithm>
#include <cstddef>
#include <stdexcept>

namespace velmora {

// The name a MessageError carries, as a template argument.
template <std::size_t N> struct ErrorName {
    char text[N];
    constexpr ErrorName(const char (&name)[N]) { std::copy_n(name, N, text); }
};

class MessageErrorBase : public std::runtime_error {
public:
    const QString &message() const { return _message; }

protected:
    MessageErrorBase(const char *name, QString message)
        : std::runtime_error(QString(QLatin1String(name) + QStringLiteral(": ") + message).toStdString())
        , _message(std::move(message))
    {
    }

private:
    QString _message;
};

template <ErrorName Name> class MessageError : public MessageErrorBase {
public:
    explicit MessageError(QString message) : MessageErrorBase(Name.text, std::move(message)) {}
};

} // namespace velmora
