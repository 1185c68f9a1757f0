#pragma once

// The old place of this header, kept so that branches begun before the sync code moved into its
// stage folders still build; new code includes the header below.
#include "core/sync/engine/sync_providers.h"
