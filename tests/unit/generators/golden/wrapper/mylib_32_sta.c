#include "C:\\Tarnwick\com.h" 
#include "C:\w\Wrapper_mylib\Wrapper_proxy\mylib.h" 
 
#include <stdio.h> 
#include <stdlib.h> 
#include <stdarg.h> 
#include <stddef.h> 
#include <string.h> 
#include <time.h> 
#include <WinBase.h> 
#include <Winuser.h> 

#define TARNWICK_STATE_IDLE       0x0
#define TARNWICK_STATE_INIT_OK    0x1
#define TARNWICK_STATE_CREATE_OK  0x2
#define TARNWICK_STATE_QUERY_OK   0x4
#define TARNWICK_STATE_GIT_OK     0x8
#define TARNWICK_STATE_REG_OK     0x16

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
void __stdcall mylib_ReadMem(void *buffer, unsigned long long addr, unsigned long size); 
void __stdcall mylib_WriteMem(unsigned long long addr, void *buffer, unsigned long size); 
unsigned long long __stdcall mylib_AllocHeap(unsigned long bytes); 
unsigned long long __stdcall mylib_FreeHeap(unsigned long long addr); 

extern const GUID CLSID_Omylib;
__declspec(thread) static Imylib *mylib_link;
__declspec(thread) static int tarnwick_state;
static DWORD tarnwick_cookie = 0;
static BOOL tarnwick_error = FALSE;
static INIT_ONCE tarnwick_once = INIT_ONCE_STATIC_INIT;

static BOOL CALLBACK mylib_connect(PINIT_ONCE once, PVOID parameter, PVOID *context)
{
  unsigned long pid;
  IGlobalInterfaceTable *git;
  IUnknown *unknown;
  HRESULT result;
  char msg[256+1];

  if (FAILED (result = CoCreateInstance(&CLSID_Omylib, NULL, CLSCTX_ALL, &IID_IUnknown, &unknown)))
  {
    sprintf (msg, "CoCreateInstance failed with error: %x", result);
    MessageBoxA (NULL, msg, "mylib_32.dll", MB_OK|MB_ICONERROR);
    tarnwick_error = TRUE;
    return FALSE;
  }
  tarnwick_state |= TARNWICK_STATE_CREATE_OK;
  if (FAILED (result = IUnknown_QueryInterface (unknown, &IID_Imylib, &mylib_link)))
  {
    IUnknown_Release(unknown);
    sprintf (msg, "QueryInterface failed with error: %x", result);
    MessageBoxA (NULL, msg, "mylib_32.dll", MB_OK|MB_ICONERROR);
    tarnwick_error = TRUE;
    return FALSE;
  }
  IUnknown_Release(unknown);
  tarnwick_state |= TARNWICK_STATE_QUERY_OK;

  if (FAILED (result = CoCreateInstance(&CLSID_StdGlobalInterfaceTable, NULL,
                                        CLSCTX_INPROC_SERVER, &IID_IGlobalInterfaceTable, (void **)&git)))
  {
    sprintf (msg, "StdGlobalInterfaceTable failed with error: %x", result);
    MessageBoxA (NULL, msg, "mylib_32.dll", MB_OK|MB_ICONERROR);
    tarnwick_error = TRUE;
    return FALSE;
  }
  tarnwick_state |= TARNWICK_STATE_GIT_OK;

  if (FAILED (result = IGlobalInterfaceTable_RegisterInterfaceInGlobal(git, (IUnknown*) mylib_link, &IID_Imylib, &tarnwick_cookie)))
  {
    sprintf (msg, "RegisterInterfaceInGlobal failed with error: %x", result);
    MessageBoxA (NULL, msg, "mylib_32.dll", MB_OK|MB_ICONERROR);
    tarnwick_error = TRUE;
    return FALSE;
  }
  tarnwick_state |= TARNWICK_STATE_REG_OK;

  pid = GetCurrentProcessId(); 
  if (FAILED (result = Imylib_PidWatchDog(mylib_link, pid))) 
  {
    sprintf (msg, "Forward call to PidWatchDog failed with error: %x", result);
    MessageBoxA (NULL, msg, "mylib_32.dll", MB_OK|MB_ICONERROR);
    tarnwick_error = TRUE;
    return FALSE;
  }
  return TRUE;
}

int __stdcall mylib_init(void)
{
  IGlobalInterfaceTable *git;
  HRESULT result;

  if (!tarnwick_error)
  {
    char msg[256+1];

    if (tarnwick_state == TARNWICK_STATE_IDLE)
    {
      if (FAILED (result = CoInitializeEx(NULL, COINIT_APARTMENTTHREADED)) && (result != RPC_E_CHANGED_MODE))
      {
        sprintf (msg, "CoInitializeEx failed with error: %x", result);
        MessageBoxA (NULL, msg, "mylib_32.dll", MB_OK|MB_ICONERROR);
        tarnwick_error = TRUE;
        return FALSE;
      }
      if (result != RPC_E_CHANGED_MODE)
      {
        tarnwick_state |= TARNWICK_STATE_INIT_OK;
      }
      if (!InitOnceExecuteOnce(&tarnwick_once, mylib_connect, NULL, NULL))
      {
        tarnwick_error = TRUE;
        return FALSE;
      }
      if (!(tarnwick_state & TARNWICK_STATE_QUERY_OK))
      {
        if (FAILED (result = CoCreateInstance(&CLSID_StdGlobalInterfaceTable, NULL,
                                              CLSCTX_INPROC_SERVER, &IID_IGlobalInterfaceTable, (void **)&git)))
        {
          sprintf (msg, "StdGlobalInterfaceTable failed with error: %x", result);
          MessageBoxA (NULL, msg, "mylib_32.dll", MB_OK|MB_ICONERROR);
          tarnwick_error = TRUE;
          return FALSE;
        }

        if (FAILED (result = IGlobalInterfaceTable_GetInterfaceFromGlobal(git, tarnwick_cookie, &IID_Imylib, &mylib_link)))
        {
          sprintf (msg, "RegisterInterfaceInGlobal failed with error: %x", result);
          MessageBoxA (NULL, msg, "mylib_32.dll", MB_OK|MB_ICONERROR);
          tarnwick_error = TRUE;
          return FALSE;
        }
        tarnwick_state |= TARNWICK_STATE_QUERY_OK;
      }
    }
  }
  return !tarnwick_error;
}

void __stdcall mylib_exit(void)
{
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

void __stdcall mylib_ReadMem(void *buffer, unsigned long long addr, unsigned long size) 
{
  HRESULT result;

  if (!mylib_init())
  {
    return;
  }

  if (FAILED (result = Imylib_mylib_ReadMem(mylib_link,(unsigned char*) buffer, addr, size))) 
  {
    char msg[256+1];
    sprintf (msg, "Forward call to ReadMem failed with error: %x", result);
    MessageBoxA (NULL, msg, "mylib_32.dll", MB_OK|MB_ICONERROR);
    tarnwick_error = TRUE;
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
    char msg[256+1];
    sprintf (msg, "Forward call to WriteMem failed with error: %x", result);
    MessageBoxA (NULL,  msg, "mylib_32.dll", MB_OK|MB_ICONERROR);
    tarnwick_error = TRUE;
  } 
}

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
    char msg[256+1];
    sprintf (msg, "Forward call to AllocHeap failed with error: %x", result);
    MessageBoxA (NULL,  msg, "mylib_32.dll", MB_OK|MB_ICONERROR);
    tarnwick_error = TRUE;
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
    char msg[256+1];
    sprintf (msg, "Forward call to FreeHeap failed with error: %x", result);
    MessageBoxA (NULL,  msg, "mylib_32.dll", MB_OK|MB_ICONERROR);
    tarnwick_error = TRUE;
  } 
  return retval; 
}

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
    char msg[256+1];
    sprintf (msg, "Forward call to f failed with error: %x", result);
    MessageBoxA (NULL,  msg, "mylib_32.dll", MB_OK|MB_ICONERROR);
    tarnwick_error = TRUE;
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
    char msg[256+1];
    sprintf (msg, "Forward call to h failed with error: %x", result);
    MessageBoxA (NULL,  msg, "mylib_32.dll", MB_OK|MB_ICONERROR);
    tarnwick_error = TRUE;
  } 
} 
 
char *g (void)
{ 
  static char tmp[1024+1];
  char * retval = 0; 

  HRESULT result;

  if (!mylib_init())
  {
    return(retval);
  }
  if (FAILED (result = Imylib_g (mylib_link, &retval))) 
  {
    char msg[256+1];
    sprintf (msg, "Forward call to g failed with error: %x", result);
    MessageBoxA (NULL,  msg, "mylib_32.dll", MB_OK|MB_ICONERROR);
    tarnwick_error = TRUE;
    return(retval);
  } 
  if (!retval) 
  {
    return(NULL);
  }

  strncpy (tmp, retval, 1024); 
  CoTaskMemFree(retval);
  return(tmp); 
} 
 
unsigned char *ub (int n)
{ 
  static unsigned char tmp[1024];
  unsigned char * retval = 0; 

  HRESULT result;

  if (!mylib_init())
  {
    return(retval);
  }
  if (FAILED (result = Imylib_ub (mylib_link, &retval, n))) 
  {
    char msg[256+1];
    sprintf (msg, "Forward call to ub failed with error: %x", result);
    MessageBoxA (NULL,  msg, "mylib_32.dll", MB_OK|MB_ICONERROR);
    tarnwick_error = TRUE;
    return(retval);
  } 
  if (!retval) 
  {
    return(NULL);
  }

  memcpy(tmp, retval, 1024); 
  CoTaskMemFree(retval);
  return(tmp); 
} 
 
int *k (void)
{ 
  static int tmp; 
  int * retval = 0; 

  HRESULT result;

  if (!mylib_init())
  {
    return(retval);
  }
  if (FAILED (result = Imylib_k (mylib_link, &retval))) 
  {
    char msg[256+1];
    sprintf (msg, "Forward call to k failed with error: %x", result);
    MessageBoxA (NULL,  msg, "mylib_32.dll", MB_OK|MB_ICONERROR);
    tarnwick_error = TRUE;
    return(retval);
  } 
  if (!retval) 
  {
    return(NULL);
  }
  memcpy(&tmp, retval, sizeof(int)); 
  CoTaskMemFree(retval);
  return(&tmp); 
} 
 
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
    char msg[256+1];
    sprintf (msg, "Forward call to pa failed with error: %x", result);
    MessageBoxA (NULL,  msg, "mylib_32.dll", MB_OK|MB_ICONERROR);
    tarnwick_error = TRUE;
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
    char msg[256+1];
    sprintf (msg, "Forward call to getS failed with error: %x", result);
    MessageBoxA (NULL,  msg, "mylib_32.dll", MB_OK|MB_ICONERROR);
    tarnwick_error = TRUE;
    return(retval);
  } 

  memcpy(&tmp, &retval, sizeof(S));
  CoTaskMemFree(buf0);
  buf0 = retval.data;
  tmp.data = buf0;
  return(tmp); 
} 
 
struct T getT (void)
{ 
    struct T retval = {0}; 

  HRESULT result;

  if (!mylib_init())
  {
    return(retval);
  }
  if (FAILED (result = Imylib_getT (mylib_link, &retval))) 
  {
    char msg[256+1];
    sprintf (msg, "Forward call to getT failed with error: %x", result);
    MessageBoxA (NULL,  msg, "mylib_32.dll", MB_OK|MB_ICONERROR);
    tarnwick_error = TRUE;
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
    char msg[256+1];
    sprintf (msg, "Forward call to getE failed with error: %x", result);
    MessageBoxA (NULL,  msg, "mylib_32.dll", MB_OK|MB_ICONERROR);
    tarnwick_error = TRUE;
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
    char msg[256+1];
    sprintf (msg, "Forward call to sc failed with error: %x", result);
    MessageBoxA (NULL,  msg, "mylib_32.dll", MB_OK|MB_ICONERROR);
    tarnwick_error = TRUE;
  } 

  return(retval);
} 
 

