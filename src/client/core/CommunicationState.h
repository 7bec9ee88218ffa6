#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

namespace ado {
class Connection;
}

namespace dravik {

class CycleContext;

// The outcome of the transfer server connections and of each transfer, kept in the one-row
// table Actividade, and mailed once when a run of failures starts and once when it is over.
// A cycle that could not open the site database at all is such a failure too: the head office
// needs most to hear of a site whose database is gone or whose disk is full.
//
// The cycles report every event as it happens; whether a failure is over can only be told
// once the whole cycle is known, so the recovery mail waits for EndCycleCommunicationState.
// A failure that the row still holds when the program starts counts as mailed, so its
// recovery is mailed even across a restart. Used from the thread that runs the cycles, one
// cycle at a time.
class CommunicationState
{
public:
    // Writes the outcome to Actividade (1 and the text cut to the column's 50 characters,
    // or 0 and '', except after a failure in the same cycle, which stands); after a failure,
    // mails the text in full, then the site's client codes and the cause (the line the log
    // has under the failure, when the caller has one), when no failure mail went out since
    // the last recovery, unless it is a document's failure that was mailed already in this
    // run. A database that cannot be opened shows the critical message and writes nothing; a
    // failure's mail still goes, with the codes last read in this run, if any.
    void RecordCommunicationState(CycleContext &context, bool failed, const QString &text,
                                  const QString &cause = {});

    // The end of a cycle. When no step of it could open the database, that is the cycle's
    // failure: mailed as above ("Conecção: " number " - " text, then its cause), nothing
    // written. Otherwise, when this cycle reported no failure and either a success or, with
    // the database open, nothing at all (no step needed the server), a failure the row holds
    // is replaced by success, and a failure mailed earlier has its recovery mailed (SMTP
    // settings complete) and FalhaComunicada cleared. A cycle cut short by an end asked
    // (`stopped`) that reported nothing shows nothing of the server: it ends no failure.
    // Starts the record of the next cycle.
    void EndCycleCommunicationState(CycleContext &context, bool stopped = false);
    // The same with a context made for the call alone (a step run on its own).
    void EndCycleCommunicationState(CycleContext &&context, bool stopped = false)
    {
        EndCycleCommunicationState(context, stopped);
    }

    // Characters of Erro_Comunicacao_Descricao; the mail carries the whole text.
    static constexpr int kDescriptionLength = 50;

    // What a failure text says failed, without the moment the cycles end it with; a text
    // that names a transfer file last is that document's failure.
    static QString FailureWithoutMoment(const QString &text);

private:
    // The row as the program found it: a failure there was reported before this run.
    void takeOverEarlierFailure(ado::Connection &conn);
    // Whether a failure is mailed now (a document's, without its moment, when it is one).
    bool mailIsDue(const CycleContext &context, bool document, const QString &what) const;
    // Mails the failure when it is due; `document` names a document's failure.
    void mailFailure(const CycleContext &context, const QString &text, const QString &cause,
                     const QString &document);

    bool m_failureInCycle = false;
    bool m_successInCycle = false;
    bool m_rowRead = false;
    // Whether the row was last written (or found) with a failure.
    bool m_rowHoldsFailure = false;
    // The site's client codes as last read for a mail in this run.
    QStringList m_siteCodes;
    // The document failures mailed in this run, without their moments.
    QSet<QString> m_documentsMailed;
};

// The program's one record, used by the transfer cycles and the cycle frame. It belongs to
// the cycles' thread: the window's thread never touches it once the worker runs.
CommunicationState &communicationState();

inline void RecordCommunicationState(CycleContext &context, bool failed, const QString &text,
                                     const QString &cause = {})
{
    communicationState().RecordCommunicationState(context, failed, text, cause);
}

inline void EndCycleCommunicationState(CycleContext &context, bool stopped = false)
{
    communicationState().EndCycleCommunicationState(context, stopped);
}

inline void EndCycleCommunicationState(CycleContext &&context, bool stopped = false)
{
    communicationState().EndCycleCommunicationState(context, stopped);
}

} // namespace dravik
