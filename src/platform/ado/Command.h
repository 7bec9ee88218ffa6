#pragma once

#include "AdoTypes.h"
#include "Parameter.h"

#include <QList>
#include <memory>

namespace ado {

class Connection;
class Recordset;

// A command: text (CommandType 1, "?" marks take the parameters in order) or stored
// procedure (CommandType 4, SQL Server only: the embedded database refuses it).
class Command
{
public:
    void setActiveConnection(Connection *connection) { m_connection = connection; }
    Connection *ActiveConnection() const { return m_connection; }
    QString CommandText() const { return m_text; }
    void setCommandText(const QString &text) { m_text = text; }
    int CommandType() const { return m_type; }
    void setCommandType(int type) { m_type = type; }

    static Parameter CreateParameter(const QString &name = {}, int type = adEmpty,
                                     int direction = adParamInput, qint64 size = 0,
                                     const rt::Variant &value = {});
    QList<Parameter> &Parameters() { return m_parameters; }
    Parameter &Parameters(const QString &name); // raises 3265 when not there

    // An open record set when the statement returns columns; a closed one otherwise and
    // always with adExecuteNoRecords.
    std::unique_ptr<Recordset> Execute(qint64 *recordsAffected = nullptr, int options = -1);

private:
    Connection *m_connection = nullptr;
    QString m_text;
    int m_type = adCmdUnspecified;
    QList<Parameter> m_parameters;
};

} // namespace ado
