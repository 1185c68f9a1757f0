#pragma once

#include "core/platform/clock.h"
#include "core/platform/task_group.h"
#include "features/auth/data/register_repository.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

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

    // The pause is timed on `clock`; the repository is read when a check starts.
    SubdomainCheck(Reader<std::shared_ptr<RegisterRepository>> repository, std::shared_ptr<Clock> clock,
                   QObject *parent = nullptr);
    // The scope's repository and clock.
    explicit SubdomainCheck(ProviderScope *scope, QObject *parent = nullptr);

    // The sub-domain field now holds this text.
    void textChanged(const QString &text);
    // Marks the current text taken (a registration refused over the sub-domain); the next change
    // of the text undoes it.
    void markTaken();

    SubdomainAvailability availability() const { return _availability; }
    // A check is scheduled or running.
    bool checking() const { return _checking; }
    // No request of a check is under way (an answer that came for an old text counts as ended).
    bool idle() const { return _requests.isIdle(); }

Q_SIGNALS:
    // The availability or the checking flag changed.
    void changed();

private:
    void _timerFired();
    static QCoro::Task<void> _check(QPointer<SubdomainCheck> self, std::shared_ptr<RegisterRepository> repository,
                                    QString sent);

    Reader<std::shared_ptr<RegisterRepository>> _repository;
    ClockTimer _timer;
    TaskGroup _requests{QStringLiteral("SubdomainCheck")};
    QString _current;
    SubdomainAvailability _availability;
    bool _checking = false;
};

} // namespace velmora
