#pragma once

// The business's partners (its owners) with their shares, held in memory as a list that follows
// the partners table, so the pull's writes show as the device's own do. Every change is queued
// for the server's partner endpoints; nothing is sent directly.
//
// The operations return at once and do their writes in the background: the caller learns of them
// through the list. A failure ends that write with a debug line and leaves what it had written.

#include "core/db/app_database.h"
#include "core/db/query_executor.h"
#include "core/db/sourced_repository.h"
#include "core/platform/clock.h"
#include "core/platform/provider_scope.h"
#include "core/platform/task_group.h"
#include "core/utils/money.h"

#include <QCoroTask>
#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace velmora {

struct Partner; // the row of the partners table
class SyncQueueDao;

enum class PartnerStatus { active, inactive };

namespace partners {

// A partner as the screens see it. The table keeps no capital, so it is always 0.
struct Partner {
    QString id;
    QString name;
    double capital = 0.0;
    double ownershipPercentage = 0.0;
    QDateTime joinDate; // the row's creation time when it has no join date
    PartnerStatus status = PartnerStatus::active;
    std::optional<QString> phone;
    std::optional<QString> email;

    // Active only for a status of exactly "active".
    static Partner _fromDb(const velmora::Partner &row);
    bool operator==(const Partner &) const = default;
};

} // namespace partners

struct PartnerSummary {
    int activePartners = 0;
    Money totalCapital;           // of the active partners, summed exactly
    int totalPartners = 0;
    double totalPercentage = 0.0; // of the active partners

    bool operator==(const PartnerSummary &) const = default;
};

class PartnerRepository : public StateNotifier<std::vector<partners::Partner>>, public SourcedRepository {
public:
    static inline const QString entityType = QStringLiteral("partner");

    // Starts following the table at once; the list is empty until its first result.
    PartnerRepository(DatabaseReader database, QueueReader queue, std::shared_ptr<Clock> clock = {});
    ~PartnerRepository() override;
    void dispose() override;

    // A new active partner; yields its local id at once.
    QString add(std::optional<QString> email, QDateTime joinDate, QString name, std::optional<QString> phone,
                double ownershipPercentage);
    // An absent e-mail or phone leaves the stored one. A partner the server does not have yet is
    // sent as a create, which the queue folds into its waiting create.
    void update(QString id, std::optional<QString> email, QDateTime joinDate, QString name, std::optional<QString> phone,
                double ownershipPercentage);
    // Active becomes inactive; any other status becomes active.
    void toggleStatus(QString id);
    // Deletes the partner. The server is told only when it has the partner; one it never had takes
    // back its queued create, or, while that create is being sent, stays hidden until its delete,
    // queued behind the create, has been accepted.
    void remove(QString id);

    // Completes once the background writes started so far have ended.
    QCoro::Task<void> persisted() const { return _work.drained(); }

    // "2024-03-05": the local date, the year padded to four digits.
    static QString wireDate(const QDateTime &date);

private:
    // Runs `write` on `arg` in the background, the row and its queue entry in one transaction
    // named `label`; a failure is only logged, after `failed` (by default under `what`): the watched
    // list shows what was written. `done` runs once the write has committed (and, for a write that
    // yields whether it wrote, has written).
    template <typename Write, typename Arg>
    void _startWrite(const QString &what, const char *label, Write write, Arg arg, std::optional<QString> failed = std::nullopt,
                     std::function<void()> done = {});

    WatchSubscription _subscription;
    TaskGroup _work{QStringLiteral("PartnerRepository")};
};

// The partners whose lower-cased name or e-mail holds the lower-cased text, or whose phone holds
// it as typed; all for an empty text.
std::vector<partners::Partner> searchPartners(const std::vector<partners::Partner> &list, const QString &search);
// Over every partner, not only those a search found.
PartnerSummary summarizePartners(const std::vector<partners::Partner> &list);

std::shared_ptr<PartnerRepository> makePartnerRepository(Ref &ref);

inline const StateNotifierProvider<PartnerRepository> partnerRepositoryProvider{"partnerRepositoryProvider",
                                                                               &makePartnerRepository};

} // namespace velmora
