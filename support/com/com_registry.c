/*
 * Self-registration of a server program. What /RegServer writes, in the
 * registry view of the program's own bitness:
 *
 *   HKCR\CLSID\{clsid}                  (default) = class description
 *                                       "Logging" = REG_DWORD 0 or 1
 *                                       "DllPath" = REG_SZ, only with /DllPath:
 *   HKCR\CLSID\{clsid}\LocalServer32    (default) = "\"<program path>\""
 *   HKCR\CLSID\{clsid}\ProgID           (default) = <progid>
 *   HKCR\<progid>                       (default) = class description
 *   HKCR\<progid>\CLSID                 (default) = {clsid}
 *
 * <progid>\CLSID holds only its default value: Tarnwick reads the first
 * value of that key to reuse the class identifier of an earlier build.
 */
#include "com_internal.h"

/* Writes and removes a server class's entries under HKEY_CLASSES_ROOT and reads back the switches
   stored with them. stdcom_prepare_registration must fill the record first: it formats the class
   identifier as text and chooses the ProgID, and every later call builds its key names from those
   two strings. stdcom_register writes the keys in turn and stops at the first failure. It then
   calls stdcom_unregister to remove what was written, keeping the first error's message. These
   value names are shared by writing and reading. */
static const char logging_value[] = "Logging";
static const char dll_path_value[] = "DllPath";

int stdcom_prepare_registration(StdcomRegistration *registration, const StdcomClass *cls,
                                const char *module)
{
  const GUID *id = cls->clsid;
  int length;

  memset(registration, 0, sizeof *registration);
  registration->cls = cls;
  /* The text has 32 hex digits, four hyphens and two braces, 38 characters in all, so with its
     terminator it fits the 40-byte field. */
  sprintf(registration->clsid, "{%08lX-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
          (unsigned long) id->Data1, id->Data2, id->Data3, id->Data4[0], id->Data4[1],
          id->Data4[2], id->Data4[3], id->Data4[4], id->Data4[5], id->Data4[6], id->Data4[7]);
  if (cls->progid != NULL)
  {
    length = _snprintf(registration->progid, sizeof registration->progid, "%s", cls->progid);
  }
  else
  {
    /* Without an explicit ProgID, one is built from the module, class name and version. For
       example, module "App", name "Grid" and version 2 give "App.Grid.2". */
    length = _snprintf(registration->progid, sizeof registration->progid, "%s.%s.%d", module,
                       cls->name, cls->version);
  }
  /* Yields 1 only when the ProgID and its terminator fit. _snprintf gives a negative count on
     overflow and the full size when only the terminator is lost. */
  return length >= 0 && (size_t) length < sizeof registration->progid;
}

static void describe_failure(StdcomRegistration *registration, const char *action,
                             const char *key, long error)
{
  /* Writing one byte less than the buffer leaves its last byte as the zero set in prepare, so a
     cut message stays terminated. */
  _snprintf(registration->message, sizeof registration->message - 1,
            "cannot %s HKEY_CLASSES_ROOT\\%s (error %ld)", action, key, error);
}

static long write_key(StdcomRegistration *registration, const char *key, const char *value_name,
                      DWORD type, const void *data, DWORD size)
{
  HKEY handle;
  /* Creates the key or opens an existing one. The handle is closed before the write's result is
     checked, so both paths close it. */
  long error = RegCreateKeyExA(HKEY_CLASSES_ROOT, key, 0, NULL, REG_OPTION_NON_VOLATILE,
                               KEY_SET_VALUE, NULL, &handle, NULL);

  if (error != ERROR_SUCCESS)
  {
    describe_failure(registration, "create", key, error);
    return error;
  }
  error = RegSetValueExA(handle, value_name, 0, type, (const BYTE *) data, size);
  RegCloseKey(handle);
  if (error != ERROR_SUCCESS)
  {
    describe_failure(registration, "write", key, error);
  }
  return error;
}

static long write_text(StdcomRegistration *registration, const char *key, const char *value_name,
                       const char *text)
{
  /* The size counts the terminator along with the text. */
  return write_key(registration, key, value_name, REG_SZ, text, (DWORD) strlen(text) + 1);
}

/* Deletes a key with everything below it; a missing key is no error. */
static long delete_tree(HKEY parent, const char *name)
{
  char child[256];
  HKEY handle;
  long error = RegOpenKeyExA(parent, name, 0, KEY_READ | DELETE, &handle);

  if (error == ERROR_FILE_NOT_FOUND)
  {
    return ERROR_SUCCESS;
  }
  if (error != ERROR_SUCCESS)
  {
    return error;
  }
  for (;;)
  {
    DWORD length = sizeof child;
    /* Index 0 is read each time: each child is deleted before the next read, so the next remaining
       child moves into place until ERROR_NO_MORE_ITEMS. */
    error = RegEnumKeyExA(handle, 0, child, &length, NULL, NULL, NULL, NULL);
    if (error != ERROR_SUCCESS)
    {
      break;
    }
    error = delete_tree(handle, child);
    if (error != ERROR_SUCCESS)
    {
      RegCloseKey(handle);
      return error;
    }
  }
  RegCloseKey(handle);
  /* An enumeration error other than running out of children leaves the key in place and is
     returned. */
  if (error != ERROR_NO_MORE_ITEMS)
  {
    return error;
  }
  error = RegDeleteKeyA(parent, name);
  /* A key that vanished meanwhile counts as deleted. */
  return error == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : error;
}

static void class_key(const StdcomRegistration *registration, char *key, size_t size,
                      const char *subkey)
{
  /* Builds CLSID\{clsid}, or CLSID\{clsid}\subkey when a subkey is given. The explicit terminator
     covers a buffer that _snprintf filled without one. */
  _snprintf(key, size - 1, "CLSID\\%s%s%s", registration->clsid, subkey ? "\\" : "",
            subkey ? subkey : "");
  key[size - 1] = '\0';
}

long stdcom_register(StdcomRegistration *registration, const char *module_path, int logging,
                     const char *dll_path)
{
  const char *description = registration->cls->description;
  char key[512];
  /* Room for a MAX_PATH*4-byte path, two quotes and the terminator. The quotes keep a path with
     blanks a single command when COM starts the program. */
  char quoted_path[MAX_PATH * 4 + 3];
  DWORD logging_switch = logging ? 1 : 0;
  long error;

  _snprintf(quoted_path, sizeof quoted_path - 1, "\"%s\"", module_path);
  quoted_path[sizeof quoted_path - 1] = '\0';

  class_key(registration, key, sizeof key, NULL);
  error = write_text(registration, key, NULL, description ? description : "");
  if (error == ERROR_SUCCESS)
  {
    error = write_key(registration, key, logging_value, REG_DWORD, &logging_switch,
                      sizeof logging_switch);
  }
  if (error == ERROR_SUCCESS && dll_path != NULL)
  {
    error = write_text(registration, key, dll_path_value, dll_path);
  }
  else if (error == ERROR_SUCCESS)
  {
    /* A registration without /DllPath: forget the path of an earlier one. */
    HKEY handle;
    /* The removal is best effort: its result is ignored, so a missing value does not fail
       registration. */
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, key, 0, KEY_SET_VALUE, &handle) == ERROR_SUCCESS)
    {
      RegDeleteValueA(handle, dll_path_value);
      RegCloseKey(handle);
    }
  }
  if (error == ERROR_SUCCESS)
  {
    class_key(registration, key, sizeof key, "LocalServer32");
    error = write_text(registration, key, NULL, quoted_path);
  }
  if (error == ERROR_SUCCESS)
  {
    class_key(registration, key, sizeof key, "ProgID");
    error = write_text(registration, key, NULL, registration->progid);
  }
  if (error == ERROR_SUCCESS)
  {
    /* The ProgID key sits at the root of HKEY_CLASSES_ROOT and carries the same description as the
       class key. */
    error = write_text(registration, registration->progid, NULL, description ? description : "");
  }
  if (error == ERROR_SUCCESS)
  {
    _snprintf(key, sizeof key - 1, "%s\\CLSID", registration->progid);
    key[sizeof key - 1] = '\0';
    error = write_text(registration, key, NULL, registration->clsid);
  }
  if (error != ERROR_SUCCESS)
  {
    /* Leave no half registration behind; the first failure is reported. */
    char message[sizeof registration->message];
    /* stdcom_unregister writes its own message on failure, so the first failure's text is saved
       around it. */
    memcpy(message, registration->message, sizeof message);
    stdcom_unregister(registration);
    memcpy(registration->message, message, sizeof message);
  }
  return error;
}

/* The ProgID is removed only while it still names this class: a later
   build may have given it a class identifier of its own. */
static int progid_names_class(const StdcomRegistration *registration)
{
  char key[512];
  char value[64];
  LONG size = sizeof value;

  _snprintf(key, sizeof key - 1, "%s\\CLSID", registration->progid);
  key[sizeof key - 1] = '\0';
  /* RegQueryValueA reads the subkey's default value. If that cannot be read, even when longer than
     the 64-byte buffer, the ProgID is treated as naming this class. */
  if (RegQueryValueA(HKEY_CLASSES_ROOT, key, value, &size) != ERROR_SUCCESS)
  {
    return 1;
  }
  /* The comparison ignores case, so an identifier written in lower case still matches. */
  return lstrcmpiA(value, registration->clsid) == 0;
}

long stdcom_unregister(StdcomRegistration *registration)
{
  char key[512];
  long error = ERROR_SUCCESS;

  /* If removing the ProgID fails, the class key is left untouched and that error is returned. */
  if (progid_names_class(registration))
  {
    error = delete_tree(HKEY_CLASSES_ROOT, registration->progid);
    if (error != ERROR_SUCCESS)
    {
      describe_failure(registration, "delete", registration->progid, error);
      return error;
    }
  }
  class_key(registration, key, sizeof key, NULL);
  error = delete_tree(HKEY_CLASSES_ROOT, key);
  if (error != ERROR_SUCCESS)
  {
    describe_failure(registration, "delete", key, error);
  }
  return error;
}

void stdcom_read_settings(const StdcomRegistration *registration)
{
  char key[512];
  HKEY handle;
  DWORD type;
  DWORD logging = 0;
  DWORD size = sizeof logging;
  char path[MAX_PATH * 4];

  class_key(registration, key, sizeof key, NULL);
  if (RegOpenKeyExA(HKEY_CLASSES_ROOT, key, 0, KEY_QUERY_VALUE, &handle) != ERROR_SUCCESS)
  {
    return;
  }
  if (RegQueryValueExA(handle, logging_value, NULL, &type, (BYTE *) &logging, &size)
        == ERROR_SUCCESS && type == REG_DWORD && size == sizeof logging)
  {
    /* Logging is taken only from a REG_DWORD of exactly four bytes, and any nonzero value turns it
       on. */
    globallog = logging != 0;
  }
  /* One byte is held back so the data can be terminated even when stored without its NUL. After
     the query, size is the count of bytes read. */
  size = sizeof path - 1;
  if (RegQueryValueExA(handle, dll_path_value, NULL, &type, (BYTE *) path, &size) == ERROR_SUCCESS
      && (type == REG_SZ || type == REG_EXPAND_SZ))
  {
    char expanded[MAX_PATH * 4];
    path[size] = '\0';
    if (type == REG_EXPAND_SZ)
    {
      /* The result counts the terminator. Zero, or a size larger than the buffer, keeps the
         unexpanded path. */
      DWORD length = ExpandEnvironmentStringsA(path, expanded, sizeof expanded);
      if (length > 0 && length <= sizeof expanded)
      {
        memcpy(path, expanded, length);
      }
    }
    /* An empty path leaves dllpath as it was. A failed allocation leaves it NULL. */
    if (path[0] != '\0')
    {
      size_t length = strlen(path) + 1;
      dllpath = (char *) malloc(length);
      if (dllpath != NULL)
      {
        memcpy(dllpath, path, length);
      }
    }
  }
  RegCloseKey(handle);
}
