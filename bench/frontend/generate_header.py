#!/usr/bin/env python3
"""Writes a large preprocessed header in the style of Windows API headers.

The text is the same on every run: module after module of typedef'd
structures, enumerations, callback types, dllimport prototypes and small
inline functions, each module behind the line directive the preprocessor
writes. Usage: generate_header.py OUTPUT [MIN_BYTES]
"""
import sys

MODULE = """#line 1 "c:\\\\sdk\\\\include\\\\module{file}.h"
#pragma pack(push, 8)
typedef struct _RECORD{i} {{
    unsigned long id;
    unsigned short flags;
    int values[16];
    char name[32];
    double scale;
    struct _RECORD{i} *next;
    unsigned int active : 1;
    unsigned int level : 7;
}} RECORD{i}, *PRECORD{i};
#pragma pack(pop)
typedef enum _KIND{i} {{ KIND{i}_NONE, KIND{i}_FIRST = 4, KIND{i}_SECOND = KIND{i}_FIRST << 2, KIND{i}_LAST }} KIND{i};
typedef int __stdcall (*CALLBACK{i})(PRECORD{i} record, void *context);
__declspec(dllimport) int __stdcall Module{i}Open(const char *name, PRECORD{i} *record);
__declspec(dllimport) int __stdcall Module{i}Close(PRECORD{i} record);
__declspec(dllimport) unsigned long __stdcall Module{i}Read(PRECORD{i} record, KIND{i} kind, unsigned char *buffer, unsigned long size);
__declspec(dllimport) __int64 __cdecl Module{i}Ticks(void);
__declspec(dllimport) void __stdcall Module{i}Enumerate(CALLBACK{i} callback, void *context, int flags);
static __inline int module{i}_sum(const RECORD{i} *record)
{{
    int sum = 0;
    int k;
    for (k = 0; k < 16; k++) {{
        if (record->values[k] > 0)
            sum += record->values[k] * {i};
        else
            sum -= record->values[k];
    }}
    return sum > 0x7fff ? 0x7fff : sum;
}}
"""

# The file table holds 512 names; modules share 200 of them.
FILES = 200


def main():
    output = sys.argv[1]
    min_bytes = int(sys.argv[2]) if len(sys.argv) > 2 else 1200000
    written = 0
    i = 0
    with open(output, "w", newline="\n") as out:
        while written < min_bytes:
            text = MODULE.format(i=i, file=i % FILES)
            out.write(text)
            written += len(text)
            i += 1


if __name__ == "__main__":
    main()
