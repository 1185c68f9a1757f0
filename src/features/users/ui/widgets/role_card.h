#pragma once

// One role in the roles list: its icon, name, "System" badge, user and permission counts, a delete
// button for a role no user holds, and one small label per permission.

#include "features/users/data/user_repository.h"

#include <QWidget>

#include <functional>

namespace velmora {

class VCard;
class VIconButton;
class VIconTile;
class VText;

class RoleCard : public QWidget {
    Q_OBJECT
public:
    RoleCard(UserRole role, int userCount, bool arabic, std::function<void(const UserRole &)> onTap,
             std::function<void(const UserRole &)> onDelete, QWidget *parent = nullptr);

    const UserRole &role() const { return _role; }
    // "3 users - 5 permissions" (Arabic: "3 مستخدمون - 5 صلاحيات").
    static QString countLine(int users, int permissions, bool arabic);
    QString countText() const;
    QStringList permissionLabels() const;
    bool hasDeleteButton() const { return _delete != nullptr; }
    bool showsSystemBadge() const { return _systemBadge != nullptr; }
    VIconButton *deleteButton() const { return _delete; }
    VIconTile *leadingTile() const { return _tile; }
    VCard *card() const { return _card; }

private:
    UserRole _role;
    VCard *_card = nullptr;
    VIconTile *_tile = nullptr;
    VText *_counts = nullptr;
    QWidget *_systemBadge = nullptr;
    VIconButton *_delete = nullptr;
    QList<QWidget *> _labels;
};

} // namespace velmora
