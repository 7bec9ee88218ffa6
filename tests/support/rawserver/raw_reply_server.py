"""An FTP or SMTP server on 127.0.0.1 that answers one command with bytes given to it.

Usage: raw_reply_server.py ftp|smtp VERB SENT_FILE
The bytes come on standard input, which the caller closes. The server binds port 0, prints
"PORT <n>" and then serves connections (a thread each) until it is ended. The first time VERB
is asked, over all connections, the bytes are the answer, written exactly as given; for an FTP
listing verb (LIST, NLST, MLSD) they are the listing, sent on the data connection. Every other
command gets a plain answer, enough to log in, list, ask a size and send a mail. Every byte
written on a control connection is first appended to SENT_FILE. Every wait is bounded, so a
client that stops answering never keeps a thread.
"""

import socket
import sys
import threading

IDLE_SECONDS = 30
LISTINGS = (b"LIST", b"NLST", b"MLSD")

FTP_ANSWERS = {
    b"USER": b"331 password please\r\n",
    b"PASS": b"230 logged in\r\n",
    b"PWD": b'257 "/" is the current folder\r\n',
    b"CWD": b"250 folder changed\r\n",
    b"TYPE": b"200 type set\r\n",
    b"SIZE": b"213 5\r\n",
    b"MDTM": b"213 20240102030405\r\n",
    b"REST": b"350 restarting\r\n",
    b"DELE": b"250 removed\r\n",
    b"RNFR": b"350 ready for the new name\r\n",
    b"RNTO": b"250 renamed\r\n",
    b"NOOP": b"200 ok\r\n",
    b"QUIT": b"221 goodbye\r\n",
}

SMTP_ANSWERS = {
    b"EHLO": b"250-raw\r\n250 8BITMIME\r\n",
    b"HELO": b"250 raw\r\n",
    b"MAIL": b"250 sender ok\r\n",
    b"RCPT": b"250 recipient ok\r\n",
    b"DATA": b"354 go ahead\r\n",
    b"NOOP": b"250 ok\r\n",
    b"RSET": b"250 ok\r\n",
    b"QUIT": b"221 goodbye\r\n",
}

output_lock = threading.Lock()
hostile_left = [1]
sent_file = None


def take_hostile_turn():
    """True for the one command, over all connections, that gets the given bytes."""
    with output_lock:
        if not hostile_left[0]:
            return False
        hostile_left[0] = 0
        return True


def send(conn, data):
    with output_lock:
        sent_file.write(data)
        sent_file.flush()
    conn.sendall(data)


class Session:
    def __init__(self, conn, protocol, verb, hostile):
        self.conn = conn
        self.protocol = protocol
        self.verb = verb
        self.hostile = hostile
        self.passive = None  # the listening socket of an FTP data connection

    def listing(self, command, hostile_now):
        if command == b"MLSD" and not hostile_now:
            send(self.conn, b"502 not implemented\r\n")
            return
        if self.passive is None:
            send(self.conn, b"425 use EPSV first\r\n")
            return
        send(self.conn, b"150 listing follows\r\n")
        passive, self.passive = self.passive, None
        try:
            data, _ = passive.accept()
            with data:
                if hostile_now:
                    data.sendall(self.hostile)
        finally:
            passive.close()
        send(self.conn, b"226 listing sent\r\n")

    def passive_mode(self):
        if self.passive is not None:
            self.passive.close()
        self.passive = socket.socket()
        self.passive.settimeout(IDLE_SECONDS)
        self.passive.bind(("127.0.0.1", 0))
        self.passive.listen(1)
        port = self.passive.getsockname()[1]
        send(self.conn, b"229 Entering Extended Passive Mode (|||%d|)\r\n" % port)

    def serve(self):
        answers = FTP_ANSWERS if self.protocol == "ftp" else SMTP_ANSWERS
        reader = self.conn.makefile("rb")
        try:
            send(self.conn, b"220 raw server ready\r\n")
            while True:
                line = reader.readline(65536)
                if not line:
                    return
                command = line.split(b" ", 1)[0].strip().upper()
                hostile_now = command == self.verb and take_hostile_turn()
                if self.protocol == "ftp" and command == b"EPSV":
                    self.passive_mode()
                elif self.protocol == "ftp" and command in LISTINGS:
                    self.listing(command, hostile_now)
                elif hostile_now:
                    send(self.conn, self.hostile)
                else:
                    send(self.conn, answers.get(command, b"502 not implemented\r\n"))
                if self.protocol == "smtp" and command == b"DATA" and not hostile_now:
                    # The message, up to its lone dot.
                    while True:
                        data = reader.readline(1 << 20)
                        if not data or data in (b".\r\n", b".\n"):
                            break
                    send(self.conn, b"250 queued\r\n")
                if command == b"QUIT":
                    return
        except OSError:
            return
        finally:
            if self.passive is not None:
                self.passive.close()
            reader.close()
            self.conn.close()


def main():
    global sent_file
    protocol, verb = sys.argv[1], sys.argv[2].encode().upper()
    sent_file = open(sys.argv[3], "ab")
    hostile = sys.stdin.buffer.read()
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(8)
    print("PORT", listener.getsockname()[1], flush=True)
    while True:
        conn, _ = listener.accept()
        conn.settimeout(IDLE_SECONDS)
        session = Session(conn, protocol, verb, hostile)
        threading.Thread(target=session.serve, daemon=True).start()


if __name__ == "__main__":
    main()
