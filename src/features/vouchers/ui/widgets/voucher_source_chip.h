#pragma once

#include "core/db/tables/accounts_table.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/v_tap_area.h"

#include <QColor>
#include <QCoroTask>
#include <QFuture>
#include <QString>

#include <functional>
#include <optional>

namespace velmora {

// One source account of a quick form: its default account's display name with an icon and an
// accent. It shows a short bar while the default loads and nothing when no account carries it.
class VoucherSourceChip : public VTapArea {
    Q_OBJECT
public:
    // `account` is the default account's lookup (defaultCashAccountProvider and its siblings).
    VoucherSourceChip(QString role, QFuture<std::optional<Account>> account, MaterialIcon icon, QColor accent,
                      std::function<void(const Account &)> onTap, QWidget *parent = nullptr);

    const QString &role() const { return _role; }
    std::optional<Account> account() const { return _account; }
    bool isLoading() const { return _loading; }
    bool isOffered() const { return _account.has_value(); }
    bool isSelected() const { return _selected; }
    void setSelectedId(const std::optional<QString> &id);
    QString label() const;
    QColor accent() const { return _accent; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QCoro::Task<void> _load(QFuture<std::optional<Account>> account);

    QString _role;
    MaterialIcon _icon;
    QColor _accent;
    std::function<void(const Account &)> _onTap;
    std::optional<Account> _account;
    std::optional<QString> _selectedId;
    bool _loading = true;
    bool _selected = false;
    QWidget *_progress;
};

} // namespace velmora
