/*
 * Runs a filter sheet around a pending filter that lives in the subclass and is reached only
 * through the virtual hooks. build() lays out the header, the scrolling card of rows and the
 * footer, then ends in pendingChanged(), the one path by which a changed filter reaches the badge,
 * the summaries, the bodies in existence and the match count. toggle() makes a row's body on
 * opening and drops it after the fold. Apply and the close button hand over to the modal layer
 * that holds the sheet.
 */
#include "features/purchase/ui/widgets/purchase_filter_sheet_base.h"

#include "core/platform/clock.h"
#include "core/platform/provider_scope.h"
#include "core/utils/while_alive.h"
#include "shared/filters/ui/filter_sheet_frame.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_kit_support.h"
#include "shared/widgets/v_modal.h"

#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace velmora {

namespace {

class Divider : public QWidget {
public:
    explicit Divider(QWidget *parent) : QWidget(parent)
    {
        // The height is fixed and the colour is read at each paint, so a new theme needs no more
        // than a repaint.
        setFixedHeight(1);
        kit::followTheme(this);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), kit::colors(this).border);
    }
};

} // namespace

// The header, card and footer stay null until build() has run; pendingChanged() uses the header
// unchecked, so it must not be called before.
PurchaseFilterSheetBase::PurchaseFilterSheetBase(std::shared_ptr<AppDatabase> db, bool rtl, QWidget *parent)
    : QWidget(parent), _db(std::move(db)), _rtl(rtl)
{
    setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
}

PurchaseFilterSheetBase::~PurchaseFilterSheetBase() = default;

QString PurchaseFilterSheetBase::text(const char *english, const char *arabic) const
{
    return _rtl ? QString::fromUtf8(arabic) : QString::fromUtf8(english);
}

// The instant is turned into local time before its date is taken: 22:30 UTC is already tomorrow at
// UTC+3. Without a scope the system date stands in.
QDate PurchaseFilterSheetBase::today() const
{
    if (auto *scope = ProviderScope::of(this))
        return scope->read(clockProvider)->now().toLocalTime().date();
    return QDate::currentDate();
}

void PurchaseFilterSheetBase::build(const char *titleEnglish, const char *titleArabic, std::vector<RowSpec> rows)
{
    auto *column = columnIn(this);
    _header = new FilterSheetHeader(text(titleEnglish, titleArabic), 0, whileAlive(this, [this] { closeSheet(); }), this);
    column->addWidget(_header);
    column->addWidget(new Divider(this));

    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("filterRows"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *content = new QWidget;
    auto *contentColumn = new QVBoxLayout(content);
    contentColumn->setContentsMargins(16, 12, 16, 12);
    _card = new FilterGroupedCard({}, content);
    contentColumn->addWidget(_card);
    contentColumn->addStretch(1);
    scroll->setWidget(content);
    column->addWidget(scroll, 1);

    // All specs are stored before the first row is made: _makeRow() finds the last row by
    // comparing with rowCount(), and growing the vector later would invalidate the Row references
    // held below.
    for (auto &spec : rows)
        _rows.push_back(Row{spec});
    for (int i = 0; i < rowCount(); ++i) {
        Row &r = _rows[size_t(i)];
        // A kept body has to exist before _makeRow(), which hands r.body to the row's constructor.
        if (r.spec.keepBody) {
            r.body = makeBody(i);
            showInBody(i, r.body);
        }
        // Stored before the row is made, both for _makeRow() to use and so that pendingChanged()
        // finds no difference and leaves the row alone.
        r.color = iconColorOf(i);
        r.widget = _makeRow(i);
        _card->addRow(r.widget);
    }

    _footer = new FilterSheetFooter(whileAlive(this, [this] { reset(); }), whileAlive(this, [this] { apply(); }), {}, this);
    column->addWidget(_footer);
    pendingChanged();
}

FilterAccordionRow *PurchaseFilterSheetBase::_makeRow(int section)
{
    Row &r = _rows[size_t(section)];
    auto *row = new FilterAccordionRow(r.spec.icon, r.color, text(r.spec.english, r.spec.arabic), summaryOf(section), r.open,
                                       whileAlive(this, [this, section] { toggle(section); }),
                                       r.body, section == rowCount() - 1);
    row->setObjectName(QStringLiteral("filterRow%1").arg(section));
    return row;
}

FilterAccordionRow *PurchaseFilterSheetBase::row(int section) const
{
    return section >= 0 && section < rowCount() ? _rows[size_t(section)].widget : nullptr;
}

QWidget *PurchaseFilterSheetBase::body(int section) const
{
    return section >= 0 && section < rowCount() ? _rows[size_t(section)].body : nullptr;
}

bool PurchaseFilterSheetBase::isOpen(int section) const
{
    return section >= 0 && section < rowCount() && _rows[size_t(section)].open;
}

void PurchaseFilterSheetBase::toggle(int section)
{
    if (section < 0 || section >= rowCount())
        return;
    Row &r = _rows[size_t(section)];
    r.open = !r.open;
    // A kept body is never null here, so it is reused with whatever its fields hold.
    if (r.open && !r.body) {
        // Stale widgets of a body closed a moment ago go now; the new one starts from the copy.
        for (QWidget *old : r.widget->body()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            old->deleteLater();
        r.body = makeBody(section);
        showInBody(section, r.body);
        r.widget->body()->layout()->addWidget(r.body);
    }
    r.widget->setExpanded(r.open);
    // r.body is cleared at once, so body() and pendingChanged() stop seeing it, while the widget
    // itself stays in place until the fold has ended. The guarded pointer covers a body that was
    // deleted earlier, for example by reopening the row.
    if (!r.open && !r.spec.keepBody && r.body) {
        // Released once the row has folded away, unless it opened again meanwhile.
        QPointer<QWidget> closing(r.body);
        r.body = nullptr;
        QTimer::singleShot(FilterAccordionRow::expandMs + 20, this, whileAlive(this, [this, closing, section] {
            if (!closing)
                return;
            if (_rows[size_t(section)].body != closing)
                closing->deleteLater();
        }));
    }
}

void PurchaseFilterSheetBase::pendingChanged()
{
    _header->setActiveCount(pendingActiveCount());
    for (int i = 0; i < rowCount(); ++i) {
        Row &r = _rows[size_t(i)];
        const std::optional<QColor> color = iconColorOf(i);
        if (color != r.color) {
            // The row's icon tile takes its colour once: the row is made anew around its body.
            r.color = color;
            FilterAccordionRow *old = r.widget;
            // _makeRow() reads r.color, r.open and r.body, so the new row starts in the same
            // state, with the new colour and a current summary.
            r.widget = _makeRow(i);
            // The layout hands back the item that held the old row; it is ours to free.
            delete old->parentWidget()->layout()->replaceWidget(old, r.widget);
            old->hide();
            old->deleteLater();
        } else {
            r.widget->setSummary(summaryOf(i));
        }
        if (r.body)
            showInBody(i, r.body);
    }
    if (_footer)
        _footer->resetButton()->setEnabled(!pendingIsEmpty());
    _subscribeCount();
}

// Storing into _count replaces the subscription for the previous filter. The callback holds a
// guarded pointer, as a count may arrive when the footer is gone.
void PurchaseFilterSheetBase::_subscribeCount()
{
    if (!_footer)
        return;
    QPointer<FilterSheetFooter> footer(_footer);
    // The count shown stays until the new filter's first count replaces it.
    _count = watchPendingCount([footer](int n) {
        if (footer)
            footer->setMatchCount(n);
    });
}

// An empty filter returns early, which spares a refresh of the rows and a new count.
void PurchaseFilterSheetBase::reset()
{
    if (pendingIsEmpty())
        return;
    resetPending();
    pendingChanged();
}

// Ends the layer with the pending result; outside a modal layer it does nothing.
void PurchaseFilterSheetBase::apply()
{
    if (VModalLayer *layer = VModalLayer::of(this))
        layer->finish(pendingResult());
}

void PurchaseFilterSheetBase::closeSheet()
{
    if (VModalLayer *layer = VModalLayer::of(this))
        layer->dismiss();
}

} // namespace velmora
