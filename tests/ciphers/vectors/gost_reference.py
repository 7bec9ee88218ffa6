"""The GOST variant of the transfer system written out plainly, apart from the program's own
code: it prints known-answer blocks for gost.vec under non-zero keys.

Run: python3 gost_reference.py
"""

Q = [
    [6, 5, 1, 7, 14, 0, 4, 10, 11, 9, 3, 13, 8, 12, 2, 15],
    [14, 13, 9, 0, 8, 10, 12, 4, 7, 15, 6, 11, 3, 1, 5, 2],
    [6, 5, 1, 7, 2, 4, 10, 0, 11, 13, 14, 3, 8, 12, 15, 9],
    [8, 7, 3, 9, 6, 4, 14, 5, 2, 13, 0, 12, 1, 11, 10, 15],
    [10, 9, 6, 11, 5, 1, 8, 4, 0, 13, 7, 2, 14, 3, 15, 12],
    [5, 3, 0, 6, 11, 13, 4, 14, 10, 7, 1, 12, 2, 8, 15, 9],
    [2, 1, 12, 3, 11, 13, 15, 7, 10, 6, 9, 14, 0, 8, 4, 5],
    [6, 5, 1, 7, 8, 9, 4, 2, 15, 3, 13, 12, 10, 14, 11, 0],
]


def table(pair, i):
    return Q[2 * pair + 1][i // 16] * 16 + Q[2 * pair][i % 16]


def truncating_div(a, b):
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b >= 0) else -q


def round_function(half, key_word):
    s = (half + key_word) % 2**32
    signed = s - 2**32 if s >= 2**31 else s
    x3 = signed & 0xFF
    signed = truncating_div(signed, 256)
    x2 = signed & 0xFF
    signed = truncating_div(signed, 256)
    x1 = signed & 0xFF
    signed = truncating_div(signed, 256)
    x0 = signed & 0xFF
    y = table(0, x0) | table(1, x1) << 8 | table(2, x2) << 16 | table(3, x3) << 24
    return ((y << 11) | (y >> 21)) & 0xFFFFFFFF


def key_words(key):
    k = [key[a % len(key)] for a in range(32)]
    return [k[4 * j] | k[4 * j + 1] << 8 | k[4 * j + 2] << 16 | k[4 * j + 3] << 24
            for j in range(8)]


def encrypt_block(block, key):
    kw = key_words(key)
    left = int.from_bytes(block[:4], 'big')
    right = int.from_bytes(block[4:], 'big')
    order = list(range(8)) * 3 + list(range(7, -1, -1))
    for step in range(0, 32, 2):
        right ^= round_function(left, kw[order[step]])
        left ^= round_function(right, kw[order[step + 1]])
    return left.to_bytes(4, 'big') + right.to_bytes(4, 'big')


def main():
    # The round's worked examples, then the zero-key blocks gost.vec already holds.
    for s, result in [(0x12345678, 0xC4968956), (0xFEDCBA98, 0x15E179D6), (0, 0xD4373312),
                      (0xFFFFFFFF, 0xD437302A), (0x80000000, 0xD433B312)]:
        assert round_function(s, 0) == result, hex(s)
    assert encrypt_block(bytes(8), b'\0').hex().upper() == '6945C8C5BB8D0AD1'
    assert encrypt_block(bytes.fromhex('0123456789ABCDEF'), b'\0').hex().upper() \
        == '119A2CF8651666BB'
    cases = [
        (b'chave', ['0000000000000000', '0123456789ABCDEF', 'FFFFFFFFFFFFFFFF']),
        (bytes(range(1, 33)), ['0000000000000000', '8000000080000000', 'FEDCBA9876543210']),
        ('Dravik ção €'.encode('cp1252'), ['0123456789ABCDEF']),
    ]
    for key, plains in cases:
        print('Key =', key.hex().upper())
        print('Plain =', ' '.join(plains))
        print('Cipher =', ' '.join(encrypt_block(bytes.fromhex(p), key).hex().upper()
                                   for p in plains))


if __name__ == '__main__':
    main()
