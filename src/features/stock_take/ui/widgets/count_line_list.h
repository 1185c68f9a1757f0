#pragma once

// The lines of a stock take count: the cards that take the counts, the list that builds them only
// while in view, and what keeps a count typed from being replaced by an older one coming back.

#include "core/db/tables/stock_takes_table.h"
#include "shared/widgets/row_placing_area.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QWidget>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace velmora {

class StepperButton;
class VMonoText;
class VText;
class VTextField;
class VariancePill;

// The counts written but not yet seen back from the store, per line. Every keystroke writes and the
// store gives all lines back after each write, so while the user types on, the lines that arrive
// carry counts the field has already gone past: 9 arrives while the field reads 987. Those must not
// replace what is typed. A count that comes back is settled together with every count written
// before it; one no write of ours explains is another writer's (a pull) and is shown once our
// writes have finished (the last change made stays, as the store runs them in order).
class CountEchoes {
public:
    void wrote(const QString &itemId, double counted);
    // The write has finished; a failed one will never come back.
    void settled(const QString &itemId, double counted, bool stored);
    // Once per delivery of the lines.
    void observe(const std::vector<StockTakeItem> &lines);
    // What the line's count field should hold: the newest count written while it is still on its
    // way, else the stored one.
    double shown(const QString &itemId, double stored) const;
    bool isPending(const QString &itemId) const { return _pending.count(itemId) > 0; }

private:
    struct Pending {
        std::deque<double> counts; // written and not seen back, oldest first
        int inFlight = 0;          // writes not finished
    };
    void _forgetIfDone(const QString &itemId);
    std::map<QString, Pending> _pending;
};

// One line: its name and system quantity, the steppers round the count field, and its variance.
class CountItemCard : public QWidget {
    Q_OBJECT
public:
    using CountWriter = std::function<void(const QString &itemId, double counted)>;

    // `echoes`, when given, outlives the card.
    CountItemCard(StockTakeItem line, CountWriter write, QWidget *parent = nullptr, const CountEchoes *echoes = nullptr);

    const StockTakeItem &line() const { return _line; }
    // New data for this place in the list: a count the user typed keeps its text (and cursor)
    // when the store gives the same count back.
    void setLine(StockTakeItem line);
    double currentCount() const { return _currentCount; }
    VTextField *countField() const { return _field; }
    // Why the typed count is not taken, as the card shows it; none while it is.
    std::optional<QString> refusal() const;
    StepperButton *minusButton() const { return _minus; }
    StepperButton *plusButton() const { return _plus; }
    VariancePill *variancePill() const { return _pill; }
    QColor outlineColor() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void _setCount(double count);
    void _typed(const QString &text);
    void _showRefusal(const QString &text);
    void _refresh();

    // The line as stored, except while counts of ours are on their way: then the newest of them.
    StockTakeItem _shownLine(StockTakeItem line) const;

    StockTakeItem _line;
    CountWriter _write;
    const CountEchoes *_echoes = nullptr;
    double _currentCount = 0.0;
    VText *_name = nullptr;
    VMonoText *_system = nullptr;
    VText *_refusal = nullptr;
    VTextField *_field = nullptr;
    StepperButton *_minus = nullptr;
    StepperButton *_plus = nullptr;
    VariancePill *_pill = nullptr;
};

// The lines shown, built only while in view: ten thousand lines cost what a screenful does. A card
// keeps its place in the list and is handed whatever line comes to that place.
class CountLineList : public RowPlacingArea {
    Q_OBJECT
public:
    static constexpr int gap = 8;

    // Stores one count; yields whether it was stored.
    using CountStore = std::function<QCoro::Task<bool>(QString itemId, double counted)>;

    CountLineList(CountStore store, QWidget *parent = nullptr);

    // A new delivery of the lines from the store (after the echoes of the counts written are
    // settled against it), or a new selection of them.
    void setLines(std::vector<StockTakeItem> lines);
    // Lines another owner holds: read in place.
    void setLines(std::shared_ptr<const std::vector<StockTakeItem>> lines);
    CountEchoes &echoes() { return _echoes; }
    int lineCount() const { return int(_lines->size()); }
    // The cards built now, in list order.
    QList<CountItemCard *> cards() const;
    int rowHeight() const { return _rowHeight; }

protected:
    void placeRows() override;

private:
    QCoro::Task<void> _store(QString itemId, double counted);

    CountStore _storeCount;
    CountItemCard::CountWriter _write;
    CountEchoes _echoes;
    std::shared_ptr<const std::vector<StockTakeItem>> _lines = std::make_shared<const std::vector<StockTakeItem>>();
    std::vector<CountItemCard *> _cards; // by place, from _first on
    int _first = 0;
    int _rowHeight = 0;
};

} // namespace velmora
