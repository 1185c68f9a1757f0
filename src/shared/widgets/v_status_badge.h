#pragma once

#include "core/theme/kit_colors.h"
#include "shared/widgets/v_enum_text.h"

#include <QWidget>

#include <optional>

namespace velmora {

VELMORA_KIT_ENUM(VBadgeVariant, def, ok, warn, danger, info, okSolid, dangerSolid, outline)
VELMORA_KIT_ENUM(VBadgeStatus, pending, completed, cancelled, draft, approved, synced, failed, processing, delivered)

// The look a document state shows when a badge is given no look of its own.
VBadgeVariant badgeVariantFor(VBadgeStatus status);

struct VStatusBadgeOptions {
    VBadgeStatus status = VBadgeStatus::draft;
    bool dot = false;
    std::optional<VBadgeVariant> variant; // none: from the status
};

// A small capsule naming a state.
//
//     auto *badge = new VStatusBadge(l10n->completed(), {.status = VBadgeStatus::completed, .dot = true});
class VStatusBadge : public QWidget {
    Q_OBJECT
public:
    explicit VStatusBadge(const QString &label, const VStatusBadgeOptions &options = {}, QWidget *parent = nullptr);

    QString label() const { return _label; }
    void setLabel(const QString &label);
    void setStatus(VBadgeStatus status);
    void setVariant(std::optional<VBadgeVariant> variant);
    VBadgeVariant variant() const { return _options.variant.value_or(badgeVariantFor(_options.status)); }

    QColor fillColor() const { return _colors().fill; }
    QColor textColor() const { return _colors().foreground; }
    // Transparent unless the look is `outline`.
    QColor borderColor() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ToneColors _colors() const;
    QString _label;
    VStatusBadgeOptions _options;
};

} // namespace velmora
