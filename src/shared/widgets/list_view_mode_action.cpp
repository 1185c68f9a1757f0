/*
 * Runs an icon button whose popup menu offers the view modes of one screen key. Choosing an entry
 * only writes to the provider; _current changes when the watch reports the new mode, and _refresh
 * then sets the icon, tooltip and menu from it. Menu entries are not updated in place but rebuilt
 * whole, at each refresh and again before the menu shows. Where no ProviderScope is found, the
 * mode stays at list and choosing does nothing.
 */
#include "shared/widgets/list_view_mode_action.h"

#include "core/theme/theme_data.h"
#include "core/utils/while_alive.h"
#include "shared/extensions/responsive_context.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/material_icon.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QWidgetAction>

namespace velmora {

namespace {

// One menu entry: the mode's icon and label, in the primary colour and bold for the current mode.
class ModeEntry : public QWidget {
public:
    ModeEntry(ListViewMode mode, bool current, bool rtl, QColor accent, QColor text, std::function<void()> onChoose,
              QWidget *parent)
        : QWidget(parent), _onChoose(std::move(onChoose))
    {
        setObjectName(QStringLiteral("listViewModeEntry_") + listViewModeStorageKey(mode));
        setProperty("current", current);
        setMouseTracking(true);
        // Asks Qt for the HoverEnter and HoverLeave events that event() turns into repaints; the
        // tint follows the mouse through them.
        setAttribute(Qt::WA_Hover);
        auto *row = rowIn(this, QMargins(14, 8, 14, 8), 12);
        auto *icon = new MaterialIconView(MaterialIcon(listViewModeGlyph(mode).unicode()), 20, current ? accent : text, this);
        auto *label = new QLabel(rtl ? listViewModeLabelAr(mode) : listViewModeLabelEn(mode), this);
        label->setObjectName(QStringLiteral("label"));
        QFont f = label->font();
        f.setBold(current);
        label->setFont(f);
        QPalette pal = label->palette();
        pal.setColor(QPalette::WindowText, current ? accent : text);
        label->setPalette(pal);
        row->addWidget(icon);
        row->addWidget(label, 1);
        _hoverColor = accent;
        _hoverColor.setAlphaF(0.08f);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // Only the hover tint is drawn here; the icon and the label are child widgets that paint
        // themselves over it.
        if (!underMouse())
            return;
        QPainter p(this);
        p.fillRect(rect(), _hoverColor);
    }
    bool event(QEvent *e) override
    {
        if (e->type() == QEvent::HoverEnter || e->type() == QEvent::HoverLeave)
            update();
        return QWidget::event(e);
    }
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        // A press that is dragged off the entry before release chooses nothing. The event stays
        // accepted, so Qt does not pass it on to the menu.
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && _onChoose)
            _onChoose();
    }

private:
    std::function<void()> _onChoose;
    QColor _hoverColor;
};

} // namespace

QList<ListViewMode> ListViewModeAction::defaultModes()
{
    return {ListViewMode::list, ListViewMode::grid2, ListViewMode::grid3, ListViewMode::compact};
}

ListViewModeAction::ListViewModeAction(QString screenKey, QList<ListViewMode> modes, QWidget *parent)
    : QToolButton(parent), _screenKey(std::move(screenKey)), _modes(std::move(modes))
{
    setAutoRaise(true);
    setPopupMode(QToolButton::InstantPopup);
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    setIconSize(QSize(22, 22));
    setCursor(Qt::PointingHandCursor);
    // Has to exist before the watches below and the first _refresh, which clears and refills it.
    _menu = new QMenu(this);
    setMenu(_menu);
    connect(_menu, &QMenu::aboutToShow, this, [this] { _rebuildMenu(); });
    ResponsiveContext::watchTheme(this, [this](const ThemeData &) { _refresh(); });
    if (auto *scope = ProviderScope::of(this)) {
        scope->watch(this, listViewModeProvider(_screenKey), [this](const ListViewMode &m) {
            _current = m;
            _refresh();
        });
    }
    // Gives the button its icon and menu even where there is no scope to report a mode.
    _refresh();
}

QList<ListViewMode> ListViewModeAction::menuModes() const
{
    QList<ListViewMode> out;
    // Walking the full list rather than _modes fixes the order: modes given as compact, list come
    // out in the order of allListViewModes(), and one given twice adds a single entry.
    for (auto m : allListViewModes()) {
        if (_modes.contains(m))
            out << m;
    }
    return out;
}

void ListViewModeAction::choose(ListViewMode mode)
{
    // _current is left alone here; it follows when the provider reports the mode back through the
    // watch.
    if (auto *scope = ProviderScope::of(this))
        scope->notifier(listViewModeProvider(_screenKey))->setMode(mode); // runs on by itself
}

void ListViewModeAction::changeEvent(QEvent *event)
{
    QToolButton::changeEvent(event);
    if (event->type() == QEvent::LayoutDirectionChange)
        _refresh();
}

void ListViewModeAction::_refresh()
{
    // The layout direction decides the language here and in the menu: right to left takes the
    // Arabic texts, anything else the English ones. That is why changeEvent refreshes when it
    // turns.
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    setToolTip(rtl ? QStringLiteral("طريقة العرض") : QStringLiteral("View mode"));
    const auto theme = ResponsiveContext(this).theme();
    setIcon(MaterialIcon(listViewModeGlyph(_current).unicode())
                .toIcon(theme->appBarTheme.actionsIconColor.isValid() ? theme->appBarTheme.actionsIconColor
                                                                      : theme->colorScheme.onSurface,
                        22));
    _rebuildMenu();
}

void ListViewModeAction::_rebuildMenu()
{
    // The actions are children of the menu, so clearing deletes them, and each takes its entry
    // widget along. An entry must therefore not be in the middle of handling an event when this
    // runs.
    _menu->clear();
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    _menu->setLayoutDirection(layoutDirection());
    const auto theme = ResponsiveContext(this).theme();
    for (auto m : menuModes()) {
        auto *action = new QWidgetAction(_menu);
        action->setData(static_cast<int>(m));
        action->setText(rtl ? listViewModeLabelAr(m) : listViewModeLabelEn(m));
        auto *entry = new ModeEntry(m, m == _current, rtl, theme->colorScheme.primary, theme->colorScheme.onSurface,
                                    whileAlive(this, [this, m] {
                                        // The entry handles the click itself, so the menu has to
                                        // be closed by hand.
                                        _menu->close();
                                        // After the click has been handled: the new mode rebuilds
                                        // this menu and its entries.
                                        QTimer::singleShot(0, this, whileAlive(this, [this, m] { choose(m); }));
                                    }),
                                    _menu);

        // Hands the entry over to the action, which deletes it when it goes.
        action->setDefaultWidget(entry);
        // A mouse click is handled by the entry and goes through the closure above; this serves an
        // action triggered directly, for instance from code.
        connect(action, &QAction::triggered, this, [this, m] { choose(m); });
        _menu->addAction(action);
    }
}

} // namespace velmora
