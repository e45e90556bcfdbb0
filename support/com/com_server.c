/*
 * The life of a server program: its command line, its registration, and
 * serving its one class when COM starts it.
 *
 * Each caller process gets a server process of its own: the class object
 * is registered REGCLS_SINGLEUSE, so COM starts a new server for the next
 * activation. That also matters under Wine, where a killed server that was
 * registered REGCLS_MULTIPLEUSE keeps later activations failing until the
 * wineserver restarts, while REGCLS_SINGLEUSE recovers.
 *
 * A killed caller never releases its references, so a server cannot rely on
 * its reference count alone to end: the program's watchdog thread waits for
 * the caller's process and calls CanUnloadNow().
 */
#include "com_internal.h"

char *dllpath = NULL;
int globallog = 0;

/* Set when the server is to end; created before the class is offered. */
static HANDLE shutdown_event = NULL;

void CanUnloadNow(void)
{
  if (shutdown_event != NULL)
  {
    SetEvent(shutdown_event);
  }
}

void stdcom_server_lock(void)
{
  CoAddRefServerProcess();
}

void stdcom_server_unlock(void)
{
  if (CoReleaseServerProcess() == 0)
  {
    CanUnloadNow();
  }
}

/* A GUI-subsystem program has standard error only when its starter gave
   it one; otherwise the text goes to the console of the parent, if any. */
static void print_error(const char *module, const char *text)
{
  HANDLE output = GetStdHandle(STD_ERROR_HANDLE);
  char line[1400];
  DWORD written;
  int length;

  if (output == NULL || output == INVALID_HANDLE_VALUE)
  {
    output = INVALID_HANDLE_VALUE;
    if (AttachConsole(ATTACH_PARENT_PROCESS))
    {
      output = CreateFileA("CONOUT$", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                           OPEN_EXISTING, 0, NULL);
    }
    if (output == INVALID_HANDLE_VALUE)
    {
      return;
    }
  }
  length = _snprintf(line, sizeof line - 2, "%s: %s", module, text);
  if (length < 0 || (size_t) length > sizeof line - 2)
  {
    length = (int) sizeof line - 2;
  }
  line[length++] = '\r';
  line[length++] = '\n';
  WriteFile(output, line, (DWORD) length, &written, NULL);
}

static void print_usage(const char *module)
{
  print_error(module, "usage: /RegServer [/Logging] [/DllPath:<dll path>] | /UnRegServer"
                      " (COM starts the server with /Embedding)");
}

typedef struct ServerCommand {
  int register_server;
  int unregister_server;
  int embedding;
  int logging;
  const char *dll_path;      /* points into the argument copy */
  const char *bad_argument;  /* first argument not understood, or NULL */
} ServerCommand;

/* Splits the text in place into blank-separated arguments; double quotes
   group blanks and are dropped. Returns the next argument or NULL. */
static char *next_argument(char **cursor)
{
  char *read = *cursor;
  char *write;
  char *argument;
  int quoted = 0;

  while (*read == ' ' || *read == '\t')
  {
    read++;
  }
  if (*read == '\0')
  {
    *cursor = read;
    return NULL;
  }
  argument = write = read;
  for (; *read != '\0' && (quoted || (*read != ' ' && *read != '\t')); read++)
  {
    if (*read == '"')
    {
      quoted = !quoted;
    }
    else
    {
      *write++ = *read;
    }
  }
  if (*read != '\0')
  {
    read++;
  }
  *write = '\0';
  *cursor = read;
  return argument;
}

static int is_switch(const char *argument, const char *name)
{
  return (argument[0] == '/' || argument[0] == '-') && _stricmp(argument + 1, name) == 0;
}

static void parse_command_line(ServerCommand *command, char *text)
{
  static const char dll_path_switch[] = "DllPath";
  const size_t dll_path_length = sizeof dll_path_switch - 1;
  char *argument;

  memset(command, 0, sizeof *command);
  while ((argument = next_argument(&text)) != NULL)
  {
    if (is_switch(argument, "RegServer"))
    {
      command->register_server = 1;
    }
    else if (is_switch(argument, "UnRegServer"))
    {
      command->unregister_server = 1;
    }
    else if (is_switch(argument, "Embedding") || is_switch(argument, "Automation"))
    {
      command->embedding = 1;
    }
    else if (is_switch(argument, "Logging"))
    {
      command->logging = 1;
    }
    else if ((argument[0] == '/' || argument[0] == '-')
             && _strnicmp(argument + 1, dll_path_switch, dll_path_length) == 0
             && (argument[1 + dll_path_length] == ':' || argument[1 + dll_path_length] == '=')
             && argument[2 + dll_path_length] != '\0')
    {
      command->dll_path = argument + 2 + dll_path_length;
    }
    else if (command->bad_argument == NULL)
    {
      command->bad_argument = argument;
    }
  }
}

static void print_failure(const char *module, const char *what, const char *detail)
{
  char text[1300];

  _snprintf(text, sizeof text - 1, "%s: %s", what, detail);
  text[sizeof text - 1] = '\0';
  print_error(module, text);
}

static int register_program(const char *module, StdcomRegistration *registration,
                            const ServerCommand *command)
{
  char program[MAX_PATH * 4];
  char dll[MAX_PATH * 4];
  DWORD length = GetModuleFileNameA(NULL, program, sizeof program);

  if (length == 0 || length >= sizeof program)
  {
    print_failure(module, "registration failed", "cannot determine the program's path");
    return 1;
  }
  if (command->dll_path != NULL)
  {
    length = GetFullPathNameA(command->dll_path, sizeof dll, dll, NULL);
    if (length == 0 || length >= sizeof dll)
    {
      print_failure(module, "registration failed", "invalid /DllPath");
      return 1;
    }
  }
  if (stdcom_register(registration, program, command->logging,
                      command->dll_path != NULL ? dll : NULL) != ERROR_SUCCESS)
  {
    print_failure(module, "registration failed", registration->message);
    return 1;
  }
  return 0;
}

static int unregister_program(const char *module, StdcomRegistration *registration)
{
  if (stdcom_unregister(registration) != ERROR_SUCCESS)
  {
    print_failure(module, "unregistration failed", registration->message);
    return 1;
  }
  return 0;
}

/* A method may call CanUnloadNow() itself (PidWatchDog does when the DLL
   cannot be loaded); the RPC runtime sends that call's reply only after the
   method has returned, so COM stays up this long after the class is
   revoked, or the caller would see the call fail. */
#define SHUTDOWN_GRACE_MILLISECONDS 250

/* Waits for the event (none: only for the time given), dispatching window
   messages meanwhile: a single-threaded apartment receives its calls as
   window messages. */
static void dispatch_messages_until(HANDLE event, DWORD milliseconds)
{
  DWORD handle_count = event != NULL ? 1 : 0;
  DWORD start = GetTickCount();
  MSG message;

  for (;;)
  {
    DWORD elapsed = GetTickCount() - start;
    DWORD timeout = milliseconds == INFINITE ? INFINITE
                    : elapsed >= milliseconds ? 0 : milliseconds - elapsed;
    DWORD wait = MsgWaitForMultipleObjects(handle_count, &event, FALSE, timeout, QS_ALLINPUT);
    if (wait != WAIT_OBJECT_0 + handle_count)
    {
      return;
    }
    while (PeekMessageA(&message, NULL, 0, 0, PM_REMOVE))
    {
      if (message.message == WM_QUIT)
      {
        return;
      }
      TranslateMessage(&message);
      DispatchMessageA(&message);
    }
  }
}

static int serve(const char *module, const StdcomRegistration *registration, int single_threaded,
                 int logging)
{
  const StdcomClass *cls = registration->cls;
  char text[128];
  DWORD cookie;
  HRESULT result;

  stdcom_read_settings(registration);
  if (logging)
  {
    globallog = 1;
  }
  stdcom_track_objects();
  shutdown_event = CreateEventA(NULL, TRUE, FALSE, NULL);
  if (shutdown_event == NULL)
  {
    print_error(module, "cannot create the shutdown event");
    return 1;
  }
  result = CoInitializeEx(NULL, single_threaded ? COINIT_APARTMENTTHREADED : COINIT_MULTITHREADED);
  if (FAILED(result))
  {
    _snprintf(text, sizeof text - 1, "CoInitializeEx failed with error: %lx", (unsigned long) result);
    text[sizeof text - 1] = '\0';
    print_error(module, text);
    return 1;
  }
  result = CoRegisterClassObject(cls->clsid, (IUnknown *) stdcom_class_factory(cls),
                                 CLSCTX_LOCAL_SERVER, REGCLS_SINGLEUSE, &cookie);
  if (FAILED(result))
  {
    _snprintf(text, sizeof text - 1, "CoRegisterClassObject failed with error: %lx",
              (unsigned long) result);
    text[sizeof text - 1] = '\0';
    print_error(module, text);
    CoUninitialize();
    return 1;
  }
  dispatch_messages_until(shutdown_event, INFINITE);
  CoRevokeClassObject(cookie);
  stdcom_disconnect_objects();
  dispatch_messages_until(NULL, SHUTDOWN_GRACE_MILLISECONDS);
  CoUninitialize();
  return 0;
}

int stdcom_run_server(const char *module, int single_threaded, const StdcomClass *cls,
                      const char *command_line)
{
  StdcomRegistration registration;
  ServerCommand command;
  size_t length = strlen(command_line != NULL ? command_line : "") + 1;
  char *arguments = (char *) malloc(length);
  int status;

  if (arguments == NULL)
  {
    print_error(module, "out of memory");
    return 1;
  }
  memcpy(arguments, command_line != NULL ? command_line : "", length);
  parse_command_line(&command, arguments);
  if (command.bad_argument != NULL
      || command.register_server + command.unregister_server + command.embedding != 1)
  {
    if (command.bad_argument != NULL)
    {
      print_failure(module, "unknown argument", command.bad_argument);
    }
    print_usage(module);
    free(arguments);
    return 2;
  }
  if (!stdcom_prepare_registration(&registration, cls, module))
  {
    print_error(module, "the ProgID is too long");
    free(arguments);
    return 1;
  }
  if (command.register_server)
  {
    status = register_program(module, &registration, &command);
  }
  else if (command.unregister_server)
  {
    status = unregister_program(module, &registration);
  }
  else
  {
    status = serve(module, &registration, single_threaded, command.logging);
  }
  free(arguments);
  return status;
}
