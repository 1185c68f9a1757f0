#pragma once

#include "shared/widgets/material_icon.h"

#include <QWidget>

#include <functional>
#include <optional>

class QHBoxLayout;

namespace velmora {

class VCard;
class VIconTile;
class VText;

struct VListTileOptions {
    std::optional<MaterialIcon> icon; // on a soft tile at the row's start; none: no tile
    QString title;
    QString subtitle; // empty: one line only
    std::function<void()> onTap;
};

// One row of a management list on a card: an icon tile, a title on one line (cut with an
// ellipsis), an optional second line, and trailing controls (badges, figures, buttons) at the
// end. The trailing buttons take their own taps; a tap anywhere else runs onTap. Desktop lists
// have no swipe: a row offers its actions as buttons.
//
//     auto *row = new VListTile({.icon = MaterialIcon::label, .title = brand.name, .onTap = [this] { _edit(); }});
//     row->addTrailing(new VIconButton(VIconData::trash, [this] { _delete(); }, {.tooltip = ctx.text("Delete", "حذف")}));
class VListTile : public QWidget {
    Q_OBJECT
public:
    explicit VListTile(const VListTileOptions &options, QWidget *parent = nullptr);

    VText *titleText() const { return _title; }
    // Null without a second line.
    VText *subtitleText() const { return _subtitle; }
    VIconTile *leading() const { return _leading; }
    VCard *card() const { return _card; }
    // Appends a widget after the texts; the row takes it over.
    void addTrailing(QWidget *widget, Qt::Alignment alignment = Qt::AlignVCenter);
    // What a tap on the row does.
    void tap();

private:
    std::function<void()> _onTap;
    VCard *_card = nullptr;
    VIconTile *_leading = nullptr;
    VText *_title = nullptr;
    VText *_subtitle = nullptr;
    QHBoxLayout *_trailing = nullptr;
};

} // namespace velmora
