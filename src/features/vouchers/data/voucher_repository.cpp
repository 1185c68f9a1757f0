#include "features/vouchers/data/voucher_repository.h"

#include "core/db/database_error.h"
#include "core/db/ledger_values.h"
#include "core/db/row_support.h"
#include "core/db/tables/vouchers_table.h"
#include "core/platform/debug_log.h"
#include "core/platform/exception_text.h"
#include "core/platform/scope_reader.h"
#include "core/platform/uuid.h"
#include "core/sync/number_pool_service.h"
#include "core/utils/money.h"
#include "features/vouchers/data/voucher_balance.h"

#include <exception>

namespace velmora {

namespace {

const QString kComponent = QStringLiteral("VoucherRepo");

// Voucher lines are in the base currency, counted in hundredths.
constexpr int kVoucherScale = Money::kDefaultScale;

// A statement whose failure must not cost the voucher: the link and key columns come from upgrade
// steps that a damaged file may lack.
QCoro::Task<void> bestEffort(Transaction tx, QString sql, SqlArgs args, QString failureText)
{
    try {
        auto run = tx.customStatement(sql, args);
        co_await run;
    } catch (const DatabaseException &) {
        debugLog(kComponent, failureText + exceptionText(std::current_exception()));
    }
}

QCoro::Task<void> writeApprovedIn(Transaction tx, PreparedVoucher v)
{
    // Stored synced and with its key in the same transaction: an approved local voucher left
    // unsynced would read as one still to be sent, and the server would book the sale twice.
    const VouchersCompanion header = VouchersCompanion::insert(
        v.id, v.number, v.type, v.voucherDate,
        {.status = VoucherStatus::approved,
         .contactId = v.contactId,
         .description = v.description,
         .totalAmount = v.totalAmount,
         .synced = true,
         .createdAt = v.createdAt});
    auto insert = tx.into(tableOf<VouchersTable>()).insert(header);
    co_await insert;

    if (v.links.orderId) {
        auto link = bestEffort(tx, QStringLiteral("UPDATE vouchers SET order_id = ? WHERE id = ?"), {*v.links.orderId, v.id},
                               QStringLiteral("order_id link persist failed: "));
        co_await link;
    }
    if (v.links.returnRef) {
        auto link = bestEffort(tx, QStringLiteral("UPDATE vouchers SET return_ref = ? WHERE id = ?"),
                               {*v.links.returnRef, v.id}, QStringLiteral("return_ref link persist failed: "));
        co_await link;
    }

    std::vector<VoucherItemsCompanion> lines;
    lines.reserve(v.items.size());
    for (const auto &item : v.items) {
        lines.push_back(VoucherItemsCompanion::insert(newUuidV4(), v.id, item.accountId, item.accountName,
                                                      {.debit = item.debit,
                                                       .credit = item.credit,
                                                       .description = item.description,
                                                       .costCenterId = item.costCenterId,
                                                       .currencyId = item.currencyId,
                                                       .exchangeRate = item.exchangeRate,
                                                       .amountCurrency = item.amountCurrency}));
    }
    auto insertLines = tx.into(tableOf<VoucherItemsTable>()).insertAll(lines);
    co_await insertLines;

    for (const auto &item : v.items) {
        auto moving = moveAccountBalance(tx, item.accountId, item.debit, item.credit);
        const std::optional<AccountBalanceMove> move = co_await moving;
        // A sale is never refused for the till's balance; the line says where it went wrong.
        if (move && move->code.startsWith(QStringLiteral("111")) && move->newBalance < -0.001) {
            debugLog(kComponent, QStringLiteral("WARNING cash account ") + move->code + QStringLiteral(" would go negative: ")
                                     + dbText(move->newBalance) + QStringLiteral(" (skipping balance check for POS)"));
        }
    }

    auto key = bestEffort(tx, QStringLiteral("UPDATE vouchers SET idempotency_key = ? WHERE id = ?"),
                          {v.idempotencyKey, v.id}, QStringLiteral("idempotency_key persist failed: "));
    co_await key;
}

} // namespace

VoucherValidationException::VoucherValidationException(QString message)
    : std::runtime_error(QString(QStringLiteral("VoucherValidationException: ") + message).toStdString())
    , _message(std::move(message))
{
}

VoucherUnbalancedException::VoucherUnbalancedException(double debitTotal, double creditTotal)
    : std::runtime_error(QString(QStringLiteral("VoucherUnbalancedException: debit=") + dbText(debitTotal)
                                 + QStringLiteral(", credit=") + dbText(creditTotal))
                             .toStdString())
    , _debit(debitTotal)
    , _credit(creditTotal)
{
}

VoucherRepository::VoucherRepository(DatabaseReader database, NumberPoolReader numberPool, std::shared_ptr<Clock> clock)
    : _database(std::move(database))
    , _numberPool(std::move(numberPool))
    , _clock(std::move(clock))
{
}

std::shared_ptr<AppDatabase> VoucherRepository::_db() const
{
    auto db = _database ? _database() : nullptr;
    if (!db)
        throw DatabaseException(QStringLiteral("VoucherRepository: the database is closed"));
    return db;
}

void VoucherRepository::validate(const std::vector<VoucherItemInput> &items)
{
    if (items.empty())
        throw VoucherValidationException(QStringLiteral("Voucher must have at least one item"));
    // Each line's amounts become money here, in the base currency's hundredths; the sums are then
    // exact, and a voucher balances only when they are equal to the minor unit.
    Money debit = Money::zero(kVoucherScale);
    Money credit = Money::zero(kVoucherScale);
    for (const auto &item : items) {
        debit += Money::fromDouble(item.debit, kVoucherScale);
        credit += Money::fromDouble(item.credit, kVoucherScale);
    }
    if (debit != credit)
        throw VoucherUnbalancedException(debit.toDouble(), credit.toDouble());
    if (!debit.isPositive())
        throw VoucherValidationException(QStringLiteral("Voucher total amount must be > 0"));
}

QCoro::Task<QString> VoucherRepository::getNextVoucherNumber(QString type)
{
    std::shared_ptr<NumberPoolService> pool = _numberPool ? _numberPool() : nullptr;
    if (pool) {
        try {
            auto issue = numberOrPlaceholder(pool, QStringLiteral("voucher"), type);
            const std::optional<QString> number = co_await issue;
            if (number)
                co_return *number;
        } catch (...) {
            debugLog(kComponent, QStringLiteral("number pool failed, using placeholder: ") + exceptionText(std::current_exception()));
        }
    }
    co_return draftVoucherNumber(type);
}

QCoro::Task<PreparedVoucher> VoucherRepository::prepareApproved(std::optional<QString> contactId,
                                                                std::optional<QString> description,
                                                                std::vector<VoucherItemInput> items, QString type,
                                                                QDateTime voucherDate, double totalAmount,
                                                                VoucherLinks links)
{
    validate(items);
    PreparedVoucher v;
    v.id = newUuidV4();
    auto numbering = getNextVoucherNumber(type);
    v.number = co_await numbering;
    v.type = type;
    v.contactId = std::move(contactId);
    v.description = std::move(description);
    v.items = std::move(items);
    v.voucherDate = voucherDate;
    v.createdAt = _clock->now();
    v.totalAmount = totalAmount;
    v.links = links;
    v.idempotencyKey = newUuidV4();
    co_return v;
}

QCoro::Task<void> VoucherRepository::writeApproved(Transaction tx, PreparedVoucher voucher)
{
    const std::optional<QString> orderId = voucher.links.orderId;
    auto write = writeApprovedIn(tx, std::move(voucher));
    co_await write;
    debugLog(kComponent, QStringLiteral("createApproved LOCAL-ONLY (order=") + orderId.value_or(QStringLiteral("null"))
                             + QStringLiteral(") — not enqueued"));
}

QCoro::Task<QString> VoucherRepository::createApproved(std::optional<QString> contactId,
                                                       std::optional<QString> description,
                                                       std::vector<VoucherItemInput> items, QString type,
                                                       QDateTime voucherDate, double totalAmount, VoucherLinks links)
{
    auto prepare = prepareApproved(std::move(contactId), std::move(description), std::move(items), std::move(type),
                                   voucherDate, totalAmount, std::move(links));
    const PreparedVoucher v = co_await prepare;
    auto db = _db();
    auto write = db->transaction("VoucherRepository.createApproved", &writeApproved, v);
    co_await write;
    co_return v.id;
}

std::shared_ptr<VoucherRepository> makeVoucherRepository(Ref &ref)
{
    return std::make_shared<VoucherRepository>(scopeReader(ref, appDatabaseProvider), scopeReader(ref, numberPoolServiceProvider),
                                               ref.read(clockProvider));
}

} // namespace velmora
