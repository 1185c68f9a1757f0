#pragma once

// What the sync diagnostics ask of the system's share sheet: several written files offered at once
// with a subject and a short text. The desktop has no share sheet; the widgets library installs a
// folder dialog that copies every file into the folder the user chooses, and a build without
// widgets gets one that refuses.

#include "core/platform/provider_scope.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace velmora {

class DebugFilesShareSheet {
public:
    struct Request {
        QStringList filePaths; // they stay where they are
        QString subject;
        QString text;
    };

    virtual ~DebugFilesShareSheet() = default;

    // Completes once the sheet has been closed: true when the files were handed on, false when the
    // user closed it without taking them. Fails (ShareException) when they could not be.
    virtual QCoro::Task<bool> share(Request request) = 0;

    static std::shared_ptr<DebugFilesShareSheet> platformSheet();
    static void installPlatformSheet(std::function<std::shared_ptr<DebugFilesShareSheet>()> factory);
};

inline const Provider<std::shared_ptr<DebugFilesShareSheet>> debugFilesShareSheetProvider{
    "debugFilesShareSheetProvider", [](Ref &) { return DebugFilesShareSheet::platformSheet(); }};

} // namespace velmora
