#include "features/returns/ui/widgets/return_contact_picker_sheet.h"

#include "features/returns/ui/widgets/return_pick_list.h"
#include "shared/extensions/responsive_context.h"
#include "shared/widgets/v_bottom_sheet.h"
#include "shared/widgets/v_text.h"

#include <QVBoxLayout>

namespace velmora {

ReturnContactPickerSheet::ReturnContactPickerSheet(std::vector<Contact> contacts, const QString &title, const QString &emptyText,
                                                   QWidget *parent)
    : QWidget(parent), _contacts(std::move(contacts))
{
    setObjectName(QStringLiteral("returnContactPicker"));
    const ResponsiveContext ctx(this);
    const TextTheme texts = ctx.textTheme();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 18, 16, 12);
    column->setSpacing(10);
    auto *heading = new VText(title, texts.titleMedium.withWeight(600).withColor(ctx.theme()->kit.text), this);
    heading->setObjectName(QStringLiteral("returnContactPickerTitle"));
    column->addWidget(heading);

    _empty = new VText(emptyText, texts.bodyMedium.withColor(ctx.theme()->kit.muted), this);
    _empty->setObjectName(QStringLiteral("returnContactPickerEmpty"));
    _empty->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    column->addWidget(_empty, 1);

    _list = new ReturnPickList(this);
    _list->setObjectName(QStringLiteral("returnContactPickerList"));
    std::vector<ReturnPickRow> rows;
    rows.reserve(_contacts.size());
    for (size_t i = 0; i < _contacts.size(); ++i)
        rows.push_back({_contacts[i].name, _contacts[i].phone.value_or(QString()), int(i)});
    _list->setRows(std::move(rows));
    column->addWidget(_list, 1);
    connect(_list, &ReturnPickList::picked, this, &ReturnContactPickerSheet::choose);

    _empty->setVisible(_contacts.empty());
    _list->setVisible(!_contacts.empty());
}

ReturnContactPickerSheet *ReturnContactPickerSheet::open(QWidget *context, std::vector<Contact> contacts, const QString &title,
                                                         const QString &emptyText)
{
    auto *sheet = new ReturnContactPickerSheet(std::move(contacts), title, emptyText);
    sheet->setLayoutDirection(ResponsiveContext(context).isRtl() ? Qt::RightToLeft : Qt::LeftToRight);
    VBottomSheet::open(context, sheet, {.heightFactor = 0.5, .maxHeightFactor = 0.85, .dragHandle = true});
    return sheet;
}

QCoro::Task<std::optional<Contact>> ReturnContactPickerSheet::show(QWidget *context, std::vector<Contact> contacts, QString title,
                                                                   QString emptyText)
{
    ReturnContactPickerSheet *sheet = open(context, std::move(contacts), title, emptyText);
    VModalLayer *layer = VModalLayer::of(sheet);
    if (!layer)
        co_return std::nullopt;
    auto waiting = layer->awaitResult<Contact>();
    co_return co_await waiting;
}

void ReturnContactPickerSheet::choose(int index)
{
    if (index < 0 || index >= int(_contacts.size()))
        return;
    if (VModalLayer *layer = VModalLayer::of(this))
        layer->finish(_contacts[size_t(index)]);
}

} // namespace velmora
