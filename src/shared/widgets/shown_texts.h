#pragma once

// What a row of text widgets shows, in their order: for the accessors through which callers and
// tests read a part's figures or lines.

#include <QList>
#include <QString>
#include <QStringList>

class QWidget;

namespace velmora {

// The words a person sees inside `root`, in the widget tree's order: the kit's texts, pills and
// button labels and plain labels, of the widgets that show whenever `root` shows (one hidden
// itself or inside a hidden part is left out).
QStringList shownTextsIn(const QWidget *root);

template <typename Text> QStringList shownTexts(const QList<Text *> &texts)
{
    QStringList shown;
    shown.reserve(texts.size());
    for (const Text *text : texts)
        shown << text->text();
    return shown;
}

} // namespace velmora
