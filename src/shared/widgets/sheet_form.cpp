#include "shared/widgets/sheet_form.h"

#include "shared/extensions/responsive_context.h"
#include "shared/widgets/form_write.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_text.h"
#include "shared/widgets/v_validators.h"

#include <QVBoxLayout>
#include <QWidget>

#include <utility>

namespace velmora {

SheetForm::SheetForm(QWidget *sheet, const QWidget *context, const char *sheetName)
    : _sheet(sheet)
    , _arabic(!ResponsiveContext(context).l10n()->isEnglish())
    , _theme(ResponsiveContext(context).theme())
{
    sheet->setObjectName(QLatin1String(sheetName));
    sheet->setLayoutDirection(_arabic ? Qt::RightToLeft : Qt::LeftToRight);
    _column = new QVBoxLayout(sheet);
    _column->setContentsMargins(24, 24, 24, 24);
    _column->setSpacing(16);
}

QString SheetForm::text(const char *english, const char *arabic) const
{
    return QString::fromUtf8(_arabic ? arabic : english);
}

VText *SheetForm::addTitle(const QString &title, const char *name)
{
    // The sheet is not yet in the window: the theme is the one it opens over, as the language.
    return add(new VText(title, _theme->textTheme.titleLarge, _sheet), name);
}

void SheetForm::_addWidget(QWidget *widget)
{
    _column->addWidget(widget);
}

VValidator SheetForm::required() const
{
    return VValidators::required(text("This field is required", "هذا الحقل مطلوب"));
}

VButton *SheetForm::addSave(const char *name, std::function<void()> onSave)
{
    _column->addSpacing(4);
    _save = add(new VButton(text("Save", "حفظ"), std::move(onSave),
                            {.variant = VButtonVariant::primary, .size = VButtonSize::lg, .expanded = true, .icon = MaterialIcon::check},
                            _sheet),
                name);
    return _save;
}

QCoro::Task<void> SheetForm::write(std::function<QCoro::Task<void>()> write, QString done)
{
    QWidget *sheet = _sheet;
    const QString errorPrefix = text("Error", "خطأ") + QStringLiteral(": ");
    auto writing = writeForm(
        sheet,
        [this](bool saving) {
            _saving = saving;
            if (_save)
                _save->setLoading(saving);
        },
        std::move(write), errorPrefix);
    // Written only while the sheet, and so this form, still stands.
    if (co_await writing)
        finishSheet(sheet, done);
}

} // namespace velmora
