/*
 * Shows one screen's saved presets in a bottom sheet, where each can be edited, pinned or deleted.
 * The sheet watches the stream of presets and builds its rows anew from every snapshot. A menu
 * choice runs `SavedFilterRow::handle`, which asks the user where needed and then calls the
 * controller. A row does not update itself after a change; the list is redrawn when the stream
 * delivers. Layout direction picks the language: right to left gives the Arabic texts, otherwise
 * English.
 */
#include "shared/filters/ui/manage_saved_filters_sheet.h"
#include "core/theme/app_metrics.h"

#include "core/theme/app_fonts.h"
#include "shared/filters/saved_filters_providers.h"
#include "shared/filters/ui/save_filter_sheet.h"
#include "shared/layouts/box_layout.h"
#include "shared/layouts/layout_items.h"
#include "shared/widgets/border_line.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/outlined_box_paint.h"
#include "shared/widgets/v_bottom_sheet.h"
#include "shared/widgets/v_confirm_dialog.h"
#include "shared/widgets/v_dialog.h"
#include "shared/widgets/v_kit_support.h"
#include "shared/widgets/v_page_parts.h"
#include "shared/widgets/v_text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace velmora {

namespace {

// A null widget counts as left to right, and so as English.
bool rtlOf(const QWidget *w)
{
    return w && w->layoutDirection() == Qt::RightToLeft;
}

// The preset's icon in its colour on a faint tint of it.
class PresetTile : public QWidget {
public:
    PresetTile(SavedFilter preset, QWidget *parent) : QWidget(parent), _preset(std::move(preset))
    {
        setFixedSize(40, 40);
        kit::followTheme(this);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // A preset without a colour takes the theme's primary one, looked up at each paint so that
        // a change of theme shows.
        const QColor color = _preset.color().value_or(kit::colors(this).primary);
        QPainter p(this);
        const QRectF glyph = kit::fillIconTile(p, rect(), AppCorner::field, kit::withOpacity(color, 0.12), 20);
        MaterialIcon::paint(p, glyph, MaterialIcon(_preset.icon().glyph), color);
    }

private:
    SavedFilter _preset;
};

// The row and the value are parameters, so they live in the coroutine's own frame. A lambda that
// was itself the coroutine would depend on its captures, and those go away with the row's
// connection.
QCoro::Task<void> runHandle(QPointer<SavedFilterRow> row, QString value)
{
    if (!row)
        co_return;
    auto task = row->handle(value);
    co_await task;
}

} // namespace

// The row draws one copy of the preset, taken when it is built, and has no way to take another; a
// changed preset needs a new row.
SavedFilterRow::SavedFilterRow(SavedFilter preset, std::shared_ptr<SavedFiltersController> controller, QWidget *parent)
    : QWidget(parent), _preset(std::move(preset)), _controller(std::move(controller))
{
    const KitColors c = kit::colors(this);
    auto *row = rowIn(this, QMargins(16, 8, 8, 8), 12);
    row->addWidget(new PresetTile(_preset, this));
    auto *texts = columnIn(nullptr, {}, 2);
    auto *nameLine = new QHBoxLayout;
    auto *name = new VText(_preset.name, kit::textStyle(14, 700, 1.4, c.text), this);
    name->setObjectName(QStringLiteral("presetName"));
    name->setMaxLines(1);
    name->setElide(true);
    nameLine->addWidget(name);
    if (_preset.isPinned) {
        auto *pin = new MaterialIconView(MaterialIcon::pushPin, 14, c.muted, this);
        pin->setObjectName(QStringLiteral("pinMark"));
        nameLine->addWidget(pin);
    }
    // The stretch takes up the spare width, so the pin mark stays beside the name and not at the
    // far end.
    nameLine->addStretch(1);
    texts->addLayout(nameLine);
    _subtitle = new QLabel(this);
    _subtitle->setFont(AppFonts::font(AppFonts::family, 12, 400));
    QPalette subtitlePalette = _subtitle->palette();
    subtitlePalette.setColor(QPalette::WindowText, c.muted);
    _subtitle->setPalette(subtitlePalette);
    texts->addWidget(_subtitle);
    row->addLayout(texts, 1);

    const MoreMenuButton more = moreMenuButton(QString(), this, 20, c.text);
    _more = more.button;
    QMenu *menu = more.menu;
    row->addWidget(_more);

    const bool rtl = rtlOf(parent);
    auto tr = [rtl](const char *en, const char *ar) { return rtl ? QString::fromUtf8(ar) : QString::fromUtf8(en); };
    _subtitle->setText(subtitle());
    // The value is kept twice: as the action's data, for `menuValues` to read back, and in the
    // connection, for `handle`. It must be one of the words `handle` compares with, or the choice
    // does nothing.
    auto add = [&](const QString &text, const QString &value, MaterialIcon icon, QColor color) {
        QAction *a = menu->addAction(icon.toIcon(color, 18), text);
        a->setData(value);
        // The row is the connection's context: the action answers only while the row lives.
        connect(a, &QAction::triggered, this, [this, value] { runHandle(this, value); });
    };
    add(tr("Edit", "تعديل"), QStringLiteral("edit"), MaterialIcon::edit, c.text);
    if (_preset.isPinned)
        add(tr("Unpin", "إلغاء التثبيت"), QStringLiteral("unpin"), MaterialIcon::pushPin, c.text);
    else
        add(tr("Pin", "تثبيت"), QStringLiteral("pin"), MaterialIcon::pushPin, c.text);
    menu->addSeparator();
    add(tr("Delete", "حذف"), QStringLiteral("delete"), MaterialIcon::delete_, c.danger);
}

// Worked out against the present time, but the label takes it only in the constructor, so the
// wording does not move on while the row stands.
QString SavedFilterRow::subtitle() const
{
    return savedFilterLastUseText(_preset.lastUsedAt, QDateTime::currentDateTime(), rtlOf(parentWidget()));
}

// Separators carry no value and are left out: a pinned preset gives edit, unpin, delete.
QStringList SavedFilterRow::menuValues() const
{
    QStringList out;
    for (auto *a : _more->menu()->actions()) {
        if (!a->isSeparator())
            out << a->data().toString();
    }
    return out;
}

QCoro::Task<void> SavedFilterRow::handle(QString value)
{
    // Everything needed after an await is copied first: the row goes away with the next list.
    const SavedFilter preset = _preset;
    const auto controller = _controller;
    // Sheets and dialogs open over the window rather than the row, which can be deleted while one
    // of them waits for an answer.
    QPointer<QWidget> context(window());
    if (value == QStringLiteral("edit")) {
        auto ask = showSaveFilterSheet(context, preset);
        const auto result = co_await ask;
        if (!result)
            co_return;
        // Two writes, one after the other: if the first throws, the appearance is left alone, and
        // if the second does, the new name has already been handed over.
        auto rename = controller->rename(preset.id, result->name);
        co_await rename;
        auto appearance = controller->updateAppearance(preset.id, result->color, result->icon);
        co_await appearance;
    } else if (value == QStringLiteral("pin") || value == QStringLiteral("unpin")) {
        // Passes true for pin and false for unpin, taken from the menu value and not from the
        // copied preset.
        auto pin = controller->togglePin(preset.id, value == QStringLiteral("pin"));
        co_await pin;
    } else if (value == QStringLiteral("delete")) {
        auto ask = confirmDeleteSavedFilter(context, preset.name);
        const bool yes = co_await ask;
        if (!yes)
            co_return;
        auto remove = controller->remove(preset.id);
        co_await remove;
    }
}

// The direction is handed in because the sheet is made before it has a parent to inherit one from.
ManageSavedFiltersSheet::ManageSavedFiltersSheet(QString screenKey, bool rtl, QWidget *parent)
    : QWidget(parent), _screenKey(std::move(screenKey))
{
    setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
    const KitColors c = kit::colors(this);
    auto *column = columnIn(this, {}, 8);
    auto *heading = rowIn(nullptr, QMargins(20, 0, 20, 8), 10);
    heading->addWidget(new MaterialIconView(MaterialIcon::tune, 22, c.primary, this));
    auto *title = new VText(rtl ? QStringLiteral("إدارة الفلاتر المحفوظة") : QStringLiteral("Manage saved filters"),
                            kit::textStyle(17, 700, 1.35, c.text), this);
    heading->addWidget(title, 1);
    column->addLayout(heading);
    column->addWidget(borderLine(this));

    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // The list stands on the sheet's own surface.
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    // Made without a parent, so the direction is copied by hand; `setWidget` later gives the
    // scroll area ownership.
    auto *content = new QWidget;
    content->setLayoutDirection(layoutDirection());
    _list = columnIn(content);
    _emptyIcon = new MaterialIconView(MaterialIcon::bookmarkBorder, 40, c.muted, content);
    _emptyIcon->setObjectName(QStringLiteral("emptyIcon"));
    _list->addSpacing(24);
    _list->addWidget(_emptyIcon, 0, Qt::AlignHCenter);
    _message = new QLabel(content);
    _message->setObjectName(QStringLiteral("message"));
    _message->setAlignment(Qt::AlignCenter);
    _message->setWordWrap(true);
    _message->setContentsMargins(24, 12, 24, 32);
    QPalette messagePalette = _message->palette();
    messagePalette.setColor(QPalette::WindowText, c.textSoft);
    _message->setPalette(messagePalette);
    _list->addWidget(_message);
    _list->addStretch(1);
    scroll->setWidget(content);
    column->addWidget(scroll, 1);

    // A first pass with a default snapshot gives the sheet a definite state before the stream
    // answers, and the one it keeps when there is no scope.
    _show(SavedFiltersSnapshot{});
    if (auto *scope = ProviderScope::of(this))
        scope->watch(this, savedFiltersStreamProvider(_screenKey), [this](const SavedFiltersSnapshot &s) { _show(s); });
}

QList<SavedFilterRow *> ManageSavedFiltersSheet::rows() const
{
    return widgetsIn<SavedFilterRow>(_list);
}

// Clears the rows and lines of the last snapshot, picks one of four states, and builds new rows
// only for the list state. The message and the icon are made once and just shown or hidden.
void ManageSavedFiltersSheet::_show(const SavedFiltersSnapshot &snapshot)
{
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // Runs backwards so that taking an item out does not shift the ones still to be visited.
    // Spacing and stretch hold no widget and stay.
    for (int i = _list->count() - 1; i >= 0; --i) {
        auto *item = _list->itemAt(i);
        if (item->widget() && item->widget() != _message && item->widget() != _emptyIcon) {
            _list->takeAt(i);
            // Hidden at once, because `deleteLater` leaves the widget alive until the event loop
            // runs and it would show through the new rows.
            item->widget()->hide();
            item->widget()->deleteLater();
            delete item;
        }
    }
    // An error is tested first, so it wins over loading and over an empty list.
    if (snapshot.error) {
        _state = QStringLiteral("error");
        _message->setText(*snapshot.error);
    } else if (snapshot.isLoading()) {
        _state = QStringLiteral("loading");
        _message->setText(QStringLiteral("…"));
    } else if (snapshot.filters.empty()) {
        _state = QStringLiteral("empty");
        const QString text = rtl ? QStringLiteral("لا يوجد فلاتر محفوظة بعد") : QStringLiteral("No saved filters yet");
        const QString hint = rtl ? QStringLiteral("طبّق فلاتر ثم اضغط \"احفظ هذا الفلتر\" لحفظها كإعداد سريع")
                                 : QStringLiteral("Apply some filters and tap \"save\" to store a preset");
        _message->setText(text + QLatin1Char('\n') + hint);
    } else {
        _state = QStringLiteral("list");
    }
    _message->setVisible(_state != QStringLiteral("list"));
    _emptyIcon->setVisible(_state == QStringLiteral("empty"));
    if (_state != QStringLiteral("list"))
        return;
    auto *scope = ProviderScope::of(this);
    if (!scope)
        return;
    const auto controller = scope->read(savedFiltersControllerProvider);
    // Counting from 0 puts the rows ahead of the lasting spacing, icon, message and stretch.
    int at = 0;
    for (const auto &preset : snapshot.filters) {
        auto *row = new SavedFilterRow(preset, controller, _list->parentWidget());
        _list->insertWidget(at++, row);
        // Lines go between rows, not after the last. Three presets make five widgets: after each
        // row `at` is 1, 3 and 5, and only 1 and 3 are below 3 * 2 - 1 = 5. A single preset gets
        // no line, as 1 is not below 1.
        if (at < int(snapshot.filters.size()) * 2 - 1 && &preset != &snapshot.filters.back()) {
            _list->insertWidget(at++, borderLine(_list->parentWidget()));
        }
    }
}

// Finishes when the sheet closes. The result is not used, since the rows carry out each change as
// it is chosen and closing leaves nothing to apply.
QCoro::Task<void> showManageSavedFiltersSheet(QWidget *context, QString screenKey)
{
    auto *sheet = new ManageSavedFiltersSheet(std::move(screenKey), rtlOf(context));
    auto *layer = VBottomSheet::open(context, sheet, {.heightFactor = 0.7, .maxHeightFactor = 0.95, .dragHandle = true});
    auto wait = layer->awaitResult<bool>();
    co_await wait;
}

QCoro::Task<bool> confirmDeleteSavedFilter(QWidget *context, QString name)
{
    const bool rtl = rtlOf(context);
    const QString quoted = QLatin1Char('"') + name + QLatin1Char('"');
    const QString body = rtl ? QString(QStringLiteral("سيتم حذف ") + quoted + QStringLiteral(" نهائياً."))
                             : QString(quoted + QStringLiteral(" will be permanently deleted."));
    auto *dialog = VConfirmDialog::open(context, body, rtl ? QStringLiteral("حذف الفلتر؟") : QStringLiteral("Delete filter?"),
                                        {.cancelLabel = rtl ? QStringLiteral("إلغاء") : QStringLiteral("Cancel"),
                                         .confirmLabel = rtl ? QStringLiteral("حذف") : QStringLiteral("Delete"),
                                         .destructive = true,
                                         .icon = MaterialIcon::delete_});
    dialog->setObjectName(QStringLiteral("confirmDeleteSavedFilter"));
    dialog->setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
    auto wait = dialog->dialog()->awaitResult<bool>();
    const auto answer = co_await wait;
    // A dialog that ends without an answer counts as no, so nothing is deleted unless the user
    // confirms.
    co_return answer.value_or(false);
}

} // namespace velmora
