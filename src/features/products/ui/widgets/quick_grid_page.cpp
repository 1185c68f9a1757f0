/*
 * Gives the product grid pages their common frame: a bar with column and save buttons, texts that
 * follow the language, and the first loads of the grid model. A page has to place the bar first,
 * because that step stores the model, the bar and the columns button which the other steps use
 * without a check.
 */
#include "features/products/ui/widgets/quick_grid_page.h"

#include "core/platform/provider_scope.h"
#include "core/router/ui/page_app_bar.h"
#include "core/utils/while_alive.h"
#include "features/products/providers/quick_product_grid_model.h"
#include "features/products/ui/widgets/quick_product_chips.h"
#include "features/products/ui/widgets/quick_product_dialogs.h"
#include "shared/extensions/responsive_context.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/v_button.h"

namespace velmora {

QuickGridPage::QuickGridPage(const char *name, QWidget *parent)
    : QWidget(parent), _scope(ProviderScope::of(this)), _layout(columnIn(this))
{
    setObjectName(QLatin1String(name));
}

// The columns button is kept here for its tooltip, while the save button is returned for the page
// to manage.
VButton *QuickGridPage::_placeBar(QuickProductGridModel *model, std::function<void()> onSave, const char *columnsName,
                                  const char *saveName, QMargins groupMargins)
{
    _gridModel = model;
    _bar = new PageAppBar(QString(), this);
    const QuickGridBarButtons buttons = addQuickGridBarButtons(_bar, this, whileAlive(this, [this] { showColumnDialog(); }),
                                                               std::move(onSave), columnsName, saveName, groupMargins);
    _columns = buttons.columns;
    _layout->addWidget(_bar);
    return buttons.save;
}

void QuickGridPage::_retitle(const QString &title)
{
    _bar->setTitle(title);
    _columns->setToolTip(ResponsiveContext(this).text(QStringLiteral("Columns"), QStringLiteral("الأعمدة")));
}

void QuickGridPage::_followLanguage(std::function<void()> retranslate)
{
    ResponsiveContext::watchL10n(this, [this, retranslate = std::move(retranslate)](const AppLocalizations &) {
        // The model learns the new direction before the page's own texts are redone, so
        // retranslate already sees it.
        _gridModel->setRightToLeft(ResponsiveContext(this).isRtl());
        retranslate();
    });
}

void QuickGridPage::_startLoading()
{
    // Both loads are started here and neither is awaited, so the page must not count on their
    // results when this returns.
    auto prefs = _gridModel->_loadPrefs();
    auto refs = _gridModel->_loadRefData();
    Q_UNUSED(prefs);
    Q_UNUSED(refs);
}

QCoro::Task<void> QuickGridPage::showColumnDialog()
{
    return QuickGridDialogs::chooseColumns(this, _gridModel);
}

} // namespace velmora
