#pragma once

// A signed-in session for the contact export sheet and the CSV screens, whose share sheet records
// what it is offered (and fails when told to) instead of opening a dialog.

#include "core/db/app_database.h"
#include "core/db/database_test_support.h"
#include "features/contacts/data/file_share_sheet.h"
#include "features/pos/data/system_print_dialog.h"
#include "shared/widgets/v_toast.h"
#include "support/ui/session_fixture.h"
#include "support/ui/settle.h"

#include <QBuffer>
#include <QFile>
#include <QPdfWriter>

#include <memory>
#include <vector>

namespace velmora::test {

class RecordingShareSheet final : public FileShareSheet {
public:
    std::vector<Request> requests;
    std::vector<QByteArray> bytes; // the file's content when it was offered
    std::optional<QString> failure;
    QCoro::Task<bool> share(Request request) override
    {
        QFile f(request.filePath);
        bytes.push_back(f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray());
        requests.push_back(std::move(request));
        if (failure)
            throw ShareException(*failure);
        co_return true;
    }
};

// Prints every page it is given into a PDF of its own, as a printer to a file would.
class RecordingPrintDialog final : public SystemPrintDialog {
public:
    QStringList jobs;
    QByteArray printed;
    QCoro::Task<bool> open(QString jobName, QPageSize pageSize, PaintPage paintPage, std::shared_ptr<CancelToken>) override
    {
        jobs << jobName;
        QBuffer buffer(&printed);
        buffer.open(QIODevice::WriteOnly);
        {
            QPdfWriter writer(&buffer);
            writer.setPageSize(pageSize);
            paintPage(writer);
        }
        co_return true;
    }
};

inline SessionFixture::Options contactUiOptions(const QString &language, std::shared_ptr<RecordingShareSheet> sheet,
                                                std::shared_ptr<RecordingPrintDialog> printer)
{
    SessionFixture::Options options{.language = language, .width = 1000, .height = 760};
    options.overrides.push_back(fileShareSheetProvider.overrideWithValue(std::shared_ptr<FileShareSheet>(sheet)));
    options.overrides.push_back(systemPrintDialogProvider.overrideWithValue(std::shared_ptr<SystemPrintDialog>(printer)));
    return options;
}

class ContactUiFixture : public SessionFixture {
public:
    explicit ContactUiFixture(const QString &language = QStringLiteral("en"),
                              std::shared_ptr<RecordingShareSheet> sheet = std::make_shared<RecordingShareSheet>(),
                              std::shared_ptr<RecordingPrintDialog> printer = std::make_shared<RecordingPrintDialog>())
        : SessionFixture(contactUiOptions(language, sheet, printer)), shareSheet(std::move(sheet)), printDialog(std::move(printer))
    {
    }

    std::shared_ptr<AppDatabase> db() { return scope().read(appDatabaseProvider); }
    void exec(const QString &sql, SqlArgs args = {}) { finish(db()->customStatement(sql, std::move(args))); }

    // A page laid over the router's view, as the contact list pushes one.
    template <typename T> T *show()
    {
        auto *page = new T(window());
        page->setGeometry(window()->rect());
        page->show();
        page->raise();
        settle(2);
        return page;
    }

    // Wakes the watched queries of the tables the contact screens read, as a write of the program
    // would.
    void write(const QString &sql, SqlArgs args = {})
    {
        result(db()->customUpdate(sql, std::move(args),
                                  {"contacts", "accounts", "vouchers", "voucher_items", "orders", "order_items", "purchase_orders",
                                   "purchase_order_items", "purchase_invoices", "purchase_invoice_items", "products", "sync_queue"}));
    }
    void addContact(const QString &id, const QString &name, bool customer, bool supplier = false, bool employee = false,
                    double balance = 0.0)
    {
        write(QStringLiteral("INSERT INTO contacts (id, name, is_customer, is_supplier, is_employee, balance) VALUES (?, ?, ?, ?, ?, ?)"),
              {id, name, customer, supplier, employee, balance});
    }
    // The receivable and payable control accounts and a cash account.
    void addChart()
    {
        write(QStringLiteral("INSERT INTO accounts (id, code, name, type, nature, default_for) VALUES "
                             "('ar', 'AR', 'Receivable', 'asset', 'debit', 'accounts_receivable'), "
                             "('ap', 'AP', 'Payable', 'liability', 'credit', 'accounts_payable'), "
                             "('cash', 'CASH', 'Cash', 'asset', 'debit', NULL)"));
    }
    // An approved voucher of the contact with one line on the control account (and its other side
    // on cash).
    void addVoucher(const QString &id, const QString &contactId, const QString &type, const QString &number, const QString &account,
                    double debit, double credit, const QDateTime &date, const QString &description = QString(),
                    const QString &status = QStringLiteral("approved"))
    {
        write(QStringLiteral("INSERT INTO vouchers (id, voucher_number, type, status, contact_id, description, total_amount, voucher_date, "
                             "created_at, synced) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, 1)"),
              {id, number, type, status, contactId, description.isEmpty() ? SqlValue() : SqlValue(description), std::max(debit, credit), date,
               date});
        write(QStringLiteral("INSERT INTO voucher_items (id, voucher_id, account_id, account_name, debit, credit) VALUES (?, ?, ?, '', ?, ?)"),
              {QString(id + QStringLiteral("-1")), id, account, debit, credit});
        write(QStringLiteral("INSERT INTO voucher_items (id, voucher_id, account_id, account_name, debit, credit) VALUES (?, ?, 'cash', '', ?, ?)"),
              {QString(id + QStringLiteral("-2")), id, credit, debit});
    }

    QString lastToast() const
    {
        const auto toasts = window()->findChildren<VToast *>();
        return toasts.isEmpty() ? QString() : toasts.last()->message();
    }

    std::shared_ptr<RecordingShareSheet> shareSheet;
    std::shared_ptr<RecordingPrintDialog> printDialog;
};

} // namespace velmora::test
