/*
 * Works like the 32-bit forwarding server, but is built for 64-bit addresses and has an optional
 * log. When globallog is set, PidWatchDog opens C:\logs\mylib.log, and each forwarded call then
 * writes one line with its arguments and result and flushes it. ThreadFunc closes the file when
 * the watched process ends. Pointers returned by g, ub and vput are reported as numbered handles
 * from a lock-guarded table instead of raw addresses, and tarnwick_handle_in turns such a handle
 * back into its pointer.
 */
#include "C:\\Tarnwick\com.h" 
#include "C:\\Tarnwick\com_format.h" 
#include "C:\w\Wrapper_mylib\Wrapper_stub\mylib.h" 
#include <Windows.h> 
 
typedef int( *pf )(const char*, int*);
pf f;
typedef void( *ph )(int, unsigned char*);
ph h;
typedef int( __stdcall *psc )(char, short, double);
psc sc;
typedef int(*(( *ppa )()))[10];
ppa pa;
typedef char*( *pg )();
pg g;
typedef unsigned char*( *pub )(int);
pub ub;
typedef int( *pput )(char*, int, const char*, ...);
pput put;
typedef int( *pput_words )(char*, int, const char*, STDCOM_FORMAT_WORD_PARAMETERS);
typedef char*( *pvput )(const char*, va_list);
pvput vput;
void __stdcall PidWatchDog(unsigned long pid); 
/* Addresses are unsigned long long here, so a full 64-bit pointer passes through. */
void __stdcall mylib_ReadMem(unsigned char *buffer, unsigned long long addr, unsigned long size); 
void __stdcall mylib_WriteMem(unsigned long long addr, unsigned char *buffer, unsigned long size); 
unsigned long long __stdcall mylib_AllocHeap(unsigned long size); 
unsigned long long __stdcall mylib_FreeHeap(unsigned long long addr); 
 
extern char *dllpath; 
HINSTANCE dllhandle = NULL; 
HANDLE thread; 
/* PidWatchDog clears this when the log cannot be opened, so every later logging branch is skipped. */
extern int globallog;
FILE *log_exe;
const char logpath_exe[] = "C:\\logs\\mylib.log"; 
 
STDCOM_DEFINE_INSTANCE (Omylib,ImylibVtbl __RPC_FAR *iface;); 
 
HRESULT Omylib_ (struct Omylib *object) 
{ 
  return(S_OK); 
} 
 
void _Omylib (struct Omylib *object) 
{ 
} 
 
DWORD WINAPI ThreadFunc(void* data) 
{ 
  HANDLE hProcess; 
  unsigned long pid = (unsigned long) data; 
  if((hProcess = OpenProcess(SYNCHRONIZE, FALSE, pid)) == NULL)
  {
    return 0;
  }
  if(WaitForSingleObject (hProcess, INFINITE) == WAIT_OBJECT_0)
  {
    FreeLibrary(dllhandle); 
    /* The log is closed only while logging is on, since log_exe was opened only then. */
    if(globallog) 
    {
      fclose(log_exe);
    }
    CanUnloadNow();
  }
  return 0; 
}

#ifndef LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR 
#define LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR 0x00000100 
#endif 
#ifndef LOAD_LIBRARY_SEARCH_DEFAULT_DIRS 
#define LOAD_LIBRARY_SEARCH_DEFAULT_DIRS 0x00001000 
#endif 
#define WRAPPED_PATH_SIZE (MAX_PATH * 4) 

static HINSTANCE load_dll_at(const WCHAR *path) 
{ 
  HINSTANCE handle = LoadLibraryExW(path, NULL, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS); 
  if(!handle && GetLastError() == ERROR_INVALID_PARAMETER) 
  { 
    /* A system without the search flags: the DLL's own folder first all the same. */ 
    handle = LoadLibraryExW(path, NULL, LOAD_WITH_ALTERED_SEARCH_PATH); 
  } 
  return handle; 
} 

static HINSTANCE load_wrapped_dll(void) 
{ 
  WCHAR path[WRAPPED_PATH_SIZE]; 
  WCHAR *name; 
  HINSTANCE handle = NULL; 
  DWORD length = GetModuleFileNameW(NULL, path, WRAPPED_PATH_SIZE); 
  SetDllDirectoryW(L""); 
  if(length > 0 && length < WRAPPED_PATH_SIZE && (name = wcsrchr(path, L'\\')) != NULL 
     && MultiByteToWideChar(CP_ACP, 0, "mylib.dll", -1, name + 1, (int) (WRAPPED_PATH_SIZE - (name + 1 - path))) > 0) 
  { 
    handle = load_dll_at(path); 
  } 
  if(!handle && dllpath && MultiByteToWideChar(CP_ACP, 0, dllpath, -1, path, WRAPPED_PATH_SIZE) > 0) 
  { 
    handle = load_dll_at(path); 
  } 
  return handle; 
} 

void __stdcall PidWatchDog(unsigned long pid) 
{ 
  if(globallog) 
  {
    char dir[MAX_PATH];
    GetCurrentDirectory(MAX_PATH, dir);
    /* Mode "w" empties the log each time PidWatchDog runs. */
    log_exe = fopen (logpath_exe, "w");
    if(log_exe == NULL) 
    {
      globallog = 0; 
    }
    else 
    {
      fprintf (log_exe, "Start logging wrapper process with current directory %s \n", dir);
      fflush(log_exe); 
    }
  }
  /* As in the 32-bit server, the watch thread starts before the load. The first export not found
     under either its plain or its decorated name is logged and ends the call. */
  thread = CreateThread(NULL, 0, ThreadFunc, (void*) pid, 0, NULL); 
  dllhandle = load_wrapped_dll();
  if(!dllhandle) 
  { 
    if(globallog) 
    {
      /* dllpath is null when no fallback is set, so the message then names the file tried beside
         the executable. */
      fprintf (log_exe, "Could not load dynamic library %s\n", dllpath ? dllpath : "mylib.dll");
      fflush(log_exe); 
    }
    CanUnloadNow(); 
    return; 
  } 
  f = (pf)(GetProcAddress(dllhandle, "f"));
  if (f == NULL)
  {
    f = (pf)(GetProcAddress(dllhandle, "_f"));
    if (f == NULL)
    {
      if(globallog) 
      {
        fputs ("Could not get address of symbol f\n", log_exe);
        fflush(log_exe); 
      }
      CanUnloadNow(); 
      return; 
    }
  }
  h = (ph)(GetProcAddress(dllhandle, "h"));
  if (h == NULL)
  {
    h = (ph)(GetProcAddress(dllhandle, "_h"));
    if (h == NULL)
    {
      if(globallog) 
      {
        fputs ("Could not get address of symbol h\n", log_exe);
        fflush(log_exe); 
      }
      CanUnloadNow(); 
      return; 
    }
  }
  sc = (psc)(GetProcAddress(dllhandle, "sc"));
  if (sc == NULL)
  {
    sc = (psc)(GetProcAddress(dllhandle, "_sc@16"));
    if (sc == NULL)
    {
      if(globallog) 
      {
        fputs ("Could not get address of symbol sc\n", log_exe);
        fflush(log_exe); 
      }
      CanUnloadNow(); 
      return; 
    }
  }
  pa = (ppa)(GetProcAddress(dllhandle, "pa"));
  if (pa == NULL)
  {
    pa = (ppa)(GetProcAddress(dllhandle, "_pa"));
    if (pa == NULL)
    {
      if(globallog) 
      {
        fputs ("Could not get address of symbol pa\n", log_exe);
        fflush(log_exe); 
      }
      CanUnloadNow(); 
      return; 
    }
  }
  g = (pg)(GetProcAddress(dllhandle, "g"));
  if (g == NULL)
  {
    g = (pg)(GetProcAddress(dllhandle, "_g"));
    if (g == NULL)
    {
      if(globallog) 
      {
        fputs ("Could not get address of symbol g\n", log_exe);
        fflush(log_exe); 
      }
      CanUnloadNow(); 
      return; 
    }
  }
  ub = (pub)(GetProcAddress(dllhandle, "ub"));
  if (ub == NULL)
  {
    ub = (pub)(GetProcAddress(dllhandle, "_ub"));
    if (ub == NULL)
    {
      if(globallog) 
      {
        fputs ("Could not get address of symbol ub\n", log_exe);
        fflush(log_exe); 
      }
      CanUnloadNow(); 
      return; 
    }
  }
  put = (pput)(GetProcAddress(dllhandle, "put"));
  if (put == NULL)
  {
    put = (pput)(GetProcAddress(dllhandle, "_put"));
    if (put == NULL)
    {
      if(globallog) 
      {
        fputs ("Could not get address of symbol put\n", log_exe);
        fflush(log_exe); 
      }
      CanUnloadNow(); 
      return; 
    }
  }
  vput = (pvput)(GetProcAddress(dllhandle, "vput"));
  if (vput == NULL)
  {
    vput = (pvput)(GetProcAddress(dllhandle, "_vput"));
    if (vput == NULL)
    {
      if(globallog) 
      {
        fputs ("Could not get address of symbol vput\n", log_exe);
        fflush(log_exe); 
      }
      CanUnloadNow(); 
      return; 
    }
  }
}

void __stdcall mylib_ReadMem(unsigned char *buffer, unsigned long long addr, unsigned long size) 
{ 
  if(addr) 
  {
    memcpy(buffer,(void*) addr, size);
  }
}

void __stdcall mylib_WriteMem(unsigned long long addr, unsigned char *buffer, unsigned long size) 
{ 
  if(addr) 
  {
    memcpy((void*) addr, buffer, size);
  }
}

unsigned long long __stdcall mylib_AllocHeap(unsigned long size) 
{ 
  return (unsigned long long) LocalAlloc(0x0, size); 
}

unsigned long long __stdcall mylib_FreeHeap(unsigned long long addr) 
{ 
  return (unsigned long long) LocalFree((void*) addr); 
}

HRESULT __stdcall Omylib_PidWatchDog(Imylib *This, unsigned long pid) 
{
  PidWatchDog(pid); 
 
  return(S_OK); 
}

HRESULT __stdcall Omylib_mylib_ReadMem(Imylib *This, unsigned char *buffer, unsigned long long addr, unsigned long size) 
{
  mylib_ReadMem(buffer, addr, size); 
 
  return(S_OK); 
}

HRESULT __stdcall Omylib_mylib_WriteMem(Imylib *This, unsigned long long addr, unsigned char *buffer, unsigned long size) 
{
  mylib_WriteMem(addr, buffer, size); 
 
  return(S_OK); 
}

HRESULT __stdcall Omylib_mylib_AllocHeap(Imylib *This, unsigned long long *retval, unsigned long size) 
{
  *retval = mylib_AllocHeap(size); 
 
  return(S_OK); 
}

HRESULT __stdcall Omylib_mylib_FreeHeap(Imylib *This, unsigned long long *retval, unsigned long long addr) 
{
  *retval = mylib_FreeHeap(addr); 
 
  return(S_OK); 
}

#include <stdlib.h> 
/* A handle is TARNWICK_HANDLE_BASE + 4 * number, so number 1 gives 0x40000004 and number 3 gives
   0x4000000C. With the number capped at TARNWICK_HANDLE_LIMIT, the largest handle is 0x40000000 +
   4 * 0x2fffff00 = 0xFFFFFC00, which still fits in 32 bits. */
#define TARNWICK_HANDLE_BASE 0x40000000ULL 
#define TARNWICK_HANDLE_LIMIT 0x2fffff00UL 
/* Taken exclusively to hand out numbers and grow the table, and shared to look a number up. */
static SRWLOCK tarnwick_handle_lock = SRWLOCK_INIT; 
/* Indexed by number - 1; it holds half as many entries as tarnwick_slot_count. */
static const void **tarnwick_handles;      /* number - 1 -> pointer */ 
static unsigned long tarnwick_handle_count; 
/* An open-addressing table whose size is a power of two, so masking with count - 1 wraps an index. */
static unsigned long *tarnwick_handle_slots; /* hash of the pointers: their numbers, 0 free */ 
static unsigned long tarnwick_slot_count; 
static unsigned long *tarnwick_free_numbers;  /* numbers of dropped handles, handed out again */ 
static unsigned long tarnwick_free_count; 
 
/* Drops the low four bits, which aligned pointers share, and multiplies by the 64-bit golden-ratio
   constant of Fibonacci hashing. It keeps the high bits of the product, masked to the table size. */
static unsigned long tarnwick_home_of(const void *pointer) 
{ 
  unsigned long long key = ((unsigned long long) pointer >> 4) * 0x9E3779B97F4A7C15ULL; 
  return (unsigned long) (key >> 32) & (tarnwick_slot_count - 1); 
} 
 
/* Probes linearly from the home slot until it finds the slot holding this pointer's number, or an
   empty slot where the pointer would go. The table is kept at most half full, so an empty slot is
   reached. */
static unsigned long tarnwick_slot_of(const void *pointer) 
{ 
  unsigned long slot = tarnwick_home_of(pointer); 
  while (tarnwick_handle_slots[slot] && tarnwick_handles[tarnwick_handle_slots[slot] - 1] != pointer) 
  { 
    slot = (slot + 1) & (tarnwick_slot_count - 1); 
  } 
  return slot; 
} 
 
/* Doubles the slot count, starting at 256, and sizes tarnwick_handles and tarnwick_free_numbers to
   half of it, for example 512 slots for up to 256 handles. Each realloc result is stored as soon
   as it succeeds, so a partial failure leaves only valid blocks in the globals. On failure the old
   slots stay in use and 0 is returned. On success the old numbers are rehashed into the fresh,
   zeroed slots. */
static int tarnwick_grow_handles(void) 
{ 
  unsigned long count = tarnwick_slot_count ? tarnwick_slot_count * 2 : 256; 
  unsigned long *old_slots = tarnwick_handle_slots, old_count = tarnwick_slot_count, i; 
  const void **handles = (const void **) realloc((void *) tarnwick_handles, (count / 2) * sizeof(void *)); 
  unsigned long *slots = (unsigned long *) calloc(count, sizeof(unsigned long)); 
  unsigned long *free_numbers = (unsigned long *) realloc(tarnwick_free_numbers, (count / 2) * sizeof(unsigned long)); 
  if (handles) 
  { 
    tarnwick_handles = handles; 
  } 
  if (free_numbers) 
  { 
    tarnwick_free_numbers = free_numbers; 
  } 
  if (!handles || !slots || !free_numbers) 
  { 
    free(slots); 
    return 0; 
  } 
  tarnwick_handle_slots = slots; 
  tarnwick_slot_count = count; 
  for (i = 0; i < old_count; i++) 
  { 
    if (old_slots[i]) 
    { 
      tarnwick_handle_slots[tarnwick_slot_of(tarnwick_handles[old_slots[i] - 1])] = old_slots[i]; 
    } 
  } 
  free(old_slots); 
  return 1; 
} 
 
static unsigned long long tarnwick_handle_out(const void *pointer) 
{ 
  unsigned long slot, number = 0; 
  if (!pointer) 
  { 
    return 0; 
  } 
  AcquireSRWLockExclusive(&tarnwick_handle_lock); 
  /* Grows before an insert would pass half load. With 256 slots, 127 handles give (127 + 1) * 2 =
     256, which fits, while 128 give 258, which grows. If the count has reached
     TARNWICK_HANDLE_LIMIT or growth fails, number stays 0. */
  if ((tarnwick_handle_count + 1) * 2 <= tarnwick_slot_count || 
      (tarnwick_handle_count < TARNWICK_HANDLE_LIMIT && tarnwick_grow_handles())) 
  { 
    slot = tarnwick_slot_of(pointer); 
    /* A pointer already in the table keeps its number, so handing out the same pointer twice gives
       the same handle. */
    if (!tarnwick_handle_slots[slot]) 
    { 
      /* Reuses a number stored in tarnwick_free_numbers when there is one; otherwise takes the
         next new number, the first being 1. */
      number = tarnwick_free_count ? tarnwick_free_numbers[--tarnwick_free_count] : ++tarnwick_handle_count; 
      tarnwick_handles[number - 1] = pointer; 
      tarnwick_handle_slots[slot] = number; 
    } 
    number = tarnwick_handle_slots[slot]; 
  } 
  ReleaseSRWLockExclusive(&tarnwick_handle_lock); 
  /* A null pointer and a full table both come back as 0. */
  return number ? TARNWICK_HANDLE_BASE + 4ULL * number : 0; 
} 
 
/* A value above the base, divisible by 4 and with a number no greater than tarnwick_handle_count
   maps back through the table; for example, 0x40000008 is number 2 and gives tarnwick_handles[1].
   Any other value is taken as a raw address. */
static void *tarnwick_handle_in(unsigned long long handle) 
{ 
  const void *pointer = (const void *) handle; 
  if (handle > TARNWICK_HANDLE_BASE && handle % 4 == 0) 
  { 
    unsigned long long number = (handle - TARNWICK_HANDLE_BASE) / 4; 
    AcquireSRWLockShared(&tarnwick_handle_lock); 
    if (number <= tarnwick_handle_count) 
    { 
      pointer = tarnwick_handles[number - 1]; 
    } 
    ReleaseSRWLockShared(&tarnwick_handle_lock); 
  } 
  return (void *) pointer; 
} 
 
/* Each logged method writes after the call, so the line holds the result, and fflush keeps the log
   current if the process ends abruptly. */
HRESULT Omylib_f (Imylib *This, int *retval, const char *s, int *out)
{ 
  *retval = f (s, out); 
 
  if(globallog)
  {
    fprintf (log_exe, "f (\"%s\", 0x%p) -> %d \n", s, out, (*retval));
    fflush(log_exe); 
  }
 
  return (S_OK);
} 
 
HRESULT Omylib_h (Imylib *This, int a, unsigned char *buf)
{ 
  h (a, buf); 
 
  if(globallog)
  {
    fprintf (log_exe, "h (%d, 0x%p)  \n", a, buf);
    fflush(log_exe); 
  }
 
  return (S_OK);
} 
 
HRESULT __stdcall Omylib_sc (Imylib *This, int *retval, char c, short s, double d)
{ 
  *retval = sc (c, s, d); 
 
  if(globallog)
  {
    fprintf (log_exe, "sc (%c, %d, %g) -> %d \n", c, s, d, (*retval));
    fflush(log_exe); 
  }
 
  return (S_OK);
} 
 
HRESULT Omylib_pa (Imylib *This, int (**retval)[10])
{ 
  int (*tmp)[10];
  *retval = NULL; 
  tmp = pa (); 
  if(tmp) 
  { 
    *retval = (int(*)[10]) CoTaskMemAlloc((10)*sizeof(int));
    if(*retval) 
    { 
      memcpy (*retval, tmp, (10)*sizeof(int)); 
    } 
  } 
 
  if(globallog)
  {
    /* Logs the address of the copy, not the pointer pa returned. */
    fprintf (log_exe, "pa () -> 0x%p \n", (*retval));
    fflush(log_exe); 
  }
 
  return (S_OK);
} 
 
HRESULT Omylib_g (Imylib *This, char  **retval, unsigned long long *tarnwick_retval)
{ 
  char  *tmp; 
  *retval = NULL; 
  tmp = g (); 
  *tarnwick_retval = tarnwick_handle_out (tmp); 
  if(tmp) 
  { 
    *retval = (char*) CoTaskMemAlloc((1024+1)*sizeof(char));
    if(*retval) 
    { 
      strncpy ( *retval, tmp, 1024); 
      ((char *) *retval)[1024] = 0; 
    } 
  } 
 
  if(globallog)
  {
    fprintf (log_exe, "g () -> \"%s\" \n", (*retval));
    fflush(log_exe); 
  }
 
  return (S_OK);
} 
 
HRESULT Omylib_ub (Imylib *This, unsigned char  **retval, unsigned long long *tarnwick_retval, int n)
{ 
  unsigned char  *tmp; 
  *retval = NULL; 
  tmp = ub (n); 
  *tarnwick_retval = tarnwick_handle_out (tmp); 
  if(tmp) 
  { 
    *retval = (unsigned char*) CoTaskMemAlloc(1024*sizeof(unsigned char));
    if(*retval) 
    { 
      memcpy (*retval, tmp, 1024); 
    } 
  } 
 
  if(globallog)
  {
    fprintf (log_exe, "ub (%d) -> 0x%p \n", n, (*retval));
    fflush(log_exe); 
  }
 
  return (S_OK);
} 
 
HRESULT Omylib_put (Imylib *This, int *retval, char *buffer, int size, const char *format, unsigned long tarnwick_record_size, unsigned char *tarnwick_record)
{ 
  StdcomFormatArguments tarnwick_arguments; 
  StdcomFormatProblem tarnwick_problem; 
  /* A record that fails to decode returns before put is called, so nothing is logged for it. */
  if (stdcom_format_arguments (&tarnwick_arguments, tarnwick_record, tarnwick_record_size, &tarnwick_problem) != STDCOM_FORMAT_OK) return HRESULT_FROM_WIN32 (stdcom_format_report (&tarnwick_problem, "put")); 
  *retval = ((pput_words) (void (*)(void)) put) (buffer, size, format, STDCOM_FORMAT_WORD_ARGUMENTS (&tarnwick_arguments)); 
 
  if(globallog)
  {
    /* buffer is logged after put has written into it. */
    fprintf (log_exe, "put (\"%s\", %d, \"%s\") -> %d \n", buffer, size, format, (*retval));
    fflush(log_exe); 
  }
 
  return (S_OK);
} 
 
HRESULT Omylib_vput (Imylib *This, char  **retval, unsigned long long *tarnwick_retval, const char *format, unsigned long tarnwick_record_size, unsigned char *tarnwick_record)
{ 
  StdcomFormatArguments tarnwick_arguments; 
  StdcomFormatProblem tarnwick_problem; 
  va_list ap = STDCOM_FORMAT_VA_LIST (&tarnwick_arguments); 
  char  *tmp; 
  if (stdcom_format_arguments (&tarnwick_arguments, tarnwick_record, tarnwick_record_size, &tarnwick_problem) != STDCOM_FORMAT_OK) return HRESULT_FROM_WIN32 (stdcom_format_report (&tarnwick_problem, "vput")); 
  *retval = NULL; 
  tmp = vput (format, ap); 
  *tarnwick_retval = tarnwick_handle_out (tmp); 
  if(tmp) 
  { 
    *retval = (char*) CoTaskMemAlloc((1024+1)*sizeof(char));
    if(*retval) 
    { 
      strncpy ( *retval, tmp, 1024); 
      ((char *) *retval)[1024] = 0; 
    } 
  } 
 
  if(globallog)
  {
    /* Logs the format string and the copied result, not the decoded arguments. */
    fprintf (log_exe, "vput (\"%s\") -> \"%s\" \n", format, (*retval));
    fflush(log_exe); 
  }
 
  return (S_OK);
} 
 
STDCOM_DEFINE_INTERFACE (Omylib, Imylib, iface, 
  Omylib_f _ 
  Omylib_h _ 
  Omylib_sc _ 
  Omylib_pa _ 
  Omylib_g _ 
  Omylib_ub _ 
  Omylib_put _ 
  Omylib_vput _ 
  Omylib_PidWatchDog _ 
  Omylib_mylib_ReadMem _ 
  Omylib_mylib_WriteMem _ 
  Omylib_mylib_AllocHeap _ 
  Omylib_mylib_FreeHeap
); 
STDCOM_DEFINE_CLASS (Omylib, 1, "COM WRAPPER SERVER", NULL, 0, 0, &Omylib_iface ); 
STDCOM_DEFINE_COMPONENTEXE (mylib_64, 1, &_Omylib_); 
#include "C:\w\Wrapper_mylib\Wrapper_stub\mylib_i.c" 
