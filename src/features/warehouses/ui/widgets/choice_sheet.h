#pragma once

// A bottom sheet that lists a few choices under a title, the current one marked; choosing a row
// closes the sheet with the row's position. The warehouse pickers and the cart's unit picker use it.

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

namespace velmora {

struct ChoiceSheetRow {
    QString title;
    QString subtitle; // empty: none
    QString badge;    // a small tag on the far side; empty: none
    bool chosen = false;
};

class ChoiceSheet : public QWidget {
    Q_OBJECT
public:
    ChoiceSheet(const QString &title, QList<ChoiceSheetRow> rows, QWidget *parent = nullptr);

    QString title() const { return _title; }
    const QList<ChoiceSheetRow> &rows() const { return _rows; }
    // The position of the marked row, or -1.
    int chosenIndex() const;
    // Closes the sheet with that position.
    void choose(int index);

private:
    QString _title;
    QList<ChoiceSheetRow> _rows;
};

// Opens the sheet over the context's window; none when it is dismissed.
QCoro::Task<std::optional<int>> showChoiceSheet(QWidget *context, ChoiceSheet *sheet);

} // namespace velmora
