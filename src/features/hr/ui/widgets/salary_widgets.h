#pragma once

// The salary configuration screen's card and its add and edit dialog.

#include "features/hr/data/salary_repository.h"

#include <QCoroTask>
#include <QWidget>

#include <functional>
#include <optional>

class QComboBox;
class QMenu;
class QProgressBar;
class QToolButton;

namespace velmora {

class HrAvatar;
class VButton;
class VStatusBadge;
class VText;
class VTextField;

// A small muted label over its value; the columns of a row share it equally.
class InfoColumn : public QWidget {
    Q_OBJECT
public:
    InfoColumn(const QString &label, const QString &value, bool bold, QWidget *parent = nullptr);

    QString label() const;
    QString value() const;

private:
    VText *_label;
    VText *_value;
};

// One employee's configuration: the name with the payment frequency, whether it is active, a menu
// to edit or delete, and the four amounts. A tap anywhere edits.
class SalaryCard : public QWidget {
    Q_OBJECT
public:
    SalaryCard(SalaryWithEmployee salary, std::function<void()> onEdit, std::function<void()> onDelete, QWidget *parent = nullptr);

    const SalaryWithEmployee &salary() const { return _salary; }
    HrAvatar *avatar() const { return _avatar; }
    QString frequencyText() const;
    VStatusBadge *badge() const { return _badge; }
    QMenu *menu() const { return _menu; }
    // Base salary, allowances, deductions and net salary, in that order.
    const QList<InfoColumn *> &columns() const { return _columns; }

private:
    SalaryWithEmployee _salary;
    HrAvatar *_avatar;
    VText *_frequency;
    VStatusBadge *_badge;
    QMenu *_menu;
    QList<InfoColumn *> _columns;
};

// The add dialog (no configuration given) or the edit dialog of one configuration. Adding names
// the employee from the employee list; editing keeps the employee. It closes itself on a save
// that succeeds and stays open, with a message, on one that fails.
class SalaryFormDialog : public QWidget {
    Q_OBJECT
public:
    // Opens the dialog over the context's window; completes when it closes.
    static QCoro::Task<void> show(QWidget *context, std::optional<SalaryWithEmployee> salary);

    explicit SalaryFormDialog(std::optional<SalaryWithEmployee> salary, QWidget *parent = nullptr);

    bool isEditing() const { return _salary.has_value(); }
    QString title() const;
    // Null when editing, or while the employee list is loading, failed or empty.
    QComboBox *employeePicker() const { return _picker; }
    // What the picker's place shows instead of the picker ("Error", "No employees found"), or empty.
    QString employeeStatusText() const;
    bool isEmployeeListLoading() const;
    // The message under the employee choice, or empty.
    QString employeeError() const;
    VTextField *baseSalaryField() const { return _base; }
    VTextField *allowancesField() const { return _allowances; }
    VTextField *deductionsField() const { return _deductions; }
    QComboBox *frequencyPicker() const { return _frequency; }
    VButton *saveButton() const { return _save; }
    VButton *cancelButton() const { return _cancel; }
    bool isSaving() const { return _saving; }

    QCoro::Task<void> save();

private:
    int _scale = 2; // the shop's places, which every amount of the form keeps
    void _refreshEmployees();
    void _close();
    void _setSaving(bool saving);

    std::optional<SalaryWithEmployee> _salary;
    std::optional<QString> _contactId;
    QString _paymentFrequency;
    bool _saving = false;
    QWidget *_pickerBox = nullptr;
    QProgressBar *_pickerLoading = nullptr;
    VText *_pickerStatus = nullptr;
    QComboBox *_picker = nullptr;
    VText *_pickerError = nullptr;
    VTextField *_base;
    VTextField *_allowances;
    VTextField *_deductions;
    QComboBox *_frequency;
    VButton *_cancel;
    VButton *_save;
};

} // namespace velmora
