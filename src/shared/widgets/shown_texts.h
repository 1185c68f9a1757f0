#pragma once

// What a row of text widgets shows, in their order: for the accessors through which callers and
// tests read a part's figures or lines.

#include <QList>
#include <QString>
#include <QStringList>

namespace velmora {

template <typename Text> QStringList shownTexts(const QList<Text *> &texts)
{
    QStringList shown;
    shown.reserve(texts.size());
    for (const Text *text : texts)
        shown << text->text();
    return shown;
}

} // namespace velmora
