/*
 * Runs as the local COM server for Otestlib. The client's first call, PidWatchDog, loads the
 * wrapped DLL, fills the four global function pointers from its exports and starts a thread that
 * waits for the client process to end. Each Otestlib_ method then forwards to those pointers or to
 * the heap helpers and returns S_OK, and writes a line to log_exe when globallog is set. The
 * pointers stay NULL until PidWatchDog has found them, so the forwarding methods rely on that call
 * coming first.
 */
#include "com.h" 
#include "testlib.h" 
#include <Windows.h> 
 
/* A server program shaped like the ones Tarnwick generates for a 64-bit DLL
   (server suffix _64) with logging: the includes, the globals, the
   watchdog, PidWatchDog and the STDCOM_DEFINE_* uses follow the generated
   text. TEST_SINGLE_THREADED selects the apartment (0 or 1). */
typedef int( *padd )(int, int);
/* Filled by PidWatchDog from the DLL's "add" or "_add" export; the same holds for greet, fill and
   serverpid below. */
padd add;
typedef char *( *pgreet )(const char*);
pgreet greet;
typedef void( *pfill )(unsigned char*, int);
pfill fill;
typedef int( *pserverpid )();
pserverpid serverpid;
/* Declared ahead because the COM methods below forward to them. */
void __stdcall PidWatchDog(unsigned long pid); 
void __stdcall testlib_ReadMem(unsigned char *buffer, unsigned long long addr, unsigned long size); 
void __stdcall testlib_WriteMem(unsigned long long addr, unsigned char *buffer, unsigned long size); 
unsigned long long __stdcall testlib_AllocHeap(unsigned long size); 
unsigned long long __stdcall testlib_FreeHeap(unsigned long long addr); 
 
extern char *dllpath; 
/* Kept so that the watchdog thread can free the DLL once the client process ends. */
HINSTANCE dllhandle = NULL; 
HANDLE thread; 
extern int globallog;
/* Opened by PidWatchDog only when globallog is set; every logging branch checks globallog before
   it writes. */
FILE *log_exe;
const char logpath_exe[] = "C:\\comtest\\testlib.log"; 
 
/* The instance holds one field, iface, the vtable pointer that STDCOM_DEFINE_INTERFACE names
   again. */
STDCOM_DEFINE_INSTANCE (Otestlib,ItestlibVtbl __RPC_FAR *iface;); 
 
HRESULT Otestlib_ (struct Otestlib *object) 
{ 
  return(S_OK); 
} 
 
void _Otestlib (struct Otestlib *object) 
{ 
} 
 
DWORD WINAPI ThreadFunc(void* data) 
{ 
  HANDLE hProcess; 
  /* The client's process id arrives in the thread's pointer argument and is cast back here. */
  unsigned long pid = (unsigned long) data; 
  /* Without SYNCHRONIZE access to the client there is nothing to wait on, and the thread ends
     without watching. */
  if((hProcess = OpenProcess(SYNCHRONIZE, FALSE, pid)) == NULL)
  {
    return 0;
  }
  /* Blocks until the client process ends, even when it exits without releasing anything; only then
     is the DLL freed and the log closed. */
  if(WaitForSingleObject (hProcess, INFINITE) == WAIT_OBJECT_0)
  {
    FreeLibrary(dllhandle); 
    if(globallog) 
    {
      fclose(log_exe);
    }
    CanUnloadNow();
  }
  return 0; 
}

void __stdcall PidWatchDog(unsigned long pid) 
{ 
  if(globallog) 
  {
    char dir[MAX_PATH];
    GetCurrentDirectory(MAX_PATH, dir);
    log_exe = fopen (logpath_exe, "w");
    fprintf (log_exe, "Start logging wrapper process with current directory %s \n", dir);
    fflush(log_exe); 
  }
  /* The thread starts before the DLL is loaded, so the client is watched even when loading fails
     below. */
  thread = CreateThread(NULL, 0, ThreadFunc, (void*) pid, 0, NULL); 
  /* A set dllpath names the DLL; otherwise the fixed path is tried, and then the bare name, which
     LoadLibrary looks for along its search path. */
  dllhandle = LoadLibrary(dllpath ? dllpath : "C:\\comtest\\missing\\testlib.dll");
  if(!dllhandle) 
  { 
    dllhandle = LoadLibrary("testlib.dll");
    if(!dllhandle) 
    { 
      if(globallog) 
      {
        fprintf (log_exe, "Could not load dynamic library %s\n", dllpath ? dllpath : "C:\\comtest\\missing\\testlib.dll");
        fflush(log_exe); 
      }
      CanUnloadNow(); 
      return; 
    } 
  } 
  /* Each export is tried undecorated and then with a leading underscore, the name 32-bit C
     compilers give cdecl functions. The first export that is missing ends the loading, and the
     pointers after it stay NULL. */
  add = (padd)(GetProcAddress(dllhandle, "add"));
  if (add == NULL)
  {
    add = (padd)(GetProcAddress(dllhandle, "_add"));
    if (add == NULL)
    {
      if(globallog) 
      {
        fputs ("Could not get address of symbol add\n", log_exe);
        fflush(log_exe); 
      }
      CanUnloadNow(); 
      return; 
    }
  }
  greet = (pgreet)(GetProcAddress(dllhandle, "greet"));
  if (greet == NULL)
  {
    greet = (pgreet)(GetProcAddress(dllhandle, "_greet"));
    if (greet == NULL)
    {
      CanUnloadNow(); 
      return; 
    }
  }
  fill = (pfill)(GetProcAddress(dllhandle, "fill"));
  if (fill == NULL)
  {
    fill = (pfill)(GetProcAddress(dllhandle, "_fill"));
    if (fill == NULL)
    {
      CanUnloadNow(); 
      return; 
    }
  }
  serverpid = (pserverpid)(GetProcAddress(dllhandle, "serverpid"));
  if (serverpid == NULL)
  {
    serverpid = (pserverpid)(GetProcAddress(dllhandle, "_serverpid"));
    if (serverpid == NULL)
    {
      CanUnloadNow(); 
      return; 
    }
  }
}

void __stdcall testlib_ReadMem(unsigned char *buffer, unsigned long long addr, unsigned long size) 
{ 
  /* addr is an address in this server process, as testlib_AllocHeap returns it; an address of 0 is
     ignored. */
  if(addr) 
  {
    memcpy(buffer,(void*) addr, size);
  }
}

void __stdcall testlib_WriteMem(unsigned long long addr, unsigned char *buffer, unsigned long size) 
{ 
  if(addr) 
  {
    memcpy((void*) addr, buffer, size);
  }
}

unsigned long long __stdcall testlib_AllocHeap(unsigned long size) 
{ 
  /* LocalAlloc with flags 0 (LMEM_FIXED) returns the block's pointer itself, which goes back to
     the client as a 64-bit number. */
  return (unsigned long long) LocalAlloc(0x0, size); 
}

unsigned long long __stdcall testlib_FreeHeap(unsigned long long addr) 
{ 
  /* LocalFree returns NULL on success, so the client sees 0 for a freed block. */
  return (unsigned long long) LocalFree((void*) addr); 
}

/* The wrappers return S_OK whatever happened inside; results go back only through the out
   parameters. */
HRESULT __stdcall Otestlib_PidWatchDog(Itestlib *This, unsigned long pid) 
{
  PidWatchDog(pid); 
 
  return(S_OK); 
}

HRESULT __stdcall Otestlib_testlib_ReadMem(Itestlib *This, unsigned char *buffer, unsigned long long addr, unsigned long size) 
{
  testlib_ReadMem(buffer, addr, size); 
 
  return(S_OK); 
}

HRESULT __stdcall Otestlib_testlib_WriteMem(Itestlib *This, unsigned long long addr, unsigned char *buffer, unsigned long size) 
{
  testlib_WriteMem(addr, buffer, size); 
 
  return(S_OK); 
}

HRESULT __stdcall Otestlib_testlib_AllocHeap(Itestlib *This, unsigned long long *retval, unsigned long size) 
{
  *retval = testlib_AllocHeap(size); 
 
  return(S_OK); 
}

HRESULT __stdcall Otestlib_testlib_FreeHeap(Itestlib *This, unsigned long long *retval, unsigned long long addr) 
{
  *retval = testlib_FreeHeap(addr); 
 
  return(S_OK); 
}

HRESULT Otestlib_add (Itestlib *This, int *retval, int a, int b)
{ 
  *retval = add (a, b); 
 
  if(globallog)
  {
    fprintf (log_exe, "add (%d, %d) -> %d \n", a, b, (*retval));
    fflush(log_exe); 
  }
 
  return (S_OK);
} 
 
HRESULT Otestlib_greet (Itestlib *This, char **retval, const char *name)
{ 
  char *result = greet (name); 
  *retval = NULL; 
  /* The DLL returns its own static buffer, so the text is copied into CoTaskMemAlloc memory for
     marshalling back; a NULL result leaves *retval NULL. */
  if (result) 
  { 
    *retval = (char *) CoTaskMemAlloc (strlen (result) + 1); 
    strcpy (*retval, result); 
  } 
 
  if(globallog)
  {
    fprintf (log_exe, "greet (\"%s\") -> \"%s\" \n", name, (*retval));
    fflush(log_exe); 
  }
 
  return (S_OK);
} 
 
HRESULT Otestlib_fill (Itestlib *This, unsigned char *buf, int seed)
{ 
  /* buf is an [in, out] buffer of 16 bytes, and every one of them is changed in place. */
  fill (buf, seed); 
 
  if(globallog)
  {
    fprintf (log_exe, "fill (0x%p, %d)  \n", buf, seed);
    fflush(log_exe); 
  }
 
  return (S_OK);
} 
 
HRESULT Otestlib_serverpid (Itestlib *This, int *retval)
{ 
  *retval = serverpid (); 
 
  if(globallog)
  {
    fprintf (log_exe, "serverpid () -> %d \n", (*retval));
    fflush(log_exe); 
  }
 
  return (S_OK);
} 
 
/* The methods are given in the order of the interface's vtable slots. */
STDCOM_DEFINE_INTERFACE (Otestlib, Itestlib, iface, 
  Otestlib_add _ 
  Otestlib_greet _ 
  Otestlib_fill _ 
  Otestlib_serverpid _ 
  Otestlib_PidWatchDog _ 
  Otestlib_testlib_ReadMem _ 
  Otestlib_testlib_WriteMem _ 
  Otestlib_testlib_AllocHeap _ 
  Otestlib_testlib_FreeHeap
); 
STDCOM_DEFINE_CLASS (Otestlib, 1, "COM WRAPPER SERVER", NULL, 0, 0, &Otestlib_iface ); 
STDCOM_DEFINE_COMPONENTEXE (testlib_64, TEST_SINGLE_THREADED, &_Otestlib_); 
