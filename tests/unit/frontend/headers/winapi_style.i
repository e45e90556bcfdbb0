#line 1 "c:\\work\\sensors\\sensorapi.h"
#line 1 "c:\\program files (x86)\\windows kits\\10\\include\\shared\\basetsd.h"
typedef unsigned long ULONG;
typedef unsigned long DWORD;
typedef int BOOL;
typedef unsigned char BYTE;
typedef unsigned short WORD;
typedef long LONG;
typedef __int64 LONGLONG;
typedef unsigned __int64 ULONGLONG;
typedef char CHAR;
typedef unsigned short WCHAR;
typedef CHAR *LPSTR;
typedef const CHAR *LPCSTR;
typedef const WCHAR *LPCWSTR;
typedef void *HANDLE;
typedef struct HWND__ { int unused; } *HWND;
typedef BOOL __stdcall (*WNDENUMPROC)(HWND, long);
typedef int (* __cdecl volatile COMPARE_FN)(const void *left, const void *right);
typedef double _Complex COMPLEX_VALUE;
typedef _Bool FLAG;
#line 30 "c:\\work\\sensors\\sensorapi.h"

#pragma once
#pragma pack(push, 8)

typedef enum _SENSOR_KIND {
    SENSOR_NONE = 0,
    SENSOR_TEMPERATURE = 0x10,
    SENSOR_PRESSURE = SENSOR_TEMPERATURE << 1,
    SENSOR_ALL = SENSOR_TEMPERATURE | SENSOR_PRESSURE,
    SENSOR_LAST,
} SENSOR_KIND;

typedef struct _SENSOR_INFO {
    DWORD cbSize;
    SENSOR_KIND kind;
    CHAR name[64];
    WCHAR wide_name[2 * 32 + 1];
    union {
        LONG raw;
        float scaled;
        struct { WORD low, high; } parts;
    } value;
    unsigned int active : 1;
    unsigned int : 3;
    unsigned int level : 4;
    const volatile BYTE *buffer;
    struct _SENSOR_INFO *next;
    void (* __stdcall on_change)(struct _SENSOR_INFO *info, DWORD flags);
    LONGLONG stamps[4][2];
} SENSOR_INFO, *PSENSOR_INFO, * const CPSENSOR_INFO;

typedef union _READING { ULONGLONG all; struct { DWORD lo; DWORD hi; } s; } READING;

#pragma pack(pop)

__declspec(dllimport) BOOL __stdcall SensorOpen(LPCSTR name, HANDLE *handle);
__declspec(dllimport) BOOL __stdcall SensorClose(HANDLE handle);
extern __declspec(dllimport) DWORD __stdcall SensorRead(HANDLE handle, PSENSOR_INFO info, DWORD count,
                                                      DWORD *read);
__declspec(dllimport) int __cdecl SensorFormat(LPSTR buffer, int size, LPCSTR format, ...);
__declspec(dllimport) void __stdcall SensorEnum(WNDENUMPROC callback, long context),
                                     SensorReset(void);
BOOL __stdcall SensorCompare(COMPARE_FN compare, const SENSOR_INFO * left, const SENSOR_INFO *right);
LONG __stdcall SensorScale(LONG value, int shift);
__declspec(dllimport) READING __fastcall SensorRaw(HANDLE);
__declspec(dllimport) const char * __stdcall SensorName(SENSOR_KIND kind, unsigned short index);
unsigned __int64 SensorTicks(void);
__declspec(dllimport) void __stdcall SensorAbort(DWORD code);
__declspec(align(8)) struct ALIGNED { double d; } aligned_value;
static const int sensor_limits[] = { 1, 2, 3, };
static const SENSOR_INFO sensor_default = { sizeof(SENSOR_INFO), SENSOR_NONE, "none", { 0 }, .active = 1 };
#line 90 "c:\\work\\sensors\\sensorapi.h"
int (*SensorHandler(int id))(int);
void __stdcall SensorCallback(void __stdcall (*handler)(int, void *data), void *context);
