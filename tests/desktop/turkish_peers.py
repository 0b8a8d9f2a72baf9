"""The shop's devices for the desktop smoke test's run under tr_TR.UTF-8, on loopback: a card
terminal of the text-line form on 127.0.0.2 that approves card sales and declines cash ones (a
sale the terminal took prints no local slip; a declined one the cashier continues does), and a
receipt printer on port 9100 of a loopback address of its own. Each keeps what it was sent, one
file per connection, in the folder given. Writes "TERMINAL_PORT PRINTER_ADDRESS" to
<folder>/ready once both listen, and runs until it is stopped.
"""

import os
import random
import selectors
import socket
import sys

folder = sys.argv[1]
terminal = socket.create_server(("127.0.0.2", 0))
printer = None
for _ in range(100):
    address = "127.%d.%d.%d" % (random.randint(1, 254), random.randint(1, 254), random.randint(2, 254))
    try:
        printer = socket.create_server((address, 9100))
        break
    except OSError:
        continue
if printer is None:
    sys.exit("no loopback address with a free port 9100")

sel = selectors.DefaultSelector()
sel.register(terminal, selectors.EVENT_READ, "terminal")
sel.register(printer, selectors.EVENT_READ, "printer")
received = {}
count = 0


def keep(kind, data):
    global count
    count += 1
    tmp = os.path.join(folder, ".%s-%d" % (kind, count))
    with open(tmp, "wb") as f:
        f.write(data)
    os.rename(tmp, os.path.join(folder, "%s-%d" % (kind, count)))


with open(os.path.join(folder, ".ready"), "w") as f:
    f.write("%d %s\n" % (terminal.getsockname()[1], address))
os.rename(os.path.join(folder, ".ready"), os.path.join(folder, "ready"))

while True:
    for key, _ in sel.select():
        if key.data in ("terminal", "printer"):
            conn, _ = key.fileobj.accept()
            received[conn] = b""
            sel.register(conn, selectors.EVENT_READ, "from-" + key.data)
            continue
        conn = key.fileobj
        chunk = conn.recv(65536)
        received[conn] += chunk
        kind = key.data[5:]
        if kind == "terminal" and b"\n" in received[conn]:
            message = received.pop(conn)
            keep(kind, message)
            conn.sendall(b"DECLINED\n" if b"|CASH|" in message else b"APPROVED\n")
        elif chunk:
            continue
        elif kind == "printer":
            keep(kind, received.pop(conn))
        else:
            received.pop(conn)
        sel.unregister(conn)
        conn.close()
