#pragma once

// One user in the users list: avatar, name (dimmed with a "Disabled" badge when inactive), e-mail,
// role badge and a menu of Edit, Disable or Enable, and Delete.

#include "features/users/data/user_repository.h"

#include <QWidget>

#include <functional>

class QMenu;
class QToolButton;

namespace velmora {

class VCard;
class VStatusBadge;
class VText;

struct UserCardActions {
    std::function<void(const AppUser &)> onEdit;
    std::function<void(const AppUser &)> onToggleActive;
    std::function<void(const AppUser &)> onDelete;
};

class UserCard : public QWidget {
    Q_OBJECT
public:
    UserCard(AppUser user, QString roleName, bool arabic, UserCardActions actions, QWidget *parent = nullptr);

    const AppUser &user() const { return _user; }
    // "?" for an empty name, else its first character in upper case.
    static QString avatarLetter(const QString &name);
    QString avatarText() const { return avatarLetter(_user.name); }
    QString roleText() const;
    // The menu's entries as shown.
    QStringList menuEntries() const;
    // Runs the menu entry at that place (0 Edit, 1 Disable/Enable, 2 Delete).
    void trigger(int entry);
    bool showsDisabledBadge() const;
    VCard *card() const { return _card; }

private:
    AppUser _user;
    UserCardActions _actions;
    VCard *_card = nullptr;
    VText *_role = nullptr;
    VStatusBadge *_disabled = nullptr;
    QToolButton *_more = nullptr;
    QMenu *_menu = nullptr;
};

} // namespace velmora
