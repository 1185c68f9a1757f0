#pragma once

// The frame of a goods report: every line of a range of documents (the sold lines of orders, the
// purchased lines of invoices) above three totals. A row opens its document or its product; while
// the figures are the server's, a line of a document still open is edited on the server by a user
// who may edit such documents. A goods screen is a description of its words, its providers and
// what a line holds; the frame draws the rows, their actions and the edit dialog.

#include "core/auth/current_user_profile.h"
#include "core/router/open_named.h"
#include "core/theme/report_colors.h"
#include "core/utils/while_alive.h"
#include "features/reports/ui/widgets/goods_report_widgets.h"
#include "features/reports/ui/widgets/server_first_report_screen.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/v_bottom_sheet.h"
#include "shared/widgets/v_dialog.h"
#include "shared/widgets/v_status_pill.h"
#include "shared/widgets/v_text.h"
#include "shared/widgets/v_toast.h"

#include <QList>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace velmora {

// A text in both languages.
struct GoodsText {
    QString en;
    QString ar;
    QString in(const ResponsiveContext &ctx) const { return ctx.text(en, ar); }
};

template <typename Data, typename Item, typename Repository> struct GoodsReportDescription {
    QString name;        // the screen's object name
    QString contentName; // the content's
    GoodsText title;
    const StateNotifierProvider<StateController<DateRangeFilter>> *filter = nullptr;
    const Provider<QFuture<Data>> *report = nullptr;
    const Provider<std::shared_ptr<Repository>> *repository = nullptr;
    // The third total, after the lines and the quantity.
    GoodsText valueCaption;
    Money Data::*value = nullptr;
    MaterialIcon emptyIcon = MaterialIcon::shoppingCart;
    GoodsText empty;

    // The document of a line: its word ("Order"), the action opening it, its route and what is told
    // when it is not on this device.
    GoodsText document;
    QString openKey;
    GoodsText open;
    QString documentRoute;
    GoodsText documentMissing;
    QString Item::*documentId = nullptr;
    QString Item::*documentNumber = nullptr;
    QCoro::Task<std::optional<QString>> (Repository::*localDocumentId)(QString, ReportSource) const = nullptr;

    // A document still open (its lines may be edited) and a closed one, as the row's pill says.
    bool (Item::*isOpen)() const = nullptr;
    GoodsText openState;
    GoodsText closedState;
    // Why a line cannot be edited: its document is closed, or the user may not edit such documents.
    GoodsText closed;
    GoodsText forbidden;
    ModulePermission module = ModulePermission::report;

    Money Item::*price = nullptr;
    // The row's subtitles before the document's line (who sold to or bought from).
    std::function<QStringList(const ResponsiveContext &, const Item &)> party;
    // The edit: its action's and dialog's title, the action's subtitle, the dialog's fields and the
    // save of their values.
    GoodsText edit;
    std::function<QString(const ResponsiveContext &, const Item &)> editSubtitle;
    std::function<QList<ReportLineEditDialog::Field>(const ResponsiveContext &, const Item &)> editFields;
    std::function<QCoro::Task<void>(const Repository &, QString lineId, QList<double> values)> save;
};

template <typename Data, typename Item, typename Repository> class GoodsReportScreen : public ServerFirstReportScreen<Data> {
    using Base = ServerFirstReportScreen<Data>;

public:
    using Description = GoodsReportDescription<Data, Item, Repository>;

    QList<ReportRowTile *> tiles() const { return reportBuiltRows<ReportRowTile>(this->_frame->content()); }
    QStringList summary() const { return reportStatTexts(this->_frame->content()); }
    bool showsNoGoods() const { return this->contentChild(QStringLiteral("reportEmpty")) != nullptr; }

    // Whether the line edit is offered for a row of the figures shown: the server's rows of open
    // documents only, and only to a user holding the report permission and the document's.
    bool _canEdit(const Item &item) const
    {
        if (!(item.*_d.isOpen)() || _source() != ReportSource::server || !this->_scope)
            return false;
        const CurrentUserProfile profile = this->_scope->read(currentUserProfileProvider);
        return profile.hasPermission(ModulePermission::report) && profile.hasPermission(_d.module);
    }

    // The actions of a row (opened by a tap).
    ReportActionSheet *_showItemActions(const Item &item)
    {
        const ResponsiveContext ctx(this);
        QList<ReportActionSheet::Action> actions;
        actions << ReportActionSheet::Action{_d.openKey, MaterialIcon::receiptLong, _d.open.in(ctx), _documentLine(ctx, item),
                                             whileAlive(this, [this, item] { _open(_d.documentRoute, item.*_d.documentId, true); })};
        if (_canEdit(item)) {
            actions << ReportActionSheet::Action{QStringLiteral("editLine"), MaterialIcon::edit, _d.edit.in(ctx), _d.editSubtitle(ctx, item),
                                                 whileAlive(this, [this, item] { _showEditLineDialog(item); })};
        } else {
            QString why = _d.closed.in(ctx);
            if ((item.*_d.isOpen)() && _source() != ReportSource::server)
                why = ctx.text(QStringLiteral("Editing needs the server's figures"), QStringLiteral("التعديل يتطلب بيانات السيرفر"));
            else if ((item.*_d.isOpen)())
                why = _d.forbidden.in(ctx);
            actions << ReportActionSheet::Action{QStringLiteral("editLocked"), MaterialIcon::lock, why, QString(), {}};
        }
        actions << ReportActionSheet::Action{QStringLiteral("editProduct"), MaterialIcon::edit,
                                             ctx.text(QStringLiteral("Edit Product"), QStringLiteral("تعديل المنتج")), QString(),
                                             whileAlive(this, [this, item] { _open(QStringLiteral("product-edit"), item.productId, false); })};
        auto *sheet = new ReportActionSheet(item.productName, actions);
        VBottomSheet::open(this, sheet, {.dragHandle = true});
        return sheet;
    }

    // The row of one line; built when it comes into view.
    ReportRowTile *_buildTile(const Item &item, QWidget *parent)
    {
        const ResponsiveContext ctx(this);
        const auto theme = ctx.theme();
        QStringList subtitles = _d.party(ctx, item);
        subtitles << _documentLine(ctx, item) + QStringLiteral("  •  ") + item.date;
        auto *tile = new ReportRowTile(item.productName, subtitles, parent);
        tile->trailing()->addWidget(figureText(QStringLiteral("× ") + reportQuantityText(item.quantity),
                                               theme->textTheme.bodyMedium.withWeight(600), tile),
                                    0, Qt::AlignTrailing);
        tile->trailing()->addWidget(amountText(item.*_d.price, theme->textTheme.bodyMedium.withColor(ReportColors::green800), tile), 0,
                                    Qt::AlignTrailing);
        auto *pill = (item.*_d.isOpen)() ? new VStatusPill(_d.openState.in(ctx), VStatusTone::warn, tile)
                                         : new VStatusPill(_d.closedState.in(ctx), VStatusTone::ok, tile);
        pill->setObjectName(QStringLiteral("rowStatus"));
        tile->trailing()->addWidget(pill, 0, Qt::AlignTrailing);
        tile->setOnTap(whileAlive(this, [this, item] { _showItemActions(item); }));
        return tile;
    }

    QCoro::Task<void> _showEditLineDialog(Item item)
    {
        QPointer<GoodsReportScreen> self(this);
        if (!this->_scope)
            co_return;
        const ResponsiveContext ctx(this);
        std::shared_ptr<Repository> repository = this->_scope->read(*_d.repository);
        auto *dialog = new ReportLineEditDialog(
            _d.edit.in(ctx), _d.editFields(ctx, item),
            [repository, lineId = item.id, save = _d.save](QList<double> values) { return save(*repository, lineId, std::move(values)); });
        auto asking = VDialog::show<bool>(this, dialog, {.maxWidth = 420});
        const std::optional<bool> saved = co_await asking;
        if (self && saved.value_or(false))
            self->refresh();
    }

    // Opens the local document (or product) of a row, when it is on this device.
    QCoro::Task<void> _open(QString route, QString id, bool document)
    {
        QPointer<GoodsReportScreen> self(this);
        if (!this->_scope)
            co_return;
        const ReportSource source = _source();
        std::shared_ptr<Repository> repository = this->_scope->read(*_d.repository);
        std::optional<QString> local;
        try {
            auto finding = document ? ((*repository).*_d.localDocumentId)(id, source) : repository->localProductId(id, source);
            local = co_await finding;
        } catch (...) {
            local.reset();
        }
        if (!self)
            co_return;
        const ResponsiveContext ctx(self);
        if (!local) {
            VToast::show(self->window(), document ? self->_d.documentMissing.in(ctx)
                                                  : ctx.text(QStringLiteral("This product is not on this device yet"),
                                                             QStringLiteral("هذا المنتج غير موجود على هذا الجهاز بعد")));
            co_return;
        }
        openNamed(self, route, {{QStringLiteral("id"), *local}});
    }

protected:
    GoodsReportScreen(Description description, QWidget *parent) : Base(parent), _d(std::move(description))
    {
        this->setObjectName(_d.name);
        this->addDateRange(*_d.filter);
        this->followReport(*_d.report);
        this->followLook();
    }

    void retranslate() override
    {
        const ResponsiveContext ctx(this);
        this->_frame->setTitle(_d.title.in(ctx));
        this->retranslateShared();
    }

    QWidget *buildContent(const Data &data) override
    {
        const ResponsiveContext ctx(this);
        const auto theme = ctx.theme();
        return reportBandedPage(
            _d.contentName,
            {{ctx.text(QStringLiteral("Lines"), QStringLiteral("السطور")), QString::number(data.totalItems), theme->colorScheme.primary},
             {ctx.text(QStringLiteral("Total Qty"), QStringLiteral("إجمالي الكمية")), QString::number(data.totalQty, 'f', 2), ReportColors::blue},
             {_d.valueCaption.in(ctx), reportAmountText(data.*_d.value), ReportColors::green}},
            [&](QWidget *page) -> QWidget * {
                if (data.items.empty())
                    return reportEmptyState(_d.emptyIcon, _d.empty.in(ctx), page);
                return reportRowList<Item>(this->shared(data.items), whileAlive(this, [this](const Item &item, QWidget *parent) -> QWidget * {
                                               return _buildTile(item, parent);
                                           }),
                                           page);
            },
            this->_frame);
    }

private:
    ReportSource _source() const { return this->_shown ? this->_shown->source : ReportSource::local; }
    // "Order #12".
    QString _documentLine(const ResponsiveContext &ctx, const Item &item) const
    {
        return _d.document.in(ctx) + QStringLiteral(" #") + item.*_d.documentNumber;
    }

    Description _d;
};

} // namespace velmora
