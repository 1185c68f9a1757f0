#pragma once

// The tablet frame of the navigation shell: a 260-wide sidebar with the brand, the sync pill, the
// point-of-sale button, the navigation groups and the logout entry, beside the page. Internal to
// the shell; visible here for its tests.

#include "shared/widgets/v_icons.h"
#include "shared/widgets/v_tap_area.h"

#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

class QScrollArea;

namespace velmora {

class SyncStatusRow;
class VText;

class SidebarTile : public VTapArea {
    Q_OBJECT
public:
    SidebarTile(VIconData icon, QString label, bool selected, bool danger, QWidget *parent = nullptr);

    QString label() const { return _label; }
    bool isSelected() const { return _selected; }
    QSize sizeHint() const override;

Q_SIGNALS:
    void tapped();

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QColor _targetSurface() const;
    // The surface eases from where it is to the one the hover asks for.
    void _setHovered(bool hovered);

    VIconData _icon;
    QString _label;
    bool _selected;
    bool _danger;
    bool _hovered = false;
    QColor _surface;
    QVariantAnimation _animation;
};

class TabletShell : public QWidget {
    Q_OBJECT
public:
    TabletShell(QWidget *pages, QWidget *parent = nullptr);

    QWidget *sidebar() const { return _sidebar; }
    QList<SidebarTile *> navigationTiles() const;
    QStringList groupTitles() const;

private:
    void _rebuild();

    QWidget *_pages;
    QPointer<QWidget> _sidebar;
    QWidget *_body = nullptr;
    QPointer<QScrollArea> _groups;
    SyncStatusRow *_pill = nullptr;
    VText *_productName = nullptr;
};

} // namespace velmora
