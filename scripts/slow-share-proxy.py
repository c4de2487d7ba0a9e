#!/usr/bin/python3
# The slow network of scripts/slow-share: a TCP proxy on 127.0.0.1 that hands every chunk on after half
# the round trip in each direction, keeping their order, as a link with that latency does (no limit on
# the rate). Runs until killed. With COUNT_FILE it keeps there, as two little-endian 64-bit numbers, the
# round trips so far (each time the client speaks again after the server answered) and the bytes sent
# both ways, for benchmarks/share_steps to read before and after each step.
#   slow-share-proxy.py LISTEN_PORT TARGET_PORT ROUND_TRIP_MS [COUNT_FILE]
import asyncio
import mmap
import struct
import sys


class Counter:
    def __init__(self, path):
        self.turns = 0
        self.bytes = 0
        self.client_last = False
        self.view = None
        if path:
            with open(path, 'wb') as f:
                f.write(bytes(16))
            self.file = open(path, 'r+b')
            self.view = mmap.mmap(self.file.fileno(), 16)

    def seen(self, from_client, size):
        if from_client and not self.client_last:
            self.turns += 1
        self.client_last = from_client
        self.bytes += size
        if self.view is not None:
            self.view[0:16] = struct.pack('<qq', self.turns, self.bytes)


counter = Counter(None)


async def pump(reader, writer, delay, from_client):
    loop = asyncio.get_running_loop()
    queue = asyncio.Queue()

    async def send():
        while True:
            due, data = await queue.get()
            if data is None:
                break
            wait = due - loop.time()
            if wait > 0:
                await asyncio.sleep(wait)
            writer.write(data)
            await writer.drain()
        writer.close()

    sender = asyncio.ensure_future(send())
    try:
        while True:
            data = await reader.read(65536)
            if not data:
                break
            counter.seen(from_client, len(data))
            queue.put_nowait((loop.time() + delay, data))
    finally:
        queue.put_nowait((loop.time() + delay, None))
        await sender


async def main(listen_port, target_port, delay):
    async def handle(client_reader, client_writer):
        try:
            server_reader, server_writer = await asyncio.open_connection('127.0.0.1', target_port)
        except OSError:
            client_writer.close()
            return
        await asyncio.gather(pump(client_reader, server_writer, delay, True), pump(server_reader, client_writer, delay, False),
                             return_exceptions=True)

    server = await asyncio.start_server(handle, '127.0.0.1', listen_port)
    async with server:
        await server.serve_forever()


if __name__ == '__main__':
    listen_port, target_port, rtt_ms = int(sys.argv[1]), int(sys.argv[2]), float(sys.argv[3])
    counter = Counter(sys.argv[4] if len(sys.argv) > 4 else None)
    asyncio.run(main(listen_port, target_port, rtt_ms / 2000.0))
