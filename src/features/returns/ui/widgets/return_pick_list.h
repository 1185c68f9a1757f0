#pragma once

// The rows of a return picker: a title and an optional line under it, tapped to choose one. Drawn
// by a delegate over a model, so a catalogue of many thousand products stays one widget.

#include <QListView>
#include <QString>

#include <vector>

namespace velmora {

struct ReturnPickRow {
    QString title;
    QString subtitle; // empty: none
    int index = -1;   // where the row's record sits in the caller's list
};

class ReturnPickList : public QListView {
    Q_OBJECT
public:
    explicit ReturnPickList(QWidget *parent = nullptr);
    ~ReturnPickList() override;

    void setRows(std::vector<ReturnPickRow> rows);
    int rowCount() const;
    const ReturnPickRow &rowAt(int row) const;
    // As a tap on the row does.
    void pick(int row);

Q_SIGNALS:
    // The caller's index of the row chosen.
    void picked(int index);

private:
    class Model;
    Model *_model;
};

} // namespace velmora
