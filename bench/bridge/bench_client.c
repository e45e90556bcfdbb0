/* Calls per second of a trivial int f(int) three ways:
 *   bridge  e2e_add through a wrapper DLL made by Tarnwick (the server of
 *           the other bitness does the call)
 *   pipe    a raw Win32 named-pipe round trip to bench_pipe_server.exe of
 *           the server's bitness
 *   direct  e2e_add of the DLL loaded into this process
 * usage: bench_client <wrapper dll> <direct dll> <pipe server exe> <calls>
 * Prints one line per way and the ratios. */
#include <windows.h>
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

static double calls_per_second_of(add_function add, int calls)
{
  int i, sum = 0;
  add(0, 0); /* connects (bridge) or warms up */
  double start = seconds();
  for (i = 0; i < calls; i++)
    sum = add(sum, 1) & 0xffff;
  double elapsed = seconds() - start;
  if (sum != calls % 0x10000 && calls < 0x10000)
    printf("wrong results: %d\n", sum);
  return calls / elapsed;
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
  if (argc != 5)
  {
    printf("usage: bench_client <wrapper dll> <direct dll> <pipe server exe> <calls>\n");
    return 2;
  }
  int calls = atoi(argv[4]);
  double bridge = calls_per_second_of(load_add(argv[1]), calls);
  double pipe = pipe_calls_per_second(argv[3], calls);
  double direct = calls_per_second_of(load_add(argv[2]), calls * 1000);
  printf("bridge  %12.0f calls/s\n", bridge);
  printf("pipe    %12.0f calls/s\n", pipe);
  printf("direct  %12.0f calls/s\n", direct);
  printf("pipe/bridge   %8.2f\n", pipe / bridge);
  printf("direct/bridge %8.0f\n", direct / bridge);
  return 0;
}
