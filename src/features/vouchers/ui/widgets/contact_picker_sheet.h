#pragma once

// A contact picked from a searchable sheet: the customers of a quick receipt, the suppliers of a
// quick payment, or every contact of a journal entry. The list follows the contacts table live;
// each change of the search text runs the query again.
//
//     auto picking = ContactPickerSheet::show(this, ContactType::customer,
//         {ctx.text("Select Customer", "اختر عميل"), ctx.text("No customers found", "لا يوجد عملاء")});
//     const std::optional<Contact> contact = co_await picking;

#include "core/db/query_executor.h"
#include "core/db/tables/contacts_table.h"

#include <QAbstractListModel>
#include <QCoroTask>
#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

class QLineEdit;
class QListView;
class QStackedWidget;

namespace velmora {

class VIconButton;

// The letter of a contact's round badge: the name's first character in upper case, "?" without one.
QString contactAvatarLetter(const QString &name);

class ContactSheetModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { PhoneRole = Qt::UserRole + 1, LetterRole };
    using QAbstractListModel::QAbstractListModel;
    void setContacts(std::vector<Contact> contacts);
    const std::vector<Contact> &contacts() const { return _contacts; }
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    std::vector<Contact> _contacts;
};

class ContactPickerSheet : public QWidget {
    Q_OBJECT
public:
    struct Texts {
        QString title;
        QString empty;
    };

    // `type` is one of ContactType's keys, or none for every contact.
    ContactPickerSheet(std::optional<QString> type, Texts texts, QWidget *parent = nullptr);
    ~ContactPickerSheet() override;

    static QCoro::Task<std::optional<Contact>> show(QWidget *context, std::optional<QString> type, Texts texts);

    QLineEdit *searchBox() const { return _search; }
    bool isLoading() const { return !_loaded; }
    bool showsEmpty() const;
    QStringList listedNames() const;
    void choose(int row);

private:
    void _query(const QString &text);
    void _show(std::vector<Contact> contacts);

    std::optional<QString> _type;
    QLineEdit *_search;
    VIconButton *_clear;
    QStackedWidget *_body;
    QListView *_list;
    ContactSheetModel *_model;
    QWidget *_empty;
    bool _loaded = false;
    WatchSubscription _subscription;
};

} // namespace velmora
