#include "features/returns/ui/widgets/return_pick_list.h"

#include "core/theme/app_metrics.h"
#include "shared/extensions/responsive_context.h"

#include <QAbstractListModel>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QStyledItemDelegate>

namespace velmora {

namespace {

constexpr int kPaddingH = 14;
constexpr int kPaddingV = 10;
constexpr int kLineGap = 2;
constexpr int kSubtitleRole = Qt::UserRole + 1;

class PickDelegate : public QStyledItemDelegate {
public:
    explicit PickDelegate(QListView *view) : QStyledItemDelegate(view), _view(view) {}

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const TextTheme texts = ResponsiveContext(_view).textTheme();
        qreal height = 2 * kPaddingV + texts.bodyLarge.lineHeight();
        if (!index.data(kSubtitleRole).toString().isEmpty())
            height += kLineGap + texts.bodySmall.lineHeight();
        return {option.rect.width(), int(height + 0.5)};
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const ResponsiveContext ctx(_view);
        const KitColors &kit = ctx.theme()->kit;
        const TextTheme texts = ctx.textTheme();
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(option.rect).adjusted(2, 1, -2, -1);
        if (option.state & (QStyle::State_MouseOver | QStyle::State_HasFocus)) {
            QPainterPath path;
            path.addRoundedRect(box, AppCorner::field, AppCorner::field);
            painter->fillPath(path, kit.hover);
        }
        painter->setPen(kit.border);
        painter->drawLine(QPointF(box.left() + kPaddingH, box.bottom()), QPointF(box.right() - kPaddingH, box.bottom()));

        const Qt::Alignment align = QStyle::visualAlignment(option.direction, Qt::AlignLeading | Qt::AlignVCenter);
        const qreal width = box.width() - 2 * kPaddingH;
        qreal y = box.top() + kPaddingV;
        const TextStyle title = texts.bodyLarge.withWeight(500);
        painter->setFont(title.font());
        painter->setPen(kit.text);
        const QString titleText = painter->fontMetrics().elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, int(width));
        painter->drawText(QRectF(box.left() + kPaddingH, y, width, title.lineHeight()), align, titleText);
        const QString subtitle = index.data(kSubtitleRole).toString();
        if (!subtitle.isEmpty()) {
            y += title.lineHeight() + kLineGap;
            painter->setFont(texts.bodySmall.font());
            painter->setPen(kit.muted);
            painter->drawText(QRectF(box.left() + kPaddingH, y, width, texts.bodySmall.lineHeight()), align,
                              painter->fontMetrics().elidedText(subtitle, Qt::ElideRight, int(width)));
        }
        painter->restore();
    }

private:
    QListView *_view;
};

} // namespace

class ReturnPickList::Model : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(rows.size()); }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || index.row() >= int(rows.size()))
            return {};
        const ReturnPickRow &row = rows[size_t(index.row())];
        if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
            return row.title;
        if (role == kSubtitleRole)
            return row.subtitle;
        return {};
    }
    void reset(std::vector<ReturnPickRow> next)
    {
        beginResetModel();
        rows = std::move(next);
        endResetModel();
    }

    std::vector<ReturnPickRow> rows;
};

ReturnPickList::ReturnPickList(QWidget *parent) : QListView(parent), _model(new Model(this))
{
    setModel(_model);
    setItemDelegate(new PickDelegate(this));
    setFrameShape(QFrame::NoFrame);
    setMouseTracking(true);
    setUniformItemSizes(false);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    viewport()->setAutoFillBackground(false);
    setAttribute(Qt::WA_Hover);
    connect(this, &QListView::clicked, this, [this](const QModelIndex &index) { pick(index.row()); });
    connect(this, &QListView::activated, this, [this](const QModelIndex &index) { pick(index.row()); });
}

ReturnPickList::~ReturnPickList() = default;

void ReturnPickList::setRows(std::vector<ReturnPickRow> rows)
{
    _model->reset(std::move(rows));
}

int ReturnPickList::rowCount() const
{
    return int(_model->rows.size());
}

const ReturnPickRow &ReturnPickList::rowAt(int row) const
{
    return _model->rows.at(size_t(row));
}

void ReturnPickList::pick(int row)
{
    if (row < 0 || row >= rowCount())
        return;
    Q_EMIT picked(_model->rows[size_t(row)].index);
}

} // namespace velmora
