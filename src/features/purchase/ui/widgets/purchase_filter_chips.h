#pragma once

// The removable chips of the purchase chip rows and the row that scrolls them. Texts are Arabic
// when the widget lays out right to left, English otherwise.

#include "core/db/app_database.h"
#include "shared/widgets/material_icon.h"

#include <QAbstractButton>
#include <QWidget>

#include <functional>
#include <memory>

class QHBoxLayout;
class QLabel;
class QScrollArea;

namespace velmora {

// A removable criterion of a chip row: a pill with an icon and a label cut beyond `maxLabelWidth`,
// and a round close button that alone reacts to a tap.
class PurchaseFilterChip : public QWidget {
    Q_OBJECT
public:
    PurchaseFilterChip(MaterialIcon icon, QString label, int maxLabelWidth, std::function<void()> onRemove,
                       QWidget *parent = nullptr);

    QString label() const { return _text; }
    void setLabel(const QString &label);
    MaterialIcon icon() const { return _icon; }
    QAbstractButton *removeButton() const { return _remove; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void _elide();
    MaterialIcon _icon;
    QString _text;
    int _maxLabelWidth;
    QLabel *_label;
    QAbstractButton *_remove;
};

// The last chip of a row: the whole chip clears the filter.
class PurchaseFilterClearAllChip : public QAbstractButton {
    Q_OBJECT
public:
    PurchaseFilterClearAllChip(std::function<void()> onTap, QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};

// The chip of the chosen suppliers or products: one names it (read once, "…" until the name comes or
// when there is no such row), several are counted.
enum class PurchaseFilterLookupKind { supplier, product };
PurchaseFilterChip *makeLookupChip(PurchaseFilterLookupKind kind, std::shared_ptr<AppDatabase> db, const QStringList &ids,
                                   bool rtl, int maxLabelWidth, std::function<void()> onRemove, QWidget *parent);

// One line of chips that scrolls sideways, 14 px in from both ends; hidden (taking no room) while it
// holds no chip.
class PurchaseFilterChipRow : public QWidget {
    Q_OBJECT
public:
    explicit PurchaseFilterChipRow(QWidget *parent = nullptr);

    // Replaces the chips; none hides the row.
    void setChips(const QList<QWidget *> &chips);
    QList<QWidget *> chips() const;
    // The chips' labels in order ("Clear all" last); empty while the row holds none.
    QStringList labels() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    // The height of the chips, and of the scroll bar while they do not fit.
    void _fit();
    int _chipHeight = 0;
    QScrollArea *_scroll;
    QWidget *_line;
    QHBoxLayout *_layout;
};

} // namespace velmora
