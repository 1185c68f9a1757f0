#pragma once

// Now a part of the one tenant: see fake_tenant_handles.h.
#include "support/fake_tenant_handles.h"
