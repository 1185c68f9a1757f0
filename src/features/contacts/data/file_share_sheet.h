#pragma once

// What the contact exports ask of the system's share sheet: one written file offered to the user
// to take elsewhere. The desktop has no share sheet; the widgets library installs a "Save as"
// dialog that copies the file where the user chooses, and a build without widgets gets one that
// refuses.
//
//     auto sheet = ProviderScope::of(this)->read(fileShareSheetProvider);
//     auto sharing = sheet->share({.filePath = path, .mediaType = "text/csv", .subject = "Contacts Export"});
//     const bool handedOn = co_await sharing;

#include "core/platform/provider_scope.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <stdexcept>

namespace velmora {

// A file that could not be handed on; the message says why.
class ShareException : public std::runtime_error {
public:
    explicit ShareException(const QString &message) : std::runtime_error(message.toStdString()) {}
};

class FileShareSheet {
public:
    struct Request {
        QString filePath;  // the file to offer; it stays where it is
        QString mediaType; // "application/pdf", "text/csv", ...
        QString subject;   // the sheet's title
    };

    virtual ~FileShareSheet() = default;

    // Completes once the sheet has been handled: true when the file was handed on, false when the
    // user closed the sheet without taking it. Fails (ShareException) when it could not be.
    virtual QCoro::Task<bool> share(Request request) = 0;

    // The sheet of the running program.
    static std::shared_ptr<FileShareSheet> platformSheet();
    // Called once by the library that brings the sheet.
    static void installPlatformSheet(std::function<std::shared_ptr<FileShareSheet>()> factory);
};

inline const Provider<std::shared_ptr<FileShareSheet>> fileShareSheetProvider{
    "fileShareSheetProvider", [](Ref &) { return FileShareSheet::platformSheet(); }};

} // namespace velmora
