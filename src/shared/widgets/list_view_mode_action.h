#pragma once

// The app-bar button that changes a list screen's view mode: its icon shows the current mode, its
// menu lists the offered modes with the current one marked.

#include "shared/filters/list_view_mode.h"

#include <QList>
#include <QToolButton>

class QMenu;

namespace velmora {

class ListViewModeAction : public QToolButton {
    Q_OBJECT
public:
    // Offered by default: list, both grids and compact (no screen offers kanban).
    static QList<ListViewMode> defaultModes();

    explicit ListViewModeAction(QString screenKey, QList<ListViewMode> modes = defaultModes(), QWidget *parent = nullptr);

    const QString &screenKey() const { return _screenKey; }
    ListViewMode currentMode() const { return _current; }
    // The menu's entries, in the order of ListViewMode.
    QList<ListViewMode> menuModes() const;
    QMenu *modeMenu() const { return _menu; }
    // What choosing an entry does: sets the screen's mode (and stores it, also when it is current).
    void choose(ListViewMode mode);

protected:
    void changeEvent(QEvent *event) override;

private:
    void _refresh();
    void _rebuildMenu();

    QString _screenKey;
    QList<ListViewMode> _modes;
    ListViewMode _current = ListViewMode::list;
    QMenu *_menu = nullptr;
};

} // namespace velmora
