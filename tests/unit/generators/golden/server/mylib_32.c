/*
 * Runs as a COM server process that loads mylib.dll into itself and forwards each Imylib method to
 * the matching export of that DLL. PidWatchDog has to be called first: it starts a thread that
 * waits for the given process, loads the DLL and fills the function pointers that the Omylib_
 * methods call through. Pointer results are copied into CoTaskMemAlloc blocks of fixed size, and
 * g, ub and vput also return the raw pointer as a number. ReadMem, WriteMem, AllocHeap and
 * FreeHeap let the caller use this process's memory by address.
 */
#include "C:\\Tarnwick\com.h" 
#include "C:\\Tarnwick\com_format.h" 
#include "C:\w\Wrapper_mylib\Wrapper_stub\mylib.h" 
#include <Windows.h> 
 
/* Each typedef matches the signature of one export of the wrapped DLL. The global below it stays
   null until PidWatchDog looks that export up. */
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
/* put is variadic, so Omylib_put calls it through this fixed signature and passes the argument
   words decoded from the caller's record as ordinary parameters. */
typedef int( *pput_words )(char*, int, const char*, STDCOM_FORMAT_WORD_PARAMETERS);
typedef char*( *pvput )(const char*, va_list);
pvput vput;
void __stdcall PidWatchDog(unsigned long pid); 
void __stdcall mylib_ReadMem(unsigned char *buffer, unsigned long addr, unsigned long size); 
void __stdcall mylib_WriteMem(unsigned long addr, unsigned char *buffer, unsigned long size); 
unsigned long __stdcall mylib_AllocHeap(unsigned long size); 
unsigned long __stdcall mylib_FreeHeap(unsigned long handle); 
 
extern char *dllpath; 
HINSTANCE dllhandle = NULL; 
HANDLE thread; 

STDCOM_DEFINE_INSTANCE (Omylib,ImylibVtbl __RPC_FAR *iface;); 
 
HRESULT Omylib_ (struct Omylib *object) 
{ 
  return(S_OK); 
} 
 
void _Omylib (struct Omylib *object) 
{ 
} 
 
/* Waits for the process whose id PidWatchDog received; when that process ends, it frees the
   wrapped DLL and calls CanUnloadNow. If the process cannot be opened, the thread returns and
   nothing is unloaded. */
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

/* Searches the DLL's own folder and then the default folders for its dependencies.
   ERROR_INVALID_PARAMETER is taken to mean a system that does not know these flags. */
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
  /* A truncated path fills the whole buffer and returns its size, so only a length below
     WRAPPED_PATH_SIZE is a complete path. */
  DWORD length = GetModuleFileNameW(NULL, path, WRAPPED_PATH_SIZE); 
  SetDllDirectoryW(L""); 
  /* Overwrites the executable's name after the last backslash, so C:\w\bin\mylib_32.exe becomes
     C:\w\bin\mylib.dll. The space left is counted from name + 1. */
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

/* The thread starts before the load, so the process is watched even if loading fails. Each export
   is tried by its plain name and then by its decorated one. sc is __stdcall with a char, a short
   and a double, pushed as 4 + 4 + 8 = 16 bytes, hence _sc@16. The first export that is not found
   ends the call and leaves the later pointers unset. */
void __stdcall PidWatchDog(unsigned long pid) 
{ 
  thread = CreateThread(NULL, 0, ThreadFunc, (void*) pid, 0, NULL); 
  dllhandle = load_wrapped_dll();
  if(!dllhandle) 
  { 
    CanUnloadNow(); 
    return; 
  } 
  f = (pf)(GetProcAddress(dllhandle, "f"));
  if (f == NULL)
  {
    f = (pf)(GetProcAddress(dllhandle, "_f"));
    if (f == NULL)
    {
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
      CanUnloadNow(); 
      return; 
    }
  }
}

/* Copies size bytes from an address in this process into the caller's buffer; address 0 copies
   nothing. */
void __stdcall mylib_ReadMem(unsigned char *buffer, unsigned long addr, unsigned long size) 
{ 
  if(addr) 
  {
    memcpy(buffer,(void*) addr, size);
  }
}

void __stdcall mylib_WriteMem(unsigned long addr, unsigned char *buffer, unsigned long size) 
{ 
  if(addr) 
  {
    memcpy((void*) addr, buffer, size);
  }
}

/* Flags 0 is LMEM_FIXED, so the returned value is the block's address, usable with ReadMem and
   WriteMem; 0 means the allocation failed. */
unsigned long __stdcall mylib_AllocHeap(unsigned long size) 
{ 
  return (unsigned long) LocalAlloc(0x0, size); 
}

unsigned long __stdcall mylib_FreeHeap(unsigned long addr) 
{ 
  return (unsigned long) LocalFree((void*) addr); 
}

HRESULT __stdcall Omylib_PidWatchDog(Imylib *This, unsigned long pid) 
{
  PidWatchDog(pid); 
 
  return(S_OK); 
}

HRESULT __stdcall Omylib_mylib_ReadMem(Imylib *This, unsigned char *buffer, unsigned long addr, unsigned long size) 
{
  mylib_ReadMem(buffer, addr, size); 
 
  return(S_OK); 
}

HRESULT __stdcall Omylib_mylib_WriteMem(Imylib *This, unsigned long addr, unsigned char *buffer, unsigned long size) 
{
  mylib_WriteMem(addr, buffer, size); 
 
  return(S_OK); 
}

HRESULT __stdcall Omylib_mylib_AllocHeap(Imylib *This, unsigned long *retval, unsigned long size) 
{
  *retval = mylib_AllocHeap(size); 
 
  return(S_OK); 
}

HRESULT __stdcall Omylib_mylib_FreeHeap(Imylib *This, unsigned long *retval, unsigned long addr) 
{
  *retval = mylib_FreeHeap(addr); 
 
  return(S_OK); 
}

/* In this 32-bit server a pointer fits in an unsigned long, so a handle is the pointer's own value
   and tarnwick_handle_in casts it straight back. */
static unsigned long tarnwick_handle_out(const void *pointer) 
{ 
  return (unsigned long) pointer; 
} 
 
static void *tarnwick_handle_in(unsigned long handle) 
{ 
  return (void *) handle; 
} 
 
HRESULT Omylib_f (Imylib *This, int *retval, const char *s, int *out)
{ 
  *retval = f (s, out); 

  return (S_OK);
} 
 
HRESULT Omylib_h (Imylib *This, int a, unsigned char *buf)
{ 
  h (a, buf); 

  return (S_OK);
} 
 
HRESULT __stdcall Omylib_sc (Imylib *This, int *retval, char c, short s, double d)
{ 
  *retval = sc (c, s, d); 

  return (S_OK);
} 
 
/* A null result from pa leaves *retval null; otherwise ten ints are copied into a CoTaskMemAlloc
   block. */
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

  return (S_OK);
} 
 
/* Copies at most 1024 characters into a 1025-byte block and ends it with a zero, so a longer
   string comes back cut at 1024. tarnwick_retval carries g's own pointer, or 0 when g returned
   null. */
HRESULT Omylib_g (Imylib *This, char  **retval, unsigned long *tarnwick_retval)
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

  return (S_OK);
} 
 
HRESULT Omylib_ub (Imylib *This, unsigned char  **retval, unsigned long *tarnwick_retval, int n)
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

  return (S_OK);
} 
 
/* The record is decoded into argument words first. If decoding fails, put is not called, *retval
   keeps its old value, and the problem's report becomes the returned HRESULT. */
HRESULT Omylib_put (Imylib *This, int *retval, char *buffer, int size, const char *format, unsigned long tarnwick_record_size, unsigned char *tarnwick_record)
{ 
  StdcomFormatArguments tarnwick_arguments; 
  StdcomFormatProblem tarnwick_problem; 
  if (stdcom_format_arguments (&tarnwick_arguments, tarnwick_record, tarnwick_record_size, &tarnwick_problem) != STDCOM_FORMAT_OK) return HRESULT_FROM_WIN32 (stdcom_format_report (&tarnwick_problem, "put")); 
  *retval = ((pput_words) (void (*)(void)) put) (buffer, size, format, STDCOM_FORMAT_WORD_ARGUMENTS (&tarnwick_arguments)); 

  return (S_OK);
} 
 
/* ap is taken from tarnwick_arguments, which the next step fills, so vput reads the decoded values
   through it. The string result is then copied as in Omylib_g. */
HRESULT Omylib_vput (Imylib *This, char  **retval, unsigned long *tarnwick_retval, const char *format, unsigned long tarnwick_record_size, unsigned char *tarnwick_record)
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
STDCOM_DEFINE_COMPONENTEXE (mylib_32, 0, &_Omylib_); 
#include "C:\w\Wrapper_mylib\Wrapper_stub\mylib_i.c" 
