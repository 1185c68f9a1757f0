#pragma once

// The currency screen's history: the rates one foreign currency had during this run, newest first.
// The history is the repository's, in memory only: each load of the list starts it again.

#include <QWidget>

class QComboBox;
class QStackedWidget;
class QVBoxLayout;

namespace velmora {

class ProviderScope;
class VEmptyState;

class CurrencyHistoryTab : public QWidget {
    Q_OBJECT
public:
    explicit CurrencyHistoryTab(QWidget *parent = nullptr);

    QComboBox *currencyBox() const { return _box; }
    VEmptyState *emptyState() const { return _empty; }
    bool showsEmptyState() const;
    // The shown rows' rates as written, newest first.
    QStringList rateTexts() const;

private:
    void _refresh();

    ProviderScope *_scope;
    bool _rtl = false;
    QComboBox *_box = nullptr;
    QStackedWidget *_body = nullptr;
    QWidget *_rows = nullptr;
    QVBoxLayout *_rowsLayout = nullptr;
    VEmptyState *_empty = nullptr;
};

} // namespace velmora
