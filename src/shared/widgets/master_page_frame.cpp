/*
 * Builds the column with its app bar, then keeps texts, placement and rows current through one
 * fixed sequence, run by start() and on each language delivery.
 */
#include "shared/widgets/master_page_frame.h"

#include "core/l10n/locale_provider.h"
#include "core/router/ui/page_app_bar.h"
#include "shared/layouts/box_layout.h"

#include <QVBoxLayout>

namespace velmora {

MasterPageFrame::MasterPageFrame(const char *name, QWidget *parent) : QWidget(parent), _scope(ProviderScope::of(this))
{
    setObjectName(QLatin1String(name));
    _layout = columnIn(this);
    _bar = new PageAppBar(QString(), this);
    _layout->addWidget(_bar);
}

MasterPageFrame::~MasterPageFrame() = default;

void MasterPageFrame::start()
{
    if (_scope)
        _scope->watch(this, appLocalizationsProvider,
                      std::function<void(const std::shared_ptr<const AppLocalizations> &)>(whileAlive(this, [this](const auto &) { _follow(); })));
    // Reaches the screen's overrides because start() is called from its constructor, not from this
    // base's.
    _follow();
}

void MasterPageFrame::_follow()
{
    retranslate();
    placeFrameParts();
    refresh();
}

} // namespace velmora
