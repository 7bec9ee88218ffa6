#pragma once

#include "platform/ado/ResultTable.h"

#include <QHash>
#include <QList>
#include <QMutex>
#include <QPair>
#include <QRegularExpression>
#include <QStringList>
#include <deque>
#include <memory>

namespace testing_support {

// A stand-in server for tests: it records every statement text (and the values bound to
// it) in order, and answers from a table of exact texts or patterns. A rule holds one or
// more answers; they are given in turn and the last one repeats. A statement that no rule
// matches succeeds with no rows.
class ScriptedDatabase
{
public:
    struct Answer
    {
        QList<ado::ResultTable> results; // one per statement result (NextRecordset)
        int errorNumber = 0; // non-zero: the statement fails with this number and text
        QString errorText;
        QList<rt::Variant> outputs; // output parameters of a procedure call, in order
        // The failure also ends the session's whole transaction, savepoints included, as
        // SQL Server does for a deadlock victim, a lost connection or a severe error.
        bool endsTransaction = false;
    };

    // Answers built for the common cases.
    static Answer rows(const QStringList &columns, const QList<QList<rt::Variant>> &rows);
    static Answer empty(const QStringList &columns);
    static Answer error(int number, const QString &text);
    // A failure that ends the whole transaction it happens in.
    static Answer endingTransaction(int number, const QString &text);
    static Answer affected(qint64 count);

    void on(const QString &exactText, Answer answer);
    // A regular expression, case ignored; the same pattern again adds an answer to its turn.
    void onPattern(const QString &pattern, Answer answer);
    // Makes the next transaction step of this kind fail with the answer's error: "begin",
    // "commit", "rollback", "savepoint", "release" or "rollback to". Each call fails one step.
    void failStep(const QString &step, Answer answer);
    // Makes opening fail (number 0: opening succeeds).
    void failOpen(int number, const QString &text);
    // Makes opening one database fail (case ignored); the others open.
    void failOpenOf(const QString &database, int number, const QString &text);
    // Opening as this login then needs this password (integrated security needs none).
    void setPassword(const QString &login, const QString &password);
    // The login of each successful opening, in order (empty: integrated security).
    QStringList openLogins() const;

    QStringList statements() const;
    QList<QList<ado::BoundValue>> boundValues() const;
    void clearRecorded();
    int openCount() const;
    int transactionDepth() const;
    // "begin", "commit", "rollback", and "savepoint N", "release N", "rollback to N" for
    // the levels nested inside, in order; "ended" where a failure ended the transaction.
    QStringList transactionLog() const;
    // The statements that the sessions' transaction steps sent, in order, as SQL Server gets
    // them ("BEGIN TRANSACTION", "SAVE TRANSACTION nivel2", ...).
    QStringList transactionStatements() const;
    // Everything in order: statements as sent, and "<open database>", "<close>",
    // "<begin>", "<commit>", "<rollback>" for what the sessions did.
    QStringList log() const;

    // Registry: "Data Source=scripted:<name>" opens the database registered under name. The
    // first registration adds the "scripted:" backend to the data layer's BackendRegistry.
    static void registerDatabase(const QString &name, std::shared_ptr<ScriptedDatabase> db);
    static void unregisterDatabase(const QString &name);
    static std::shared_ptr<ScriptedDatabase> find(const QString &name);

    // Used by the backend.
    Answer answerFor(const QString &sql, const QList<ado::BoundValue> &binds);
    void noteOpen(const QString &database, const QString &login, const QString &password,
                  int *errorNumber, QString *errorText);
    void noteClose();
    void noteTransaction(const QString &what);
    void noteTransactionStatement(const QString &statement);
    // The failure injected for this step, if any (errorNumber 0: none).
    Answer stepAnswer(const QString &step);
    qint64 nextIdentity();

private:
    struct Rule
    {
        QString exact;
        QRegularExpression pattern;
        bool isPattern = false;
        std::deque<Answer> answers;
    };
    mutable QMutex m_mutex;
    QList<Rule> m_rules;
    QHash<QString, std::deque<Answer>> m_stepFailures;
    QStringList m_statements;
    QList<QList<ado::BoundValue>> m_binds;
    QStringList m_transactions;
    QStringList m_transactionStatements;
    QStringList m_log;
    QHash<QString, QPair<int, QString>> m_openErrorOf; // by lower-case database name
    QHash<QString, QString> m_passwords; // by lower-case login
    QStringList m_openLogins;
    int m_depth = 0;
    int m_openCount = 0;
    int m_openError = 0;
    QString m_openErrorText;
    qint64 m_identity = 0;
};

} // namespace testing_support
