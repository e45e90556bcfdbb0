/* Calls per second of a trivial int f(int) four ways:
 *   bridge  e2e_add through a wrapper DLL made by Tarnwick (the server of
 *           the other bitness does the call)
 *   com     the same call as a plain COM method call into
 *           bench_com_server.exe of the server's bitness (the cost of COM)
 *   pipe    a raw Win32 named-pipe round trip to bench_pipe_server.exe of
 *           the server's bitness
 *   direct  e2e_add of the DLL loaded into this process
 * usage: bench_client <wrapper dll> <direct dll> <COM server exe>
 *                     <pipe server exe> <calls>
 * Prints one line per way and the ratios of the rates, the time of a
 * bridged call over that of a COM call (the bridge and COM alternate in
 * slices of the calls), and the time of a bridged e2e_apply, which calls
 * the caller back once, over that of a bridged e2e_add. */
#define COBJMACROS
#include <windows.h>
#include <objbase.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

typedef int (*add_function)(int, int);

static double seconds(void)
{
  LARGE_INTEGER now, frequency;
  QueryPerformanceCounter(&now);
  QueryPerformanceFrequency(&frequency);
  return (double)now.QuadPart / (double)frequency.QuadPart;
}

static add_function load_add(const char *path)
{
  HMODULE module = LoadLibraryA(path);
  add_function add = module ? (add_function)(void *)GetProcAddress(module, "e2e_add") : NULL;
  if (!add)
  {
    printf("cannot load e2e_add from %s\n", path);
    exit(2);
  }
  return add;
}

/* Seconds of `calls` calls of e2e_add, each adding one to the last sum. */
static double add_seconds(add_function add, int calls)
{
  int i, sum = 0;
  double start = seconds();
  for (i = 0; i < calls; i++)
    sum = add(sum, 1) & 0xffff;
  double elapsed = seconds() - start;
  if (sum != calls % 0x10000 && calls < 0x10000)
    printf("wrong results: %d\n", sum);
  return elapsed;
}

typedef int (*callback_function)(int);
typedef int (*apply_function)(callback_function, int);

static int next_value(int value)
{
  return value + 1;
}

/* Seconds of `calls` calls of e2e_apply, each calling back once. */
static double apply_seconds(apply_function apply, int calls)
{
  int i, sum = 0;
  double start = seconds();
  for (i = 0; i < calls; i++)
    sum = apply(next_value, sum) & 0xffff;
  double elapsed = seconds() - start;
  if (sum != calls % 0x10000 && calls < 0x10000)
    printf("wrong callback results: %d\n", sum);
  return elapsed;
}

/* The plain COM side: the object of bench_com_server.exe and what ends it. */
struct com_server
{
  IStream *object;
  IStream *marshalled;
  HANDLE input;
  HANDLE output;
  HANDLE process;
  ULARGE_INTEGER position;
};

/* Starts the COM server with pipes on its standard handles and unmarshals
 * the object reference it prints. */
static void start_com_server(const char *server, struct com_server *com)
{
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, NULL, TRUE};
  HANDLE out_read, out_write, in_read, in_write;
  STARTUPINFOA startup;
  PROCESS_INFORMATION process;
  char command[MAX_PATH + 8], hex[4096];
  DWORD count, length = 0;
  int i;

  CreatePipe(&out_read, &out_write, &inherit, 0);
  CreatePipe(&in_read, &in_write, &inherit, 0);
  SetHandleInformation(out_read, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(in_write, HANDLE_FLAG_INHERIT, 0);
  memset(&startup, 0, sizeof startup);
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in_read;
  startup.hStdOutput = out_write;
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  snprintf(command, sizeof command, "\"%s\"", server);
  if (!CreateProcessA(NULL, command, NULL, NULL, TRUE, 0, NULL, NULL, &startup, &process))
  {
    printf("cannot start %s\n", server);
    exit(2);
  }
  CloseHandle(out_write);
  CloseHandle(in_read);
  while (length < sizeof hex - 1 && ReadFile(out_read, hex + length, 1, &count, NULL) && count == 1
         && hex[length] != '\n')
    length++;

  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, length / 2);
  unsigned char *bytes = GlobalLock(memory);
  for (i = 0; i < (int)length / 2; i++)
  {
    unsigned value;
    sscanf(hex + 2 * i, "%2x", &value);
    bytes[i] = (unsigned char)value;
  }
  GlobalUnlock(memory);
  CreateStreamOnHGlobal(memory, TRUE, &com->marshalled);
  if (FAILED(CoUnmarshalInterface(com->marshalled, &IID_IStream, (void **)&com->object)))
  {
    printf("cannot unmarshal the COM server's object\n");
    exit(2);
  }
  LARGE_INTEGER move;
  move.QuadPart = 0;
  IStream_Seek(com->object, move, STREAM_SEEK_SET, &com->position);
  com->input = in_write;
  com->output = out_read;
  com->process = process.hProcess;
}

/* Seconds of `calls` IStream::Seek calls, each one the last offset plus one. */
static double com_seconds(struct com_server *com, int calls)
{
  LARGE_INTEGER move;
  ULARGE_INTEGER expected = com->position;
  int i;
  double start = seconds();
  for (i = 0; i < calls; i++)
  {
    move.QuadPart = (LONGLONG)com->position.QuadPart;
    IStream_Seek(com->object, move, STREAM_SEEK_SET, &com->position);
  }
  double elapsed = seconds() - start;
  if (com->position.QuadPart != expected.QuadPart + (ULONGLONG)calls)
    printf("wrong COM results: %llu\n", (unsigned long long)com->position.QuadPart);
  return elapsed;
}

static void stop_com_server(struct com_server *com)
{
  IStream_Release(com->object);
  IStream_Release(com->marshalled);
  CloseHandle(com->input);
  WaitForSingleObject(com->process, 10000);
  CloseHandle(com->output);
}

static double pipe_calls_per_second(const char *server, int calls)
{
  char name[64], command[MAX_PATH + 80];
  snprintf(name, sizeof name, "\\\\.\\pipe\\tarnwick_bench_%lu", GetCurrentProcessId());
  HANDLE pipe = CreateNamedPipeA(name, PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE | PIPE_WAIT, 1, 64, 64, 0, NULL);
  STARTUPINFOA startup;
  memset(&startup, 0, sizeof startup);
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process;
  snprintf(command, sizeof command, "\"%s\" %s", server, name);
  if (pipe == INVALID_HANDLE_VALUE
      || !CreateProcessA(NULL, command, NULL, NULL, FALSE, 0, NULL, NULL, &startup, &process))
  {
    printf("cannot start %s\n", server);
    exit(2);
  }
  ConnectNamedPipe(pipe, NULL);
  int value = 0, i;
  DWORD count;
  WriteFile(pipe, &value, sizeof value, &count, NULL);
  ReadFile(pipe, &value, sizeof value, &count, NULL);
  double start = seconds();
  for (i = 0; i < calls; i++)
  {
    WriteFile(pipe, &value, sizeof value, &count, NULL);
    ReadFile(pipe, &value, sizeof value, &count, NULL);
  }
  double elapsed = seconds() - start;
  CloseHandle(pipe);
  WaitForSingleObject(process.hProcess, 10000);
  return calls / elapsed;
}

int main(int argc, char **argv)
{
  if (argc != 6)
  {
    printf("usage: bench_client <wrapper dll> <direct dll> <COM server exe> <pipe server exe> <calls>\n");
    return 2;
  }
  int calls = atoi(argv[5]), slice;
  /* The bridge and plain COM take turns in ten slices, so that both see the
   * same load of a busy machine. */
  add_function bridged = load_add(argv[1]);
  bridged(0, 0); /* connects */
  CoInitializeEx(NULL, COINIT_MULTITHREADED);
  struct com_server com_server;
  start_com_server(argv[3], &com_server);
  double bridge_time = 0, com_time = 0;
  for (slice = 0; slice < 10; slice++)
  {
    bridge_time += add_seconds(bridged, calls / 10);
    com_time += com_seconds(&com_server, calls / 10);
  }
  stop_com_server(&com_server);
  /* A call whose callback the DLL calls once, beside the same number of
   * plain forward calls, in turns. */
  apply_function apply = (apply_function)(void *)GetProcAddress(GetModuleHandleA(argv[1]), "e2e_apply");
  double forward_time = 0, callback_time = 0;
  for (slice = 0; apply && slice < 10; slice++)
  {
    forward_time += add_seconds(bridged, calls / 10);
    callback_time += apply_seconds(apply, calls / 10);
  }
  double bridge = (calls / 10 * 10) / bridge_time;
  double com = (calls / 10 * 10) / com_time;
  double pipe = pipe_calls_per_second(argv[4], calls);
  add_function direct_add = load_add(argv[2]);
  direct_add(0, 0); /* warms up */
  double direct = calls * 1000 / add_seconds(direct_add, calls * 1000);
  printf("bridge  %12.0f calls/s\n", bridge);
  printf("com     %12.0f calls/s\n", com);
  printf("pipe    %12.0f calls/s\n", pipe);
  printf("direct  %12.0f calls/s\n", direct);
  printf("com/bridge    %8.2f\n", com / bridge);
  /* The time of a bridged call over that of a plain COM call. */
  printf("bridge/com time %8.4f\n", com / bridge);
  printf("pipe/bridge   %8.2f\n", pipe / bridge);
  printf("direct/bridge %8.0f\n", direct / bridge);
  /* A call with one callback round trip over a plain forward call. */
  if (apply)
    printf("callback/forward time %8.4f\n", callback_time / forward_time);
  return 0;
}
