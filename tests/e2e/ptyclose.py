"""The terminal going away under a program: runs the command on a fresh
pseudo-terminal of 80 x 25 that is nobody's controlling terminal (so no
SIGHUP comes), waits until TEXT shows in its output, then closes the
terminal: the program's next key read meets the end of input and its next
write fails. Prints the exit code and the CPU seconds the program used.
Exits 2 when TEXT never shows, 3 when the program does not end by itself
within 30 s (it is killed then).

Usage: python3 ptyclose.py TEXT COMMAND...
"""
import fcntl
import os
import select
import struct
import sys
import termios
import time


def main():
    text = sys.argv[1].encode()
    master, slave = os.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
    pid = os.fork()
    if pid == 0:
        os.close(master)
        os.dup2(slave, 0)
        os.dup2(slave, 1)
        os.close(slave)
        os.execvp(sys.argv[2], sys.argv[2:])
    os.close(slave)
    seen = b""
    deadline = time.monotonic() + 30
    while text not in seen:
        if time.monotonic() > deadline:
            os.kill(pid, 9)
            os.waitpid(pid, 0)
            print("never saw", text.decode(errors="replace"))
            sys.exit(2)
        ready, _, _ = select.select([master], [], [], 0.2)
        if not ready:
            continue
        try:
            chunk = os.read(master, 65536)
        except OSError:
            break
        if not chunk:
            break
        seen = (seen + chunk)[-65536:]
    os.close(master)
    deadline = time.monotonic() + 30
    while True:
        done, status, usage = os.wait4(pid, os.WNOHANG)
        if done:
            break
        if time.monotonic() > deadline:
            os.kill(pid, 9)
            os.waitpid(pid, 0)
            print("did not end")
            sys.exit(3)
        time.sleep(0.05)
    print(os.waitstatus_to_exitcode(status), round(usage.ru_utime + usage.ru_stime, 3))


main()
