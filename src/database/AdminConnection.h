#pragma once

#include "platform/ado/Connection.h"

#include <QString>

namespace database {

class CSql;

// A CSql member's own connection: the program-wide server, login and password, 30 seconds to
// open. By default a failure to open is no error (the statements then fail); Raise makes it
// raise the server's number and text. The connection closes when the scope ends.
class AdminConnection : public ado::Connection
{
public:
    enum class OnFailure { Continue, Raise };

    explicit AdminConnection(const CSql &sql, const QString &database = QStringLiteral("master"),
                             OnFailure onFailure = OnFailure::Continue);
    AdminConnection(const AdminConnection &) = delete;
    AdminConnection &operator=(const AdminConnection &) = delete;

    bool opened() const { return m_opened; }

private:
    bool m_opened = false;
};

} // namespace database
