#pragma once

// The column of a small form sheet (a master record added or edited over the list): the sheet
// named and turned to the language of the window it opens over, its title, its fields one under
// the other, the Save button at their foot, and the write behind that button. The sheet says its
// fields and what saving stores; the look every such sheet shares and the saving state are here.
//
//     _form(this, context, "unitFormSheet")            // in the sheet's initialiser list
//     _form.addTitle(title(), "unitFormTitle");
//     _name = _form.add(new VTextField({.validator = _form.required(), ...}, this), "unitNameField");
//     _save = _form.addSave("unitSave", whileAlive(this, [this] { save(); }));
//
// and in save(), after its own checks: `auto writing = _form.write(...); co_await writing;`.

#include "shared/widgets/v_text_field.h"

#include <QCoroTask>
#include <QLatin1String>
#include <QMargins>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QVBoxLayout;
class QWidget;

namespace velmora {

class VButton;
class VText;
struct ThemeData;

// Where sheets of one feature set themselves apart from the rest.
struct SheetFormLook {
    QMargins margins{24, 24, 24, 24};
    int spacing = 16;
    std::optional<int> titleWeight; // none: the theme's
    int roomAboveSave = 4; // 0: the column's spacing alone
    // The column scrolls inside the sheet (a form taller than a small window), its fields held at
    // the top under the Save button's stretch.
    bool scrolled = false;

    // The longer master forms' look: a scrolled column, a little closer under the sheet's handle.
    static SheetFormLook scrolledColumn()
    {
        return {.margins = QMargins(20, 8, 20, 20), .spacing = 14, .roomAboveSave = 6, .scrolled = true};
    }
};

class SheetForm {
public:
    // The context gives the language and the theme; it is not the sheet's parent.
    SheetForm(QWidget *sheet, const QWidget *context, const char *sheetName, SheetFormLook look = {});
    // For a sheet told its language: the theme is the one the sheet itself finds as it is built.
    SheetForm(QWidget *sheet, bool arabic, const char *sheetName, SheetFormLook look = {});
    SheetForm(const SheetForm &) = delete;
    SheetForm &operator=(const SheetForm &) = delete;

    bool arabic() const { return _arabic; }
    // The text in the sheet's language.
    QString text(const char *english, const char *arabic) const;
    QVBoxLayout *column() const { return _column; }
    // What the column lays out: the sheet, or the scrolled body inside it.
    QWidget *body() const { return _body; }

    // The title at the head of the column.
    VText *addTitle(const QString &title, const char *name);
    // Puts `widget` at the foot of the column under that name.
    template <typename Widget> Widget *add(Widget *widget, const char *name)
    {
        widget->setObjectName(QLatin1String(name));
        _addWidget(widget);
        return widget;
    }
    // A text field at the foot of the column, named `name` + "Field", its editor `name`.
    VTextField *addField(const char *name, const VTextFieldOptions &options);
    // Refuses a text that is empty once trimmed: "This field is required".
    VValidator required() const;
    // "This field is required" in the sheet's language, for validators of their own.
    QString requiredText() const;
    // The Save button, a little below the last field.
    VButton *addSave(const char *name, std::function<void()> onSave);

    // True while a write runs: a second press then would store the record twice.
    bool saving() const { return _saving; }
    // For a sheet that runs its write itself: saving() and the Save button busy meanwhile.
    void setSaving(bool saving);
    // Runs the write with the Save button busy. Once it is stored the sheet closes, saying `done`
    // when it is given; a failure is said on the sheet, which stays open with what was typed.
    QCoro::Task<void> write(std::function<QCoro::Task<void>()> write, QString done = QString());

private:
    void _layOut(const char *sheetName);
    void _addWidget(QWidget *widget);

    QWidget *_sheet;
    bool _arabic;
    std::shared_ptr<const ThemeData> _theme; // of the context
    SheetFormLook _look;
    QVBoxLayout *_column;
    QWidget *_body = nullptr;
    VButton *_save = nullptr;
    bool _saving = false;
};

} // namespace velmora
