/* The server side of the raw named-pipe round trip: answers every 4-byte
 * request x with x + 1 until the client closes the pipe. Started by
 * bench_client with the pipe's name. */
#include <windows.h>
#include <stdio.h>

int main(int argc, char **argv)
{
  if (argc != 2)
    return 2;
  HANDLE pipe = CreateFileA(argv[1], GENERIC_READ | GENERIC_WRITE, 0, NULL, OPEN_EXISTING, 0, NULL);
  if (pipe == INVALID_HANDLE_VALUE)
    return 1;
  int value;
  DWORD count;
  while (ReadFile(pipe, &value, sizeof value, &count, NULL) && count == sizeof value)
  {
    value++;
    if (!WriteFile(pipe, &value, sizeof value, &count, NULL))
      break;
  }
  CloseHandle(pipe);
  return 0;
}
