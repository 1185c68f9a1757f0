#pragma once

// Where the schema's own steps attach to the database object: the creation steps a new database
// runs after every typed table exists, the upgrade of a file of an older version, and the steps of
// every open. Steps run on the database thread while the file opens, in the order they were added.

#include "core/db/connection.h"

#include <functional>

namespace velmora {

class HookRegistration {
public:
    HookRegistration() = default;
    explicit HookRegistration(std::function<void()> remove) : _remove(std::move(remove)) {}
    HookRegistration(HookRegistration &&other) noexcept : _remove(std::exchange(other._remove, {})) {}
    HookRegistration &operator=(HookRegistration &&other) noexcept
    {
        if (this != &other) {
            reset();
            _remove = std::exchange(other._remove, {});
        }
        return *this;
    }
    ~HookRegistration() { reset(); }

    // Removes the step.
    void reset()
    {
        if (auto r = std::exchange(_remove, {}))
            r();
    }
    // Keeps the step for the rest of the run.
    void keep() { _remove = {}; }

private:
    std::function<void()> _remove;
};

class MigrationHooks {
public:
    using CreateStep = std::function<void(Migrator &)>;
    using UpgradeStep = std::function<void(Migrator &, int from, int to)>;
    // Runs at every open of a file, new, upgraded or current, after those steps.
    using OpenStep = std::function<void(Migrator &)>;

    [[nodiscard]] static HookRegistration addCreateStep(CreateStep step);
    [[nodiscard]] static HookRegistration addUpgradeStep(UpgradeStep step);
    [[nodiscard]] static HookRegistration addOpenStep(OpenStep step);

    static std::vector<CreateStep> createSteps();
    static std::vector<UpgradeStep> upgradeSteps();
    static std::vector<OpenStep> openSteps();
};

} // namespace velmora
