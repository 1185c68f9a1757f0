#pragma once

// The parts of the account form: the parent picker, the switches with the line that explains each,
// and the headings of its sections.

#include "core/platform/provider_scope.h"

#include <QSet>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <optional>

class QCheckBox;

namespace velmora {

class MaterialIconView;
class VDropdownField;
class VText;

// A dropdown's value as an optional id: none for the item without a value.
std::optional<QString> accountFormChoice(const QVariant &value);
// A switch with the line that explains it, and an optional icon before both.
QWidget *accountSwitchRow(QCheckBox *box, const QString &help, MaterialIconView *icon, QWidget *parent);
VText *accountFormHeading(const QString &text, QWidget *parent);

// The parent picker: "None (Root Account)" and the parent accounts of one type, less the account
// being edited and every account below it. It follows the accounts table while it shows.
class ParentAccountDropdown : public QWidget {
    Q_OBJECT
public:
    using OnChosen = std::function<void(std::optional<QString>)>;

    explicit ParentAccountDropdown(OnChosen onChosen, QWidget *parent = nullptr);

    // The type whose parents are offered; a new type follows that type's list.
    void setType(const QString &type);
    // Marked only while it is among the candidates; the form keeps it either way.
    void setSelected(std::optional<QString> parentId);
    // The edited account and the ids below it; none while adding.
    void setEditing(std::optional<QString> accountId, QSet<QString> below);
    void setChoosable(bool choosable);

    VDropdownField *field() const { return _field; }
    bool isLoading() const { return _loading; }
    // The ids offered, in order (the root choice not counted).
    QStringList candidateIds() const;

private:
    void _follow();
    void _refresh();

    ProviderScope *_scope;
    OnChosen _onChosen;
    QString _type;
    std::optional<QString> _selected;
    std::optional<QString> _editingId;
    QSet<QString> _below;
    bool _choosable = true;
    bool _loading = true;
    ProviderSubscription _rows;
    VDropdownField *_field;
};

} // namespace velmora
