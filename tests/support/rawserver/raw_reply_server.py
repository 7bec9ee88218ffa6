"""An FTP or SMTP server on 127.0.0.1 that answers one command with bytes given to it.

Usage: raw_reply_server.py ftp|smtp VERB SENT_FILE [PREFIX_LENGTH]
The bytes come on standard input, which the caller closes. The server binds port 0, prints
"PORT <n>" and then serves connections (a thread each) until it is ended. The first time VERB
is asked, over all connections, the bytes are the answer, written exactly as given; for an FTP
verb that moves data (LIST, NLST, MLSD, RETR) they are what the data connection carries. Every other
command gets a plain answer, enough to log in, list, fetch and store a file, ask a size, rename,
remove and send a mail.

With PREFIX_LENGTH the bytes go around the plain answers instead: the first PREFIX_LENGTH of
them before, the rest after, the answer to VERB every time it is asked (for a transfer, the
reply that ends it); VERB "*" stands for every reply the server sends, the greeting and the
reply that opens a transfer included.

Every byte written on a control connection is first appended to SENT_FILE. Every wait is
bounded, so a client that stops answering never keeps a thread.
"""

import socket
import sys
import threading

IDLE_SECONDS = 30
LISTINGS = (b"LIST", b"NLST", b"MLSD")
TRANSFERS = LISTINGS + (b"RETR", b"STOR", b"APPE")
# The one file a plain listing shows, as the plain answer to SIZE has it, and its content.
PLAIN_LISTINGS = {
    b"LIST": b"-rw-r--r-- 1 owner group 5 Jan 01 12:00 a.plw\r\n",
    b"NLST": b"a.plw\r\n",
}
PLAIN_FILE = b"hello"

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
# With a prefix length: what goes before and after each reply to the verb.
around = None


def take_hostile_turn():
    """True for the one command, over all connections, that gets the given bytes."""
    with output_lock:
        if around is not None or not hostile_left[0]:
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
        self.command = None  # the one being answered

    def reply(self, data, opening=False):
        """A plain reply, wrapped as the verb asks; opening: it opens a transfer."""
        if around is not None and (self.verb == b"*" or
                                   (self.verb == self.command and not opening)):
            data = around[0] + data + around[1]
        send(self.conn, data)

    def transfer(self, command, hostile_now):
        """A listing, or a file fetched or stored, over the data connection."""
        if command == b"MLSD" and not hostile_now:
            self.reply(b"502 not implemented\r\n")
            return
        if self.passive is None:
            self.reply(b"425 use EPSV first\r\n")
            return
        self.reply(b"150 data follows\r\n", opening=True)
        passive, self.passive = self.passive, None
        try:
            data, _ = passive.accept()
            data.settimeout(IDLE_SECONDS)
            with data:
                if hostile_now:
                    data.sendall(self.hostile)
                elif command == b"RETR":
                    data.sendall(PLAIN_FILE)
                elif command in (b"STOR", b"APPE"):
                    while data.recv(65536):
                        pass
                else:
                    data.sendall(PLAIN_LISTINGS.get(command, b""))
        finally:
            passive.close()
        self.reply(b"226 transfer complete\r\n")

    def passive_mode(self):
        if self.passive is not None:
            self.passive.close()
        self.passive = socket.socket()
        self.passive.settimeout(IDLE_SECONDS)
        self.passive.bind(("127.0.0.1", 0))
        self.passive.listen(1)
        port = self.passive.getsockname()[1]
        self.reply(b"229 Entering Extended Passive Mode (|||%d|)\r\n" % port)

    def serve(self):
        answers = FTP_ANSWERS if self.protocol == "ftp" else SMTP_ANSWERS
        reader = self.conn.makefile("rb")
        try:
            self.reply(b"220 raw server ready\r\n")
            while True:
                line = reader.readline(65536)
                if not line:
                    return
                command = line.split(b" ", 1)[0].strip().upper()
                self.command = command
                hostile_now = command == self.verb and take_hostile_turn()
                if self.protocol == "ftp" and command == b"EPSV":
                    self.passive_mode()
                elif self.protocol == "ftp" and command in TRANSFERS:
                    self.transfer(command, hostile_now)
                elif hostile_now:
                    send(self.conn, self.hostile)
                else:
                    self.reply(answers.get(command, b"502 not implemented\r\n"))
                if self.protocol == "smtp" and command == b"DATA" and not hostile_now:
                    # The message, up to its lone dot.
                    while True:
                        data = reader.readline(1 << 20)
                        if not data or data in (b".\r\n", b".\n"):
                            break
                    self.reply(b"250 queued\r\n")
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
    global sent_file, around
    protocol, verb = sys.argv[1], sys.argv[2].encode().upper()
    sent_file = open(sys.argv[3], "ab")
    hostile = sys.stdin.buffer.read()
    if len(sys.argv) > 4:
        split = int(sys.argv[4])
        around = (hostile[:split], hostile[split:])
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
