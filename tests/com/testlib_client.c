/*
 * Client of the test server; the test script runs it in several modes:
 *   calls <mta|sta>            every method, results compared, and a second
 *                              thread through the Global Interface Table;
 *                              prints "server <pid>"
 *   hold <mta|sta> <file>      connects, prints "server <pid>", waits until
 *                              <file> exists, then releases and exits
 *   abandon <mta|sta>          connects, prints "server <pid>", then kills
 *                              itself without releasing anything
 *   unloadable <mta|sta>       the server cannot load its DLL: a call after
 *                              PidWatchDog must fail, not hang
 *   unregistered               creating the class must fail as unregistered
 *   progid                     the ProgID resolves to the class
 *   waitexit <pid> <ms>        exit 0 when process <pid> ends within <ms>
 * Exit status 0 means the mode's checks passed.
 */
/* Included the way the generated wrapper DLL includes them. */
#include "com.h"
#include "testlib.h"

static int failures = 0;

/* Per-thread like the wrapper DLL's connection state. */
__declspec(thread) static int thread_marker;

static void check(int ok, const char *what)
{
  if (!ok)
  {
    printf("FAILED: %s\n", what);
    failures++;
  }
}

static void check_hr(HRESULT result, const char *what)
{
  if (FAILED(result))
  {
    printf("FAILED: %s (0x%08lx)\n", what, (unsigned long) result);
    failures++;
  }
}

static DWORD apartment_of(const char *name)
{
  return strcmp(name, "sta") == 0 ? COINIT_APARTMENTTHREADED : COINIT_MULTITHREADED;
}

/* Creates the object and tells the server this process's id, as the
   wrapper DLL does on its first call. */
static Itestlib *connect_server(void)
{
  Itestlib *link = NULL;
  HRESULT result = CoCreateInstance(&CLSID_Otestlib, NULL, CLSCTX_LOCAL_SERVER, &IID_Itestlib,
                                    (void **) &link);
  if (FAILED(result))
  {
    printf("FAILED: CoCreateInstance (0x%08lx)\n", (unsigned long) result);
    exit(1);
  }
  check_hr(Itestlib_PidWatchDog(link, GetCurrentProcessId()), "PidWatchDog");
  return link;
}

static int server_pid(Itestlib *link)
{
  int pid = 0;
  check_hr(Itestlib_serverpid(link, &pid), "serverpid");
  check(pid != 0 && (DWORD) pid != GetCurrentProcessId(), "server runs in its own process");
  printf("server %d\n", pid);
  fflush(stdout);
  return pid;
}

static void call_every_method(Itestlib *link)
{
  static const unsigned char pattern[8] = { 1, 2, 3, 250, 251, 252, 0, 7 };
  unsigned char written[8];
  unsigned char buffer[16];
  unsigned char back[8];
  unsigned long long address = 0;
  unsigned long long freed = 1;
  char *text = NULL;
  int sum = 0;
  int i;

  check_hr(Itestlib_add(link, &sum, 2, 40), "add");
  check(sum == 42, "add (2, 40) = 42");
  check_hr(Itestlib_add(link, &sum, -7, 3), "add negative");
  check(sum == -4, "add (-7, 3) = -4");

  check_hr(Itestlib_greet(link, &text, "Wine"), "greet");
  check(text != NULL && strcmp(text, "Hello, Wine!") == 0, "greet (\"Wine\") = \"Hello, Wine!\"");
  CoTaskMemFree(text);
  text = NULL;
  check_hr(Itestlib_greet(link, &text, NULL), "greet NULL");
  check(text != NULL && strcmp(text, "Hello, nobody!") == 0, "greet (NULL) = \"Hello, nobody!\"");
  CoTaskMemFree(text);

  for (i = 0; i < 16; i++)
  {
    buffer[i] = (unsigned char) (10 * i);
  }
  check_hr(Itestlib_fill(link, buffer, 5), "fill");
  for (i = 0; i < 16; i++)
  {
    check(buffer[i] == (unsigned char) (10 * i + 5 + i), "fill changes the buffer in place");
  }

  check_hr(Itestlib_testlib_AllocHeap(link, &address, sizeof pattern), "AllocHeap");
  check(address != 0, "AllocHeap returns an address");
  /* [in, out]: the proxy copies the buffer back, so it must be writable. */
  memcpy(written, pattern, sizeof written);
  check_hr(Itestlib_testlib_WriteMem(link, address, written, sizeof written), "WriteMem");
  memset(back, 0, sizeof back);
  check_hr(Itestlib_testlib_ReadMem(link, back, address, sizeof back), "ReadMem");
  check(memcmp(back, pattern, sizeof back) == 0, "ReadMem returns what WriteMem wrote");
  check_hr(Itestlib_testlib_FreeHeap(link, &freed, address), "FreeHeap");
  check(freed == 0, "FreeHeap succeeds");
}

typedef struct SecondThread {
  DWORD cookie;
  DWORD apartment;
  int pid;
} SecondThread;

static DWORD WINAPI second_thread(void *data)
{
  SecondThread *job = (SecondThread *) data;
  IGlobalInterfaceTable *git = NULL;
  Itestlib *link = NULL;
  int sum = 0;

  check(thread_marker == 0, "__declspec(thread) gives the second thread its own variable");
  thread_marker = 2;
  check_hr(CoInitializeEx(NULL, job->apartment), "CoInitializeEx (second thread)");
  check_hr(CoCreateInstance(&CLSID_StdGlobalInterfaceTable, NULL, CLSCTX_INPROC_SERVER,
                            &IID_IGlobalInterfaceTable, (void **) &git),
           "StdGlobalInterfaceTable (second thread)");
  if (git != NULL)
  {
    check_hr(IGlobalInterfaceTable_GetInterfaceFromGlobal(git, job->cookie, &IID_Itestlib,
                                                          (void **) &link),
             "GetInterfaceFromGlobal");
    IGlobalInterfaceTable_Release(git);
  }
  if (link != NULL)
  {
    check_hr(Itestlib_add(link, &sum, 20, 22), "add (second thread)");
    check(sum == 42, "add (20, 22) = 42 on the second thread");
    check_hr(Itestlib_serverpid(link, &job->pid), "serverpid (second thread)");
    call_every_method(link);
    Itestlib_Release(link);
  }
  CoUninitialize();
  return 0;
}

static void call_from_second_thread(Itestlib *link, DWORD apartment, int pid)
{
  IGlobalInterfaceTable *git = NULL;
  SecondThread job;
  HANDLE thread;

  memset(&job, 0, sizeof job);
  job.apartment = apartment;
  thread_marker = 1;
  check_hr(CoCreateInstance(&CLSID_StdGlobalInterfaceTable, NULL, CLSCTX_INPROC_SERVER,
                            &IID_IGlobalInterfaceTable, (void **) &git),
           "StdGlobalInterfaceTable");
  if (git == NULL)
  {
    return;
  }
  check_hr(IGlobalInterfaceTable_RegisterInterfaceInGlobal(git, (IUnknown *) link, &IID_Itestlib,
                                                           &job.cookie),
           "RegisterInterfaceInGlobal");
  thread = CreateThread(NULL, 0, second_thread, &job, 0, NULL);
  check(thread != NULL, "CreateThread");
  if (thread != NULL)
  {
    /* A single-threaded apartment must keep dispatching while it waits. */
    while (MsgWaitForMultipleObjects(1, &thread, FALSE, 30000, QS_ALLINPUT) == WAIT_OBJECT_0 + 1)
    {
      MSG message;
      while (PeekMessageA(&message, NULL, 0, 0, PM_REMOVE))
      {
        DispatchMessageA(&message);
      }
    }
    CloseHandle(thread);
  }
  check(job.pid == pid, "the second thread reaches the same server");
  check(thread_marker == 1, "the second thread leaves the first thread's variable alone");
  /* Not revoked: RevokeInterfaceFromGlobal fails for a proxy under Wine,
     and the generated wrapper DLL never revokes either. */
  IGlobalInterfaceTable_Release(git);
}

static int wait_for_exit(DWORD pid, DWORD milliseconds)
{
  HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, pid);
  DWORD wait;

  if (process == NULL)
  {
    return 0;
  }
  wait = WaitForSingleObject(process, milliseconds);
  CloseHandle(process);
  if (wait != WAIT_OBJECT_0)
  {
    printf("FAILED: process %lu still runs after %lu ms\n", (unsigned long) pid,
           (unsigned long) milliseconds);
    return 1;
  }
  return 0;
}

int main(int argc, char **argv)
{
  const char *mode = argc > 1 ? argv[1] : "";
  DWORD apartment = apartment_of(argc > 2 ? argv[2] : "mta");
  Itestlib *link;
  HRESULT result;

  setvbuf(stdout, NULL, _IONBF, 0);
  if (strcmp(mode, "waitexit") == 0 && argc > 3)
  {
    return wait_for_exit((DWORD) strtoul(argv[2], NULL, 10), (DWORD) strtoul(argv[3], NULL, 10));
  }
  check_hr(CoInitializeEx(NULL, apartment), "CoInitializeEx");
  if (strcmp(mode, "calls") == 0)
  {
    int pid;
    link = connect_server();
    pid = server_pid(link);
    call_every_method(link);
    call_from_second_thread(link, apartment, pid);
    Itestlib_Release(link);
  }
  else if (strcmp(mode, "hold") == 0 && argc > 3)
  {
    link = connect_server();
    server_pid(link);
    while (GetFileAttributesA(argv[3]) == INVALID_FILE_ATTRIBUTES)
    {
      Sleep(100);
    }
    Itestlib_Release(link);
  }
  else if (strcmp(mode, "abandon") == 0)
  {
    link = connect_server();
    server_pid(link);
    TerminateProcess(GetCurrentProcess(), 3);
  }
  else if (strcmp(mode, "unloadable") == 0)
  {
    int sum = 0;
    link = connect_server();
    result = Itestlib_add(link, &sum, 1, 2);
    printf("call after the failed load: 0x%08lx\n", (unsigned long) result);
    check(FAILED(result), "a call to a server that could not load its DLL fails");
    Itestlib_Release(link);
  }
  else if (strcmp(mode, "unregistered") == 0)
  {
    IUnknown *unknown = NULL;
    result = CoCreateInstance(&CLSID_Otestlib, NULL, CLSCTX_LOCAL_SERVER, &IID_IUnknown,
                              (void **) &unknown);
    check(result == REGDB_E_CLASSNOTREG, "the class is no longer registered");
    printf("CoCreateInstance: 0x%08lx\n", (unsigned long) result);
  }
  else if (strcmp(mode, "progid") == 0)
  {
    CLSID clsid;
    result = CLSIDFromProgID(L"testlib_64.Otestlib.1", &clsid);
    check_hr(result, "CLSIDFromProgID");
    check(SUCCEEDED(result) && IsEqualCLSID(&clsid, &CLSID_Otestlib), "the ProgID names the class");
  }
  else
  {
    printf("unknown mode %s\n", mode);
    return 2;
  }
  CoUninitialize();
  if (failures == 0)
  {
    printf("ok\n");
  }
  return failures == 0 ? 0 : 1;
}
