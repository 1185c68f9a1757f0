#pragma once

// The phone frame of the navigation shell: a bottom bar of up to four tabs with the count badge on
// Orders, and the round point-of-sale button docked in its middle. Internal to the shell; visible
// here for its tests.

#include "shared/layouts/shell_navigation.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/v_tap_area.h"

#include <QDateTime>
#include <QPointer>
#include <QWidget>

#include <optional>

class QVBoxLayout;

namespace velmora {

// One tab of the phone's bottom bar.
class BottomNavItem : public VTapArea {
    Q_OBJECT
public:
    BottomNavItem(MaterialIcon icon, QString label, bool selected, bool badge, QWidget *parent = nullptr);

    bool isSelected() const { return _selected; }
    QString label() const { return _label; }
    bool hasBadge() const { return _badge; }
    // The count badge's text; empty while no badge shows.
    QString badgeText() const { return _badgeText; }
    void setBadgeCount(std::optional<int> count);

    QSize sizeHint() const override;

Q_SIGNALS:
    void tapped();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    MaterialIcon _icon;
    QString _label;
    bool _selected;
    bool _badge;
    QString _badgeText;
};

class PhoneBottomBar : public QWidget {
    Q_OBJECT
public:
    PhoneBottomBar(int currentIndex, ShellNavigation::PhoneBar bar, bool english, QWidget *parent = nullptr);

    // The tabs in reading order (Home, Orders, Accounts, More as far as shown).
    QList<BottomNavItem *> tabs() const { return _tabs; }
    int tabIndexOf(const BottomNavItem *item) const;
    bool hasNotch() const { return _bar.showPos; }

Q_SIGNALS:
    void tabTapped(int index);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ShellNavigation::PhoneBar _bar;
    QList<BottomNavItem *> _tabs;
    QList<int> _indexes;
};

// The round point-of-sale button docked in the bottom bar.
class PosFab : public VTapArea {
    Q_OBJECT
public:
    explicit PosFab(QWidget *parent = nullptr);
    QSize sizeHint() const override { return {62, 62}; }

Q_SIGNALS:
    void tapped();

protected:
    void paintEvent(QPaintEvent *event) override;
};

class PhoneShell : public QWidget {
    Q_OBJECT
public:
    PhoneShell(QWidget *pages, QWidget *parent = nullptr);

    PhoneBottomBar *bottomBar() const { return _bar; }
    PosFab *posButton() const { return _fab; }
    void handleBackRequest();
    // For a test that does not want to wait 2 seconds.
    void setLastHint(std::optional<QDateTime> when) { _lastHint = std::move(when); }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void _rebuild();
    void _placeFab();

    QWidget *_pages;
    QVBoxLayout *_layout;
    QPointer<PhoneBottomBar> _bar;
    QPointer<PosFab> _fab;
    std::optional<QDateTime> _lastHint;
};

} // namespace velmora
