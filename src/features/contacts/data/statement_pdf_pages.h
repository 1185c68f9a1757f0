#pragma once

// A finished PDF drawn again page by page on a print device, as the print dialog asks for it.
// Built into a library of its own: only this file needs the PDF renderer.

#include "features/pos/data/system_print_dialog.h"

#include <QByteArray>

namespace velmora {

// The painter of every page of the document, each fitted to the device's paper. Throws
// PrintException when the bytes are not a readable PDF.
SystemPrintDialog::PaintPage pdfPagesPainter(const QByteArray &bytes);

} // namespace velmora
