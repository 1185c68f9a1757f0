#pragma once

#include "shared/widgets/v_enum_text.h"
#include "shared/widgets/v_text.h"

#include <optional>

namespace velmora {

VELMORA_KIT_ENUM(VMonoSize, sm, md, lg, stat, hero)
VELMORA_KIT_ENUM(VTextOverflow, clip, ellipsis)

struct VMonoTextOptions {
    VMonoSize size = VMonoSize::md;
    std::optional<int> fontWeight;
    std::optional<QColor> color; // none: #1A1613 / #F3EFE9
    std::optional<VTextStyleOverride> style; // merged last
    std::optional<int> maxLines;
    std::optional<VTextOverflow> overflow;
};

// Figures in the mono typeface, whose digits all have one width. The text always runs left to
// right, also inside a right-to-left screen, so signs, separators and digits keep their order.
//
//     auto *total = new VMonoText(Formatters::amount(sum), {.size = VMonoSize::lg});
class VMonoText : public VText {
    Q_OBJECT
public:
    explicit VMonoText(const QString &text, const VMonoTextOptions &options = {}, QWidget *parent = nullptr);

    // The style of a size before colour, weight and overrides.
    static TextStyle sizeStyle(VMonoSize size);
    void setOptions(const VMonoTextOptions &options);

private:
    void _restyle();
    VMonoTextOptions _options;
};

} // namespace velmora
