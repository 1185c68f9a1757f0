/*
 * Sets up a form page's bar and its Save buttons, and keeps them in step while a record is
 * written. Both buttons call the subclass's save(), which can pass its work to writeRecord and, on
 * true, call leave(). The second button exists only once addSaveButton has been called, so the
 * saving state allows for its absence.
 */
#include "shared/widgets/form_page_frame.h"

#include "core/router/app_router.h"
#include "core/router/ui/page_app_bar.h"
#include "core/utils/while_alive.h"
#include "shared/widgets/form_write.h"
#include "shared/extensions/responsive_context.h"
#include "shared/widgets/material_icon.h"

#include <QVBoxLayout>

namespace velmora {

namespace {

QString saveLabel(const QWidget *page)
{
    return ResponsiveContext(page).text(QStringLiteral("Save"), QStringLiteral("حفظ"));
}

} // namespace

FormPageFrame::FormPageFrame(Options options, const std::function<Form(const ResponsiveContext &)> &describe, QWidget *parent)
    : DocumentFrame(QString(), options, parent)
{
    // The wording needs a context taken from the page itself, which exists only once the base is
    // built; the base therefore starts with an empty title, set on the bar below.
    const Form form = describe(ResponsiveContext(this));
    _fallback = form.fallback;
    // Only the pointer is kept, and addSaveButton reads it later, so the name must outlive the
    // constructor, as a string literal does.
    _saveName = form.saveName;
    PageAppBar *bar = appBar();
    bar->setTitle(form.title);
    bar->setFallbackLocation(form.fallback);
    _barSave = new VButton(saveLabel(this), whileAlive(this, [this] { save(); }),
                           {.variant = VButtonVariant::primary, .size = form.barSaveSize, .icon = MaterialIcon::check}, bar);
    _barSave->setObjectName(QLatin1String(form.barSaveName));
    bar->addTrailing(_barSave);
}

// Turns the record form into a described one and delegates. Capturing `form` by reference holds
// because the other constructor calls the function before it returns and does not store it.
FormPageFrame::FormPageFrame(Options options, const RecordForm &form, QWidget *parent)
    : FormPageFrame(
          options,
          [&form](const ResponsiveContext &ctx) {
              const BilingualText title = form.editing ? form.edit : form.add;
              return Form{.title = ctx.text(QString::fromUtf8(title.english), QString::fromUtf8(title.arabic)),
                          .fallback = form.fallback,
                          .barSaveName = form.barSaveName,
                          .saveName = form.saveName,
                          .barSaveSize = form.barSaveSize};
          },
          parent)
{
}

void FormPageFrame::addSaveButton()
{
    _saveButton = new VButton(saveLabel(this), whileAlive(this, [this] { save(); }),
                              {.variant = VButtonVariant::primary, .size = VButtonSize::lg, .expanded = true, .icon = MaterialIcon::check},
                              content());
    _saveButton->setObjectName(QLatin1String(_saveName));
    column()->addWidget(_saveButton);
    // The stretch takes the spare height below the button, so fields added after this call would
    // land under it.
    column()->addStretch(1);
}

void FormPageFrame::setSaving(bool saving)
{
    _saving = saving;
    _barSave->setLoading(saving);
    if (_saveButton)
        _saveButton->setLoading(saving);
}

QCoro::Task<bool> FormPageFrame::writeRecord(std::function<QCoro::Task<void>()> write)
{
    // Worded before the write starts, so a failure is prefixed in the language shown when Save was
    // pressed.
    const QString errorPrefix = ResponsiveContext(this).text(QStringLiteral("Error"), QStringLiteral("خطأ")) + QStringLiteral(": ");
    return writeForm(this, [this](bool saving) { setSaving(saving); }, std::move(write), errorPrefix);
}

void FormPageFrame::leave()
{
    if (auto router = AppRouter::of(this)) {
        // pop() returning false is taken as having no page to go back to, and only then is the
        // fallback used.
        if (!router->pop())
            router->go(_fallback);
    }
}

} // namespace velmora
