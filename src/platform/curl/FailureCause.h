#pragma once

#include <QString>
#include <curl/curl.h>

namespace platform {

// Why a conversation with a server failed, as the log gives it on the line under the system's
// own: the cause in Portuguese, the server in brackets, then " — " and the technical text the
// cause was read from (the server's reply, or the network's error), for whoever has to look
// further: "O servidor recusou a ligação (127.0.0.1:2121) — Couldn't connect to server…".
namespace FailureCause {

// What went wrong on the way to the server or on the connection itself (the name, the
// connection, a timeout, a dropped line, the secure connection, a refused login), from
// libcurl's code and the system's error number of the connection; empty for anything else.
QString ofNetwork(CURLcode code, long osErrno);

// A local file that could not be read or written, from its error text: a full disk is told
// as such.
QString ofLocalFile(const QString &errorText);

// The line itself. The password, when the technical text echoes it, never goes further.
QString line(const QString &cause, const QString &server, const QString &technical,
             const QString &password);

} // namespace FailureCause

} // namespace platform
