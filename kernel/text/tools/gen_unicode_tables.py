#!/usr/bin/env python3
"""Writes kernel/text/unicode_tables.h and kernel/text/unicode_tables.cpp.

The text routines answer character classes and lower-casing from built-in
tables whenever the kernel's national-language service is absent.  The
tables come from the Unicode Character Database that ships with Python's
`unicodedata`, so regenerating them with a newer Python follows a newer
Unicode version.  The build never runs this script; the generated files are
committed.

    python3.13 kernel/text/tools/gen_unicode_tables.py
"""

import pathlib
import sys
import unicodedata

KERNEL_DIR = pathlib.Path(__file__).resolve().parent.parent

# Class bits of the ASCII table, as the kernel's classification uses them.
CLASS_UPPER = 0x1
CLASS_LOWER = 0x2
CLASS_DIGIT = 0x40
CLASS_SPACE = 0x200
CLASS_WHITE_CONTROL = 0x800
CLASS_CONTROL = 0x1000
CLASS_HEX_LETTER = 0x40000000

CATEGORY_CLASS = {
    "Lu": CLASS_UPPER,
    "Ll": CLASS_LOWER,
    "Nd": CLASS_DIGIT,
    "Zs": CLASS_SPACE,
    "Cc": CLASS_CONTROL,
    "Pc": 0x80000,
    "Pd": 0x100000,
    "Ps": 0x200000,
    "Pe": 0x400000,
    "Po": 0x2000000,
    "Sm": 0x4000000,
    "Sc": 0x8000000,
    "Sk": 0x10000000,
}

BLOCK_UNITS = 128
BLOCK_COUNT = 0x10000 // BLOCK_UNITS
DELTA_ESCAPE = -128


def simple_lower(code_point):
    """The simple lower-case mapping, or None when the character has none.

    `str.lower` gives the full mapping; where that is one character it is
    the simple mapping.  The only BMP character whose full mapping is longer
    is U+0130, which lower-casing here leaves unchanged: folding a dotted
    capital I to a plain i would lose the dot.
    """
    lowered = chr(code_point).lower()
    if len(lowered) != 1 or lowered == chr(code_point):
        return None
    return ord(lowered)


def simple_upper(code_point):
    uppered = chr(code_point).upper()
    if len(uppered) != 1 or uppered == chr(code_point):
        return None
    return ord(uppered)


def category_ranges(categories, limit=0x110000):
    """Inclusive ranges of consecutive code points of the same category."""
    ranges = []
    previous_category = None
    for code_point in range(limit):
        category = unicodedata.category(chr(code_point))
        if category in categories:
            if ranges and ranges[-1][1] == code_point - 1 and previous_category == category:
                ranges[-1][1] = code_point
            else:
                ranges.append([code_point, code_point])
        previous_category = category
    return ranges


def white_space_ranges():
    # The White_Space property: the separators Zs, Zl and Zp, and the
    # controls tab to carriage return and NEL, which the database marks only
    # through that property.
    controls = set(range(0x09, 0x0E)) | {0x85}
    ranges = []
    previous = None
    for code_point in range(0x10000):
        category = unicodedata.category(chr(code_point))
        if code_point in controls:
            kind = "control"
        elif category in ("Zs", "Zl", "Zp"):
            kind = category
        else:
            previous = None
            continue
        if ranges and ranges[-1][1] == code_point - 1 and previous == kind:
            ranges[-1][1] = code_point
        else:
            ranges.append([code_point, code_point])
        previous = kind
    return ranges


def ascii_records():
    records = []
    for code_point in range(128):
        character = chr(code_point)
        mask = CATEGORY_CLASS.get(unicodedata.category(character), 0)
        if 0x09 <= code_point <= 0x0D:
            mask |= CLASS_WHITE_CONTROL
        if character in "ABCDEFabcdef":
            mask |= CLASS_HEX_LETTER
        upper = simple_upper(code_point) or 0
        lower = simple_lower(code_point) or 0
        records.append((code_point, mask, 0, 0, upper, lower, 0, 0, 0))
    return records


def case_table(mapping):
    """Two-level table of signed 8-bit deltas with an escape list.

    Gives (block offsets, deltas, escape pairs, number of changed units).
    Blocks whose 128 deltas are equal share one row of the delta array.
    """
    offsets = []
    deltas = []
    rows = {}
    escapes = []
    changed = 0
    for block in range(BLOCK_COUNT):
        row = []
        for unit in range(block * BLOCK_UNITS, (block + 1) * BLOCK_UNITS):
            target = mapping(unit)
            if target is None:
                row.append(0)
                continue
            changed += 1
            delta = target - unit
            if DELTA_ESCAPE < delta <= 127:
                row.append(delta)
            else:
                row.append(DELTA_ESCAPE)
                escapes.append((unit, target))
        if not any(row):
            offsets.append(-1)
            continue
        key = tuple(row)
        if key not in rows:
            rows[key] = len(deltas)
            deltas.extend(row)
        offsets.append(rows[key])
    if len(deltas) > 0x7FFF + BLOCK_UNITS:
        sys.exit("delta array too large for 16-bit block offsets")
    return offsets, deltas, escapes, changed


def format_rows(values, per_line, width):
    lines = []
    for start in range(0, len(values), per_line):
        chunk = values[start:start + per_line]
        lines.append("    " + " ".join(f"{v:>{width}}," for v in chunk))
    return "\n".join(lines)


def utf8_byte_tables():
    length = []
    for byte in range(256):
        if byte <= 0xBF:
            length.append(1)
        elif byte <= 0xDF:
            length.append(2)
        elif byte <= 0xEF:
            length.append(3)
        elif byte <= 0xF7:
            length.append(4)
        elif byte <= 0xFB:
            length.append(5)
        else:
            length.append(6)
    continuation = [1 if 0x80 <= byte <= 0xBF else 0 for byte in range(256)]
    valid_lead = [1 if byte <= 0x7F or 0xC2 <= byte <= 0xF4 else 0 for byte in range(256)]
    to_lower = [byte + 32 if 0x41 <= byte <= 0x5A else byte for byte in range(256)]
    return length, continuation, valid_lead, to_lower


HEADER = """\
// Built-in Unicode tables of the text routines: the ASCII class records, the
// decimal-digit and white-space ranges, the BMP lower-case table and the
// UTF-8 byte tables.  Generated by kernel/text/tools/gen_unicode_tables.py from
// the Unicode Character Database {version}; do not edit by hand.
#pragma once

#include <cstddef>
#include <cstdint>

// One record per ASCII unit.  The text routines read only the class mask;
// the case partners are 0 when there is none.
struct AsciiCharRecord {{
    uint32_t codePoint;
    uint32_t classMask;
    uint32_t reserved2;
    uint32_t reserved3;
    uint32_t upperCase;
    uint32_t lowerCase;
    uint32_t reserved6;
    uint32_t reserved7;
    uint32_t reserved8;
}};
static_assert(sizeof(AsciiCharRecord) == 36);

// An inclusive range of code points.
struct CodePointRange {{
    uint32_t first;
    uint32_t last;
}};

// One entry of a case table's escape list.
struct CaseMappingPair {{
    char16_t unit;
    char16_t mapping;
}};

extern const AsciiCharRecord kAsciiCharRecords[128];

// Sorted, inclusive; the class test searches them by bisection.
extern const CodePointRange kDecimalDigitRanges[];
constexpr size_t kDecimalDigitRangeCount = {digit_count};

// The White_Space property; nothing above 0x3000 is white space.
extern const CodePointRange kWhiteSpaceRanges[];
constexpr size_t kWhiteSpaceRangeCount = {space_count};

// Lower-casing of the BMP.  kLowerCaseBlockOffsets[unit / 128] is negative
// for a block without mappings, else the offset of its row of deltas; the
// lower-case form is unit + kLowerCaseDeltas[offset + unit % 128], except
// that kCaseDeltaEscape sends the lookup to kLowerCaseEscapes, which ends
// with a zero unit.
constexpr int8_t kCaseDeltaEscape = -128;
extern const int16_t kLowerCaseBlockOffsets[{block_count}];
extern const int8_t kLowerCaseDeltas[];
extern const CaseMappingPair kLowerCaseEscapes[];
constexpr size_t kLowerCaseEscapeCount = {escape_count};  // without the terminator
constexpr size_t kLowerCaseChangedUnits = {changed};

// UTF-8 byte tables, indexed by the byte value.
extern const uint8_t kUtf8SequenceLength[256];  // 1 to 6, by lead byte
extern const uint8_t kUtf8IsContinuation[256];  // 0x80-0xBF
extern const uint8_t kUtf8IsValidLead[256];     // 0x00-0x7F and 0xC2-0xF4
extern const uint8_t kAsciiToLower[256];        // only 'A'-'Z' change
"""


def main():
    version = unicodedata.unidata_version
    digits = category_ranges({"Nd"})
    spaces = white_space_ranges()
    offsets, deltas, escapes, changed = case_table(simple_lower)
    records = ascii_records()
    length, continuation, valid_lead, to_lower = utf8_byte_tables()

    header = HEADER.format(
        version=version,
        digit_count=len(digits),
        space_count=len(spaces),
        block_count=BLOCK_COUNT,
        escape_count=len(escapes),
        changed=changed,
    )

    source = [
        "// Generated by kernel/text/tools/gen_unicode_tables.py from the Unicode",
        f"// Character Database {version}; do not edit by hand.",
        '#include "unicode_tables.h"',
        "",
        "const AsciiCharRecord kAsciiCharRecords[128] = {",
    ]
    for record in records:
        fields = ", ".join(f"0x{value:x}" for value in record)
        source.append(f"    {{{fields}}},")
    source.append("};")
    source.append("")
    source.append(f"const CodePointRange kDecimalDigitRanges[{len(digits)}] = {{")
    for first, last in digits:
        source.append(f"    {{0x{first:05x}, 0x{last:05x}}},")
    source.append("};")
    source.append("")
    source.append(f"const CodePointRange kWhiteSpaceRanges[{len(spaces)}] = {{")
    for first, last in spaces:
        source.append(f"    {{0x{first:04x}, 0x{last:04x}}},")
    source.append("};")
    source.append("")
    source.append(f"const int16_t kLowerCaseBlockOffsets[{BLOCK_COUNT}] = {{")
    source.append(format_rows(offsets, 12, 5))
    source.append("};")
    source.append("")
    source.append(f"const int8_t kLowerCaseDeltas[{len(deltas)}] = {{")
    source.append(format_rows(deltas, 16, 4))
    source.append("};")
    source.append("")
    source.append(f"const CaseMappingPair kLowerCaseEscapes[{len(escapes) + 1}] = {{")
    for unit, target in escapes:
        source.append(f"    {{0x{unit:04x}, 0x{target:04x}}},")
    source.append("    {0, 0},")
    source.append("};")
    for name, table in (
        ("kUtf8SequenceLength", length),
        ("kUtf8IsContinuation", continuation),
        ("kUtf8IsValidLead", valid_lead),
        ("kAsciiToLower", to_lower),
    ):
        source.append("")
        source.append(f"const uint8_t {name}[256] = {{")
        source.append(format_rows(table, 16, 3))
        source.append("};")
    source.append("")

    (KERNEL_DIR / "unicode_tables.h").write_text(header)
    (KERNEL_DIR / "unicode_tables.cpp").write_text("\n".join(source))
    print(
        f"Unicode {version}: {len(digits)} digit ranges, {len(spaces)} white-space ranges, "
        f"{changed} lower-cased units, {len(escapes)} escape pairs, "
        f"{len(deltas) // BLOCK_UNITS} delta rows"
    )


if __name__ == "__main__":
    main()
