#include <stdlib.h> 
#include <stdio.h> 
#include <string.h> 

#define BOUNDED_COPY(dest, src) (strncpy ((dest), (src) ? (src) : "", sizeof (dest) - 1), (dest)[sizeof (dest) - 1] = 0) 
#define BOUNDED_APPEND(dest, src) strncat ((dest), (src), sizeof (dest) - 1 - strlen (dest)) 

int main (int argc, char *argv[]) 
{ 
  char tmp[1024] = ""; 
  char buildpath[1024] = ""; 
  char filename[1024] = ""; 
  int reg = 1; 
  char *arg; 
  int log = 0; 
 
  int i; 
 
  for (i = 1; i < argc; i++) 
  { 
    arg = argv[i]; 
    switch (arg[0]) 
    { 
    case '-': 
      switch (arg[1]) 
       { 
      case 'b': 
        if (arg[2] != ':' && arg[2] != '=') 
        {} 
        else 
        { 
          BOUNDED_COPY (buildpath, arg+3); 
        }        break; 
      case 'f': 
        if (arg[2] != ':' && arg[2] != '=') 
        {} 
        else 
        { 
          BOUNDED_COPY (filename, arg+3); 
        }        break; 
      case 'u': 
        reg = 0; 
 
        break; 
      case 'l': 
        log = 1; 
 
        break; 
      default: 
        break; 
      } 
    default: 
      break; 
    } 
  } 
  BOUNDED_COPY(tmp, "\""); 
  BOUNDED_APPEND(tmp, buildpath); 
  BOUNDED_APPEND(tmp, filename); 
  if(reg) 
  { 
    BOUNDED_APPEND(tmp, "_64.exe\" /RegServer"); 
    if(log) 
    { 
      BOUNDED_APPEND(tmp, " /Logging"); 
    } 
    system(tmp); 
    BOUNDED_COPY(tmp, getenv("windir")); 
    BOUNDED_APPEND(tmp, "\\system32\\regsvr32 /s \""); 
    BOUNDED_APPEND(tmp, buildpath); 
    BOUNDED_APPEND(tmp, filename); 
    BOUNDED_APPEND(tmp, "_stub.dll\""); 
    system(tmp); 
    BOUNDED_COPY(tmp, getenv("windir")); 
    BOUNDED_APPEND(tmp, "\\SysWOW64\\regsvr32 /s \""); 
    BOUNDED_APPEND(tmp, buildpath); 
    BOUNDED_APPEND(tmp, filename); 
    BOUNDED_APPEND(tmp, "_proxy.dll\""); 
    system(tmp); 
  } 
  else 
  { 
    BOUNDED_APPEND(tmp, "_64.exe\" /UnRegServer "); 
    system(tmp); 
    BOUNDED_COPY(tmp, getenv("windir")); 
    BOUNDED_APPEND(tmp, "\\system32\\regsvr32 /s /u \""); 
    BOUNDED_APPEND(tmp, buildpath); 
    BOUNDED_APPEND(tmp, filename); 
    BOUNDED_APPEND(tmp, "_stub.dll\""); 
    system(tmp); 
    BOUNDED_COPY(tmp, getenv("windir")); 
    BOUNDED_APPEND(tmp, "\\SysWOW64\\regsvr32 /s /u \""); 
    BOUNDED_APPEND(tmp, buildpath); 
    BOUNDED_APPEND(tmp, filename); 
    BOUNDED_APPEND(tmp, "_proxy.dll\""); 
    system(tmp); 
  } 
  return 1; 
}
