#pragma once

// The colours of a contact's statement as a PDF document. A printed or shared statement looks the
// same whichever theme the program shows, so these are the document's own, not the theme's.

#include <QColor>

namespace velmora::StatementExportColors {

inline const QColor title = QColor(0x1E, 0x3A, 0x8A);      // the title, and the start of the header rule
inline const QColor ruleMiddle = QColor(0x3B, 0x82, 0xF6); // the rule fades from here to white
inline const QColor white = QColor(0xFF, 0xFF, 0xFF);
inline const QColor tableHeader = QColor(0x1E, 0x40, 0xAF); // under white bold text

// The contact type badge, by the first of employee, supplier, customer that holds; none: grey.
inline const QColor employee = QColor(0x05, 0x96, 0x69);
inline const QColor supplier = QColor(0xDC, 0x68, 0x03);
inline const QColor customer = QColor(0x25, 0x63, 0xEB);
inline const QColor noType = QColor(0x75, 0x75, 0x75);

inline const QColor owedToUs = QColor(0x15, 0x80, 0x3D);
inline const QColor weOwe = QColor(0xB9, 0x1C, 0x1C);
inline const QColor secondary = QColor(0x75, 0x75, 0x75); // a settled balance, and the quiet texts
inline const QColor label = QColor(0x61, 0x61, 0x61);     // tile and totals labels, the page number
inline const QColor debitFigure = QColor(0x1D, 0x4E, 0xD8);
inline const QColor creditFigure = QColor(0x04, 0x78, 0x57);
inline const QColor line = QColor(0xE0, 0xE0, 0xE0); // grid, borders, dividers, the footer rule
inline const QColor box = QColor(0xF5, 0xF5, 0xF5);  // the contact box and the empty-table box
inline const QColor summary = QColor(0xF8, 0xFA, 0xFC);
inline const QColor stripe = QColor(0xF9, 0xFA, 0xFB); // the first body row, then every other one
inline const QColor totals = QColor(0xF0, 0xF9, 0xFF);
inline const QColor totalsBorder = QColor(0xBA, 0xE6, 0xFD);
inline const QColor text = QColor(0x00, 0x00, 0x00); // what is not coloured otherwise

} // namespace velmora::StatementExportColors
