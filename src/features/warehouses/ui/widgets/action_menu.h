#pragma once

// The "more" menu of a card and the sort menu of an app bar: a small menu drawn inside the window
// beside the control that opened it (so it needs no window of its own, and no event loop of its
// own while it is open). Choosing an entry closes it with the entry's value; a tap elsewhere or
// Escape closes it without one.

#include "shared/widgets/material_icon.h"
#include "shared/widgets/anchored_menu_layer.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <optional>

namespace velmora {

struct ActionMenuEntry {
    QString value;
    QString text;
    std::optional<MaterialIcon> icon;
    bool danger = false; // drawn in the danger colour

    bool operator==(const ActionMenuEntry &) const = default;
};

class ActionMenu : public AnchoredMenuLayer {
    Q_OBJECT
public:
    static ActionMenu *open(QWidget *anchor, QList<ActionMenuEntry> entries);
    // The chosen entry's value; none when the menu is closed without a choice.
    static QCoro::Task<std::optional<QString>> show(QWidget *anchor, QList<ActionMenuEntry> entries);
    // The open menu of a window, or null.
    static ActionMenu *current(const QWidget *window);

    const QList<ActionMenuEntry> &entries() const { return _entries; }

protected:
    void chosen(int index) override;

private:
    ActionMenu(QWidget *anchor, QWidget *content, QList<ActionMenuEntry> entries);
    QList<ActionMenuEntry> _entries;
};

} // namespace velmora
