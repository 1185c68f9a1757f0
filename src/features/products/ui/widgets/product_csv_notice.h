#pragma once

// The product export and import pages say what became of a run in the kit's tinted notice.

#include "shared/widgets/v_tone_notice.h"
