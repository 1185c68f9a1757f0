#pragma once

// One tax in the tax list: its rate, name, type and badges, the switch that turns it on or off
// and, for an active tax that is not the default, "Set Default".

#include "features/tax/data/tax_repository.h"

#include <QWidget>

#include <functional>

class QCheckBox;

namespace velmora {

class VButton;
class VCard;
class VStatusBadge;
class VText;

struct TaxCardActions {
    std::function<void(const TaxConfig &)> onOpen;
    std::function<void(const TaxConfig &)> onToggleActive;
    std::function<void(const TaxConfig &)> onSetDefault;
};

class TaxCard : public QWidget {
    Q_OBJECT
public:
    TaxCard(TaxConfig tax, TaxCardActions actions, QWidget *parent = nullptr);

    // The display name: in Arabic the Arabic name when there is one.
    static QString displayName(const TaxConfig &tax, bool arabic);
    // "Exclusive" / "مضافة", "Inclusive" / "شاملة".
    static QString typeLabel(TaxType type, bool arabic);

    const TaxConfig &tax() const { return _tax; }
    QString rateText() const;
    VText *nameText() const { return _name; }
    bool showsDefaultBadge() const { return _defaultBadge != nullptr; }
    bool showsStruckName() const;
    VStatusBadge *typeBadge() const { return _type; }
    QCheckBox *activeSwitch() const { return _switch; }
    // Null unless the tax is active and not the default.
    VButton *setDefaultButton() const { return _setDefault; }
    VCard *card() const { return _card; }

private:
    void _run(const std::function<void(const TaxConfig &)> &action);

    TaxConfig _tax;
    TaxCardActions _actions;
    QWidget *_rate = nullptr;
    VText *_name = nullptr;
    QWidget *_defaultBadge = nullptr;
    VStatusBadge *_type = nullptr;
    QCheckBox *_switch = nullptr;
    VButton *_setDefault = nullptr;
    VCard *_card = nullptr;
};

} // namespace velmora
