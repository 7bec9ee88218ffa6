"""The tests' FTP server: pyftpdlib serving one folder to one user with write rights.

Real daemons differ in what they do with a name that already exists, and the tests run the
client against each kind (--mode):
  overwrite   an upload or a rename replaces the file (pyftpdlib's own way, vsftpd's)
  strict      an upload onto an existing file and a rename onto an existing name are
              refused (proftpd with AllowOverwrite off, Windows servers)
  autorename  an upload onto an existing file is stored as name.1, name.2, ... (pure-ftpd -r)

In every mode a folder holding a file named ".unreadable" cannot be listed (550), as a folder
the account may not read: the tests run as root, for whom file permissions do not count.

With --control DIR a test can hold the reply to a rename: while DIR holds a file "hold-rename"
with a regular expression, the next rename onto a name that matches it is done, the file is
taken away, and "rename-held" (holding the name) appears; the reply is sent once the test
removes "rename-held", so a client can be stopped after its rename is done and before it
knows.

With --reply-delay MS every reply waits that long before it is sent, as a distant site's do.
"""

import argparse
import logging
import os
import re
import time

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.log import config_logging
from pyftpdlib.servers import FTPServer


UNREADABLE_MARK = '.unreadable'
# A folder holding this mark answers SIZE as a server without the command does.
NOSIZE_MARK = '.nosize'
# A held reply is sent after this long whatever the test does, so that no session waits for ever.
HOLD_LIMIT = 300


class Handler(FTPHandler):
    control = None
    reply_delay = 0.0

    def respond(self, resp, *args, **kwargs):
        # The whole server waits, which is what one client of a distant site sees.
        if self.reply_delay:
            time.sleep(self.reply_delay)
        super().respond(resp, *args, **kwargs)

    def _hold_pattern(self):
        if not self.control:
            return None
        try:
            with open(os.path.join(self.control, 'hold-rename'), encoding='utf-8') as f:
                return re.compile(f.read().strip())
        except OSError:
            return None

    def ftp_RNTO(self, path):
        pattern = self._hold_pattern()
        name = os.path.basename(path)
        if pattern is None or not self._rnfr or not pattern.fullmatch(name):
            return super().ftp_RNTO(path)
        os.remove(os.path.join(self.control, 'hold-rename'))
        replies = []
        self.respond = lambda resp, *args, **kwargs: replies.append(resp)
        try:
            result = super().ftp_RNTO(path)
        finally:
            del self.respond
        held = os.path.join(self.control, 'rename-held')
        with open(held + '.new', 'w', encoding='utf-8') as f:
            f.write(name)
        os.replace(held + '.new', held)
        deadline = time.monotonic() + HOLD_LIMIT

        def release():
            if os.path.exists(held) and time.monotonic() < deadline:
                self.ioloop.call_later(0.02, release)
                return
            if not self._closed:
                for reply in replies:
                    self.respond(reply)

        self.ioloop.call_later(0.02, release)
        return result

    def _unreadable(self, path):
        folder = path if self.fs.isdir(path) else os.path.dirname(path)
        return self.fs.lexists(os.path.join(folder, UNREADABLE_MARK))

    def ftp_LIST(self, path):
        if self._unreadable(path):
            self.respond('550 Permission denied.')
            return None
        return super().ftp_LIST(path)

    def ftp_NLST(self, path):
        if self._unreadable(path):
            self.respond('550 Permission denied.')
            return None
        return super().ftp_NLST(path)

    def ftp_SIZE(self, path):
        if self.fs.lexists(os.path.join(os.path.dirname(path), NOSIZE_MARK)):
            self.respond('502 Command not implemented.')
            return None
        return super().ftp_SIZE(path)

    def ftp_MLSD(self, path):
        if self._unreadable(path):
            self.respond('550 Permission denied.')
            return None
        return super().ftp_MLSD(path)


class StrictHandler(Handler):
    def ftp_STOR(self, file, mode='w'):
        if 'w' in mode and not self._restart_position and self.fs.lexists(file):
            self.respond('550 %s: Overwrite permission denied.' % self.fs.fs2ftp(file))
            return None
        return super().ftp_STOR(file, mode)

    def ftp_RNTO(self, path):
        if self._rnfr and self.fs.lexists(path):
            self._rnfr = None
            self.respond('553 %s: File exists.' % self.fs.fs2ftp(path))
            return None
        return super().ftp_RNTO(path)


class AutoRenameHandler(Handler):
    def ftp_STOR(self, file, mode='w'):
        if 'w' in mode and not self._restart_position and self.fs.lexists(file):
            n = 1
            while self.fs.lexists('%s.%d' % (file, n)):
                n += 1
            file = '%s.%d' % (file, n)
        return super().ftp_STOR(file, mode)


HANDLERS = {'overwrite': Handler, 'strict': StrictHandler, 'autorename': AutoRenameHandler}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('-i', '--interface', default='127.0.0.1')
    parser.add_argument('-p', '--port', type=int, default=0)
    parser.add_argument('-d', '--directory', required=True)
    parser.add_argument('-u', '--username', required=True)
    parser.add_argument('-P', '--password', required=True)
    parser.add_argument('--mode', choices=sorted(HANDLERS), default='overwrite')
    # Every command received in the log ("<- CMD arg"), for counting; slows the server.
    parser.add_argument('--log-commands', action='store_true')
    # A folder through which a test holds the reply to a rename (see above).
    parser.add_argument('--control')
    # Milliseconds every reply waits, as over a long distance.
    parser.add_argument('--reply-delay', type=int, default=0)
    options = parser.parse_args()

    config_logging(level=logging.DEBUG if options.log_commands else logging.INFO)
    authorizer = DummyAuthorizer()
    authorizer.add_user(options.username, options.password, options.directory,
                        perm='elradfmwMT')
    handler = HANDLERS[options.mode]
    handler.authorizer = authorizer
    handler.control = options.control
    # A wrong password is answered at once: the library's pause after it only slows the tests.
    handler.auth_failed_timeout = 0
    handler.reply_delay = options.reply_delay / 1000.0
    server = FTPServer((options.interface, options.port), handler)
    server.serve_forever()


if __name__ == '__main__':
    main()
