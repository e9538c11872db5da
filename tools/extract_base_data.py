#!/usr/bin/env python3
"""Re-extract the published base mapping data under data/.

Maintainer tool only: the build never runs it.  It reads nothing from the
network; its sources are Python 3's own codecs and unicodedata module and
the glibc charmaps under /usr/share/i18n/charmaps/.  Run it from anywhere:

    python3 tools/extract_base_data.py [--check]

With --check it only compares the extracted data with the committed files
and exits non-zero when they differ.

File format (shared by every data/*.txt file that maps codes):
    lines starting with '#' are comments, blank lines are ignored;
    otherwise 'CODE VALUE', both hexadecimal without prefix, where VALUE is
    a Unicode code point, or several code points joined by '+' when the
    standard mapping of CODE is a sequence.  An optional third field
    'irreversible' marks a code that its source only decodes.
"""

import gzip
import os
import re
import sys
import unicodedata

ROOT = os.path.normpath(os.path.join(os.path.dirname(__file__), '..'))
DATA = os.path.join(ROOT, 'data')
CHARMAPS = '/usr/share/i18n/charmaps'

# Rows of JIS X 0213 plane 2 (the other rows of the 0x8F plane belong to
# JIS X 0212 in Python's euc_jis_2004 and must not be taken from it).
PLANE2_ROWS = [1, 3, 4, 5, 8, 12, 13, 14, 15] + list(range(78, 95))


def py_decode(codec, code, nbytes):
    try:
        s = code.to_bytes(nbytes, 'big').decode(codec)
    except UnicodeDecodeError:
        return None
    return [ord(ch) for ch in s]


def jis_cells():
    for b1 in range(0x21, 0x7F):
        for b2 in range(0x21, 0x7F):
            yield b1, b2


def glibc_charmap(name):
    """Code (as an integer of its bytes) -> (code point list, decode-only).
    Lines marked %IRREVERSIBLE% (decode-only codes) are kept and flagged."""
    result = {}
    pat = re.compile(r'^(?:%IRREVERSIBLE%)?((?:<U[0-9A-Fa-f]+>)+)\s+((?:/x[0-9a-fA-F]{2})+)')
    with gzip.open(os.path.join(CHARMAPS, name + '.gz'), 'rt', encoding='latin-1') as f:
        inside = False
        for line in f:
            if line.startswith('CHARMAP'):
                inside = True
                continue
            if line.startswith('END CHARMAP'):
                break
            if not inside:
                continue
            m = pat.match(line)
            if not m:
                continue
            cps = [int(x, 16) for x in re.findall(r'<U([0-9A-Fa-f]+)>', m.group(1))]
            code = int(m.group(2).replace('/x', ''), 16)
            result[code] = (cps, line.startswith('%IRREVERSIBLE%'))
    return result


def fmt(code, cps, width=4):
    return '%0*X %s' % (width, code, '+'.join('%04X' % c for c in cps))


def jisx0208():
    lines = []
    for b1, b2 in jis_cells():
        cps = py_decode('euc_jp', (b1 + 0x80) * 256 + b2 + 0x80, 2)
        if cps and len(cps) == 1:
            lines.append(fmt(b1 * 256 + b2, cps))
    return lines


def jisx0212():
    lines = []
    for b1, b2 in jis_cells():
        cps = py_decode('euc_jp', 0x8F0000 + (b1 + 0x80) * 256 + b2 + 0x80, 3)
        if cps and len(cps) == 1:
            lines.append(fmt(b1 * 256 + b2, cps))
    return lines


def jisx0213_plane1():
    lines = []
    for b1, b2 in jis_cells():
        cps = py_decode('euc_jis_2004', (b1 + 0x80) * 256 + b2 + 0x80, 2)
        if cps:
            lines.append(fmt(b1 * 256 + b2, cps))
    return lines


def jisx0213_plane2():
    lines = []
    for b1, b2 in jis_cells():
        if b1 - 0x20 not in PLANE2_ROWS:
            continue
        cps = py_decode('euc_jis_2004', 0x8F0000 + (b1 + 0x80) * 256 + b2 + 0x80, 3)
        if cps:
            assert len(cps) == 1
            lines.append(fmt(b1 * 256 + b2, cps))
    return lines


def cp932():
    lines = []
    for b in range(0x80, 0x100):
        cps = py_decode('cp932', b, 1)
        if cps and len(cps) == 1:
            lines.append(fmt(b, cps))
    for lead in list(range(0x81, 0xA0)) + list(range(0xE0, 0x100)):
        for trail in list(range(0x40, 0x7F)) + list(range(0x80, 0xFD)):
            cps = py_decode('cp932', lead * 256 + trail, 2)
            if cps and len(cps) == 1:
                lines.append(fmt(lead * 256 + trail, cps))
    return lines


def eucjp_ms_ibm():
    cm = glibc_charmap('EUC-JP-MS')
    lines = []
    for code in sorted(cm):
        if 0x8FF3A1 <= code <= 0x8FF4FE:
            cps, irreversible = cm[code]
            lines.append(fmt((code & 0xFFFF) - 0x8080, cps) + (' irreversible' if irreversible else ''))
    return lines


def halfwidth_nfkc():
    return [fmt(cp, [ord(c) for c in unicodedata.normalize('NFKC', chr(cp))])
            for cp in range(0xFF61, 0xFFA0)]


def kana_compositions():
    lines = []
    for cp in range(0x3000, 0x3100):
        d = unicodedata.decomposition(chr(cp))
        if d and not d.startswith('<'):
            parts = [int(x, 16) for x in d.split()]
            if len(parts) == 2 and parts[1] in (0x3099, 0x309A):
                lines.append(fmt(cp, parts))
    return lines


PYVER = '%d.%d.%d' % sys.version_info[:3]

FILES = {
    'jisx0208.txt': (jisx0208,
        'JIS X 0208 (rows 1 to 84): JIS code -> Unicode.\n'
        'Source: Python %s codec euc_jp, two-byte codes 0xA1A1..0xFEFE decoded\n'
        'one by one, JIS code = EUC-JP code - 0x8080.  glibc\'s EUC-JP charmap\n'
        'gives the same 6879 mappings.' % PYVER),
    'jisx0212.txt': (jisx0212,
        'JIS X 0212: JIS code -> Unicode (the mapping of JIS0212.TXT:\n'
        '2237 U+007E, 2243 U+00A6, 2271 U+2116).\n'
        'Source: Python %s codec euc_jp, three-byte codes 0x8F 0xA1A1..0xFEFE.\n'
        '(glibc\'s EUC-JP charmap maps 0x8FA2B7 to U+FF5E instead, so it is not used.)' % PYVER),
    'jisx0213-plane1.txt': (jisx0213_plane1,
        'JIS X 0213:2004 plane 1 (includes JIS X 0208): JIS code -> Unicode;\n'
        'a value joined with + is a sequence of two code points.\n'
        'Source: Python %s codec euc_jis_2004, two-byte codes 0xA1A1..0xFEFE.' % PYVER),
    'jisx0213-plane2.txt': (jisx0213_plane2,
        'JIS X 0213 plane 2: JIS code (of plane 2) -> Unicode.\n'
        'Source: Python %s codec euc_jis_2004, three-byte codes 0x8F b2 b3,\n'
        'only the plane-2 rows 1, 3, 4, 5, 8, 12 to 15 and 78 to 94 (the codec\n'
        'decodes JIS X 0212 in the other rows of its 0x8F plane).  Python\'s\n'
        'euc_jisx0213 is not used: it differs at plane-2 code 0x7D3B.' % PYVER),
    'cp932.txt': (cp932,
        'CP932 (Microsoft Shift_JIS): code -> Unicode, single bytes 0x80..0xFF and\n'
        'all two-byte codes that decode to one character.\n'
        'Source: Python %s codec cp932 (the only source with the single\n'
        'bytes 0x80, 0xA0 and 0xFD..0xFF).' % PYVER),
    'eucjp-ms-ibm.txt': (eucjp_ms_ibm,
        'eucJP-ms: the IBM extension characters in rows 0x73 and 0x74 of the\n'
        '0x8F plane; JIS code (EUC-JP code 0x8F b2 b3 minus 0x8F8080) -> Unicode.\n'
        'Source: glibc charmap EUC-JP-MS, codes 0x8FF3A1..0x8FF4FE; a third\n'
        'field "irreversible" marks the charmap\'s %IRREVERSIBLE% (decode-only) lines.'),
    'halfwidth-nfkc.txt': (halfwidth_nfkc,
        'Compatibility mapping (NFKC) of U+FF61..U+FF9F.\n'
        'Source: Python %s unicodedata.normalize (Unicode %s).' % (PYVER, unicodedata.unidata_version)),
    'kana-compositions.txt': (kana_compositions,
        'Canonical decompositions in U+3000..U+30FF of the form base + U+3099\n'
        'or base + U+309A: composed character -> base+mark.\n'
        'Source: Python %s unicodedata.decomposition (Unicode %s).' % (PYVER, unicodedata.unidata_version)),
}


def render(name):
    func, header = FILES[name]
    lines = func()
    text = ''.join('# ' + h + '\n' for h in header.split('\n'))
    text += '# Extracted by tools/extract_base_data.py; %d entries.\n' % len(lines)
    return text + '\n'.join(lines) + '\n'


def body(text):
    return [l for l in text.splitlines() if l and not l.startswith('#')]


def main():
    check = '--check' in sys.argv[1:]
    bad = 0
    for name in FILES:
        text = render(name)
        path = os.path.join(DATA, name)
        if check:
            old = open(path, encoding='ascii').read() if os.path.exists(path) else ''
            if body(old) != body(text):
                print('differs: %s' % name)
                bad += 1
        else:
            with open(path, 'w', encoding='ascii') as f:
                f.write(text)
            print('%s: %d entries' % (name, len(body(text))))
    return 1 if bad else 0


if __name__ == '__main__':
    sys.exit(main())
