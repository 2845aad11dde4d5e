#!/usr/bin/env python3
"""Writes the seeds of the channel's fuzz targets into fuzz/corpus/<target>/:

- every example of RFC 8949, Appendix A (rfc8949-appendix-a.txt) and every truncation of it,
  as a payload (messageschema) and as a frame (framereader);
- one message of every kind of every stream, as the peers send them (all three targets);

and their dictionaries fuzz/<target>.dict: every field name and message type as CBOR text, and
the CBOR heads the mutator would hardly find byte by byte.

Run it again after a message changes; files are named by what they hold, so it only adds or
replaces seeds.
"""
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))


def head(major, n):
    if n < 24:
        return bytes([major << 5 | n])
    for extra, fmt in ((24, '>B'), (25, '>H'), (26, '>I'), (27, '>Q')):
        if n < 1 << (8 * struct.calcsize(fmt)):
            return bytes([major << 5 | extra]) + struct.pack(fmt, n)
    raise ValueError(n)


class Tag:
    def __init__(self, tag, value):
        self.tag, self.value = tag, value


def cbor(v):
    if v is None:
        return b'\xf6'
    if v is True:
        return b'\xf5'
    if v is False:
        return b'\xf4'
    if isinstance(v, int):
        return head(0, v) if v >= 0 else head(1, -1 - v)
    if isinstance(v, float):
        return b'\xfb' + struct.pack('>d', v)
    if isinstance(v, bytes):
        return head(2, len(v)) + v
    if isinstance(v, str):
        b = v.encode()
        return head(3, len(b)) + b
    if isinstance(v, list):
        return head(4, len(v)) + b''.join(cbor(x) for x in v)
    if isinstance(v, dict):
        return head(5, len(v)) + b''.join(cbor(k) + cbor(x) for k, x in v.items())
    if isinstance(v, Tag):
        return head(6, v.tag) + cbor(v.value)
    raise TypeError(v)


def frame(payload):
    return struct.pack('>I', len(payload)) + payload


TO_SERVER, TO_WORKSTATION, TO_NOTICE_PORT, TO_LISTENER = range(4)
CLIENT_ID = bytes(range(16))
STAMP = Tag(0, '2024-02-29T23:59:58.765+08:00')

MESSAGES = {
    TO_SERVER: [
        {'type': 'sign-on', 'version': 1, 'clientId': CLIENT_ID, 'clientFirst': 'n,,n=HQ,r=fyko+d2lbbFgONRv9qkxdawL'},
        {'type': 'proof', 'clientFinal': 'c=biws,r=fyko+d2lbbFgONRv9qkxdawL3rfcNHYJY1ZVvWVs7j,p=v0X8v3Bz2T0CJGbJQyF0X+HI4Ts='},
        {'type': 'list-account-sets', 'id': 1},
        {'type': 'select-account-set', 'id': 2, 'accountSet': 7},
        {'type': 'open-cursor', 'id': 3, 'sql': "SELECT FName FROM T_SYS_User WHERE FNumber = N'0001'", 'pageRows': 5000},
        {'type': 'fetch', 'id': 4, 'cursor': 1, 'pageRows': 100},
        {'type': 'close-cursor', 'id': 5, 'cursor': 1},
        {'type': 'scalar', 'id': 6, 'sql': 'SELECT getdate()'},
        {'type': 'execute', 'id': 7, 'batches': ['DELETE FROM T_Log', "INSERT INTO T_Log VALUES ('张三')"], 'transaction': True},
        {'type': 'server-time', 'id': 8},
        {'type': 'post-notice', 'id': 9, 'tranType': 2001, 'interId': 88, 'billNo': 'XSDD-0001', 'user': '张三'},
        {'type': 'ping', 'id': 10},
        {'type': 'newest-release', 'id': 11},
        {'type': 'release-chunk', 'id': 12, 'version': '1.0.0.2', 'path': 'Tarvo', 'offset': 0, 'length': 262144},
    ],
    TO_WORKSTATION: [
        {'type': 'challenge', 'serverFirst': 'r=fyko+d2lbbFgONRv9qkxdawL3rfcNHYJY1ZVvWVs7j,s=QSXCR+Q6sek8bf92,i=4096'},
        {'type': 'signed-on', 'serverFinal': 'v=6rriTRBi23WpRR/wtup+mMhUZUn/dB5nLTJRsjl95G4=', 'idleTimeout': 600000, 'maxFrame': 16777216, 'engine': 'embedded'},
        {'type': 'account-sets', 'id': 1, 'accountSets': [{'key': 1, 'number': '001', 'name': '演示公司'}]},
        {'type': 'page', 'id': 3, 'cursor': 1, 'columns': ['FNumber', 'FName', 'FDate', 'FAmount', 'FPhoto'],
         'rows': [['0001', '张三', STAMP, 1.5, b'\x89PNG'], [None, True, Tag(0, '2024-02-29T23:59:58.765'), -7, '']], 'atEnd': True},
        {'type': 'value', 'id': 6, 'value': STAMP},
        {'type': 'time', 'id': 8, 'dateTime': Tag(0, '2024-02-29T23:59:58.765Z')},
        {'type': 'done', 'id': 7},
        {'type': 'pong', 'id': 10},
        {'type': 'release', 'id': 11, 'manifest': b'{"format": 1}', 'signature': bytes(64)},
        {'type': 'chunk', 'id': 12, 'data': b'\x7fELF'},
        {'type': 'error', 'id': 3, 'code': 'failed', 'reason': 'no such table: T'},
    ],
    TO_NOTICE_PORT: [
        {'type': 'listen', 'clientId': CLIENT_ID, 'user': '张三'},
    ],
    TO_LISTENER: [
        {'type': 'listening'},
        {'type': 'bill', 'tranType': 2001, 'interId': 88, 'billNo': 'XSDD-0001'},
        {'type': 'error', 'code': 'unknown-client', 'reason': 'no signed-on session has this client identifier'},
    ],
}
STREAM_NAMES = ['to-server', 'to-workstation', 'to-notice-port', 'to-listener']


def rfc_examples():
    with open(os.path.join(HERE, 'rfc8949-appendix-a.txt')) as f:
        for line in f:
            if line.strip() and not line.startswith('#'):
                yield bytes.fromhex(line.split()[0])


def write(target, name, data):
    folder = os.path.join(HERE, target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), 'wb') as f:
        f.write(data)


def main():
    examples = list(rfc_examples())
    pieces = set()
    for number, example in enumerate(examples, 1):
        for cut in range(1, len(example) + 1):
            piece = example[:cut]
            if piece in pieces:
                continue
            pieces.add(piece)
            name = f'rfc8949-{number:02d}' + ('' if cut == len(example) else f'-cut{cut}')
            write('messageschema', name, bytes([TO_SERVER]) + piece)
            # whole stream at once, sign-on limit, read as the server reads it
            write('framereader', name, b'\xff\x01' + frame(piece))

    for stream, messages in MESSAGES.items():
        for message in messages:
            name = f'{STREAM_NAMES[stream]}-{message["type"]}'
            payload = cbor(message)
            write('messageschema', name, bytes([stream]) + payload)
            # in pieces of 7 bytes, the larger limit, this stream; a ping after it
            control = bytes([6, (stream << 1)])
            write('framereader', name, control + frame(payload) + frame(payload))
            if stream in (TO_NOTICE_PORT, TO_LISTENER):
                # notice frames: byte 0 piece size, byte 1 which end reads
                write('noticeframes', name, bytes([4, stream - TO_NOTICE_PORT]) + frame(payload))
    listener = [cbor(m) for m in MESSAGES[TO_LISTENER]]
    write('noticeframes', 'to-listener-session', bytes([0, 1]) + b''.join(frame(p) for p in listener))
    write_dictionaries()


# Heads of indefinite-length items, "break", tags 0 and 1, simple values, floats, and frame
# lengths at and around the limits.
DICTIONARY_BYTES = [b'\x9f', b'\xbf', b'\xff', b'\x5f', b'\x7f', b'\xc0\x77', b'\xc1\x1a', b'\xf6',
                    b'\xf7', b'\xf8\xff', b'\xf9', b'\xfa', b'\xfb', b'\x1b', b'\x3b',
                    b'\x50' + CLIENT_ID, b'\x00\x00\x40\x00', b'\x00\x00\x40\x01',
                    b'\x01\x00\x00\x00', b'\x7f\xff\xff\xff']


def dictionary_entry(data):
    return '"' + ''.join(chr(b) if 0x20 <= b < 0x7f and chr(b) not in '"\\' else f'\\x{b:02x}'
                         for b in data) + '"\n'


def write_dictionaries():
    words = set()
    for messages in MESSAGES.values():
        for message in messages:
            words.add(message['type'])
            words.update(message.keys())
    for key in ('key', 'number', 'name', 'code', 'reason'):
        words.add(key)
    entries = [cbor(w) for w in sorted(words)] + DICTIONARY_BYTES
    for target in ('messageschema', 'framereader', 'noticeframes'):
        with open(os.path.join(HERE, '..', target + '.dict'), 'w') as f:
            f.write('# Written by corpus/make-channel-seeds.py.\n')
            f.writelines(dictionary_entry(e) for e in entries)


if __name__ == '__main__':
    sys.exit(main())
