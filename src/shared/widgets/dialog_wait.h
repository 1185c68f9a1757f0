#pragma once

// Opens a system dialog (a file or print dialog) window-modally and waits for it to end without a
// nested event loop. The waiter resumes from the event loop, never inside the dialog's own
// signal, so the dialog can be read and deleted right after.

#include <QCoroTask>
#include <QDialog>

namespace velmora {

// The dialog's result code; Rejected when it is destroyed before it ends. The dialog stays the
// caller's: bind it to a QPointer, read what was chosen, then delete it.
QCoro::Task<int> openAndWait(QDialog *dialog);

} // namespace velmora
