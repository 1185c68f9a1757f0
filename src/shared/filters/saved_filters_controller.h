#pragma once

#include "shared/filters/saved_filters_repository.h"

#include <QColor>
#include <QCoroTask>

#include <memory>
#include <optional>

namespace velmora {

// The preset operations of one user: every operation that needs a scope uses the controller's
// user id.
class SavedFiltersController {
public:
    SavedFiltersController(std::shared_ptr<SavedFiltersRepository> repository, std::optional<qint64> userServerId);

    const std::shared_ptr<SavedFiltersRepository> &repository() const { return _repository; }
    std::optional<qint64> userServerId() const { return _userServerId; }

    // Yields the new preset's id.
    QCoro::Task<QString> create(QString screenKey, QString name, QString filterJson,
                                std::optional<SavedFilterIcon> icon = std::nullopt,
                                std::optional<QColor> color = std::nullopt);
    QCoro::Task<void> rename(QString id, QString name);
    // An absent icon or colour leaves that column as it is: once set, neither can be removed.
    QCoro::Task<void> updateAppearance(QString id, std::optional<QColor> color, std::optional<SavedFilterIcon> icon);
    // Pass the new state.
    QCoro::Task<void> togglePin(QString id, bool pinned);
    QCoro::Task<void> remove(QString id);
    QCoro::Task<void> touchLastUsed(QString id);

    // The ARGB value stored for a colour.
    static qint64 colorValueOf(const QColor &color) { return static_cast<qint64>(static_cast<quint32>(color.rgba())); }

private:
    std::shared_ptr<SavedFiltersRepository> _repository;
    std::optional<qint64> _userServerId;
};

} // namespace velmora
