#pragma once

// Pieces the sales performance, goods and inventory screens share: the band of summary figures,
// the centred empty state, a dense tappable row, the row's actions sheet and the line edit dialog.

#include "shared/widgets/adaptive_item_grid.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/v_tap_area.h"

#include <QCoroTask>
#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QVBoxLayout;

namespace velmora {

class ResponsiveContext;
class VButton;
class VText;
class VTextField;

// A quantity in its shortest decimal form with a fractional part: 2 shows as "2.0", 2.5 as "2.5".
QString reportQuantityText(double quantity);

struct ReportStatFigure {
    QString label;
    QString value;
    QColor color;
};

// A band of figures spread evenly, each a bold value in its colour above its muted label.
QWidget *reportStatBand(const QList<ReportStatFigure> &figures, QWidget *parent);
// "label|value" of every figure of the bands inside a widget, for tests.
QStringList reportStatTexts(const QWidget *content);
// One figure of the band.
QWidget *_statChip(const ReportStatFigure &figure, QWidget *parent);
// An icon above a muted text, centred.
QWidget *reportEmptyState(MaterialIcon icon, const QString &text, QWidget *parent);
// A thin divider line in the theme's border colour.
QWidget *reportDivider(QWidget *parent);
// A report's page named `name`: the band of its figures and a divider over what `body` makes on the
// page (its rows, or its empty state), which fills the rest.
QWidget *reportBandedPage(const QString &name, const QList<ReportStatFigure> &figures, const std::function<QWidget *(QWidget *page)> &body,
                          QWidget *parent);

// A report's rows under thin dividers. A row has a widget only while it is in view, so a month of
// lines opens and scrolls at the cost of a screenful, and memory follows the lines, not their
// widgets.
template <typename T>
AdaptiveItemGrid<T> *reportRowList(std::shared_ptr<const std::vector<T>> items, typename AdaptiveItemGrid<T>::ItemBuilder build,
                                   QWidget *parent)
{
    auto *rows = new AdaptiveItemGrid<T>(QString(), {}, std::move(build), {}, std::nullopt, parent);
    rows->setObjectName(QStringLiteral("reportRows"));
    rows->setFixedMode(ListViewMode::compact);
    rows->setSharedItems(std::move(items));
    return rows;
}

// The rows of `reportRowList` that have a widget now, in list order.
template <typename W> QList<W *> reportBuiltRows(const QWidget *content)
{
    QList<W *> out;
    auto *rows = content ? content->findChild<AdaptiveItemGridBase *>(QStringLiteral("reportRows")) : nullptr;
    if (!rows)
        return out;
    for (int index : rows->builtIndexes())
        if (auto *w = qobject_cast<W *>(rows->itemWidget(index)))
            out << w;
    return out;
}

// A dense row: a title on one line, up to two subtitle lines, and a trailing column of widgets
// aligned to the row's end. A tap runs `onTap`.
class ReportRowTile : public VTapArea {
    Q_OBJECT
public:
    ReportRowTile(const QString &title, const QStringList &subtitles, QWidget *parent = nullptr);
    QVBoxLayout *trailing() const { return _trailing; }
    QString title() const;
    QStringList subtitles() const;

private:
    QVBoxLayout *_trailing;
};

// The actions of one row: a title, then rows that close the sheet and run their action, or a
// disabled row with a lock.
class ReportActionSheet : public QWidget {
    Q_OBJECT
public:
    struct Action {
        QString key; // the object name tests find it by
        MaterialIcon icon;
        QString title;
        QString subtitle;
        std::function<void()> run; // none: shown disabled
    };
    ReportActionSheet(const QString &title, const QList<Action> &actions, QWidget *parent = nullptr);
    QStringList titles() const;
    // Runs the action of that key as a tap would; false when there is none or it is disabled.
    bool trigger(const QString &key);

private:
    QList<Action> _actions;
};

// The line edit dialog of the goods reports: one field per value, checked only when Save is pressed;
// Save then waits on `save` with the parsed numbers, closing on success and staying open with a
// message on failure.
class ReportLineEditDialog : public QWidget {
    Q_OBJECT
public:
    struct Field {
        QString key;
        QString label;
        double value = 0;
        // The message shown for a text that does not parse or a number that is refused.
        QString message;
        std::function<bool(double)> accepts;
    };
    using Save = std::function<QCoro::Task<void>(QList<double>)>;

    ReportLineEditDialog(const QString &title, QList<Field> fields, Save save, QWidget *parent = nullptr);

    VTextField *field(const QString &key) const;
    VButton *saveButton() const { return _save; }
    VButton *cancelButton() const { return _cancel; }
    bool isSaving() const { return _saving; }
    // Validates and saves as the Save button does.
    QCoro::Task<void> _onSave();

Q_SIGNALS:
    void saved();

private:
    QList<Field> _fields;
    QList<VTextField *> _editors;
    Save _saveAction;
    VButton *_save;
    VButton *_cancel;
    bool _saving = false;
};

} // namespace velmora
