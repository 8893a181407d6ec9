"""Small WPG files written byte by byte, independent of the package: a file
header, records of a type byte and a length, rows coded as literal runs."""

import struct


def header():
    # 0xFF "WPC", the offset of the first record, product 1, file type 0x16,
    # major version 1, minor version 0, no encryption, reserved.
    return b"\xffWPC" + struct.pack("<IBBBBHH", 16, 1, 0x16, 1, 0, 0, 0)


def record(kind, data):
    if len(data) < 0xFF:
        return bytes([kind, len(data)]) + data
    if len(data) < 0x8000:
        return bytes([kind, 0xFF]) + struct.pack("<H", len(data)) + data
    return bytes([kind, 0xFF]) + struct.pack("<HH", 0x8000 | len(data) >> 16, len(data) & 0xFFFF) + data


def start():
    return record(0x0F, b"\x01\x00")


def end():
    return record(0x10, b"")


def colormap(colors, first=0):
    return record(0x0E, struct.pack("<HH", first, len(colors)) + b"".join(bytes(c) for c in colors))


def literal_rows(rows):
    """Each row coded as literal runs: an opcode n of 1 to 127, then the n
    bytes themselves."""
    coded = bytearray()
    for row in rows:
        for at in range(0, len(row), 127):
            piece = row[at : at + 127]
            coded.append(len(piece))
            coded += piece
    return bytes(coded)


def bitmap(width, height, depth, coded, dpi=(75, 75)):
    fields = struct.pack("<HHHHH", width, height, depth, dpi[0], dpi[1])
    return record(0x0B, fields + coded)


def vector_only():
    return header() + start() + record(0x01, b"\x00" * 8) + end()


def document(streams):
    """A WordPerfect 5.x document: the header, one index block of two
    entries (its own head and the graphics packet), the packet (a count,
    each stream's size, the streams: records without a file header), then
    a line of text."""
    block_at, packet_at = 16, 16 + 20
    packet = struct.pack("<H", len(streams)) + b"".join(struct.pack("<I", len(s)) for s in streams)
    packet += b"".join(streams)
    area = packet_at + len(packet)
    head = b"\xffWPC" + struct.pack("<IBBBBHH", area, 1, 0x0A, 0, 1, 0, 0)
    block = struct.pack("<HHHI", 0xFFFB, 2, 20, 0) + struct.pack("<HII", 8, 2, packet_at)
    assert len(head) == block_at and len(head + block) == packet_at
    return head + block + packet + b"Hello\n"
