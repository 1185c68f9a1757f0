#pragma once

// The business's partners: the summary of their shares with its warning when the active shares do
// not make up the whole, a search, and the list, each card with its menu (edit, activate or
// deactivate, delete). Everything is read from the partner providers and written through the
// partner repository.

#include "features/partners/data/partner_repository.h"
#include "shared/widgets/master_list_frame.h"

#include <QCoroTask>
#include <QList>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>


namespace velmora {

class PartnerFormSheet;
class VButton;
class VSearchBar;
class VText;

class PartnerCard : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void(const partners::Partner &)> onEdit;
        std::function<void(const partners::Partner &)> onToggle;
        std::function<void(const partners::Partner &)> onDelete;
    };
    PartnerCard(partners::Partner partner, Actions actions, QWidget *parent = nullptr);

    const partners::Partner &partner() const { return _partner; }
    QString avatarText() const;
    bool showsInactiveBadge() const { return _inactive != nullptr; }
    // The menu's entries as "edit", "toggle" and "delete" with their texts.
    QStringList menuTexts() const;
    // Runs a menu entry by its value.
    void trigger(const QString &value);

private:
    QCoro::Task<void> _openMenu();

    partners::Partner _partner;
    Actions _actions;
    VText *_avatar = nullptr;
    QWidget *_inactive = nullptr;
    VButton *_more = nullptr;
};

class PartnersScreen : public MasterListFrame {
    Q_OBJECT
public:
    explicit PartnersScreen(QWidget *parent = nullptr);
    ~PartnersScreen() override;

    QList<PartnerCard *> cards() const { return _cards; }
    VSearchBar *searchBar() const { return _search; }
    bool showsSummary() const;
    QString totalPercentageText() const;
    bool totalFlagged() const { return _flagged; }
    bool showsWarning() const;

    PartnerFormSheet *showAddEditSheet(std::optional<partners::Partner> partner = std::nullopt);
    QCoro::Task<void> confirmDelete(partners::Partner partner);

protected:
    void retranslate() override;
    void refresh() override;
    void openAddSheet() override;

private:
    QWidget *_summary = nullptr;
    VText *_capitalLabel = nullptr;
    VText *_capital = nullptr;
    VText *_countLabel = nullptr;
    VText *_count = nullptr;
    VText *_percentLabel = nullptr;
    VText *_percent = nullptr;
    QWidget *_warning = nullptr;
    VText *_warningText = nullptr;
    bool _flagged = false;
    VSearchBar *_search = nullptr;
    QList<PartnerCard *> _cards;
};

} // namespace velmora
