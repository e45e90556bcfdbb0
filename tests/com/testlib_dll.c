/* The DLL the test server wraps; it runs inside the server process. */
#include <windows.h>
#include <stdio.h>

__declspec(dllexport) int add(int a, int b)
{
  return a + b;
}

__declspec(dllexport) char *greet(const char *name)
{
  static char text[128];
  _snprintf(text, sizeof text - 1, "Hello, %s!", name != NULL ? name : "nobody");
  return text;
}

__declspec(dllexport) void fill(unsigned char *buf, int seed)
{
  int i;
  for (i = 0; i < 16; i++)
  {
    buf[i] = (unsigned char) (buf[i] + seed + i);
  }
}

/* Tells the caller which process serves it. */
__declspec(dllexport) int serverpid(void)
{
  return (int) GetCurrentProcessId();
}
