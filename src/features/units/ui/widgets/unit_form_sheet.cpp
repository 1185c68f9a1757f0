#include "features/units/ui/widgets/unit_form_sheet.h"

#include "core/platform/exception_text.h"
#include "core/utils/while_alive.h"
#include "shared/extensions/responsive_context.h"
#include "shared/widgets/form_write.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/v_bottom_sheet.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_text.h"
#include "shared/widgets/v_text_field.h"
#include "shared/widgets/v_toast.h"
#include "shared/widgets/v_validators.h"

#include <QPointer>
#include <QVBoxLayout>

namespace velmora {

namespace {

constexpr MaterialIcon kRuler{0xe41c};

std::optional<QString> entered(const QString &text)
{
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
}

} // namespace

UnitFormSheet *UnitFormSheet::open(QWidget *context, std::optional<Unit> unit, std::shared_ptr<UnitRepository> repository)
{
    auto *sheet = new UnitFormSheet(std::move(unit), std::move(repository), context);
    VBottomSheet::open(context, sheet, {.maxHeightFactor = 1.0});
    return sheet;
}

UnitFormSheet::UnitFormSheet(std::optional<Unit> unit, std::shared_ptr<UnitRepository> repository, const QWidget *context)
    : _unit(std::move(unit)), _repository(std::move(repository)), _arabic(!ResponsiveContext(context).l10n()->isEnglish())
{
    setObjectName(QStringLiteral("unitFormSheet"));
    setLayoutDirection(_arabic ? Qt::RightToLeft : Qt::LeftToRight);
    const auto theme = ResponsiveContext(context).theme();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);
    auto *heading = new VText(title(), theme->textTheme.titleLarge, this);
    heading->setObjectName(QStringLiteral("unitFormTitle"));
    column->addWidget(heading);

    const QString nameLabel = _text("Unit Name", "اسم الوحدة");
    _name = new VTextField({.label = nameLabel,
                            .prefixIcon = kRuler,
                            .validator = VValidators::required(_text("This field is required", "هذا الحقل مطلوب")),
                            .autofocus = true,
                            .textInputAction = VTextInputAction::next},
                           this);
    _name->setObjectName(QStringLiteral("unitNameField"));
    column->addWidget(_name);
    _nameAr = new VTextField({.label = nameLabel + QStringLiteral(" (") + _text("Arabic", "العربية") + QLatin1Char(')'),
                              .prefixIcon = MaterialIcon::translate,
                              .textInputAction = VTextInputAction::next},
                             this);
    _nameAr->setObjectName(QStringLiteral("unitNameArField"));
    column->addWidget(_nameAr);
    _shortName = new VTextField({.label = _text("Short Name", "الاسم المختصر"),
                                 .prefixIcon = MaterialIcon::label,
                                 .textInputAction = VTextInputAction::done},
                                this);
    _shortName->setObjectName(QStringLiteral("unitShortNameField"));
    column->addWidget(_shortName);
    if (_unit) {
        _name->setText(_unit->name);
        _nameAr->setText(_unit->nameAr.value_or(QString()));
        _shortName->setText(_unit->shortName.value_or(QString()));
    }
    connect(_name, &VTextField::submitted, _nameAr, [this] { _nameAr->editor()->setFocus(); });
    connect(_nameAr, &VTextField::submitted, _shortName, [this] { _shortName->editor()->setFocus(); });

    column->addSpacing(4);
    _save = new VButton(_text("Save", "حفظ"), whileAlive(this, [this] { save(); }),
                        {.variant = VButtonVariant::primary, .size = VButtonSize::lg, .expanded = true,
                         .icon = MaterialIcon::check},
                        this);
    _save->setObjectName(QStringLiteral("unitSave"));
    column->addWidget(_save);
}

QString UnitFormSheet::_text(const char *english, const char *arabic) const
{
    return QString::fromUtf8(_arabic ? arabic : english);
}

QString UnitFormSheet::title() const
{
    return _unit ? _text("Edit Unit", "تعديل وحدة") : _text("Add Unit", "إضافة وحدة");
}

QCoro::Task<void> UnitFormSheet::save()
{
    // A second press while the write runs would store the unit twice.
    if (_saving || !_repository)
        co_return;
    const bool nameOk = _name->validate();
    if (!nameOk)
        co_return;
    const QString name = _name->text().trimmed();
    const std::optional<QString> nameAr = entered(_nameAr->text());
    const std::optional<QString> shortName = entered(_shortName->text());
    std::shared_ptr<UnitRepository> repository = _repository;
    const std::optional<Unit> unit = _unit;
    const QString errorPrefix = _text("Error", "خطأ") + QStringLiteral(": ");
    auto writing = writeForm(
        this,
        [this](bool saving) {
            _saving = saving;
            _save->setLoading(saving);
        },
        [repository, unit, name, nameAr, shortName]() -> QCoro::Task<void> {
            if (unit) {
                auto updating = repository->update(unit->id, name, nameAr, shortName);
                co_await updating;
            } else {
                auto creating = repository->create(name, nameAr, shortName);
                co_await creating;
            }
        },
        errorPrefix);
    if (co_await writing)
        finishSheet(this);
}

} // namespace velmora
