#include "features/purchase/ui/widgets/po_form_parts.h"

#include "core/platform/debug_log.h"
#include "core/platform/exception_text.h"
#include "core/utils/while_alive.h"
#include "features/contacts/data/contact_repository.h"
#include "features/returns/ui/widgets/return_pick_list.h"
#include "shared/extensions/responsive_context.h"
#include "shared/widgets/busy_ring.h"
#include "shared/widgets/v_bottom_sheet.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_dialog.h"
#include "shared/widgets/v_search_bar.h"
#include "shared/widgets/v_text.h"

#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>

namespace velmora {

PurchaseDateDialog::PurchaseDateDialog(QDate initial, QDate first, QDate last, QString helpText, bool rtl, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("purchaseDateDialog"));
    setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
    const ResponsiveContext ctx(this);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 12);
    column->setSpacing(10);
    column->addWidget(new VText(helpText, ctx.textTheme().labelLarge.withColor(ctx.theme()->kit.muted), this));
    _calendar = new QCalendarWidget(this);
    _calendar->setObjectName(QStringLiteral("purchaseDateCalendar"));
    // Before the date: the locale moves the first day of the week, and a day selected before would
    // stay highlighted in its old cell, under another date.
    _calendar->setLocale(QLocale(rtl ? QLocale::Arabic : QLocale::English, QLocale::AnyTerritory));
    if (last < first)
        last = first;
    _calendar->setDateRange(first, last);
    // An order date moved past the expected day asks for a day before the first one offered.
    _calendar->setSelectedDate(std::clamp(initial, first, last));
    _calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    _calendar->setGridVisible(false);
    connect(_calendar, &QCalendarWidget::activated, this, [this](QDate) { confirm(); });
    column->addWidget(_calendar);
    auto *actions = new QHBoxLayout;
    actions->setSpacing(10);
    actions->addStretch(1);
    actions->addWidget(new VButton(rtl ? QStringLiteral("إلغاء") : QStringLiteral("Cancel"),
                                   [this] {
                                       if (VModalLayer *layer = VModalLayer::of(this))
                                           layer->dismiss();
                                   },
                                   {.variant = VButtonVariant::ghost}, this));
    auto *ok = new VButton(rtl ? QStringLiteral("موافق") : QStringLiteral("OK"), [this] { confirm(); }, {}, this);
    ok->setObjectName(QStringLiteral("purchaseDateConfirm"));
    actions->addWidget(ok);
    column->addLayout(actions);
}

QCoro::Task<std::optional<QDate>> PurchaseDateDialog::show(QWidget *context, QDate initial, QDate first, QDate last, QString helpText)
{
    auto *content = new PurchaseDateDialog(initial, first, last, std::move(helpText), ResponsiveContext(context).isRtl());
    VDialog *dialog = VDialog::open(context, content, {.maxWidth = 420});
    auto waiting = dialog->awaitResult<QDate>();
    co_return co_await waiting;
}

void PurchaseDateDialog::confirm()
{
    if (VModalLayer *layer = VModalLayer::of(this))
        layer->finish(_calendar->selectedDate());
}

PoSupplierPickerSheet::PoSupplierPickerSheet(std::shared_ptr<ContactRepository> contacts, bool rtl, QWidget *parent)
    : QWidget(parent), _contacts(std::move(contacts))
{
    setObjectName(QStringLiteral("poSupplierPicker"));
    setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
    const ResponsiveContext ctx(this);
    const KitColors &k = ctx.theme()->kit;
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 4, 16, 12);
    column->setSpacing(10);
    column->addWidget(new VText(rtl ? QStringLiteral("اختر مورد") : QStringLiteral("Select Supplier"),
                                ctx.textTheme().titleMedium.withWeight(700).withColor(k.text), this));
    _search = new VSearchBar(whileAlive(this, [this](const QString &q) {
        _setSearch(q);
    }), {.hint = rtl ? QStringLiteral("بحث") : QStringLiteral("Search")}, this);
    column->addWidget(_search);
    _ring = new BusyRing(28, this);
    column->addWidget(_ring, 0, Qt::AlignHCenter);
    _empty = new VText(rtl ? QStringLiteral("لا يوجد موردون") : QStringLiteral("No suppliers found"),
                       ctx.textTheme().bodyMedium.withColor(k.muted), this);
    _empty->setAlignment(Qt::AlignCenter);
    _empty->hide();
    column->addWidget(_empty, 1);
    _list = new ReturnPickList(this);
    _list->setObjectName(QStringLiteral("poSupplierList"));
    _list->hide();
    column->addWidget(_list, 1);
    connect(_list, &ReturnPickList::picked, this, &PoSupplierPickerSheet::choose);
    _watch();
}

QCoro::Task<std::optional<Contact>> PoSupplierPickerSheet::show(QWidget *context, std::shared_ptr<ContactRepository> contacts)
{
    auto *sheet = new PoSupplierPickerSheet(std::move(contacts), ResponsiveContext(context).isRtl());
    VBottomSheet *layer = VBottomSheet::open(context, sheet, {.heightFactor = 0.6, .maxHeightFactor = 0.9, .dragHandle = true});
    auto waiting = layer->awaitResult<Contact>();
    co_return co_await waiting;
}

void PoSupplierPickerSheet::_setSearch(QString text)
{
    if (text == _searchText && _arrived)
        return;
    _searchText = std::move(text);
    _watch();
}

void PoSupplierPickerSheet::_watch()
{
    _subscription.close();
    if (!_contacts)
        return;
    const QString searched = _searchText;
    try {
        _subscription = _contacts->watchAll(
            searched.isEmpty() ? std::nullopt : std::optional<QString>(searched), ContactType::supplier,
            whileAlive(this, [this, searched](std::vector<Contact> rows) {
                if (_searchText != searched)
                    return;
                _suppliers = std::move(rows);
                _arrived = true;
                std::vector<ReturnPickRow> list;
                for (size_t i = 0; i < _suppliers.size(); ++i) {
                    const Contact &c = _suppliers[i];
                    list.push_back({.title = c.name,
                                    .subtitle = c.phone.value_or(QString()),
                                    .index = int(i),
                                    .avatar = ReturnPickIcon{MaterialIcon::store}});
                }
                _list->setRows(std::move(list));
                _ring->hide();
                _empty->setVisible(_suppliers.empty());
                _list->setVisible(!_suppliers.empty());
            }),
            [](std::exception_ptr error) { debugLog(QStringLiteral("PoSupplierPickerSheet"), exceptionText(error)); });
    } catch (...) {
        debugLog(QStringLiteral("PoSupplierPickerSheet"), exceptionText(std::current_exception()));
    }
}

void PoSupplierPickerSheet::choose(int index)
{
    if (index < 0 || index >= int(_suppliers.size()))
        return;
    if (VModalLayer *layer = VModalLayer::of(this))
        layer->finish(_suppliers[size_t(index)]);
}

} // namespace velmora
