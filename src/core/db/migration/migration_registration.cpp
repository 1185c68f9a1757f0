#include "core/db/migration/schema_migration.h"

#include "core/db/migration_hooks.h"

namespace velmora {

namespace {

// The schema steps attach to every database object of the program as it loads.
const bool kSchemaStepsRegistered = [] {
    MigrationHooks::addCreateStep(&SchemaMigration::createSqlTextParts).keep();
    MigrationHooks::addUpgradeStep(&SchemaMigration::onUpgrade).keep();
    MigrationHooks::addOpenStep(&SchemaMigration::ensureSearchIndexes).keep();
    return true;
}();

} // namespace

} // namespace velmora
