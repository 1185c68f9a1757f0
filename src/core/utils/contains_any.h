#pragma once

#include <QString>

#include <initializer_list>

namespace velmora {

// Whether the text holds any of the words (UTF-8) as they are written, case and all.
inline bool containsAny(const QString &text, std::initializer_list<const char *> words)
{
    for (const char *word : words) {
        if (text.contains(QString::fromUtf8(word)))
            return true;
    }
    return false;
}

} // namespace velmora
