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

With --reply-delay MS every reply waits that long before it is sent, as a distant site's do;
with --command-delay MS every command waits that long before it is carried out, so that each
command costs a client the same time, however many replies it has.

A file "trickle" in the control folder, with lines "RATE CMD REGEX", makes the data of each CMD
(RETR, STOR, LIST, NLST, MLSD) on a name matching REGEX (the file's, or the listed folder's)
move at RATE bytes a second, a few bytes at a time, as a server or line gone slow does.

Faults: while the control folder holds a file "faults" with "SEED RATE", each transfer, listing,
rename, removal, size, type or folder command fails with probability RATE, in one of the ways
real servers and networks fail (picked by a generator seeded with SEED, so a run can be
repeated):
  drop        the control connection closes without a reply
  error       a refusal (4xx/5xx) and nothing done
  cut         RETR/STOR: the data stops part way, then 426 (a stored file is left short)
  lost-reply  RNTO/DELE: done, then the connection closes before the reply
  die         the whole server ends, as when it is killed (the test starts it again)
"SEED RATE COMMANDS" draws faults on those commands only (a comma list, or "*" for every
command the server gets, the login and passive mode included), and "SEED RATE COMMANDS KINDS"
only of those kinds (a comma list).
A file "fault-once" with "KIND CMD REGEX" makes the next CMD on a name matching REGEX fail that
way, once (the file is then taken away). Each fault is appended to "faults-done" in the control
folder ("KIND CMD NAME").

Replies of any class: each line of a file "answers" in the control folder, "CMD REGEX HOW REPLY",
makes every CMD on a name (or argument) matching REGEX get REPLY, a whole reply line such as
"350 more", while the file is there. HOW says what is done: "not-done" (the command is not
carried out, REPLY is all the client gets), "done" (carried out, REPLY stands in for its own
reply) or "done-after" (REPLY, then the command carried out with its own reply, as a
preliminary reply followed by the final one). Only for commands answered at once (not the data
transfers).

Listings come in name order, as most daemons give them.
"""

import argparse
import errno
import logging
import os
import random
import re
import time

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.filesystems import AbstractedFS
from pyftpdlib.handlers import DTPHandler, FTPHandler
from pyftpdlib.log import config_logging
from pyftpdlib.servers import FTPServer


UNREADABLE_MARK = '.unreadable'
# A folder holding this mark answers SIZE as a server without the command does.
NOSIZE_MARK = '.nosize'
# A folder holding this mark is listed without sizes: MLSD unknown, LIST gives names only.
NOLISTSIZE_MARK = '.nolistsize'
# A folder holding this mark answers SIZE with a size each file does not have.
SIZELIE_MARK = '.sizelie'
# A held reply is sent after this long whatever the test does, so that no session waits for ever.
HOLD_LIMIT = 300


# The refusal each faulty command gets.
FAULT_REFUSALS = {
    'RETR': '451 Requested action aborted: local error in processing.',
    'STOR': '452 Requested action not taken: insufficient storage space.',
    'RNFR': '550 No such file or directory.',
    'RNTO': '553 Requested action not taken.',
    'DELE': '450 Requested file action not taken.',
    'MLSD': '425 Can\'t open data connection.',
    'LIST': '425 Can\'t open data connection.',
    'NLST': '425 Can\'t open data connection.',
    'SIZE': '550 Could not get file size.',
    'CWD': '550 Failed to change directory.',
    'TYPE': '504 Command not implemented for that parameter.',
}
# The refusal of a command the list above does not name, when faults are drawn on every command.
OTHER_REFUSAL = '451 Requested action aborted: local error in processing.'


class Faults:
    """The seeded fault plan a test asks for through the control folder."""

    def __init__(self, control):
        self.control = control
        self.stamp = None
        self.rate = 0.0
        self.rng = None
        self.commands = None  # those faults are drawn on; None: FAULT_REFUSALS's, '*': all
        self.kinds = None  # those drawn; None: every kind that fits the command

    def _load(self):
        path = os.path.join(self.control, 'faults')
        try:
            stamp = os.stat(path).st_mtime_ns
        except OSError:
            self.stamp, self.rate, self.rng = None, 0.0, None
            return
        if stamp == self.stamp:
            return
        self.stamp = stamp
        try:
            with open(path, encoding='utf-8') as f:
                fields = f.read().split()
            seed, rate = fields[:2]
            # A server started again after a fault goes on with other faults, not the same ones.
            self.rng = random.Random('%s/%d' % (seed, self._done()))
            self.rate = float(rate)
            commands = fields[2] if len(fields) > 2 else None
            self.commands = commands if commands in (None, '*') else commands.upper().split(',')
            self.kinds = fields[3].split(',') if len(fields) > 3 else None
        except (OSError, ValueError):
            self.rate, self.rng = 0.0, None

    def _once(self, cmd, arg):
        path = os.path.join(self.control, 'fault-once')
        try:
            with open(path, encoding='utf-8') as f:
                kind, wanted, pattern = f.read().split(None, 2)
        except (OSError, ValueError):
            return None
        if wanted != cmd or not re.fullmatch(pattern.strip(), os.path.basename(str(arg))):
            return None
        os.remove(path)
        return kind

    def pick(self, cmd, arg=''):
        if not self.control:
            return None
        once = self._once(cmd, arg)
        if once:
            if self.rng is None:
                self.rng = random.Random(0)
            return once
        self._load()
        if self.commands is None and cmd not in FAULT_REFUSALS:
            return None
        if self.commands not in (None, '*') and cmd not in self.commands:
            return None
        if self.rng is None or self.rng.random() >= self.rate:
            return None
        kinds = ['drop', 'error', 'error']
        if cmd in ('RETR', 'STOR'):
            kinds += ['cut', 'cut']
        if cmd in ('RNTO', 'DELE'):
            kinds += ['lost-reply', 'lost-reply']
        kinds += ['die'] if self.rng.random() < 0.1 else []
        if self.kinds is not None:
            kinds = [k for k in kinds if k in self.kinds]
        return self.rng.choice(kinds) if kinds else None

    def _done(self):
        try:
            with open(os.path.join(self.control, 'faults-done'), encoding='utf-8') as f:
                return sum(1 for _ in f)
        except OSError:
            return 0

    def limit(self, size):
        return self.rng.randint(0, max(size - 1, 0)) if self.rng else 0

    def note(self, kind, cmd, arg):
        with open(os.path.join(self.control, 'faults-done'), 'a', encoding='utf-8') as f:
            f.write('%s %s %s\n' % (kind, cmd, os.path.basename(str(arg))))


def answer_for(control, cmd, arg):
    """(HOW, REPLY) of the first line of the "answers" file for this command, or None."""
    if not control:
        return None
    try:
        with open(os.path.join(control, 'answers'), encoding='utf-8') as f:
            lines = f.read().splitlines()
    except OSError:
        return None
    name = os.path.basename(os.path.normpath(str(arg))) if arg else ''
    for line in lines:
        try:
            wanted, pattern, how, reply = line.split(None, 3)
        except ValueError:
            continue
        if wanted == cmd and re.fullmatch(pattern, name):
            return how, reply
    return None


class CutFile:
    """A file whose reading or writing fails once a number of bytes has passed."""

    def __init__(self, inner, limit):
        self._inner = inner
        self._left = limit

    def read(self, n=-1):
        if self._left <= 0:
            raise OSError(errno.EIO, 'Input/output error')
        data = self._inner.read(self._left if n < 0 else min(n, self._left))
        self._left -= len(data)
        return data

    def write(self, data):
        if len(data) > self._left:
            self._inner.write(data[:self._left])
            self._left = 0
            raise OSError(errno.ENOSPC, 'No space left on device')
        self._left -= len(data)
        return self._inner.write(data)

    def __getattr__(self, name):
        return getattr(self._inner, name)


# The commands whose data a "trickle" line may slow down.
DATA_COMMANDS = ('RETR', 'STOR', 'LIST', 'NLST', 'MLSD')


def trickle_rate(control, cmd, arg):
    """The bytes a second a "trickle" line in the control folder gives this command, or 0."""
    if not control or cmd not in DATA_COMMANDS:
        return 0
    try:
        with open(os.path.join(control, 'trickle'), encoding='utf-8') as f:
            lines = f.read().splitlines()
    except OSError:
        return 0
    name = os.path.basename(os.path.normpath(str(arg))) if arg else ''
    for line in lines:
        try:
            rate, wanted, pattern = line.split(None, 2)
            if wanted == cmd and re.fullmatch(pattern.strip(), name):
                return max(1, int(rate))
        except ValueError:
            continue
    return 0


class TricklingDTPHandler(DTPHandler):
    """A data connection that moves its bytes at the rate its command channel names (0: at
    full speed), a quarter of a second's worth at a time."""

    _waking = None

    def _rate(self):
        return getattr(self.cmd_channel, 'trickle', 0)

    def use_sendfile(self):
        return not self._rate() and super().use_sendfile()

    def send(self, data):
        rate = self._rate()
        if not rate:
            return super().send(data)
        sent = super().send(data[:max(1, rate // 4)])
        self._pause(sent, rate)
        return sent

    def recv(self, buffer_size):
        rate = self._rate()
        if not rate:
            return super().recv(buffer_size)
        chunk = super().recv(max(1, min(buffer_size, rate // 4)))
        self._pause(len(chunk), rate)
        return chunk

    def _pause(self, count, rate):
        if count <= 0 or self._closed:
            return
        events = self.ioloop.READ if self.receive else self.ioloop.WRITE
        self.del_channel()

        def wake():
            self._waking = None
            if not self._closed:
                self.add_channel(events=events)

        self._waking = self.ioloop.call_later(count / rate, wake, _errback=self.handle_error)

    def close(self):
        if self._waking is not None and not self._waking.cancelled:
            self._waking.cancel()
        super().close()


class SortedFS(AbstractedFS):
    def listdir(self, path):
        return sorted(super().listdir(path))


class Handler(FTPHandler):
    control = None
    reply_delay = 0.0
    command_delay = 0.0
    faults = None
    dtp_handler = TricklingDTPHandler
    trickle = 0  # bytes a second of the data connection's current command; 0: full speed
    _cut = False

    def process_command(self, cmd, *args, **kwargs):
        if self.command_delay:
            time.sleep(self.command_delay)
        if cmd in DATA_COMMANDS:
            self.trickle = trickle_rate(self.control, cmd, args[0] if args else '')
        answer = answer_for(self.control, cmd, args[0] if args else '')
        if answer is not None:
            return self._answer(cmd, args, kwargs, *answer)
        kind = self.faults.pick(cmd, args[0] if args else '') if self.faults else None
        if kind is None:
            return super().process_command(cmd, *args, **kwargs)
        self.faults.note(kind, cmd, args[0] if args else '')
        if kind == 'die':
            os._exit(3)
        if kind == 'drop':
            self.close()
            return None
        if kind == 'error':
            self._rnfr = None
            self.respond(FAULT_REFUSALS.get(cmd, OTHER_REFUSAL))
            return None
        if kind == 'lost-reply':
            self.respond = lambda resp, *a, **k: None
            try:
                super().process_command(cmd, *args, **kwargs)
            finally:
                del self.respond
            self.close()
            return None
        # cut: the file opened for this transfer fails part way; sendfile would bypass it.
        self._cut = True
        self.use_sendfile = False
        try:
            return super().process_command(cmd, *args, **kwargs)
        finally:
            self._cut = False

    def _answer(self, cmd, args, kwargs, how, reply):
        if how == 'not-done':
            if cmd == 'RNTO':
                self._rnfr = None
            self.respond(reply)
            return None
        if how == 'done-after':
            self.respond(reply)
            return super().process_command(cmd, *args, **kwargs)
        # done: the command's own reply is held back
        self.respond = lambda resp, *a, **k: None
        try:
            super().process_command(cmd, *args, **kwargs)
        finally:
            del self.respond
        self.respond(reply)
        return None

    def run_as_current_user(self, function, *args, **kwargs):
        result = super().run_as_current_user(function, *args, **kwargs)
        if self._cut and function == self.fs.open:
            try:
                size = os.fstat(result.fileno()).st_size
            except (OSError, AttributeError):
                size = 0
            result = CutFile(result, self.faults.limit(size if 'r' in args[1] else 65536))
        return result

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

    def _marked(self, path, mark):
        folder = path if self.fs.isdir(path) else os.path.dirname(path)
        return self.fs.lexists(os.path.join(folder, mark))

    def ftp_LIST(self, path):
        if self._unreadable(path):
            self.respond('550 Permission denied.')
            return None
        if self._marked(path, NOLISTSIZE_MARK):
            return self.ftp_NLST(path)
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
        if self.fs.lexists(os.path.join(os.path.dirname(path), SIZELIE_MARK)):
            self.respond('213 1')
            return None
        return super().ftp_SIZE(path)

    def ftp_MLSD(self, path):
        if self._unreadable(path):
            self.respond('550 Permission denied.')
            return None
        if self._marked(path, NOLISTSIZE_MARK):
            self.respond('500 Command "MLSD" not understood.')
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
    # Milliseconds every command waits before it is carried out.
    parser.add_argument('--command-delay', type=int, default=0)
    options = parser.parse_args()

    config_logging(level=logging.DEBUG if options.log_commands else logging.INFO)
    authorizer = DummyAuthorizer()
    authorizer.add_user(options.username, options.password, options.directory,
                        perm='elradfmwMT')
    handler = HANDLERS[options.mode]
    handler.authorizer = authorizer
    handler.abstracted_fs = SortedFS
    handler.control = options.control
    handler.faults = Faults(options.control) if options.control else None
    # A wrong password is answered at once: the library's pause after it only slows the tests.
    handler.auth_failed_timeout = 0
    handler.reply_delay = options.reply_delay / 1000.0
    handler.command_delay = options.command_delay / 1000.0
    server = FTPServer((options.interface, options.port), handler)
    server.serve_forever()


if __name__ == '__main__':
    main()
