#pragma once

namespace velmora {

// Where the figures a report shows come from: computed on the device, or pulled from the server.
enum class ReportSource { local, server };

} // namespace velmora
