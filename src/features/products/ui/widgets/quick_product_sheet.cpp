/*
 * Gives the quick product sheets a common shell, passing nearly all the work to one SheetForm. A
 * derived sheet adds its title, fields and save button in the order they should appear, and its
 * save handler asks _mayWrite before awaiting _write. A separate coroutine lets a caller wait
 * until the sheet's modal layer has closed.
 */
#include "features/products/ui/widgets/quick_product_sheet.h"

#include "features/products/data/product_repository.h"
#include "shared/extensions/responsive_context.h"
#include "shared/widgets/v_modal.h"
#include "shared/widgets/v_text_field.h"

namespace velmora {

namespace {

// The quick sheets sit closer under the handle than the master sheets, as wide as the screen's content.
SheetFormLook quickSheetLook(const QWidget *context)
{
    // The cast drops any fraction, so a padding of 16.8 gives 16 pixels on both sides.
    const int side = int(ResponsiveContext(context).contentPadding());
    return {.margins = QMargins(side, 8, side, 16), .spacing = 14, .titleWeight = 600, .roomAboveSave = 4};
}

} // namespace

QuickProductSheet::QuickProductSheet(const char *name, std::shared_ptr<ProductRepository> repository, const QWidget *context)
    : _products(std::move(repository))
    , _look(ResponsiveContext(context).theme())
    , _form(this, context, name, quickSheetLook(context))
{
}

void QuickProductSheet::_setTitle(const char *english, const char *arabic, const char *name)
{
    _title = _form.addTitle(_text(english, arabic), name);
}

VTextField *QuickProductSheet::_addField(const char *name, const VTextFieldOptions &options)
{
    return _form.add(new VTextField(options, _form.body()), name);
}

void QuickProductSheet::_addSaveButton(const char *name, std::function<void()> save)
{
    _save = _form.addSave(name, std::move(save));
}

bool QuickProductSheet::_mayWrite(std::initializer_list<VTextField *> fields) const
{
    if (isSaving() || !_repository())
        return false;
    bool ok = true;
    // validate() stands left of && so that it still runs once ok is false: with a bad first field
    // and a good second, both are checked and the result stays false.
    for (VTextField *field : fields)
        ok = field->validate() && ok;
    return ok;
}

QCoro::Task<void> QuickProductSheet::_write(std::function<QCoro::Task<void>()> write, QString done)
{
    auto writing = _form.write(std::move(write), std::move(done));
    co_await writing;
}

QCoro::Task<void> awaitQuickSheet(QWidget *sheet)
{
    VModalLayer *layer = VModalLayer::of(sheet);
    // Without a modal layer there is nothing to wait for, so the task ends at once.
    if (!layer)
        co_return;
    auto closing = layer->awaitResult<bool>();
    co_await closing;
}

} // namespace velmora
