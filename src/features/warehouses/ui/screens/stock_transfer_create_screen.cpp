#include "features/warehouses/ui/screens/stock_transfer_create_screen.h"

#include "core/l10n/locale_provider.h"
#include "core/router/app_router.h"
#include "core/router/ui/page_app_bar.h"
#include "core/router/ui/screen_registry.h"
#include "core/theme/app_metrics.h"
#include "core/utils/number_text.h"
#include "features/warehouses/data/stock_transfer_repository.h"
#include "features/warehouses/providers/warehouse_providers.h"
#include "features/warehouses/quantity_text.h"
#include "features/warehouses/ui/widgets/stock_ui_support.h"
#include "features/warehouses/ui/widgets/transfer_product_picker.h"
#include "shared/extensions/responsive_context.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_empty_state.h"
#include "shared/widgets/v_icon_button.h"
#include "shared/widgets/v_loading_shimmer.h"
#include "shared/widgets/v_number_filter.h"
#include "shared/widgets/v_sub_heading.h"
#include "shared/widgets/v_text.h"
#include "shared/widgets/v_text_controller.h"
#include "shared/widgets/v_text_field.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <exception>

namespace velmora {

namespace {

const ScreenRegistration transferCreateScreens{
    {"/warehouses/transfers/new", [](const RouteMatch &) -> QWidget * { return new StockTransferCreateScreen; }},
};

// A drop-down with its caption and icon above it.
QComboBox *warehouseBox(const QString &caption, const char *name, QWidget *parent, QVBoxLayout **column)
{
    const ResponsiveContext ctx(parent);
    *column = new QVBoxLayout;
    (*column)->setSpacing(4);
    auto *head = new QHBoxLayout;
    head->setSpacing(6);
    head->addWidget(new MaterialIconView(MaterialIcon::warehouse, 16, ctx.theme()->kit.muted, parent));
    head->addWidget(new VText(caption, ctx.textTheme().labelMedium, parent), 1);
    (*column)->addLayout(head);
    auto *box = new QComboBox(parent);
    box->setObjectName(QLatin1String(name));
    box->setMinimumHeight(44);
    box->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    (*column)->addWidget(box);
    return box;
}

} // namespace

double transferLineQuantity(const QString &text)
{
    return NumberText::read(text, NumberText::Kind::quantity).number().value_or(0.0);
}

// ---- TransferLineCard ----

TransferLineCard::TransferLineCard(QString productId, std::optional<QString> variantId, QString displayName, QString sourceId,
                                   QWidget *parent)
    : QWidget(parent), _productId(std::move(productId)), _variantId(std::move(variantId)), _displayName(std::move(displayName))
{
    setObjectName(QStringLiteral("transferLine"));
    const ResponsiveContext ctx(this);
    const auto theme = ctx.theme();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(14, 10, 10, 10);
    column->setSpacing(6);
    auto *row = new QHBoxLayout;
    row->setSpacing(10);
    auto *name = new VText(_displayName, theme->textTheme.titleSmall, this);
    name->setMaxLines(2);
    name->setElide(true);
    row->addWidget(name, 1);
    QPointer<TransferLineCard> self(this);
    // The controller hears of every change, typed or set, so Save and the warning follow both.
    auto *text = new VTextController(QStringLiteral("1"), this);
    connect(text, &VTextController::changed, this, [self] {
        if (self) {
            self->_refresh();
            Q_EMIT self->quantityChanged();
        }
    });
    _quantity = new VTextField({.label = ctx.text(QStringLiteral("Quantity"), QStringLiteral("الكمية")),
                                .controller = text,
                                .keyboardType = VKeyboardType::decimal},
                               this);
    _quantity->setObjectName(QStringLiteral("transferLineQuantity"));
    _quantity->setFixedWidth(92);
    if (auto *edit = qobject_cast<QLineEdit *>(_quantity->editor())) {
        edit->setAlignment(Qt::AlignCenter);
        VNumberFilter::apply(edit, VNumberShape::decimal);
    }
    row->addWidget(_quantity, 0, Qt::AlignTop);
    auto *remove = new VIconButton(VIconData::trash, [self] {
        if (self)
            Q_EMIT self->removeRequested();
    }, {.tooltip = ctx.text(QStringLiteral("Delete"), QStringLiteral("حذف"))}, this);
    remove->setObjectName(QStringLiteral("transferLineDelete"));
    _delete = remove;
    row->addWidget(remove, 0, Qt::AlignTop);
    column->addLayout(row);

    auto *availability = new QHBoxLayout;
    availability->setSpacing(6);
    _icon = new MaterialIconView(MaterialIcon::inventory2, 14, theme->kit.muted, this);
    availability->addWidget(_icon);
    _warning = new VText(ctx.text(QStringLiteral("Quantity exceeds available in source"), QStringLiteral("الكمية أكبر من المتاح في المصدر")),
                         theme->textTheme.labelMedium.withColor(theme->kit.warn).withWeight(700), this);
    _warning->setMaxLines(1);
    availability->addWidget(_warning);
    _availability = new VText(QString(), theme->textTheme.labelMedium, this);
    _availability->setMaxLines(1);
    _availability->setElide(true);
    availability->addWidget(_availability, 1);
    column->addLayout(availability);
    setSource(std::move(sourceId));
}

double TransferLineCard::quantity() const
{
    return transferLineQuantity(_quantity->text());
}

bool TransferLineCard::warns() const
{
    return _available && quantity() > *_available;
}

QString TransferLineCard::availabilityText() const
{
    return _availability->text();
}

QColor TransferLineCard::borderColor() const
{
    const KitColors &kit = ResponsiveContext(this).theme()->kit;
    return warns() ? kit.warn : kit.border;
}

void TransferLineCard::setSource(const QString &sourceId)
{
    _source = sourceId;
    _available.reset();
    _watch.close();
    if (auto *scope = ProviderScope::of(this); scope && !_source.isEmpty()) {
        QPointer<TransferLineCard> self(this);
        _watch = scope->listen(warehouseProductQtyProvider(WarehouseProductKey{_productId, _variantId, _source}),
                               std::function<void(const std::optional<QuantitySnapshot> &, const QuantitySnapshot &)>(
                                   [self](const auto &, const QuantitySnapshot &q) {
                                       if (!self)
                                           return;
                                       self->_available = q.data;
                                       self->_refresh();
                                   }),
                               true);
    }
    _refresh();
}

void TransferLineCard::_refresh()
{
    const ResponsiveContext ctx(this);
    const KitColors &kit = ctx.theme()->kit;
    const QString n = _available ? fmtQty(*_available) : QStringLiteral("—");
    const QString label = ctx.text(QStringLiteral("Available in source"), QStringLiteral("المتاح في المصدر"));
    const bool warn = warns();
    static_cast<MaterialIconView *>(_icon)->setIcon(warn ? MaterialIcon::warning : MaterialIcon::inventory2);
    static_cast<MaterialIconView *>(_icon)->setColor(warn ? kit.warn : kit.muted);
    _warning->setVisible(warn);
    _availability->setText(warn ? QString(QStringLiteral("(") + label + QStringLiteral(": ") + n + QStringLiteral(")"))
                                : QString(label + QStringLiteral(": ") + n));
    update();
}

void TransferLineCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const KitColors &kit = ResponsiveContext(this).theme()->kit;
    QPainterPath card;
    card.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), AppCorner::card, AppCorner::card);
    p.fillPath(card, kit.card);
    p.setPen(QPen(borderColor(), warns() ? 1.5 : 1.0));
    p.drawPath(card);
}

// ---- StockTransferCreateScreen ----

StockTransferCreateScreen::StockTransferCreateScreen(QWidget *parent) : QWidget(parent), _scope(ProviderScope::of(this))
{
    setObjectName(QStringLiteral("stockTransferCreate"));
    const ResponsiveContext ctx(this);
    const auto theme = ctx.theme();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    _bar = new PageAppBar(ctx.text(QStringLiteral("New transfer"), QStringLiteral("تحويل جديد")), this);
    layout->addWidget(_bar);

    _body = new QStackedWidget(this);
    _shimmer = new VLoadingShimmer({.type = VShimmerType::list, .count = 6}, _body);
    _body->addWidget(_shimmer);
    _error = stockLoadErrorText(_body);
    _body->addWidget(_error);
    _empty = new VEmptyState(ctx.text(QStringLiteral("No warehouses yet"), QStringLiteral("لا مستودعات بعد")),
                             {.icon = MaterialIcon::warehouse,
                              .subtitle = ctx.text(QStringLiteral("Create your first warehouse to track stock by location"),
                                                   QStringLiteral("أنشئ مستودعك الأول لتوزيع الكميات وتتبعها حسب الموقع"))},
                             _body);
    _empty->setObjectName(QStringLiteral("transferNoWarehouses"));
    _body->addWidget(_empty);

    auto *scroll = new QScrollArea(_body);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    _form = new QWidget(scroll);
    _form->setObjectName(QStringLiteral("transferForm"));
    auto *column = new QVBoxLayout(_form);
    const int inset = int(ctx.contentPadding());
    column->setContentsMargins(inset, 12, inset, 16);
    column->setSpacing(10);
    scroll->setWidget(_form);
    _body->addWidget(scroll);
    layout->addWidget(_body, 1);

    QPointer<StockTransferCreateScreen> self(this);
    auto *boxes = new QHBoxLayout;
    boxes->setSpacing(12);
    QVBoxLayout *fromColumn = nullptr;
    QVBoxLayout *toColumn = nullptr;
    _fromBox = warehouseBox(ctx.text(QStringLiteral("From warehouse"), QStringLiteral("من مستودع")), "transferFrom", _form, &fromColumn);
    _toBox = warehouseBox(ctx.text(QStringLiteral("To warehouse"), QStringLiteral("إلى مستودع")), "transferTo", _form, &toColumn);
    boxes->addLayout(fromColumn, 1);
    boxes->addLayout(toColumn, 1);
    column->addLayout(boxes);
    connect(_fromBox, &QComboBox::activated, this, [self](int index) {
        if (self && index >= 0)
            self->setSource(self->_fromBox->itemData(index).toString());
    });
    connect(_toBox, &QComboBox::activated, this, [self](int index) {
        if (self && index >= 0)
            self->setDestination(self->_toBox->itemData(index).toString());
    });

    column->addWidget(new VSubHeading(ctx.text(QStringLiteral("Transfer items"), QStringLiteral("أصناف التحويل")), _form));
    _noLines = new VText(ctx.l10n()->noProducts(), theme->textTheme.bodySmall, _form);
    _noLines->setObjectName(QStringLiteral("transferNoLines"));
    column->addWidget(_noLines);
    _lineList = new QWidget(_form);
    _lineLayout = new QVBoxLayout(_lineList);
    _lineLayout->setContentsMargins(0, 0, 0, 0);
    _lineLayout->setSpacing(8);
    column->addWidget(_lineList);
    _addItem = new VButton(ctx.text(QStringLiteral("Add Item"), QStringLiteral("إضافة عنصر")), [self] {
        if (self)
            self->pickProduct();
    }, {.variant = VButtonVariant::outlined, .size = VButtonSize::md, .expanded = true, .icon = MaterialIcon::add}, _form);
    _addItem->setObjectName(QStringLiteral("transferAddItem"));
    column->addWidget(_addItem);

    column->addWidget(new VSubHeading(ctx.text(QStringLiteral("Notes"), QStringLiteral("ملاحظات")), _form));
    _notes = new VTextField({.hint = ctx.text(QStringLiteral("Notes"), QStringLiteral("ملاحظات")), .maxLines = 3}, _form);
    _notes->setObjectName(QStringLiteral("transferNotes"));
    column->addWidget(_notes);
    auto *info = new QHBoxLayout;
    info->setSpacing(6);
    info->addWidget(new MaterialIconView(MaterialIcon::info, 16, theme->kit.muted, _form));
    info->addWidget(new VText(ctx.text(QStringLiteral("Final number assigned after sync"), QStringLiteral("الرقم النهائي بعد المزامنة")),
                              theme->textTheme.bodySmall, _form),
                    1);
    column->addLayout(info);
    column->addStretch(1);

    _bottomBar = new QWidget(this);
    _bottomBar->setObjectName(QStringLiteral("transferBottomBar"));
    auto *bottom = new QHBoxLayout(_bottomBar);
    bottom->setContentsMargins(inset, 10, inset, 14);
    _save = new VButton(ctx.text(QStringLiteral("Save"), QStringLiteral("حفظ")), [self] {
        if (self)
            self->save();
    }, {.variant = VButtonVariant::primary, .size = VButtonSize::lg, .expanded = true, .icon = MaterialIcon::check}, _bottomBar);
    _save->setObjectName(QStringLiteral("transferSave"));
    bottom->addWidget(_save);
    layout->addWidget(_bottomBar);

    if (_scope) {
        _scope->watch(this, warehousesStreamProvider, std::function<void(const WarehousesSnapshot &)>([self](const auto &) {
                          if (self)
                              self->_showWarehouses();
                      }));
    }
    _refreshState();
}

StockTransferCreateScreen::~StockTransferCreateScreen() = default;

void StockTransferCreateScreen::_showWarehouses()
{
    if (!_scope)
        return;
    const WarehousesSnapshot snapshot = _scope->read(warehousesStreamProvider);
    if (!snapshot.data) {
        if (snapshot.error) {
            _error->setText(*snapshot.error);
            _body->setCurrentWidget(_error);
        } else {
            _body->setCurrentWidget(_shimmer);
        }
        _refreshState();
        return;
    }
    const QString language = ResponsiveContext(this).l10n()->languageCode();
    _warehouses.clear();
    std::vector<QString> ids;
    for (const Warehouse &w : *snapshot.data) {
        _warehouses.emplace_back(w.id, localizedWarehouseName(w.name, language));
        ids.push_back(w.id);
    }
    if (_warehouses.size() < 2) {
        _body->setCurrentWidget(_empty);
        _refreshState();
        return;
    }
    if (!_defaultsApplied)
        _applyDefaults(ids);
    _body->setCurrentIndex(3);
    _fillBoxes();
    _refreshState();
}

void StockTransferCreateScreen::_applyDefaults(const std::vector<QString> &ids)
{
    _defaultsApplied = true;
    const WarehousesSnapshot snapshot = _scope->read(warehousesStreamProvider);
    const std::optional<QString> device = _scope->read(defaultDeviceWarehouseProvider);
    QString source;
    if (device && std::find(ids.begin(), ids.end(), *device) != ids.end())
        source = *device;
    if (source.isEmpty()) {
        for (const Warehouse &w : *snapshot.data) {
            if (w.isDefault) {
                source = w.id;
                break;
            }
        }
    }
    if (source.isEmpty())
        source = ids.front();
    _source = source;
    for (const QString &id : ids) {
        if (id != _source) {
            _destination = id;
            break;
        }
    }
}

void StockTransferCreateScreen::_fillBoxes()
{
    // Each side offers every active warehouse but the one chosen on the other side.
    auto fill = [this](QComboBox *box, const QString &value, const QString &other) {
        const QSignalBlocker block(box);
        box->clear();
        int current = -1;
        for (const auto &[id, name] : _warehouses) {
            if (id == other)
                continue;
            if (id == value)
                current = box->count();
            box->addItem(name, id);
        }
        box->setCurrentIndex(current);
    };
    fill(_fromBox, _source, _destination);
    fill(_toBox, _destination, _source);
}

QStringList StockTransferCreateScreen::fromChoices() const
{
    QStringList out;
    for (int i = 0; i < _fromBox->count(); ++i)
        out << _fromBox->itemData(i).toString();
    return out;
}

QStringList StockTransferCreateScreen::toChoices() const
{
    QStringList out;
    for (int i = 0; i < _toBox->count(); ++i)
        out << _toBox->itemData(i).toString();
    return out;
}

void StockTransferCreateScreen::setSource(const QString &warehouseId)
{
    _source = warehouseId;
    // The lines stay; what they show of the source follows it.
    for (TransferLineCard *line : _lines)
        line->setSource(_source);
    _fillBoxes();
    _refreshState();
}

void StockTransferCreateScreen::setDestination(const QString &warehouseId)
{
    _destination = warehouseId;
    _fillBoxes();
    _refreshState();
}

bool StockTransferCreateScreen::canSave() const
{
    if (_source.isEmpty() || _destination.isEmpty() || _source == _destination || _lines.isEmpty())
        return false;
    return std::all_of(_lines.begin(), _lines.end(), [](const TransferLineCard *l) { return l->quantity() > 0; });
}

void StockTransferCreateScreen::_refreshState()
{
    const bool form = showsForm();
    _bottomBar->setVisible(form);
    _save->setEnabled(form && canSave() && !_saving);
    _save->setLoading(_saving);
    _addItem->setEnabled(!_source.isEmpty());
    _noLines->setVisible(_lines.isEmpty());
}

bool StockTransferCreateScreen::showsEmptyState() const
{
    return _body->currentWidget() == _empty;
}

bool StockTransferCreateScreen::showsForm() const
{
    return _body->currentIndex() == 3;
}

QCoro::Task<void> StockTransferCreateScreen::pickProduct()
{
    if (_source.isEmpty())
        co_return;
    QPointer<StockTransferCreateScreen> self(this);
    auto picking = TransferProductPicker::show(this, _source);
    const std::optional<PickedProduct> picked = co_await picking;
    if (picked && self)
        self->addLine(*picked);
}

void StockTransferCreateScreen::addLine(const PickedProduct &picked)
{
    const std::optional<QString> variantId = picked.variant ? std::optional<QString>(picked.variant->id) : std::nullopt;
    for (const TransferLineCard *line : _lines) {
        if (line->productId() == picked.product.id && line->variantId() == variantId)
            return;
    }
    const QString name = picked.variant ? QString(picked.product.name + QStringLiteral(" - ") + picked.variant->name)
                                        : picked.product.name;
    auto *line = new TransferLineCard(picked.product.id, variantId, name, _source, _lineList);
    QPointer<StockTransferCreateScreen> self(this);
    QPointer<TransferLineCard> card(line);
    connect(line, &TransferLineCard::quantityChanged, this, [self] {
        if (self)
            self->_refreshState();
    });
    connect(line, &TransferLineCard::removeRequested, this, [self, card] {
        if (self && card)
            self->removeLine(card);
    });
    _lines << line;
    _lineLayout->addWidget(line);
    _refreshState();
}

void StockTransferCreateScreen::removeLine(TransferLineCard *line)
{
    if (!_lines.removeOne(line))
        return;
    _lineLayout->removeWidget(line);
    line->hide();
    line->deleteLater();
    _refreshState();
}

QCoro::Task<void> StockTransferCreateScreen::save()
{
    if (!canSave() || _saving || !_scope)
        co_return;
    QPointer<StockTransferCreateScreen> self(this);
    QPointer<QWidget> where(window());
    const ResponsiveContext ctx(this);
    const QString created = ctx.text(QStringLiteral("Transfer created"), QStringLiteral("تم إنشاء التحويل"));
    std::vector<TransferLine> lines;
    for (const TransferLineCard *l : _lines)
        lines.push_back({l->productId(), l->variantId(), l->quantity()});
    const QString notes = _notes->text().trimmed();
    std::shared_ptr<StockTransferRepository> repository = _scope->read(stockTransferRepositoryProvider);
    std::shared_ptr<AppRouter> router = AppRouter::of(this);
    _saving = true;
    _refreshState();
    std::optional<StockTransfer> stored;
    std::optional<QString> refusal;
    std::exception_ptr failure;
    try {
        auto creating = repository->createTransfer(_source, _destination, std::move(lines),
                                                   notes.isEmpty() ? std::nullopt : std::optional<QString>(notes));
        stored = co_await creating;
    } catch (const WarehouseException &e) {
        refusal = e.message();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    _saving = false;
    _refreshState();
    if (stored) {
        stockToast(where, created, VToastKind::ok);
        // The detail takes the place of the form and what led to it.
        if (router)
            router->goNamed(QStringLiteral("warehouse-transfer-detail"), {{QStringLiteral("id"), stored->id}});
        co_return;
    }
    stockToast(where, refusal ? *refusal : stockErrorText(this, failure), VToastKind::danger);
}

} // namespace velmora
