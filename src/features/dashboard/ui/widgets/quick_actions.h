#pragma once

// Four shortcuts of the dashboard: a new sale, a quick receipt, a quick payment and the voucher
// list, each also on its function key (F2 to F5) while the dashboard is shown.

#include "shared/widgets/v_icon_tile.h"
#include "shared/widgets/v_icons.h"
#include "shared/widgets/v_tap_card.h"

#include <QList>
#include <QWidget>

#include <functional>

class QGridLayout;
class QShortcut;

namespace velmora {

struct QuickAction {
    VIconData icon;
    QString label;
    bool primary = false;
    VIconTileTone tone = VIconTileTone::paper;
    QString keyLabel;
    std::function<void()> onTap;
};

class QuickActionTile : public VTapCard {
    Q_OBJECT
public:
    QuickActionTile(QuickAction action, QWidget *parent = nullptr);

    const QuickAction &action() const { return _action; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QuickAction _action;
};

// The shortcut tiles (a new sale, a quick receipt, a quick payment, a new voucher) with their keys,
// those the signed-in user's role may open only.
class QuickActions : public QWidget {
    Q_OBJECT
public:
    explicit QuickActions(QWidget *parent = nullptr);

    QList<QuickActionTile *> tiles() const { return _tiles; }
    int columns() const { return _columns; }
    QList<QShortcut *> shortcuts() const { return _shortcuts; }

private:
    friend class QuickActionGrid;
    void _place(int availableWidth);

    QWidget *_body;
    QGridLayout *_grid;
    QList<QuickActionTile *> _tiles;
    QList<QShortcut *> _shortcuts;
    int _columns = 0;
};

} // namespace velmora
