#pragma once

#include <QList>
#include <QRectF>
#include <QString>

class QWidget;

namespace velmora::test {

// One run of glyphs as a painter drew it: its characters in the order they stand on the screen,
// from left to right, and where it was drawn in the widget's coordinates.
struct DrawnRun {
    QString text;
    qreal left = 0;
    qreal baseline = 0;
    qreal width = 0;
    qreal ascent = 0;  // the glyphs reach this far above the baseline
    qreal descent = 0; // and this far below it

    qreal top() const { return baseline - ascent; }
    qreal bottom() const { return baseline + descent; }
};

// What a widget and its children draw as text, read from the glyph runs that reach the paint
// engine (not from what the widgets were given): the runs from left to right.
QList<DrawnRun> drawnRuns(QWidget *widget);
// The runs on one line joined from left to right: the text as a reader sees it on the screen (an
// Arabic word therefore appears with its letters reversed).
QString drawnLine(QWidget *widget);
// Whether what `widget` draws stands against the edge a line starts from: its left in a
// left-to-right screen, its right in a right-to-left one (within two pixels).
bool drawnFromLineStart(QWidget *widget, Qt::LayoutDirection screen);

} // namespace velmora::test
