#pragma once

// The product export and import pages say what became of a run in the kit's CSV notice.

#include "shared/widgets/csv_notice.h"
