#pragma once

// What the sync diagnostics ask of the system's share sheet: several written files offered at once
// with a subject and a short text. The desktop has no share sheet; the widgets library installs a
// folder dialog that copies every file into the folder the user chooses, and a build without
// widgets gets one that refuses.

#include "core/platform/provider_scope.h"
#include "core/platform/share_sheet.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace velmora {

struct DebugFilesShareRequest {
    QStringList filePaths; // they stay where they are
    QString subject;
    QString text;
};

// share() completes once the sheet has been closed: true when the files were handed on, false when
// the user closed it without taking them; it fails (ShareException) when they could not be.
class DebugFilesShareSheet : public ShareSheetOf<DebugFilesShareSheet, DebugFilesShareRequest, bool> {};

inline const Provider<std::shared_ptr<DebugFilesShareSheet>> debugFilesShareSheetProvider{
    "debugFilesShareSheetProvider", [](Ref &) { return DebugFilesShareSheet::platformSheet(); }};

} // namespace velmora
