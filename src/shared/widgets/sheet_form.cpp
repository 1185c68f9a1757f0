/*
 * Sets up a sheet's name, direction and column at construction, then appends each part to the foot
 * of that column in the order of the calls. The language and theme are taken once, when the form
 * is made, and the later texts and title style come from them. The Save button is remembered so
 * that setSaving() can show a running write on it, and write() ties that state to the stored
 * result and to closing the sheet.
 */
#include "shared/widgets/sheet_form.h"

#include "core/theme/theme_data.h"
#include "shared/extensions/responsive_context.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/form_write.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/scrolled_column.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_text.h"
#include "shared/widgets/v_validators.h"

#include <QByteArray>
#include <QVBoxLayout>
#include <QWidget>

#include <utility>

namespace velmora {

// The context is only read during construction and is not kept. The layout comes last because it
// needs the language and the look.
SheetForm::SheetForm(QWidget *sheet, const QWidget *context, const char *sheetName, SheetFormLook look)
    : _sheet(sheet)
    , _arabic(!ResponsiveContext(context).l10n()->isEnglish())
    , _theme(ResponsiveContext(context).theme())
    , _look(look)
{
    _layOut(sheetName);
}

SheetForm::SheetForm(QWidget *sheet, bool arabic, const char *sheetName, SheetFormLook look)
    : _sheet(sheet)
    , _arabic(arabic)
    , _theme(ResponsiveContext(sheet).theme())
    , _look(look)
{
    _layOut(sheetName);
}

void SheetForm::_layOut(const char *sheetName)
{
    _sheet->setObjectName(QLatin1String(sheetName));
    // Child widgets without a direction of their own inherit this one, so the fields turn with the
    // sheet.
    _sheet->setLayoutDirection(_arabic ? Qt::RightToLeft : Qt::LeftToRight);
    if (_look.scrolled) {
        const ScrolledColumn form = scrolledColumn(_sheet, _look.margins, _look.spacing);
        _body = form.body;
        _column = form.column;
    } else {
        // Unscrolled, the sheet is its own body, so code that parents widgets to body() works for
        // both looks.
        _body = _sheet;
        _column = columnIn(_body, _look.margins, _look.spacing);
    }
}

// Both literals are read as UTF-8, which the Arabic ones need.
QString SheetForm::text(const char *english, const char *arabic) const
{
    return QString::fromUtf8(_arabic ? arabic : english);
}

VText *SheetForm::addTitle(const QString &title, const char *name)
{
    // The sheet is not yet in the window: the theme is the one it opens over, as the language.
    const TextStyle style = _look.titleWeight ? _theme->textTheme.titleLarge.withWeight(*_look.titleWeight) : _theme->textTheme.titleLarge;
    return add(new VText(title, style, _body), name);
}

VTextField *SheetForm::addField(const char *name, const VTextFieldOptions &options)
{
    // The local keeps the joined name alive while add() reads its raw pointer. For "unitName" the
    // field becomes "unitNameField" and its inner editor "unitName".
    const QByteArray fieldName = QByteArray(name) + "Field";
    auto *field = add(new VTextField(options, _body), fieldName.constData());
    field->editor()->setObjectName(QLatin1String(name));
    return field;
}

// Kept out of the header's add() template, where QVBoxLayout is only forward declared.
void SheetForm::_addWidget(QWidget *widget)
{
    _column->addWidget(widget);
}

VValidator SheetForm::required() const
{
    return VValidators::required(requiredText());
}

QString SheetForm::requiredText() const
{
    return text("This field is required", "هذا الحقل مطلوب");
}

VButton *SheetForm::addSave(const char *name, std::function<void()> onSave)
{
    if (_look.roomAboveSave > 0)
        _column->addSpacing(_look.roomAboveSave);
    _save = add(new VButton(text("Save", "حفظ"), std::move(onSave),
                            {.variant = VButtonVariant::primary, .size = VButtonSize::lg, .expanded = true, .icon = MaterialIcon::check},
                            _body),
                name);
    // The stretch below the button takes the spare height of a tall sheet, so the fields stay
    // packed at the top instead of spreading out.
    if (_look.scrolled)
        _column->addStretch(1);
    return _save;
}

// The flag is kept even when no Save button has been added, so saving() also holds for a sheet
// without one.
void SheetForm::setSaving(bool saving)
{
    _saving = saving;
    if (_save)
        _save->setLoading(saving);
}

// The sheet pointer and the error prefix are taken before the first suspension, so neither is read
// from the form after it. A false result skips finishSheet() and leaves the sheet open.
QCoro::Task<void> SheetForm::write(std::function<QCoro::Task<void>()> write, QString done)
{
    QWidget *sheet = _sheet;
    const QString errorPrefix = text("Error", "خطأ") + QStringLiteral(": ");
    auto writing = writeForm(
        sheet,
        [this](bool saving) { setSaving(saving); },
        std::move(write), errorPrefix);
    // Written only while the sheet, and so this form, still stands.
    if (co_await writing)
        finishSheet(sheet, done);
}

} // namespace velmora
