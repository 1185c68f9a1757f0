#pragma once

// The desktop's stand-in for a share sheet: a "Save as" dialog over the active window that copies
// the offered file where the user chooses. Window-modal and awaited, never run in a nested event
// loop; closing it without a choice hands nothing on.

#include "features/contacts/data/file_share_sheet.h"

class QFileDialog;

namespace velmora {

class SaveAsShareSheet final : public FileShareSheet {
public:
    QCoro::Task<bool> share(Request request) override;

    // The dialog while it is shown, for tests; null otherwise.
    static QFileDialog *current();
    // The filter offered for a media type ("PDF (*.pdf)", ...); all files for one it does not know.
    static QString filterFor(const QString &mediaType, const QString &fileName);
};

} // namespace velmora
