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
#include "core/platform/share_sheet.h"

#include <QString>

namespace velmora {

struct FileShareRequest {
    QString filePath;  // the file to offer; it stays where it is
    QString mediaType; // "application/pdf", "text/csv", ...
    QString subject;   // the sheet's title
};

// share() completes with true when the file was handed on, false when the user closed the sheet
// without taking it.
class FileShareSheet : public ShareSheetOf<FileShareSheet, FileShareRequest, bool> {};

inline const Provider<std::shared_ptr<FileShareSheet>> fileShareSheetProvider{
    "fileShareSheetProvider", [](Ref &) { return FileShareSheet::platformSheet(); }};

} // namespace velmora
