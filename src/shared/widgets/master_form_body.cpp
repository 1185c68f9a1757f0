/*
 * Builds the layout of a form sheet: a transparent scroll area over the whole sheet and, in it,
 * one column of title, fields and save button. The object is no widget and owns nothing; its
 * pointers lead to children of the sheet and are valid only as long as those live. Calls append to
 * the column, so their order is the order on screen and addSave belongs last.
 */
#include "shared/widgets/master_form_body.h"

#include "shared/extensions/responsive_context.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_text.h"

#include <QScrollArea>
#include <QVBoxLayout>

namespace velmora {

MasterFormBody::MasterFormBody(QWidget *sheet, const QString &title, const char *titleName) : _sheet(sheet)
{
    const ResponsiveContext ctx(sheet);
    // The sheet must come without a layout, as Qt does not replace one that is already set.
    auto *outer = new QVBoxLayout(sheet);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(sheet);
    scroll->setFrameShape(QFrame::NoFrame);
    // Lets the body follow the width of the viewport, so the fields stretch with the sheet.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    _body = new QWidget(scroll);
    _column = new QVBoxLayout(_body);
    _column->setContentsMargins(20, 8, 20, 20);
    _column->setSpacing(14);
    scroll->setWidget(_body);
    outer->addWidget(scroll);

    _title = new VText(title, ctx.theme()->textTheme.titleLarge, _body);
    _title->setObjectName(QLatin1String(titleName));
    _column->addWidget(_title);
    _required = ctx.text(QStringLiteral("This field is required"), QStringLiteral("هذا الحقل مطلوب"));
}

VValidator MasterFormBody::required() const
{
    // The text is captured by copy, so a validator keeps working after this object is gone.
    return [required = _required](const QString &t) -> std::optional<QString> {
        if (t.trimmed().isEmpty())
            return required;
        return std::nullopt;
    };
}

VTextField *MasterFormBody::field(const char *name, const VTextFieldOptions &options)
{
    auto *f = new VTextField(options, _body);
    f->setObjectName(QLatin1String(name));
    _column->addWidget(f);
    return f;
}

VButton *MasterFormBody::addSave(const char *name, std::function<void()> onSave)
{
    const ResponsiveContext ctx(_sheet);
    _column->addSpacing(6);
    auto *save = new VButton(ctx.text(QStringLiteral("Save"), QStringLiteral("حفظ")), std::move(onSave),
                             {.variant = VButtonVariant::primary, .size = VButtonSize::lg, .expanded = true, .icon = MaterialIcon::check}, _body);
    save->setObjectName(QLatin1String(name));
    _column->addWidget(save);
    // Takes the height left over in a tall sheet, keeping the fields together at the top; a field
    // added later would land below this gap.
    _column->addStretch(1);
    return save;
}

} // namespace velmora
