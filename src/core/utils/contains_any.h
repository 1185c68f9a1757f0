#pragma once

// Whether a text holds any of a few words, letter case as given: how a refusal's text is told
// apart by the words the server puts in it.

#include <QString>

#include <initializer_list>

namespace velmora {

// The words are UTF-8, so Arabic ones are written as they are.
inline bool containsAny(const QString &text, std::initializer_list<const char *> words)
{
    for (const char *word : words) {
        if (text.contains(QString::fromUtf8(word)))
            return true;
    }
    return false;
}

} // namespace velmora
