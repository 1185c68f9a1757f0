#pragma once

#include "shared/widgets/material_icon.h"
#include "shared/widgets/v_enum_text.h"
#include "shared/widgets/v_icons.h"

#include <QScrollArea>

#include <functional>
#include <optional>

namespace velmora {

class VButton;
class VCard;
class VText;

VELMORA_KIT_ENUM(VEmptyTone, neutral, accent, warn, danger)

struct VEmptyStateOptions {
    std::optional<VIconData> dsIcon;
    std::optional<MaterialIcon> icon; // drawn when no dsIcon is given
    QString subtitle;
    // Both give a button; either alone gives none.
    QString actionLabel;
    std::function<void()> onAction;
    VEmptyTone tone = VEmptyTone::neutral;
    // Tighter vertical spacing, for smaller areas.
    bool compact = false;
};

// What a list shows when it has nothing: an icon, a title, an optional line of help and an
// optional action, on a dashed card centred in the area (scrolling when the area is too short).
//
//     auto *empty = new VEmptyState(ctx.text("No orders yet", "لا توجد طلبات"),
//                                   {.dsIcon = VIconData::invoice, .actionLabel = l10n->add(), .onAction = [this] { _add(); }});
class VEmptyState : public QScrollArea {
    Q_OBJECT
public:
    explicit VEmptyState(const QString &title, const VEmptyStateOptions &options = {}, QWidget *parent = nullptr);

    VCard *card() const { return _card; }
    VText *titleText() const { return _title; }
    VText *subtitleText() const { return _subtitle; }
    VButton *actionButton() const { return _action; }
    static QColor toneFill(VEmptyTone tone);
    static QColor toneColor(VEmptyTone tone);

private:
    void _restyle();
    VEmptyStateOptions _options;
    VCard *_card;
    VText *_title;
    VText *_subtitle = nullptr;
    VButton *_action = nullptr;
};

} // namespace velmora
