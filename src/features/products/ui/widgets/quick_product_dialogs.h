#pragma once

// The dialogs of the two quick product grids: the column chooser, the quick creation of a
// category, brand or unit from a cell, and the expiry date picker.

#include "features/products/providers/quick_product_columns.h"
#include "features/products/providers/quick_product_references.h"
#include "shared/widgets/day_picker_dialog.h"

#include <QCoroTask>
#include <QDate>
#include <QDateTime>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QCheckBox;

namespace velmora {

class ProviderScope;
class QuickProductGridModel;
class VButton;
class VText;
class VTextField;

// Ticks for the columns the user may hide. Save ends the dialog with the ticked keys in the order
// they were ticked (those ticked when it opened first, in the order of the shown set).
class QuickColumnChooser : public QWidget {
    Q_OBJECT
public:
    QuickColumnChooser(std::vector<ColDef> columns, QStringList visible, const QWidget *context);
    static QCoro::Task<std::optional<QStringList>> show(QWidget *context, std::vector<ColDef> columns, QStringList visible);

    QCheckBox *box(const QString &key) const;
    QStringList working() const { return _working; }
    VButton *saveButton() const { return _save; }
    VButton *cancelButton() const { return _cancel; }

private:
    std::vector<ColDef> _columns;
    QStringList _working;
    QList<QCheckBox *> _boxes;
    VButton *_save = nullptr;
    VButton *_cancel = nullptr;
};

// Asks for a name and an Arabic name and creates the record; ends with its id, or with nothing
// when the create failed. A blank name keeps the dialog open.
class QuickCreateDialog : public QWidget {
    Q_OBJECT
public:
    using Create = std::function<QCoro::Task<std::optional<QString>>(QString name, QString nameAr)>;

    QuickCreateDialog(QuickReferenceKind kind, Create create, const QWidget *context);
    static QCoro::Task<std::optional<QString>> show(QWidget *context, QuickReferenceKind kind, Create create);

    QString title() const;
    VTextField *nameField() const { return _name; }
    VTextField *arabicNameField() const { return _nameAr; }
    VButton *saveButton() const { return _save; }
    VButton *cancelButton() const { return _cancel; }
    QCoro::Task<void> save();

private:
    QuickReferenceKind _kind;
    Create _create;
    bool _arabic;
    bool _saving = false;
    VTextField *_name = nullptr;
    VTextField *_nameAr = nullptr;
    VButton *_save = nullptr;
    VButton *_cancel = nullptr;
};

// The expiry date picker of both grids is the kit's day picker, its weeks in the language's order.
using QuickDatePicker = DayPickerDialog;

// What the screens of both grids do with these dialogs.
namespace QuickGridDialogs {
// The column chooser on the model's columns; Save shows the choice and keeps it.
QCoro::Task<void> chooseColumns(QWidget *context, QuickProductGridModel *model);
// The time on the scope's clock; the device's without one.
QDateTime now(ProviderScope *scope);
// The row's expiry date, from `earliest` to ten years after `now`, starting at its date or 30 days
// ahead. A load may replace the rows meanwhile: the day goes only to the row it was asked for.
QCoro::Task<void> pickExpiry(QWidget *context, QuickProductGridModel *model, int row, QDate earliest, QDateTime now);
// The toast after a save of the grid: that it had no rows to save, or how many it saved ("5" after
// `savedEnglish`'s text, before `savedArabic`'s: " products updated", "تم تحديث ") and how many failed.
void showSaveOutcome(QWidget *screen, bool nothingToSave, int saved, int failed, const QString &savedEnglish,
                     const QString &savedArabic);
} // namespace QuickGridDialogs

} // namespace velmora
