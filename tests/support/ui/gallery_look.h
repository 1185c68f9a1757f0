#pragma once

// The four looks the rendered galleries are pictured in: light and dark, English and Arabic.

#include <QString>

namespace velmora {
class ProviderScope;
}

namespace velmora::test {

struct Look {
    bool dark;
    bool arabic;
    // "light-en", "dark-ar", …: the folder its pictures go to.
    QString name() const;
    // The text in the look's language.
    QString t(const char *english, const char *arabicText) const;
};

// The rows "light-en", "light-ar", "dark-en", "dark-ar" with the columns "dark" and "arabic".
void lookRows();

// Puts the scope and the application in the look: theme mode, locale, palette and direction.
void applyLook(ProviderScope &scope, const Look &look);

} // namespace velmora::test
