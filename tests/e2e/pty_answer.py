#!/usr/bin/env python3
"""Runs a command on a pseudo-terminal of its own (a new session whose controlling terminal it
is) and answers its prompts: every time the output shows a line ending in ": " after the last
answer, the next answer is typed followed by Enter; "^D" as an answer closes the input.
Prints everything the terminal showed to stdout and exits with the command's exit code.

Usage: pty_answer.py ANSWER... -- COMMAND [ARGS...]
"""
import os
import pty
import select
import sys
import time


def main():
    if '--' not in sys.argv:
        sys.exit('usage: pty_answer.py ANSWER... -- COMMAND [ARGS...]')
    split = sys.argv.index('--')
    answers = sys.argv[1:split]
    command = sys.argv[split + 1:]
    pid, fd = pty.fork()
    if pid == 0:
        os.execvp(command[0], command)
    shown = b''
    pending = b''  # output since the last answer
    deadline = time.time() + 120
    while time.time() < deadline:
        ready, _, _ = select.select([fd], [], [], 0.2)
        if ready:
            try:
                chunk = os.read(fd, 4096)
            except OSError:
                break
            if not chunk:
                break
            shown += chunk
            pending += chunk
        if answers and pending.rstrip(b' ').endswith(b':') and pending.endswith(b': '):
            answer = answers.pop(0)
            os.write(fd, b'\x04' if answer == '^D' else answer.encode() + b'\n')
            pending = b''
    _, status = os.waitpid(pid, 0)
    sys.stdout.write(shown.decode('utf-8', 'replace'))
    sys.exit(os.waitstatus_to_exitcode(status) & 0xFF)


main()
