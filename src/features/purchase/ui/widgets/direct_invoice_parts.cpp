#include "features/purchase/ui/widgets/direct_invoice_parts.h"

#include "core/platform/debug_log.h"
#include "core/platform/exception_text.h"
#include "core/platform/provider_scope.h"
#include "core/utils/while_alive.h"
#include "features/contacts/data/contact_repository.h"
#include "shared/extensions/responsive_context.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/v_modal.h"
#include "shared/widgets/v_search_bar.h"
#include "shared/widgets/v_text.h"

#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace velmora {

DirectInvoiceTapRow::DirectInvoiceTapRow(std::function<void()> onTap, QWidget *parent) : QFrame(parent), _onTap(std::move(onTap))
{
    setCursor(Qt::PointingHandCursor);
}

void DirectInvoiceTapRow::mouseReleaseEvent(QMouseEvent *event)
{
    QFrame::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onTap)
        _onTap();
}

DirectInvoiceDatePicker::DirectInvoiceDatePicker(QDate initial, QDate first, QDate last, QWidget *parent) : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    auto *calendar = new QCalendarWidget(this);
    calendar->setObjectName(QStringLiteral("lineDateCalendar"));
    calendar->setDateRange(first, last);
    calendar->setSelectedDate(std::clamp(initial, first, last));
    column->addWidget(calendar);
    connect(calendar, &QCalendarWidget::clicked, this, whileAlive(this, [this](QDate day) { VModalLayer::of(this)->finish(day); }));
}

DirectInvoiceSupplierSheet::DirectInvoiceSupplierSheet(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("directInvoiceSupplierSheet"));
    const ResponsiveContext ctx(parent);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 0, 16, 16);
    auto *search = new VSearchBar(whileAlive(this, [this](const QString &text) {
        setSearch(text);
    }), {.hint = ctx.text(QStringLiteral("Search"), QStringLiteral("بحث")), .debounceMs = 150}, this);
    column->addWidget(search);
    search->setFocus();
    _none = new VText(ctx.text(QStringLiteral("No suppliers found"), QStringLiteral("لا يوجد موردون")),
                      ctx.theme()->textTheme.bodyMedium.withColor(ctx.theme()->kit.muted), this);
    _none->setAlignment(Qt::AlignHCenter);
    column->addWidget(_none);
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *list = new QWidget(scroll);
    _rows = new QVBoxLayout(list);
    _rows->setContentsMargins(0, 0, 0, 0);
    scroll->setWidget(list);
    column->addWidget(scroll, 1);
    ProviderScope *scope = ProviderScope::of(parent);
    std::shared_ptr<ContactRepository> contacts = scope ? scope->read(contactRepositoryProvider) : nullptr;
    if (contacts)
        _subscription = contacts->watchSuppliers(
            whileAlive(this, [this](std::vector<Contact> rows) {
                _all = std::move(rows);
                _show();
            }),
            [](std::exception_ptr error) { debugLog(QStringLiteral("DirectPurchaseInvoiceScreen"), exceptionText(error)); });
    _show();
}

bool DirectInvoiceSupplierSheet::showsNone() const
{
    return _none->isVisibleTo(this);
}

void DirectInvoiceSupplierSheet::setSearch(const QString &text)
{
    _search = text.trimmed().toLower();
    _show();
}

void DirectInvoiceSupplierSheet::pick(const Contact &contact)
{
    if (VModalLayer *layer = VModalLayer::of(this))
        layer->finish(QStringList{contact.id, contact.name});
}

void DirectInvoiceSupplierSheet::_show()
{
    _shown.clear();
    for (const Contact &c : _all) {
        if (_search.isEmpty() || c.name.toLower().contains(_search) || (c.phone && c.phone->toLower().contains(_search)))
            _shown.push_back(c);
    }
    while (QLayoutItem *item = _rows->takeAt(0)) {
        if (QWidget *w = item->widget())
            w->deleteLater();
        delete item;
    }
    _none->setVisible(_shown.empty());
    const ResponsiveContext ctx(this);
    const auto theme = ctx.theme();
    for (const Contact &c : _shown) {
        auto *row = new DirectInvoiceTapRow(whileAlive(this, [this, c] { pick(c); }), _rows->parentWidget());
        row->setObjectName(QStringLiteral("supplierRow"));
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(4, 8, 4, 8);
        line->addWidget(new MaterialIconView(MaterialIcon::person, 20, theme->kit.muted, row));
        auto *texts = new QVBoxLayout;
        texts->addWidget(new VText(c.name, theme->textTheme.bodyLarge.withColor(theme->kit.text), row));
        if (c.phone && !c.phone->isEmpty()) {
            auto *phone = new VText(*c.phone, theme->textTheme.bodySmall.withColor(theme->kit.muted), row);
            phone->setLayoutDirection(Qt::LeftToRight);
            texts->addWidget(phone);
        }
        line->addLayout(texts, 1);
        _rows->addWidget(row);
    }
    _rows->addStretch(1);
}

} // namespace velmora
