#pragma once

// The tax configurations: the default tax's banner, a search, the cards with their switch and
// "Set Default", and the sheet that adds or edits a tax. Every change goes through the tax store;
// the screen follows the store's list.

#include "features/tax/data/tax_repository.h"
#include "shared/widgets/one_list_grid_frame.h"

#include <QCoroTask>
#include <QWidget>

#include <optional>
#include <vector>

namespace velmora {

class ListViewModeAction;
class VIconButton;
class VStatusBadge;
class VText;

// The banner of the default tax: a star, "Default Tax", the name with the rate, and the type.
class DefaultTaxBanner : public QWidget {
    Q_OBJECT
public:
    explicit DefaultTaxBanner(QWidget *parent = nullptr);
    void setTax(const TaxConfig &tax);
    // "VAT (15%)".
    QString headline() const;
    QString typeText() const;

private:
    VText *_label;
    VText *_headline;
    VStatusBadge *_type;
};

class TaxScreen : public OneListGridFrame {
    Q_OBJECT
public:
    explicit TaxScreen(QWidget *parent = nullptr);

    ListViewModeAction *modeAction() const { return _modeAction; }
    // Flips whether inactive taxes show.
    VIconButton *inactiveToggle() const { return _inactive; }
    // Shown only while a tax is both default and active.
    DefaultTaxBanner *banner() const { return _banner; }
    std::vector<TaxConfig> shownTaxes() const { return _list.items<TaxConfig>(); }

protected:
    void refresh() override;
    void openAddSheet() override { _showAddEditTaxSheet(); }

private:
    void _showAddEditTaxSheet(std::optional<TaxConfig> tax = std::nullopt);
    QCoro::Task<void> _run(QCoro::Task<void> write);
    std::shared_ptr<TaxRepository> _repository() const;

    ListViewModeAction *_modeAction = nullptr;
    VIconButton *_inactive = nullptr;
    DefaultTaxBanner *_banner = nullptr;
};

} // namespace velmora
