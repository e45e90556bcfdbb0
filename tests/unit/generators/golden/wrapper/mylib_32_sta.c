/*
 * Forwards every function of the mylib header, plus four memory and heap services, to a COM object
 * that implements Imylib. Each exported function first calls mylib_init, which keeps a per-thread
 * record in TLS and gets the thread's interface pointer from a process-wide Global Interface Table
 * cookie. When no cookie exists, or the server was seen gone, it creates, registers and publishes
 * a fresh object instead. Failed calls go through tarnwick_failed, which logs, may show a box,
 * flags the link as lost so every thread reconnects, and sets the last error. Pointers the server
 * returns are copied into DLL-owned buffers kept in a table keyed by the server-side address, so
 * one server address always maps to the same local buffer. DllMain reserves the TLS slot and frees
 * each thread's record.
 */
#include "C:\\Tarnwick\com.h" 
#include "C:\\Tarnwick\com_format.h" 
#include "C:\w\Wrapper_mylib\Wrapper_proxy\mylib.h" 
 
#include <stdio.h> 
#include <stdlib.h> 
#include <stdarg.h> 
#include <stddef.h> 
#include <string.h> 
#include <time.h> 
#include <WinBase.h> 
#include <Winuser.h> 

/* Bits of each thread's state: INIT_OK means CoUninitialize must balance this thread's
   CoInitializeEx, COM_OK means COM is usable here (possibly in another apartment mode), and
   QUERY_OK means the thread holds a reference in mylib_link. */
#define TARNWICK_STATE_IDLE       0x0
#define TARNWICK_STATE_INIT_OK    0x1
#define TARNWICK_STATE_COM_OK     0x2
#define TARNWICK_STATE_QUERY_OK   0x4

int f (const char *s, int *out);
void h (int a, unsigned char *buf);
char *g (void);
unsigned char *ub (int n);
int *k (void);
int (*pa (void))[10];
S getS (void);
struct T getT (void);
enum E getE (void);
int __stdcall sc (char c, short s, double d);
int db_open (const char *name, db **out);
int put (char *buffer, int size, const char *format, ...);
char *vput (const char *format, va_list ap);
/* Service entry points for memory reads and writes and heap allocation on the server side;
   addresses are carried as unsigned long long. */
void __stdcall mylib_ReadMem(void *buffer, unsigned long long addr, unsigned long size); 
void __stdcall mylib_WriteMem(unsigned long long addr, void *buffer, unsigned long size); 
unsigned long long __stdcall mylib_AllocHeap(unsigned long bytes); 
unsigned long long __stdcall mylib_FreeHeap(unsigned long long addr); 

extern const GUID CLSID_Omylib;
/* Per-thread record, allocated zeroed by mylib_init and freed by DllMain on thread detach. */
typedef struct
{
  /* Interface pointer valid in this thread's apartment, taken from the GIT or from a fresh
     connect. */
  Imylib *link;
  int state;
  /* Value of tarnwick_generation when link was obtained; a lower value than the global means
     another thread reconnected and this link is stale. */
  LONG link_generation;
} tarnwick_thread_record;
static DWORD tarnwick_tls = TLS_OUT_OF_INDEXES;
/* These macros dereference the TLS record without a check, so they hold only after mylib_init has
   allocated it on the calling thread. */
#define mylib_link (((tarnwick_thread_record *) TlsGetValue(tarnwick_tls))->link)
#define tarnwick_state (((tarnwick_thread_record *) TlsGetValue(tarnwick_tls))->state)
#define tarnwick_link_generation (((tarnwick_thread_record *) TlsGetValue(tarnwick_tls))->link_generation)
/* Serialises connecting, releasing links and every access to tarnwick_cookie. */
static SRWLOCK tarnwick_lock = SRWLOCK_INIT;
/* GIT cookie of the published interface; 0 means none is registered. */
static DWORD tarnwick_cookie = 0;
/* Raised by one on each successful connect. */
static volatile LONG tarnwick_generation = 0;
/* Set to 1 after a server-gone error or a failed connect; it makes the next mylib_init on every
   thread skip its fast path and reconnect. */
static volatile LONG tarnwick_lost = 0;
/* GetTickCount value of the last failure, used for the one-second retry throttle. */
static DWORD tarnwick_retry_tick = 0;

/* Process attach reserves the TLS slot and refuses the load when none is free. Thread detach, and
   process detach through FreeLibrary (reserved is NULL), free the calling thread's record. TlsFree
   runs only in the FreeLibrary case; at process termination nothing is released. */
BOOL WINAPI DllMain(HINSTANCE tarnwick_instance, DWORD tarnwick_reason, LPVOID tarnwick_reserved)
{
  void *tarnwick_record;

  (void) tarnwick_instance;
  if (tarnwick_reason == DLL_PROCESS_ATTACH)
  {
    tarnwick_tls = TlsAlloc();
    return tarnwick_tls != TLS_OUT_OF_INDEXES;
  }
  if (tarnwick_reason == DLL_THREAD_DETACH || (tarnwick_reason == DLL_PROCESS_DETACH && !tarnwick_reserved))
  {
    if ((tarnwick_record = TlsGetValue(tarnwick_tls)) != NULL)
    {
      HeapFree(GetProcessHeap(), 0, tarnwick_record);
    }
  }
  if (tarnwick_reason == DLL_PROCESS_DETACH && !tarnwick_reserved)
  {
    TlsFree(tarnwick_tls);
  }
  return TRUE;
}

/* HRESULTs taken to mean the server process or its connection is gone rather than that the call
   itself failed. */
static BOOL tarnwick_server_gone(HRESULT result)
{
  return result == RPC_E_DISCONNECTED || result == RPC_E_SERVER_DIED || result == RPC_E_SERVER_DIED_DNE ||
         result == CO_E_OBJNOTCONNECTED || result == HRESULT_FROM_WIN32(RPC_S_SERVER_UNAVAILABLE) ||
         result == HRESULT_FROM_WIN32(RPC_S_CALL_FAILED) || result == HRESULT_FROM_WIN32(RPC_S_CALL_FAILED_DNE);
}

/* Reports a failed step: writes "<step> failed with error: <hex>" to the debugger, may show it in
   a box, and leaves a Win32 code in GetLastError. */
static void tarnwick_failed(const char *step, HRESULT result)
{
  char msg[256+1];
  char boxes[8];
  DWORD code = (DWORD) result;
  DWORD length;

  /* Only a thread whose link belongs to the current generation flags the loss, so an error from a
     stale link cannot undo a reconnect another thread already made. */
  if (tarnwick_server_gone(result))
  {
    code = RPC_S_SERVER_UNAVAILABLE;
    if (tarnwick_link_generation == tarnwick_generation)
    {
      tarnwick_retry_tick = GetTickCount();
      InterlockedExchange(&tarnwick_lost, 1);
    }
  }
  /* Win32-facility HRESULTs reduce to their code and override the value set above;
     HRESULT_FROM_WIN32(RPC_S_CALL_FAILED) leaves RPC_S_CALL_FAILED, not RPC_S_SERVER_UNAVAILABLE. */
  if (HRESULT_FACILITY(result) == FACILITY_WIN32)
  {
    code = HRESULT_CODE(result);
  }
  /* _snprintf does not terminate a truncated result, hence the size minus one and the explicit
     zero after it. */
  _snprintf (msg, sizeof msg - 1, "%s failed with error: %x", step, (unsigned int) result);
  msg[sizeof msg - 1] = 0;
  OutputDebugStringA (msg);
  /* An unset variable or the value "0" suppresses boxes; any other value enables them, including
     one too long for boxes, since the call then returns the needed size. */
  length = GetEnvironmentVariableA("TARNWICK_ERROR_BOXES", boxes, sizeof boxes);
  if (length > 0 && !(length == 1 && boxes[0] == '0'))
  {
    MessageBoxA (NULL, msg, "mylib_32.dll", MB_OK|MB_ICONERROR);
  }
  /* Set last so OutputDebugStringA and MessageBoxA cannot overwrite the code. */
  SetLastError(code);
}

/* Builds and publishes a new connection: revokes any earlier GIT entry, creates the object,
   queries Imylib, tells the server this process id through PidWatchDog, and registers the
   interface in the GIT. *step names the stage reached, for the error report. It is called with
   tarnwick_lock held because it rewrites tarnwick_cookie. On success the new interface becomes
   this thread's link and the generation advances, making every other thread's link stale. */
static HRESULT tarnwick_connect(const char **step)
{
  IGlobalInterfaceTable *git;
  IUnknown *unknown;
  Imylib *link = NULL;
  DWORD cookie = 0;
  HRESULT result;

  *step = "StdGlobalInterfaceTable";
  if (FAILED (result = CoCreateInstance(&CLSID_StdGlobalInterfaceTable, NULL,
                                        CLSCTX_INPROC_SERVER, &IID_IGlobalInterfaceTable, (void **)&git)))
  {
    return result;
  }
  /* The old cookie is cleared before anything else can fail, so a failed connect leaves no
     registration and the next mylib_init connects again. */
  if (tarnwick_cookie)
  {
    IGlobalInterfaceTable_RevokeInterfaceFromGlobal(git, tarnwick_cookie);
    tarnwick_cookie = 0;
  }
  *step = "CoCreateInstance";
  if (SUCCEEDED (result = CoCreateInstance(&CLSID_Omylib, NULL, CLSCTX_ALL, &IID_IUnknown, (void **)&unknown)))
  {
    *step = "QueryInterface";
    result = IUnknown_QueryInterface (unknown, &IID_Imylib, (void **)&link);
    /* link keeps its own reference from QueryInterface, so the IUnknown is released either way. */
    IUnknown_Release(unknown);
  }
  if (SUCCEEDED (result))
  {
    *step = "Forward call to PidWatchDog";
    result = Imylib_PidWatchDog(link, GetCurrentProcessId());
  }
  if (SUCCEEDED (result))
  {
    *step = "RegisterInterfaceInGlobal";
    result = IGlobalInterfaceTable_RegisterInterfaceInGlobal(git, (IUnknown*) link, &IID_Imylib, &cookie);
  }
  IGlobalInterfaceTable_Release(git);
  /* On any later failure the half-built link is dropped; the GIT reference was already released
     above. */
  if (FAILED (result))
  {
    if (link)
    {
      Imylib_Release(link);
    }
    return result;
  }
  tarnwick_cookie = cookie;
  /* Advancing the generation before copying it into this thread's record is what lets this thread
     pass the fast path while others are forced to refresh. */
  InterlockedIncrement(&tarnwick_generation);
  InterlockedExchange(&tarnwick_lost, 0);
  mylib_link = link;
  tarnwick_link_generation = tarnwick_generation;
  tarnwick_state |= TARNWICK_STATE_QUERY_OK;
  return S_OK;
}

/* Makes the calling thread ready to call through mylib_link; returns TRUE, or FALSE with
   GetLastError set. The fast path needs a held link of the current generation and no flagged loss;
   otherwise, under the lock, the stale link is released and either a fresh connect is made or the
   published interface is fetched from the GIT. */
int __stdcall mylib_init(void)
{
  IGlobalInterfaceTable *git;
  const char *step = "GetInterfaceFromGlobal";
  HRESULT result;
  void *tarnwick_record;

  /* First call on a thread: the zeroed record starts with state IDLE and a NULL link. */
  if (!TlsGetValue(tarnwick_tls))
  {
    tarnwick_record = HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(tarnwick_thread_record));
    if (!tarnwick_record || !TlsSetValue(tarnwick_tls, tarnwick_record))
    {
      if (tarnwick_record)
      {
        HeapFree(GetProcessHeap(), 0, tarnwick_record);
      }
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return FALSE;
    }
  }
  if (!(tarnwick_state & TARNWICK_STATE_COM_OK))
  {
    /* RPC_E_CHANGED_MODE means the thread already joined the multithreaded apartment; COM is then
       usable, but this call took no reference, so INIT_OK stays clear and mylib_exit will not call
       CoUninitialize. */
    if (FAILED (result = CoInitializeEx(NULL, COINIT_APARTMENTTHREADED)) && (result != RPC_E_CHANGED_MODE))
    {
      tarnwick_failed ("CoInitializeEx", result);
      return FALSE;
    }
    if (result != RPC_E_CHANGED_MODE)
    {
      tarnwick_state |= TARNWICK_STATE_INIT_OK;
    }
    tarnwick_state |= TARNWICK_STATE_COM_OK;
  }
  if ((tarnwick_state & TARNWICK_STATE_QUERY_OK) && !tarnwick_lost &&
      tarnwick_link_generation == tarnwick_generation)
  {
    return TRUE;
  }

  AcquireSRWLockExclusive(&tarnwick_lock);
  /* Whatever link the thread holds is stale or lost here, so it is released before being replaced. */
  if (tarnwick_state & TARNWICK_STATE_QUERY_OK)
  {
    Imylib_Release(mylib_link);
    tarnwick_state &= ~TARNWICK_STATE_QUERY_OK;
  }
  /* Throttle: after a failure at tick 5000, a call at 5600 gives 600 < 1000 and is refused at
     once, while one at 6200 retries; DWORD subtraction keeps this right across GetTickCount
     wrap-around. */
  if (tarnwick_lost && GetTickCount() - tarnwick_retry_tick < 1000)
  {
    ReleaseSRWLockExclusive(&tarnwick_lock);
    SetLastError(RPC_S_SERVER_UNAVAILABLE);
    return FALSE;
  }
  /* A loss or a missing registration needs a full connect; otherwise the published interface is
     unmarshalled into this thread's apartment. */
  if (tarnwick_lost || !tarnwick_cookie)
  {
    result = tarnwick_connect(&step);
  }
  else if (SUCCEEDED (result = CoCreateInstance(&CLSID_StdGlobalInterfaceTable, NULL,
                                                 CLSCTX_INPROC_SERVER, &IID_IGlobalInterfaceTable, (void **)&git)))
  {
    result = IGlobalInterfaceTable_GetInterfaceFromGlobal(git, tarnwick_cookie, &IID_Imylib, (void **)&mylib_link);
    IGlobalInterfaceTable_Release(git);
    if (SUCCEEDED (result))
    {
      tarnwick_link_generation = tarnwick_generation;
      tarnwick_state |= TARNWICK_STATE_QUERY_OK;
    }
  }
  /* Any failure, including a failed GIT lookup, flags the link lost so the next call reconnects
     once the throttle allows. */
  if (FAILED (result))
  {
    tarnwick_retry_tick = GetTickCount();
    InterlockedExchange(&tarnwick_lost, 1);
  }
  ReleaseSRWLockExclusive(&tarnwick_lock);
  /* Reported after the lock is released, so a message box does not block other threads. */
  if (FAILED (result))
  {
    tarnwick_failed (step, result);
    return FALSE;
  }
  return TRUE;
}

/* Undoes this thread's mylib_init; the record stays allocated until thread detach, and the IDLE
   state makes the next mylib_init start over. */
void __stdcall mylib_exit(void)
{
  if (!TlsGetValue(tarnwick_tls))
  {
    return;
  }
  if(tarnwick_state & TARNWICK_STATE_QUERY_OK)
  {
    IUnknown_Release(mylib_link);
  }
  if(tarnwick_state & TARNWICK_STATE_INIT_OK)
  {
    CoUninitialize();
  }
  tarnwick_state = TARNWICK_STATE_IDLE;
}

/* copy is the DLL's buffer, size its capacity fixed when the entry was made, and dll the
   server-side address the copy stands for. */
typedef struct
{
  void *copy;
  size_t size;
  unsigned long long dll;
} tarnwick_owned_entry;
static SRWLOCK tarnwick_owned_lock = SRWLOCK_INIT;
/* Growable array of entries; tarnwick_owned_room is its capacity. */
static tarnwick_owned_entry *tarnwick_owned;
static size_t tarnwick_owned_count, tarnwick_owned_room;

/* Returns the local buffer for server address dll, creating one of size zeroed bytes the first
   time, then fills it with length bytes of data and zeroes the rest. A later call for the same
   address reuses the first capacity and overwrites earlier contents. For example, "hello" with
   length 6 into a 1025-byte buffer copies 6 bytes and zeroes 1019. */
static void *tarnwick_owned_copy(unsigned long long dll, const void *data, size_t length, size_t size)
{
  tarnwick_owned_entry *entry = NULL;
  void *copy;
  size_t i;

  AcquireSRWLockExclusive(&tarnwick_owned_lock);
  for (i = 0; i < tarnwick_owned_count && !entry; i++)
  {
    if (tarnwick_owned[i].dll == dll)
    {
      entry = &tarnwick_owned[i];
    }
  }
  if (!entry && tarnwick_owned_count == tarnwick_owned_room)
  {
    /* Capacity runs 64, 128, 256 and so on; if realloc fails the old table stays intact and the
       call fails with ERROR_NOT_ENOUGH_MEMORY. */
    size_t room = tarnwick_owned_room ? tarnwick_owned_room * 2 : 64;
    tarnwick_owned_entry *grown = (tarnwick_owned_entry *) realloc(tarnwick_owned, room * sizeof *grown);
    if (grown)
    {
      tarnwick_owned = grown;
      tarnwick_owned_room = room;
    }
  }
  if (!entry && tarnwick_owned_count < tarnwick_owned_room)
  {
    copy = calloc(1, size);
    if (copy)
    {
      entry = &tarnwick_owned[tarnwick_owned_count++];
      entry->copy = copy;
      entry->size = size;
      entry->dll = dll;
    }
  }
  if (!entry)
  {
    ReleaseSRWLockExclusive(&tarnwick_owned_lock);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return NULL;
  }
  if (length > entry->size)
  {
    length = entry->size;
  }
  memcpy(entry->copy, data, length);
  memset((char *) entry->copy + length, 0, entry->size - length);
  copy = entry->copy;
  ReleaseSRWLockExclusive(&tarnwick_owned_lock);
  return copy;
}

/* Maps a local copy back to its server address; a pointer not in the table, or NULL, comes back as
   its own value. */
static unsigned long long tarnwick_owned_in(const void *pointer)
{
  unsigned long long dll = (unsigned long long)(ULONG_PTR) pointer;
  size_t i;

  AcquireSRWLockShared(&tarnwick_owned_lock);
  for (i = 0; pointer && i < tarnwick_owned_count; i++)
  {
    if (tarnwick_owned[i].copy == pointer)
    {
      dll = tarnwick_owned[i].dll;
      break;
    }
  }
  ReleaseSRWLockShared(&tarnwick_owned_lock);
  return dll;
}

/* Frees a copy and fills its slot with the last entry, so entry order is not kept; unknown or NULL
   pointers are ignored. */
static void tarnwick_owned_drop(const void *pointer)
{
  size_t i;

  AcquireSRWLockExclusive(&tarnwick_owned_lock);
  for (i = 0; pointer && i < tarnwick_owned_count; i++)
  {
    if (tarnwick_owned[i].copy == pointer)
    {
      free(tarnwick_owned[i].copy);
      tarnwick_owned[i] = tarnwick_owned[--tarnwick_owned_count];
      break;
    }
  }
  ReleaseSRWLockExclusive(&tarnwick_owned_lock);
}

/* The server fills buffer with size bytes read at addr; an init failure returns with the last
   error already set. */
void __stdcall mylib_ReadMem(void *buffer, unsigned long long addr, unsigned long size) 
{
  HRESULT result;

  if (!mylib_init())
  {
    return;
  }

  if (FAILED (result = Imylib_mylib_ReadMem(mylib_link,(unsigned char*) buffer, addr, size))) 
  {
    tarnwick_failed ("Forward call to ReadMem", result);
  } 
}

void __stdcall mylib_WriteMem(unsigned long long addr, void *buffer, unsigned long size) 
{
  HRESULT result;

  if (!mylib_init())
  {
    return;
  }

  if (FAILED (result = Imylib_mylib_WriteMem(mylib_link, addr, (unsigned char*) buffer, size))) 
  {
    tarnwick_failed ("Forward call to WriteMem", result);
  } 
}

/* Returns 0 when init or the forwarded call fails; GetLastError tells which. */
unsigned long long __stdcall mylib_AllocHeap(unsigned long size) 
{
  unsigned long long retval = 0; 
  HRESULT result;

  if (!mylib_init())
  {
    return retval;
  }

  if (FAILED (result = Imylib_mylib_AllocHeap(mylib_link, &retval, size))) 
  {
    tarnwick_failed ("Forward call to AllocHeap", result);
  } 
  return retval; 
}

unsigned long long __stdcall mylib_FreeHeap(unsigned long long addr) 
{
  unsigned long long retval = 0; 
  HRESULT result;

  if (!mylib_init())
  {
    return retval;
  }

  if (FAILED (result = Imylib_mylib_FreeHeap(mylib_link, &retval, addr))) 
  {
    tarnwick_failed ("Forward call to FreeHeap", result);
  } 
  return retval; 
}

/* Returns 0 when mylib_init fails. */
int f (const char *s, int *out)
{ 
    int retval = 0; 

  HRESULT result;

  if (!mylib_init())
  {
    return(retval);
  }
  if (FAILED (result = Imylib_f (mylib_link, &retval, s, out))) 
  {
    tarnwick_failed ("Forward call to f", result);
  } 

  return(retval);
} 
 
void h (int a, unsigned char *buf)
{ 
  HRESULT result;

  if (!mylib_init())
  {
    return;
  }
  if (FAILED (result = Imylib_h (mylib_link, a, buf))) 
  {
    tarnwick_failed ("Forward call to h", result);
  } 
} 
 
/* The server returns a CoTaskMem string plus its own address for it; the text is copied into the
   owned buffer for that address and the COM memory freed, so a repeat of the same address
   overwrites the earlier result. */
char *g (void)
{ 
  char * retval = 0; 
  unsigned long long tarnwick_retval = 0; 
  void *tarnwick_copy; 

  HRESULT result;

  if (!mylib_init())
  {
    return(retval);
  }
  if (FAILED (result = Imylib_g (mylib_link, &retval, &tarnwick_retval))) 
  {
    tarnwick_failed ("Forward call to g", result);
    return(retval);
  } 
  if (!retval) 
  {
    return(NULL);
  }

  /* Owned buffer capacity is 1025 bytes. */
  tarnwick_copy = tarnwick_owned_copy (tarnwick_retval, retval, strlen (retval) + 1, 1024+1); 
  CoTaskMemFree(retval);
  return((char*) tarnwick_copy); 
} 
 
unsigned char *ub (int n)
{ 
  unsigned char * retval = 0; 
  unsigned long long tarnwick_retval = 0; 
  void *tarnwick_copy; 

  HRESULT result;

  if (!mylib_init())
  {
    return(retval);
  }
  if (FAILED (result = Imylib_ub (mylib_link, &retval, &tarnwick_retval, n))) 
  {
    tarnwick_failed ("Forward call to ub", result);
    return(retval);
  } 
  if (!retval) 
  {
    return(NULL);
  }

  /* Copies a fixed 1024 bytes whatever the content. */
  tarnwick_copy = tarnwick_owned_copy (tarnwick_retval, retval, 1024, 1024); 
  CoTaskMemFree(retval);
  return((unsigned char*) tarnwick_copy); 
} 
 
int *k (void)
{ 
  int * retval = 0; 
  unsigned long long tarnwick_retval = 0; 
  void *tarnwick_copy; 

  HRESULT result;

  if (!mylib_init())
  {
    return(retval);
  }
  if (FAILED (result = Imylib_k (mylib_link, &retval, &tarnwick_retval))) 
  {
    tarnwick_failed ("Forward call to k", result);
    return(retval);
  } 
  if (!retval) 
  {
    return(NULL);
  }

  /* Copies one int. */
  tarnwick_copy = tarnwick_owned_copy (tarnwick_retval, retval, sizeof(int), sizeof(int)); 
  CoTaskMemFree(retval);
  return((int*) tarnwick_copy); 
} 
 
/* The ten ints land in a static array, so each call, from any thread, overwrites the previous
   result. */
int (*pa (void))[10]
{ 
  static int tmp[10];
  int (*retval)[10] = {0}; 

  HRESULT result;

  if (!mylib_init())
  {
    return(0);
  }
  if (FAILED (result = Imylib_pa (mylib_link, &retval))) 
  {
    tarnwick_failed ("Forward call to pa", result);
    return(0);
  } 
  if (!retval) 
  {
    return(NULL);
  }

  memcpy(tmp, retval, (10)*sizeof(int)); 
  CoTaskMemFree(retval);
  return(&tmp); 
} 
 
/* The struct comes back by value, but its data buffer is COM memory kept in buf0 and freed on the
   next call, so an earlier result's data becomes invalid once getS is called again. */
S getS (void)
{ 
  static S tmp; 
  S retval = {0}; 

  static unsigned char *buf0;
  
  HRESULT result;

  if (!mylib_init())
  {
    return(retval);
  }
  if (FAILED (result = Imylib_getS (mylib_link, &retval))) 
  {
    tarnwick_failed ("Forward call to getS", result);
    return(retval);
  } 

  memcpy(&tmp, &retval, sizeof(S));
  /* NULL on the first call, which CoTaskMemFree ignores. */
  CoTaskMemFree(buf0);
  buf0 = retval.data;
  tmp.data = buf0;
  return(tmp); 
} 
 
struct T getT (void)
{ 
    /* Zero-initialised so an init failure returns a zeroed T. */
    struct T retval = {0}; 

  HRESULT result;

  if (!mylib_init())
  {
    return(retval);
  }
  if (FAILED (result = Imylib_getT (mylib_link, &retval))) 
  {
    tarnwick_failed ("Forward call to getT", result);
  } 

  return(retval);
} 
 
enum E getE (void)
{ 
    enum E retval = 0; 

  HRESULT result;

  if (!mylib_init())
  {
    return(retval);
  }
  if (FAILED (result = Imylib_getE (mylib_link, &retval))) 
  {
    tarnwick_failed ("Forward call to getE", result);
  } 

  return(retval);
} 
 
int __stdcall sc (char c, short s, double d)
{ 
    int retval = 0; 

  HRESULT result;

  if (!mylib_init())
  {
    return(retval);
  }
  if (FAILED (result = Imylib_sc (mylib_link, &retval, c, s, d))) 
  {
    tarnwick_failed ("Forward call to sc", result);
  } 

  return(retval);
} 
 
/* The opaque handle travels as a 64-bit integer: *out is read before the call as the input value,
   a NULL out passes NULL, and *out is written back only on success. */
int db_open (const char *name, db **out)
{ 
    int retval = 0; 

  HRESULT result;
  unsigned long long tarnwick_out = out ? (unsigned long long)(ULONG_PTR) *out : 0; 

  if (!mylib_init())
  {
    return(retval);
  }
  if (FAILED (result = Imylib_db_open (mylib_link, &retval, name, (out ? &tarnwick_out : NULL)))) 
  {
    tarnwick_failed ("Forward call to db_open", result);
  } 
  if (SUCCEEDED (result) && out) *out = (db*)(ULONG_PTR) tarnwick_out;

  return(retval);
} 
 
/* The variable arguments are serialised by stdcom_format_record into a byte record guided by
   format and sent with the format; a format error frees the record, sets the last error from
   stdcom_format_report and returns 0. */
int put (char *buffer, int size, const char *format, ...)
{ 
    int retval = 0; 

  HRESULT result;
  StdcomFormatRecord tarnwick_record = {0};
  StdcomFormatProblem tarnwick_problem;
  StdcomFormatStatus tarnwick_status;
  va_list tarnwick_arguments;

  if (!mylib_init())
  {
    return(retval);
  }
  /* Started only after mylib_init succeeds, so an init failure never touches the arguments. */
  va_start(tarnwick_arguments, format);
  tarnwick_status = stdcom_format_record(&tarnwick_record, format, tarnwick_arguments, &tarnwick_problem);
  va_end(tarnwick_arguments);
  if (tarnwick_status != STDCOM_FORMAT_OK)
  {
    stdcom_format_record_free(&tarnwick_record);
    SetLastError(stdcom_format_report(&tarnwick_problem, "put"));
    return(retval);
  }
  if (FAILED (result = Imylib_put (mylib_link, &retval, buffer, size, format, (unsigned long) tarnwick_record.size, tarnwick_record.bytes))) 
  {
    tarnwick_failed ("Forward call to put", result);
  } 
  stdcom_format_record_free(&tarnwick_record);

  return(retval);
} 
 
/* Works like put but reads the caller's ap directly; the resulting string is copied into an owned
   buffer as in g. */
char *vput (const char *format, va_list ap)
{ 
  char * retval = 0; 
  unsigned long long tarnwick_retval = 0; 
  void *tarnwick_copy; 

  HRESULT result;
  StdcomFormatRecord tarnwick_record = {0};
  StdcomFormatProblem tarnwick_problem;
  StdcomFormatStatus tarnwick_status;

  if (!mylib_init())
  {
    return(retval);
  }
  tarnwick_status = stdcom_format_record(&tarnwick_record, format, ap, &tarnwick_problem);
  if (tarnwick_status != STDCOM_FORMAT_OK)
  {
    stdcom_format_record_free(&tarnwick_record);
    SetLastError(stdcom_format_report(&tarnwick_problem, "vput"));
    return(retval);
  }
  if (FAILED (result = Imylib_vput (mylib_link, &retval, &tarnwick_retval, format, (unsigned long) tarnwick_record.size, tarnwick_record.bytes))) 
  {
    tarnwick_failed ("Forward call to vput", result);
    /* The record is freed on both the failure and success paths. */
    stdcom_format_record_free(&tarnwick_record);
    return(retval);
  } 
  stdcom_format_record_free(&tarnwick_record);
  if (!retval) 
  {
    return(NULL);
  }

  tarnwick_copy = tarnwick_owned_copy (tarnwick_retval, retval, strlen (retval) + 1, 1024+1); 
  CoTaskMemFree(retval);
  return((char*) tarnwick_copy); 
} 
 

#include "C:\w\Wrapper_mylib\Wrapper_proxy\mylib_i.c" 
