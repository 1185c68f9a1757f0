#pragma once

#include "shared/widgets/v_chip.h"

namespace velmora {

class ProviderScope;

// The language chip of the sign-in and registration screens: it names the other language ("EN"
// while the stored language is Arabic, "AR" otherwise) and switches the stored language when
// tapped. It follows the stored language by itself; `onChange` runs after each change of it.
class LocaleToggle : public VChip {
    Q_OBJECT
public:
    explicit LocaleToggle(ProviderScope *scope, QWidget *parent = nullptr);

    // Whether the stored language is Arabic.
    bool isArabic() const { return _arabic; }

Q_SIGNALS:
    void localeChanged(bool arabic);

private:
    void _toggle();
    ProviderScope *_scope;
    bool _arabic = false;
};

} // namespace velmora
