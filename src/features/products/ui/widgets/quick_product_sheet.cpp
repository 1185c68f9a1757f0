#include "features/products/ui/widgets/quick_product_sheet.h"

#include "features/products/data/product_repository.h"
#include "shared/extensions/responsive_context.h"
#include "shared/widgets/form_write.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_modal.h"
#include "shared/widgets/v_text.h"
#include "shared/widgets/v_text_field.h"

#include <QPointer>
#include <QVBoxLayout>

namespace velmora {

QuickProductSheet::QuickProductSheet(const char *name, std::shared_ptr<ProductRepository> repository, const QWidget *context)
    : _products(std::move(repository))
    , _look(ResponsiveContext(context).theme())
    , _arabic(!ResponsiveContext(context).l10n()->isEnglish())
{
    setObjectName(QLatin1String(name));
    setLayoutDirection(_arabic ? Qt::RightToLeft : Qt::LeftToRight);
    const ResponsiveContext ctx(context);
    _layout = new QVBoxLayout(this);
    const int side = int(ctx.contentPadding());
    _layout->setContentsMargins(side, 8, side, 16);
    _layout->setSpacing(14);
}

QString QuickProductSheet::_text(const char *english, const char *arabic) const
{
    return QString::fromUtf8(_arabic ? arabic : english);
}

void QuickProductSheet::_setTitle(const char *english, const char *arabic, const char *name)
{
    _title = new VText(_text(english, arabic), _look->textTheme.titleLarge.withWeight(600), this);
    _title->setObjectName(QLatin1String(name));
    _layout->addWidget(_title);
}

void QuickProductSheet::_addSaveButton(const char *name, std::function<void()> save)
{
    _layout->addSpacing(4);
    _save = new VButton(_text("Save", "حفظ"), std::move(save),
                        {.variant = VButtonVariant::primary, .size = VButtonSize::lg, .expanded = true,
                         .icon = MaterialIcon::check},
                        this);
    _save->setObjectName(QLatin1String(name));
    _layout->addWidget(_save);
}

void QuickProductSheet::_setSaving(bool saving)
{
    _saving = saving;
    _save->setLoading(saving);
}

bool QuickProductSheet::_mayWrite(std::initializer_list<VTextField *> fields) const
{
    if (isSaving() || !_repository())
        return false;
    bool ok = true;
    for (VTextField *field : fields)
        ok = field->validate() && ok;
    return ok;
}

QCoro::Task<void> QuickProductSheet::_write(std::function<QCoro::Task<void>()> write, QString done)
{
    const QString errorPrefix = _text("Error", "خطأ") + QStringLiteral(": ");
    auto writing = writeForm(this, [this](bool saving) { _setSaving(saving); }, std::move(write), errorPrefix);
    if (co_await writing)
        finishSheet(this, done);
}

QCoro::Task<void> awaitQuickSheet(QWidget *sheet)
{
    VModalLayer *layer = VModalLayer::of(sheet);
    if (!layer)
        co_return;
    auto closing = layer->awaitResult<bool>();
    co_await closing;
}

} // namespace velmora
