#!/usr/bin/env python3
"""Holds many connections open against the development backend, as careless or hostile clients do.

  hold_connections.py HOST PORT IDLE SOCKETS

IDLE connections, a quarter each: TCP only, silent; a TLS record header that announces a
ClientHello and nothing more; TLS with request headers that never end; TLS idle after one answer.
SOCKETS authenticated session sockets: a guest login, then "/ws/session" with
"connect.authenticate" answered "connect.authenticated". A connection the server closes (its
time-outs) is opened again, so the count holds. Prints "held IDLE SOCKETS" once all are in place
(then a line when one fails), and runs until stdin closes. Standard library only.
"""

import asyncio
import base64
import json
import os
import ssl
import sys

HOST, PORT, IDLE, SOCKETS = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
TLS = ssl.create_default_context()
TLS.check_hostname = False
TLS.verify_mode = ssl.CERT_NONE
OPENING = asyncio.Semaphore(256)


async def read_answer(reader):
    head = await reader.readuntil(b"\r\n\r\n")
    length = 0
    for line in head.split(b"\r\n"):
        name, _, value = line.partition(b":")
        if name.strip().lower() == b"content-length":
            length = int(value)
    return head, await reader.readexactly(length)


def frame(text):
    data = text.encode()
    mask = os.urandom(4)
    size = len(data)
    header = bytes([0x81]) + (bytes([0x80 | size]) if size < 126 else
                              bytes([0x80 | 126]) + size.to_bytes(2, "big"))
    return header + mask + bytes(b ^ mask[i % 4] for i, b in enumerate(data))


async def read_frame(reader):
    first = await reader.readexactly(2)
    size = first[1] & 0x7F
    if size == 126:
        size = int.from_bytes(await reader.readexactly(2), "big")
    elif size == 127:
        size = int.from_bytes(await reader.readexactly(8), "big")
    return (await reader.readexactly(size)).decode()


async def open_one(kind, number):
    tls = None if kind in ("silent", "hello") else TLS
    reader, writer = await asyncio.open_connection(HOST, PORT, ssl=tls,
                                                   server_hostname=HOST if tls else None)
    if kind == "hello":
        writer.write(b"\x16\x03\x01\x02\x00\x01")
    elif kind == "headers":
        writer.write(b"GET /api/lobby HTTP/1.1\r\nHost: h\r\nX-Slow: ")
    elif kind == "idle":
        writer.write(b"GET /content/catalog.json HTTP/1.1\r\nHost: h\r\n\r\n")
        await read_answer(reader)
    elif kind == "socket":
        body = json.dumps({"provider": "guest", "device": {"deviceId": f"held-{number}"}}).encode()
        writer.write(b"POST /api/auth/login HTTP/1.1\r\nHost: h\r\nContent-Type: application/json"
                     b"\r\nContent-Length: " + str(len(body)).encode() + b"\r\n\r\n" + body)
        _, answer = await read_answer(reader)
        token = json.loads(answer)["tokens"]["accessToken"]
        key = base64.b64encode(os.urandom(16)).decode()
        writer.write(("GET /ws/session HTTP/1.1\r\nHost: h\r\nUpgrade: websocket\r\n"
                      "Connection: Upgrade\r\nSec-WebSocket-Version: 13\r\n"
                      f"Sec-WebSocket-Key: {key}\r\n\r\n").encode())
        head = await reader.readuntil(b"\r\n\r\n")
        if b" 101 " not in head.split(b"\r\n")[0]:
            raise RuntimeError("no upgrade: " + head.split(b"\r\n")[0].decode())
        writer.write(frame(json.dumps({"type": "connect.authenticate", "accessToken": token})))
        reply = json.loads(await read_frame(reader))
        if reply.get("type") != "connect.authenticated":
            raise RuntimeError("not authenticated: " + reply.get("type", "?"))
    await writer.drain()
    return reader, writer


async def hold(kind, number, placed):
    first = True
    while True:
        try:
            async with OPENING:
                reader, writer = await open_one(kind, number)
        except Exception as error:  # noqa: BLE001 - reported, then tried again
            print(f"open {kind} failed: {error!r}", flush=True)
            await asyncio.sleep(1)
            continue
        if first:
            first = False
            placed()
        try:
            while await reader.read(65536):
                pass  # the server's pushes (none for most kinds) are taken and dropped
        except Exception:  # noqa: BLE001 - closed by the server: open it again
            pass
        writer.close()


async def main():
    kinds = ["silent", "hello", "headers", "idle"]
    total = IDLE + SOCKETS
    placed = [0]
    done = asyncio.Event()

    def one_placed():
        placed[0] += 1
        if placed[0] == total:
            done.set()

    tasks = [asyncio.create_task(hold("socket", n, one_placed)) for n in range(SOCKETS)]
    tasks += [asyncio.create_task(hold(kinds[n % 4], n, one_placed)) for n in range(IDLE)]
    await done.wait()
    print(f"held {IDLE} {SOCKETS}", flush=True)
    loop = asyncio.get_running_loop()
    stdin_closed = asyncio.Event()
    loop.add_reader(sys.stdin.fileno(),
                    lambda: stdin_closed.set() if not os.read(sys.stdin.fileno(), 1) else None)
    await stdin_closed.wait()
    for task in tasks:
        task.cancel()


asyncio.run(main())
