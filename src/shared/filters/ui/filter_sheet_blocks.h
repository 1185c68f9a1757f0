#pragma once

// The blocks every filter sheet is assembled from: a header with the title and the number of
// active criteria, one grouped card of expandable criterion rows with their editors, and a footer
// with Reset and Apply. Which criteria a sheet has, their summaries and its pending filter state
// belong to the screen. Labels are Arabic when the layout runs right to left, English otherwise.
//
// The editors are controlled: they report a change through their action and show a new value
// when the screen passes it back (setValue, setSelectedIds), as the screen's filter state is the
// one source of truth.

#include "core/db/query_executor.h"
#include "shared/filters/filter_vocabulary.h"
#include "shared/filters/ui/filter_chip.h"

#include <QLineEdit>
#include <QToolButton>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QPushButton;
class QVariantAnimation;
class QVBoxLayout;

namespace velmora {

class MaterialGlyph;

// The Arabic or English text of a match mode.
QString textMatchModeLabel(TextMatchMode mode, bool rtl);

class FilterSheetHeader : public QWidget {
    Q_OBJECT
public:
    FilterSheetHeader(QString title, int activeCount, std::function<void()> onClose, QWidget *parent = nullptr);

    void setActiveCount(int count);
    int activeCount() const { return _count; }
    // Shown only for a count of 1 or more.
    QLabel *badge() const { return _badge; }
    QToolButton *closeButton() const { return _close; }

protected:
    void changeEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void _retranslate();
    int _count;
    QLabel *_title;
    QLabel *_badge;
    QToolButton *_close;
};

// A stream of match counts: subscribing delivers each new count until the subscription is closed
// (a watched COUNT query, for example).
using FilterCountSource = std::function<WatchSubscription(std::function<void(int)> onCount)>;

class FilterSheetFooter : public QWidget {
    Q_OBJECT
public:
    // Without a reset action Reset is disabled; without a count source Apply shows no number.
    FilterSheetFooter(std::function<void()> onReset, std::function<void()> onApply,
                      FilterCountSource matchCount = {}, QWidget *parent = nullptr);

    QPushButton *resetButton() const { return _reset; }
    QPushButton *applyButton() const { return _apply; }
    // The latest count from the stream (none until it has produced one).
    std::optional<int> matchCount() const { return _countValue; }
    void setMatchCount(std::optional<int> count);

protected:
    void changeEvent(QEvent *event) override;

private:
    void _retranslate();
    QPushButton *_reset;
    QPushButton *_apply;
    std::optional<int> _countValue;
    WatchSubscription _subscription;
};

// A rounded, outlined card holding the criterion rows at full width.
class FilterGroupedCard : public QWidget {
    Q_OBJECT
public:
    explicit FilterGroupedCard(const QList<QWidget *> &rows, QWidget *parent = nullptr);
    void addRow(QWidget *row);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QVBoxLayout *_rows;
};

// One criterion: a header line (icon tile, title, summary, chevron) and, while expanded, its
// editor under it. Tapping the header runs the tap action; the screen flips its open rows and
// calls setExpanded.
class FilterAccordionRow : public QWidget {
    Q_OBJECT
public:
    static constexpr int chevronMs = 180;
    static constexpr int expandMs = 220;

    FilterAccordionRow(QChar glyph, std::optional<QColor> iconColor, QString title, QString summary, bool expanded,
                       std::function<void()> onTap, QWidget *body, bool last = false, QWidget *parent = nullptr);

    void setSummary(const QString &summary);
    QString summary() const;
    void setExpanded(bool expanded);
    bool isExpanded() const { return _expanded; }
    bool isLast() const { return _last; }
    QWidget *body() const { return _bodyBox; }
    QWidget *headerLine() const { return _header; }
    // The chevron's turn, 0 closed to 1 open.
    qreal chevronTurn() const { return _turn; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    bool _expanded;
    bool _last;
    qreal _turn;
    std::function<void()> _onTap;
    QWidget *_header;
    QWidget *_bodyBox;
    QLabel *_title;
    QLabel *_summary;
    MaterialGlyph *_chevron;
    QVariantAnimation *_chevronAnim;
    QVariantAnimation *_heightAnim;
};

// A small, bold, dimmed caption on one line, cut with an ellipsis.
class FilterSectionLabel : public QWidget {
    Q_OBJECT
public:
    explicit FilterSectionLabel(QString text, QWidget *parent = nullptr);
    QString text() const { return _text; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString _text;
};

// Any / yes / no as three chips; every tap reports its value, also the selected one.
class FilterTernaryToggle : public QWidget {
    Q_OBJECT
public:
    FilterTernaryToggle(TernaryFlag value, std::function<void(TernaryFlag)> onChange, QString yesLabel,
                        QString noLabel, QWidget *parent = nullptr);

    TernaryFlag value() const { return _value; }
    void setValue(TernaryFlag value);
    FilterChip *chip(TernaryFlag flag) const;

protected:
    void changeEvent(QEvent *event) override;

private:
    TernaryFlag _value;
    std::function<void(TernaryFlag)> _onChange;
    FilterChip *_chips[3];
};

// Two number fields, From and To. Only digits and "." can be entered; every edit runs the change
// action, which reads the fields itself (several points are left to the screen to reject).
class FilterRangeBody : public QWidget {
    Q_OBJECT
public:
    FilterRangeBody(QLineEdit *from, QLineEdit *to, std::function<void()> onChange, QWidget *parent = nullptr);

    QLineEdit *fromField() const { return _from; }
    QLineEdit *toField() const { return _to; }
    QLabel *fromLabel() const { return _fromLabel; }
    QLabel *toLabel() const { return _toLabel; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void _bind(QLineEdit *field);
    QLineEdit *_from;
    QLineEdit *_to;
    QLabel *_fromLabel;
    QLabel *_toLabel;
    std::function<void()> _onChange;
};

// Shows the current mode's label with a drop-down arrow; its menu offers contains, starts with,
// ends with and equals (not contains is never offered, though a value that has it shows it).
class FilterTextModeButton : public QToolButton {
    Q_OBJECT
public:
    FilterTextModeButton(TextMatchMode mode, std::function<void(TextMatchMode)> onSelect, QWidget *parent = nullptr);

    TextMatchMode mode() const { return _mode; }
    void setMode(TextMatchMode mode);
    // The menu's modes in order.
    static QList<TextMatchMode> offeredModes();

protected:
    void changeEvent(QEvent *event) override;

private:
    void _refresh();
    TextMatchMode _mode;
    std::function<void(TextMatchMode)> _onSelect;
};

// A compact filled search field followed by the mode button, over a field the caller gives.
class FilterTextConditionInput : public QWidget {
    Q_OBJECT
public:
    FilterTextConditionInput(QLineEdit *field, TextFilter value, std::function<void(TextFilter)> onChange,
                             QString hint, QWidget *parent = nullptr);

    QLineEdit *field() const { return _field; }
    FilterTextModeButton *modeButton() const { return _mode; }
    const TextFilter &value() const { return _value; }
    void setValue(const TextFilter &value);

private:
    QLineEdit *_field;
    FilterTextModeButton *_mode;
    TextFilter _value;
    std::function<void(TextFilter)> _onChange;
};

// A text condition that owns its field: a new value whose query differs from the field's text
// (after Reset, say) replaces the text.
class FilterTextCondition : public QWidget {
    Q_OBJECT
public:
    FilterTextCondition(TextFilter value, std::function<void(TextFilter)> onChange, QString hint,
                        QWidget *parent = nullptr);

    void setValue(const TextFilter &value);
    const TextFilter &value() const { return _input->value(); }
    QLineEdit *field() const { return _input->field(); }
    FilterTextConditionInput *input() const { return _input; }

private:
    FilterTextConditionInput *_input;
};

// One item of the multi-select blocks.
struct FilterPickItem {
    QString id;
    QString label;
};

// The selected items first, then the unselected ones matching the search, at most 8 rows and a
// line saying how many more there are.
class FilterMultiPickListBase : public QWidget {
    Q_OBJECT
public:
    static constexpr int maxRows = 8;

    FilterMultiPickListBase(std::vector<FilterPickItem> items, TextFilter search, QStringList selectedIds,
                            std::function<void(QString)> onToggle, QString emptyText, QWidget *parent = nullptr);

    void setItems(std::vector<FilterPickItem> items);
    void setSearch(TextFilter search);
    void setSelectedIds(QStringList ids);
    // The items shown as rows, in order, and how many more matched.
    std::vector<FilterPickItem> shownItems() const;
    int hiddenCount() const;
    QString moreText() const;
    QString emptyText() const { return _emptyText; }
    // The row widget of an item that is shown.
    QWidget *rowFor(const QString &id) const;

protected:
    void changeEvent(QEvent *event) override;

private:
    std::vector<FilterPickItem> _ordered() const;
    void _rebuild();
    std::vector<FilterPickItem> _items;
    TextFilter _search;
    QStringList _selected;
    std::function<void(QString)> _onToggle;
    QString _emptyText;
    QVBoxLayout *_rows;
};

template <typename T> class FilterMultiPickList : public FilterMultiPickListBase {
public:
    FilterMultiPickList(const std::vector<T> &items, TextFilter search, QStringList selectedIds,
                        std::function<QString(const T &)> labelOf, std::function<QString(const T &)> idOf,
                        std::function<void(QString)> onToggle, QString emptyText, QWidget *parent = nullptr)
        : FilterMultiPickListBase(convert(items, labelOf, idOf), std::move(search), std::move(selectedIds),
                                  std::move(onToggle), std::move(emptyText), parent)
        , _labelOf(std::move(labelOf))
        , _idOf(std::move(idOf))
    {
    }
    void setSourceItems(const std::vector<T> &items) { setItems(convert(items, _labelOf, _idOf)); }

    static std::vector<FilterPickItem> convert(const std::vector<T> &items, const std::function<QString(const T &)> &labelOf,
                                               const std::function<QString(const T &)> &idOf)
    {
        std::vector<FilterPickItem> out;
        out.reserve(items.size());
        for (const auto &item : items)
            out.push_back({idOf(item), labelOf(item)});
        return out;
    }

private:
    std::function<QString(const T &)> _labelOf;
    std::function<QString(const T &)> _idOf;
};

// Chips over a live list of lookup records: the selected first (in the stream's order), then the
// others by label; 10 at most until "show more" is pressed.
class FilterLookupMultiSelectBase : public QWidget {
    Q_OBJECT
public:
    static constexpr int collapsedCount = 10;
    using Source = std::function<WatchSubscription(std::function<void(std::vector<FilterPickItem>)> onItems)>;

    FilterLookupMultiSelectBase(Source source, QStringList selectedIds, std::function<void(QStringList)> onChange,
                                QString emptyText, QWidget *parent = nullptr);

    void setSelectedIds(QStringList ids);
    QStringList selectedIds() const { return _selected; }
    bool showsAll() const { return _showAll; }
    // The labels of the chips shown, in order, and the show-more chip (null when there is none).
    QStringList shownLabels() const;
    FilterChip *chipFor(const QString &id) const;
    FilterChip *showMoreChip() const { return _more; }
    bool showsEmptyText() const;

protected:
    void changeEvent(QEvent *event) override;

private:
    void _rebuild();
    std::optional<std::vector<FilterPickItem>> _latest;
    QStringList _selected;
    std::function<void(QStringList)> _onChange;
    QString _emptyText;
    bool _showAll = false;
    FlowLayout *_flow;
    FilterChip *_more = nullptr;
    WatchSubscription _subscription;
};

template <typename T> class FilterLookupMultiSelect : public FilterLookupMultiSelectBase {
public:
    using ItemsSource = std::function<WatchSubscription(std::function<void(std::vector<T>)> onItems)>;

    FilterLookupMultiSelect(ItemsSource source, std::function<QString(const T &)> labelOf,
                            std::function<QString(const T &)> idOf, QStringList selectedIds,
                            std::function<void(QStringList)> onChange, QString emptyText, QWidget *parent = nullptr)
        : FilterLookupMultiSelectBase(
              [source, labelOf, idOf](std::function<void(std::vector<FilterPickItem>)> onItems) {
                  return source([onItems, labelOf, idOf](std::vector<T> items) {
                      std::vector<FilterPickItem> out;
                      out.reserve(items.size());
                      for (const auto &item : items)
                          out.push_back({idOf(item), labelOf(item)});
                      onItems(std::move(out));
                  });
              },
              std::move(selectedIds), std::move(onChange), std::move(emptyText), parent)
    {
    }
};

} // namespace velmora
