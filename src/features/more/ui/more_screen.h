/*
 * Declares the module hub screen, the card it shows for each module and the plain record both work
 * from. The screen turns the records the user's permissions allow into cards, listens for their
 * taps and places them itself in a grid.
 */
#pragma once

#include "core/auth/current_user_profile.h"
#include "shared/widgets/v_icon_tile.h"
#include "shared/widgets/v_icons.h"
#include "shared/widgets/v_tap_card.h"

#include <QWidget>

#include <optional>

namespace velmora {

class PageAppBar;
class VButton;
class VText;

// Holds both language texts, so a change of language needs no second table; the route also goes
// into the card's object name.
struct ModuleTile {
    QString route;
    VIconData icon;
    QString english, arabic;
    std::optional<ModulePermission> permission; // none: always shown
    VIconTileTone tone;
};

class ModuleCard;

// The module hub: every module the user may open, as one grid of square cards, and the sign-out
// button.
class MoreScreen : public QWidget {
    Q_OBJECT
public:
    explicit MoreScreen(QWidget *parent = nullptr);

    static const QList<ModuleTile> &modules();
    static QList<ModuleTile> visibleModules(const CurrentUserProfile &profile);

    QList<ModuleCard *> cards() const { return _cards; }
    int columnCount() const { return _columns; }
    VButton *logoutButton() const { return _logout; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void _rebuild();
    void _layoutGrid();

    PageAppBar *_bar;
    QWidget *_grid;
    VButton *_logout;
    // Children of _grid, replaced as a whole by _rebuild, so pointers from cards() do not outlast
    // one.
    QList<ModuleCard *> _cards;
    // Set by _layoutGrid, which the constructor already reaches through _rebuild.
    int _columns = 0;
};

class ModuleCard : public VTapCard {
    Q_OBJECT
public:
    ModuleCard(const ModuleTile &tile, QString label, QWidget *parent = nullptr);
    QString route() const { return _tile.route; }
    QString label() const { return _label; }

Q_SIGNALS:
    void tapped();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ModuleTile _tile;
    QString _label;
    VText *_text;
};

} // namespace velmora
