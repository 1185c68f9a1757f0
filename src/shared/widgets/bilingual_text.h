#pragma once

// A fixed text of the program in both of its languages, for descriptions written at namespace
// scope: {"Add Brand", "إضافة علامة تجارية"}.

namespace velmora {

struct BilingualText {
    const char *english;
    const char *arabic;
};

} // namespace velmora
