#pragma once

// The filter description moved to the shared filters, where every list's filter state can use it.
#include "shared/filters/filter_fields.h"
