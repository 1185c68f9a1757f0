/*
 * Builds the busy bar and dropdown pair that a form uses for a choice from a watched list, and
 * switches between them. addWatchedChoice puts both in the column, and showWatchedChoice later
 * decides which of the two is seen.
 */
#include "shared/widgets/watched_choice.h"

#include <QProgressBar>
#include <QVBoxLayout>

namespace velmora {

QProgressBar *thinBusyBar(QWidget *parent, const char *name, int height)
{
    auto *bar = new QProgressBar(parent);
    bar->setObjectName(QLatin1String(name));
    // Equal minimum and maximum put a QProgressBar in its busy state, moving without a percentage.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedHeight(height);
    return bar;
}

std::optional<QString> choiceId(const QVariant &value)
{
    // A valid but empty string is still an id; an invalid QVariant alone means none.
    return value.isValid() ? std::optional<QString>(value.toString()) : std::nullopt;
}

std::pair<QProgressBar *, VDropdownField *> addWatchedChoice(QVBoxLayout *column, QWidget *parent, const char *progressName,
                                                             const char *name, VDropdownFieldOptions options,
                                                             std::function<void(std::optional<QString>)> chosen)
{
    QProgressBar *progress = thinBusyBar(parent, progressName);
    column->addWidget(progress);
    options.onChanged = [chosen = std::move(chosen)](const QVariant &value) { chosen(choiceId(value)); };
    auto *field = new VDropdownField(options, parent);
    field->setObjectName(QLatin1String(name));
    column->addWidget(field);
    return {progress, field};
}

bool showWatchedChoice(QProgressBar *progress, VDropdownField *choice, bool loading, bool ready)
{
    progress->setVisible(loading);
    choice->setVisible(ready);
    return ready;
}

} // namespace velmora
