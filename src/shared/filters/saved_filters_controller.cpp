/*
 * Translates icons and colours into the numbers the repository stores and passes each preset
 * operation on to it. Only creation adds the user id; the other operations address a preset by its
 * id alone. Each coroutine first copies the shared repository pointer into its own frame, so the
 * repository outlives the wait even if the controller is destroyed meanwhile.
 */
#include "shared/filters/saved_filters_controller.h"

namespace velmora {

namespace {

// Absent stays absent, which the repository's update takes as leaving the column untouched.
std::optional<qint64> codePointOf(const std::optional<SavedFilterIcon> &icon)
{
    if (!icon)
        return std::nullopt;
    return icon->codePoint;
}

std::optional<qint64> valueOf(const std::optional<QColor> &color)
{
    if (!color)
        return std::nullopt;
    return SavedFiltersController::colorValueOf(*color);
}

} // namespace

SavedFiltersController::SavedFiltersController(std::shared_ptr<SavedFiltersRepository> repository,
                                               std::optional<qint64> userServerId)
    : _repository(std::move(repository)), _userServerId(userServerId)
{
}

QCoro::Task<QString> SavedFiltersController::create(QString screenKey, QString name, QString filterJson,
                                                    std::optional<SavedFilterIcon> icon, std::optional<QColor> color)
{
    auto repository = _repository;
    // The user id is read before the first suspension, so nothing after it touches the controller.
    auto task = repository->create(std::move(screenKey), _userServerId, std::move(name), std::move(filterJson),
                                   codePointOf(icon), valueOf(color));
    co_return co_await task;
}

QCoro::Task<void> SavedFiltersController::rename(QString id, QString name)
{
    auto repository = _repository;
    auto task = repository->update(std::move(id), std::move(name));
    co_await task;
}

QCoro::Task<void> SavedFiltersController::updateAppearance(QString id, std::optional<QColor> color,
                                                           std::optional<SavedFilterIcon> icon)
{
    auto repository = _repository;
    // The nullopt stands for the name. The repository takes the icon before the colour, the
    // reverse of this method, and both are optional qint64, so a swap would still compile.
    auto task = repository->update(std::move(id), std::nullopt, codePointOf(icon), valueOf(color));
    co_await task;
}

QCoro::Task<void> SavedFiltersController::togglePin(QString id, bool pinned)
{
    auto repository = _repository;
    auto task = repository->togglePin(std::move(id), pinned);
    co_await task;
}

QCoro::Task<void> SavedFiltersController::remove(QString id)
{
    auto repository = _repository;
    auto task = repository->remove(std::move(id));
    co_await task;
}

QCoro::Task<void> SavedFiltersController::touchLastUsed(QString id)
{
    auto repository = _repository;
    auto task = repository->touchLastUsed(std::move(id));
    co_await task;
}

} // namespace velmora
