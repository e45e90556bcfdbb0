#include <windows.h> 
#include <stdio.h> 
#include <string.h> 

#define TEXT_SIZE 4096 

/* Joins up to four texts into buffer; 0 when they do not fit. */ 
static int join (char *buffer, const char *a, const char *b, const char *c, const char *d) 
{ 
  const char *parts[4]; 
  size_t used = 0, length; 
  int i; 
  parts[0] = a; parts[1] = b; parts[2] = c; parts[3] = d; 
  for (i = 0; i < 4; i++) 
  { 
    length = strlen (parts[i]); 
    if (used + length >= TEXT_SIZE) 
    { 
      fprintf (stderr, "Path too long: %s%s%s%s\n", a, b, c, d); 
      return 0; 
    } 
    memcpy (buffer + used, parts[i], length); 
    used += length; 
  } 
  buffer[used] = 0; 
  return 1; 
} 

/* Starts program (a full path, which holds no double quote) with its 
   arguments and waits; 0 when it ran and ended with exit code 0. */ 
static int run (const char *program, const char *arguments) 
{ 
  char line[TEXT_SIZE]; 
  STARTUPINFOA startup; 
  PROCESS_INFORMATION process; 
  DWORD code = 1; 
  if (!join (line, "\"", program, "\" ", arguments)) 
  { 
    return 1; 
  } 
  memset (&startup, 0, sizeof startup); 
  startup.cb = sizeof startup; 
  if (!CreateProcessA (program, line, NULL, NULL, FALSE, 0, NULL, NULL, &startup, &process)) 
  { 
    fprintf (stderr, "Could not start %s (error %lu)\n", program, (unsigned long) GetLastError ()); 
    return 1; 
  } 
  WaitForSingleObject (process.hProcess, INFINITE); 
  if (!GetExitCodeProcess (process.hProcess, &code)) 
  { 
    code = 1; 
  } 
  CloseHandle (process.hThread); 
  CloseHandle (process.hProcess); 
  if (code != 0) 
  { 
    fprintf (stderr, "%s %s failed with exit code %lu\n", program, arguments, (unsigned long) code); 
  } 
  return code != 0; 
} 

/* regsvr32 of one bitness: Windows' own folder for it when it has one 
   (SysWOW64 for 32 bits, Sysnative for 64 bits seen from this 32-bit 
   program), else system32. */ 
static int regsvr32 (char *path, const char *windows, const char *folder) 
{ 
  if (join (path, windows, folder, "\\regsvr32.exe", "") 
      && GetFileAttributesA (path) != INVALID_FILE_ATTRIBUTES) 
  { 
    return 1; 
  } 
  return join (path, windows, "\\system32", "\\regsvr32.exe", ""); 
} 

int main (int argc, char *argv[]) 
{ 
  const char *folder = ""; 
  const char *name = ""; 
  char windows[MAX_PATH]; 
  char server[TEXT_SIZE], dll32[TEXT_SIZE], dll64[TEXT_SIZE]; 
  char regsvr32_32[TEXT_SIZE], regsvr32_64[TEXT_SIZE], arguments[TEXT_SIZE]; 
  int reg = 1; 
  int log = 0; 
  int i; 

  for (i = 1; i < argc; i++) 
  { 
    const char *arg = argv[i]; 
    if (arg[0] != '-') 
    { 
      continue; 
    } 
    if (arg[1] == 'b' && (arg[2] == ':' || arg[2] == '=')) 
    { 
      folder = arg + 3; 
    } 
    else if (arg[1] == 'f' && (arg[2] == ':' || arg[2] == '=')) 
    { 
      name = arg + 3; 
    } 
    else if (arg[1] == 'u') 
    { 
      reg = 0; 
    } 
    else if (arg[1] == 'l') 
    { 
      log = 1; 
    } 
  } 
  if (name[0] == 0) 
  { 
    fprintf (stderr, "usage: %s -f:<name> -b:<product folder> [-u] [-l]\n", argv[0]); 
    return 2; 
  } 
  if (GetWindowsDirectoryA (windows, MAX_PATH) == 0 
      || !join (server, folder, name, "_32.exe", "") 
      || !join (dll32, folder, name, "_stub.dll", "") 
      || !join (dll64, folder, name, "_proxy.dll", "") 
      || !regsvr32 (regsvr32_32, windows, "\\SysWOW64") 
      || !regsvr32 (regsvr32_64, windows, "\\Sysnative")) 
  { 
    return 1; 
  } 
  if (reg) 
  { 
    if (run (server, log ? "/RegServer /Logging" : "/RegServer") 
        || !join (arguments, "/s \"", dll32, "\"", "") || run (regsvr32_32, arguments) 
        || !join (arguments, "/s \"", dll64, "\"", "") || run (regsvr32_64, arguments)) 
    { 
      return 1; 
    } 
  } 
  else 
  { 
    if (run (server, "/UnRegServer") 
        || !join (arguments, "/s /u \"", dll32, "\"", "") || run (regsvr32_32, arguments) 
        || !join (arguments, "/s /u \"", dll64, "\"", "") || run (regsvr32_64, arguments)) 
    { 
      return 1; 
    } 
  } 
  return 0; 
}
