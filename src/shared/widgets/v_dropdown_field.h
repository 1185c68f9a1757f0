#pragma once

#include "shared/widgets/material_icon.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <optional>

class QComboBox;

namespace velmora {

class VText;

struct VDropdownItem {
    QString label;
    QVariant value; // invalid: the item stands for "none"
};

struct VDropdownFieldOptions {
    QString label; // caption above the field; empty: none
    std::optional<MaterialIcon> labelIcon;
    // Runs on validate() with the chosen item's value (none when nothing is chosen); gives the
    // message to show under the field, or none.
    std::function<std::optional<QString>(const std::optional<QVariant> &)> validator;
    // Every choice made by the user.
    std::function<void(const QVariant &)> onChanged;
};

// The kit's labelled drop-down, the companion of VTextField: a caption, the choices, and the
// message of a failed check under it. The screen keeps the chosen value; setItems keeps a choice
// whose value is still offered.
class VDropdownField : public QWidget {
    Q_OBJECT
public:
    explicit VDropdownField(const VDropdownFieldOptions &options = {}, QWidget *parent = nullptr);

    void setLabel(const QString &label);
    void setItems(const QList<VDropdownItem> &items);
    QList<VDropdownItem> items() const { return _items; }
    QStringList labels() const;
    // Shows the item of that value (the first "none" item for an invalid value); nothing is shown
    // when no item has it.
    void setValue(const QVariant &value);
    // The chosen item's value; none while nothing is chosen.
    std::optional<QVariant> value() const;
    int currentIndex() const;
    // Chooses as the user does: onChanged runs.
    void choose(int index);

    bool validate();
    std::optional<QString> errorText() const { return _error; }
    QComboBox *comboBox() const { return _combo; }

private:
    void _showError();

    VDropdownFieldOptions _options;
    QList<VDropdownItem> _items;
    std::optional<QString> _error;
    QWidget *_labelRow;
    VText *_label;
    QComboBox *_combo;
    VText *_message;
};

} // namespace velmora
