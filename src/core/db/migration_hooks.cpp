/*
 * Keeps three process-wide lists of schema steps behind one mutex. Adding a step files it under a
 * fresh id and returns a registration that erases that id again. Readers get a copy of a list,
 * made under the lock and used after it is released.
 */
#include "core/db/migration_hooks.h"

#include <map>
#include <mutex>

namespace velmora {

namespace {

struct Hooks {
    std::mutex mutex;
    // One counter serves all three maps. Ids only grow, so iterating a map by key gives the order
    // of adding.
    int lastId = 0;
    std::map<int, MigrationHooks::CreateStep> create;
    std::map<int, MigrationHooks::UpgradeStep> upgrade;
    std::map<int, MigrationHooks::OpenStep> open;
};

// Never destroyed: a database thread still opening a file as the program ends reads it.
Hooks &hooks()
{
    static auto *h = new Hooks;
    return *h;
}

template <typename Step> HookRegistration addTo(std::map<int, Step> Hooks::*list, Step step)
{
    auto &h = hooks();
    std::lock_guard lock(h.mutex);
    const int id = ++h.lastId;
    (h.*list).emplace(id, std::move(step));
    // Removal locks the mutex again, so it must not run while this thread holds it.
    return HookRegistration([list, id] {
        auto &hk = hooks();
        std::lock_guard l(hk.mutex);
        (hk.*list).erase(id);
    });
}

template <typename Step> std::vector<Step> snapshot(std::map<int, Step> Hooks::*list)
{
    auto &h = hooks();
    std::lock_guard lock(h.mutex);
    // A step removed after this copy is made can still run from it.
    std::vector<Step> out;
    for (const auto &[id, step] : h.*list)
        out.push_back(step);
    return out;
}

} // namespace

HookRegistration MigrationHooks::addCreateStep(CreateStep step)
{
    return addTo(&Hooks::create, std::move(step));
}

HookRegistration MigrationHooks::addUpgradeStep(UpgradeStep step)
{
    return addTo(&Hooks::upgrade, std::move(step));
}

HookRegistration MigrationHooks::addOpenStep(OpenStep step)
{
    return addTo(&Hooks::open, std::move(step));
}

std::vector<MigrationHooks::CreateStep> MigrationHooks::createSteps()
{
    return snapshot(&Hooks::create);
}

std::vector<MigrationHooks::UpgradeStep> MigrationHooks::upgradeSteps()
{
    return snapshot(&Hooks::upgrade);
}

std::vector<MigrationHooks::OpenStep> MigrationHooks::openSteps()
{
    return snapshot(&Hooks::open);
}

} // namespace velmora
