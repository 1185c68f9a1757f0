#include "features/products/ui/widgets/quick_grid_page.h"

#include "core/platform/provider_scope.h"
#include "core/router/ui/page_app_bar.h"
#include "core/utils/while_alive.h"
#include "features/products/ui/widgets/quick_product_chips.h"
#include "features/products/ui/widgets/quick_product_dialogs.h"
#include "shared/extensions/responsive_context.h"
#include "shared/widgets/v_button.h"

#include <QVBoxLayout>

namespace velmora {

QuickGridPage::QuickGridPage(const char *name, QWidget *parent)
    : QWidget(parent), _scope(ProviderScope::of(this)), _layout(new QVBoxLayout(this))
{
    setObjectName(QLatin1String(name));
    _layout->setContentsMargins(0, 0, 0, 0);
    _layout->setSpacing(0);
}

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

QCoro::Task<void> QuickGridPage::showColumnDialog()
{
    return QuickGridDialogs::chooseColumns(this, _gridModel);
}

} // namespace velmora
