#pragma once

#include "features/auth/data/register_repository.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>

namespace velmora {

class ProviderScope;

// The registration screen's sub-domain availability: every change of the sub-domain text resets
// it to undecided and, for a text that can be a sub-domain, asks the server once typing has
// paused. An answer counts only while the text it was asked for is still the current one.
class SubdomainCheck : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds debounce{600};

    explicit SubdomainCheck(ProviderScope *scope, QObject *parent = nullptr);

    // The sub-domain field now holds this text.
    void textChanged(const QString &text);
    // Marks the current text taken (a registration refused over the sub-domain); the next change
    // of the text undoes it.
    void markTaken();

    SubdomainAvailability availability() const { return _availability; }
    // A check is scheduled or running.
    bool checking() const { return _checking; }

Q_SIGNALS:
    // The availability or the checking flag changed.
    void changed();

private:
    void _timerFired();
    QCoro::Task<void> _check(QString sent);

    ProviderScope *_scope;
    QTimer _timer;
    QString _current;
    SubdomainAvailability _availability;
    bool _checking = false;
};

} // namespace velmora
