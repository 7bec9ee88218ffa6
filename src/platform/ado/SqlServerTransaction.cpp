/*
 * Supplies the Transact-SQL text for each transaction step and a probe whose one-row answer isOpen
 * reads; no function keeps state, so the caller sends the texts in the order it needs.
 */
#include "SqlServerTransaction.h"

namespace ado {

QString SqlServerTransaction::begin()
{
    return QStringLiteral("BEGIN TRANSACTION");
}

QString SqlServerTransaction::commit()
{
    return QStringLiteral("COMMIT TRANSACTION");
}

QString SqlServerTransaction::rollback()
{
    return QStringLiteral("IF @@TRANCOUNT > 0 ROLLBACK TRANSACTION");
}

QStringList SqlServerTransaction::savepoint(Backend::SavepointStep step, int level)
{
    // Level 2 gives SAVE TRANSACTION nivel2, so each nesting level rolls back to a mark of its
    // own.
    const QString name = QStringLiteral("nivel%1").arg(level);
    switch (step) {
    case Backend::SavepointStep::Set:
        return {QStringLiteral("SAVE TRANSACTION ") + name};
    case Backend::SavepointStep::RollBack:
        return {QStringLiteral("ROLLBACK TRANSACTION ") + name};
    case Backend::SavepointStep::Release:
        break;
    }
    return {};
}

QString SqlServerTransaction::state()
{
    return QStringLiteral("SELECT @@TRANCOUNT, XACT_STATE()");
}

bool SqlServerTransaction::isOpen(const ResultTable &state)
{
    if (state.rows.isEmpty() || state.rows.first().size() < 2)
        return false;
    const QList<rt::Variant> &row = state.rows.first();
    // Both columns must agree: a count of 1 with XACT_STATE() -1 reads as not open.
    return row[0].toInt32() > 0 && row[1].toInt32() == 1;
}

} // namespace ado
