#pragma once

// One way to stop work that is under way: a request, a sleep or a whole task group carries a
// cancel token, and whoever may stop the work cancels the token.

#include <QObject>
#include <QString>

#include <memory>
#include <stdexcept>

namespace velmora {

// Shared between the one that may cancel and the work that carries it. Cancelling is final: a
// token never becomes live again (a task group that starts over takes a new one).
class CancelToken : public QObject, public std::enable_shared_from_this<CancelToken> {
    Q_OBJECT
public:
    static std::shared_ptr<CancelToken> create() { return std::make_shared<CancelToken>(); }

    // Stops every wait carrying this token now; later waits end before they begin. Only the first
    // call counts (its reason is kept).
    void cancel(QString reason = {});
    bool isCancelled() const { return _cancelled; }
    QString reason() const { return _reason; }

    // For work that checks between its steps: throws CancelledError once cancelled.
    void throwIfCancelled() const;

Q_SIGNALS:
    void cancelled();

private:
    bool _cancelled = false;
    QString _reason;
};

// What a sleep (and any other wait that is not a request) throws when its token was cancelled.
// Requests keep throwing their own HttpException of the kind Cancelled.
class CancelledError : public std::runtime_error {
public:
    explicit CancelledError(QString reason = {});
    QString reason() const { return _reason; }

private:
    QString _reason;
};

} // namespace velmora
