#pragma once

// The account of a voucher side, picked from a searchable sheet of posting accounts: active
// accounts that are not marked as parents, optionally of one type, whatever their currency and
// balance. The field only shows and hands back a choice; the form owns it and passes it back in.
//
//     auto *field = new AccountSearchField(this);
//     field->setOnAccountSelected([this](QString id, QString name, QString code) { _setCounterpart(id, name, code); });
//     field->setSelectedAccount(_counterpartId, _counterpartName);
//     field->setLockedTap([this] { _showExpertWarning(); });   // a locked field opens nothing itself

#include "core/db/tables/accounts_table.h"
#include "shared/widgets/picker_sheet_of.h"
#include "shared/widgets/v_tap_card.h"

#include <QCoroTask>
#include <QColor>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

namespace velmora {

class VText;

// The sheet's colour for an account type key (any other key: slate).
QColor accountTypeColor(const QString &type);
// What the sheet's round badge shows: the code when it has three characters or fewer, else its
// first three.
QString accountBadgeCode(const QString &code);
// The Arabic name in a right-to-left layout when the account has one (an empty one counts), else
// the name.
QString accountDisplayName(const Account &account, bool rightToLeft);

// What the sheet closes with.
struct AccountSelection {
    QString id;
    QString name; // the display name
    QString code;
};

class AccountSearchField : public VTapCard {
    Q_OBJECT
public:
    using OnSelected = std::function<void(QString id, QString name, QString code)>;

    explicit AccountSearchField(QWidget *parent = nullptr);

    // The chosen account's id and the text shown for it; an empty or absent id shows the prompt.
    void setSelectedAccount(std::optional<QString> id, std::optional<QString> name);
    std::optional<QString> selectedAccountId() const { return _id; }
    // Only accounts of this type key are offered ("revenue", "expense", ...); none: every type.
    void setAccountType(std::optional<QString> type) { _type = std::move(type); }
    std::optional<QString> accountType() const { return _type; }
    void setOnAccountSelected(OnSelected onSelected) { _onSelected = std::move(onSelected); }
    // With an action the field is locked: a tap runs it and opens no sheet. Empty: unlocked.
    void setLockedTap(std::function<void()> onTap) { _lockedTap = std::move(onTap); }
    bool isLocked() const { return static_cast<bool>(_lockedTap); }

    QString shownText() const;
    bool showsPrompt() const;
    // What a tap does: the locked action, or the sheet.
    void activate();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QCoro::Task<void> _showAccountPicker();

    std::optional<QString> _id;
    std::optional<QString> _name;
    std::optional<QString> _type;
    OnSelected _onSelected;
    std::function<void()> _lockedTap;
    VText *_text;
};

// The rows of the sheet: what the search found, less parents and other types.
class AccountSheetModel : public PickerRowsModel<Account> {
    Q_OBJECT
public:
    enum Role { CodeRole = Qt::UserRole + 1, BadgeRole, SubtitleRole, ColorRole, IdRole };

    explicit AccountSheetModel(bool rightToLeft, QObject *parent = nullptr);
    void setAccounts(std::vector<Account> accounts) { setRows(std::move(accounts)); }
    const std::vector<Account> &accounts() const { return rows(); }

protected:
    QVariant _valueOf(const Account &account, int role) const override;

private:
    bool _rtl;
};

// The searchable sheet. Each change of the search box is the query at once.
class AccountSearchSheet : public PickerSheetOf<Account> {
    Q_OBJECT
public:
    AccountSearchSheet(std::optional<QString> accountType, QWidget *parent = nullptr);
    ~AccountSearchSheet() override;

    // Opens the sheet over the context's window; none when it is closed without a choice.
    static QCoro::Task<std::optional<AccountSelection>> show(QWidget *context, std::optional<QString> accountType);

    AccountSheetModel *model() const { return _model; }
    QStringList listedCodes() const;
    QStringList listedNames() const;
    // Closes the sheet with the row's account, as the field shows it.
    void choose(int row) override;

protected:
    void query(const QString &text) override;

private:
    std::optional<QString> _type;
    AccountSheetModel *_model;
};

} // namespace velmora
