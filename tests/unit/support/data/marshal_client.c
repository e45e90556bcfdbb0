/* One process, two apartments: calls from a multithreaded apartment reach an
   object of the main single-threaded apartment through the proxy and stub
   built from strings.idl, so every call is marshalled both ways. */
#define COBJMACROS
#include <windows.h>
#include <objbase.h>
#include <stdio.h>
#include <string.h>
#include "strings.h"

/* Not defined in this file; register_marshalling asks it for the class factory registered under
   IID_Istrings. */
HRESULT WINAPI DllGetClassObject(REFCLSID clsid, REFIID iid, void **object);

/* Hands back the static object itself for IUnknown and Istrings; anything else gets NULL and
   E_NOINTERFACE. */
static HRESULT STDMETHODCALLTYPE query(Istrings *self, REFIID iid, void **object)
{
  if (IsEqualIID(iid, &IID_IUnknown) || IsEqualIID(iid, &IID_Istrings)) {
    *object = self;
    return S_OK;
  }
  *object = NULL;
  return E_NOINTERFACE;
}
/* The object is static, so reference counts are fixed numbers and nothing is ever freed. */
static ULONG STDMETHODCALLTYPE add_ref(Istrings *self) { (void)self; return 2; }
static ULONG STDMETHODCALLTYPE release(Istrings *self) { (void)self; return 1; }
/* A nonzero which gives a task-allocator copy, 16 bytes being the 15 characters plus the
   terminator; zero gives a NULL string. Either way the stub marshals the result. */
static HRESULT STDMETHODCALLTYPE name(Istrings *self, char **retval, int which)
{
  (void)self;
  *retval = NULL;
  if (which) {
    *retval = CoTaskMemAlloc(16);
    strcpy(*retval, "from the server");
  }
  return S_OK;
}
/* Same pattern as name: a nonzero which gives a task-allocated int, zero gives NULL. */
static HRESULT STDMETHODCALLTYPE number(Istrings *self, int **retval, int which)
{
  (void)self;
  *retval = NULL;
  if (which) {
    *retval = CoTaskMemAlloc(sizeof(int));
    **retval = 4711;
  }
  return S_OK;
}
/* A NULL string gives -1, so a NULL that reached the server could be told apart from an empty
   string. */
static HRESULT STDMETHODCALLTYPE length(Istrings *self, int *retval, const char *s)
{
  (void)self;
  *retval = s ? (int)strlen(s) : -1;
  return S_OK;
}
/* Returns addr + 1, so a 64-bit value that lost its upper half would fail the caller's check. */
static HRESULT STDMETHODCALLTYPE next_address(Istrings *self, unsigned long long *retval, unsigned long long addr)
{
  (void)self;
  *retval = addr + 1;
  return S_OK;
}
/* The results below are shaped as the generated server methods shape them:
   a 1024-byte buffer, a pointer to a whole array, a structure with buffers. */
static unsigned char *filled(int seed)
{
  /* Byte i is seed + 7*i cut to 8 bits, e.g. seed 3 gives 3, 10, 17, ...; the result is NULL when
     allocation fails. */
  unsigned char *data = CoTaskMemAlloc(1024);
  int i;
  if (data) for (i = 0; i < 1024; i++) data[i] = (unsigned char)(seed + i * 7);
  return data;
}
/* Gives 1 only when all 1024 bytes follow the same pattern as filled(seed), and 0 for NULL. */
static int filled_as(const unsigned char *data, int seed)
{
  int i;
  if (!data) return 0;
  for (i = 0; i < 1024; i++) if (data[i] != (unsigned char)(seed + i * 7)) return 0;
  return 1;
}
/* A negative seed gives a NULL buffer result. */
static HRESULT STDMETHODCALLTYPE bytes(Istrings *self, unsigned char **retval, int seed)
{
  (void)self;
  *retval = seed < 0 ? NULL : filled(seed);
  return S_OK;
}
/* One allocation of 8 ints, returned as a pointer to the whole array and holding base to base+7. */
static HRESULT STDMETHODCALLTYPE table(Istrings *self, int (**retval)[8], int base)
{
  int i;
  (void)self;
  *retval = (int(*)[8]) CoTaskMemAlloc((8)*sizeof(int));
  if (*retval) for (i = 0; i < 8; i++) (**retval)[i] = base + i;
  return S_OK;
}
/* Six ints laid out as 2 rows of 3, filled row by row: i = 4 goes to [1][1] as base+4. */
static HRESULT STDMETHODCALLTYPE grid(Istrings *self, int (**retval)[2][3], int base)
{
  int i;
  (void)self;
  *retval = (int(*)[2][3]) CoTaskMemAlloc((6)*sizeof(int));
  if (*retval) for (i = 0; i < 6; i++) (**retval)[i / 3][i % 3] = base + i;
  return S_OK;
}
/* Both buffers are filled from the id; the payload is NULL when id is 0, and the tag is always
   id+1. */
static HRESULT STDMETHODCALLTYPE make_packet(Istrings *self, PACKET *retval, int id)
{
  (void)self;
  retval->id = id;
  retval->data = filled(id);
  retval->chunk.tag = id + 1;
  retval->chunk.payload = id ? filled(id + 1) : NULL;
  return S_OK;
}
/* Positional initializer: the entries must follow the member order of IstringsVtbl, IUnknown's
   three methods first. */
static IstringsVtbl vtbl = {query, add_ref, release, name, number, length, next_address, bytes, table, grid, make_packet};
static Istrings object = {&vtbl};

/* Carries the marshalled interface from main to the caller thread; CoGetInterfaceAndReleaseStream
   consumes it. */
static IStream *stream;

/* The proxy/stub factory of this program, registered for the interface in
   the calling apartment instead of through the registry. */
static HRESULT register_marshalling(DWORD *cookie)
{
  /* The factory is registered with the interface IID standing as its CLSID, and CoRegisterPSClsid
     points the interface at that CLSID. COM then finds the proxy and stub in this apartment
     without the registry. */
  IUnknown *factory = NULL;
  HRESULT hr = DllGetClassObject(&IID_Istrings, &IID_IUnknown, (void **)&factory);
  if (SUCCEEDED(hr)) hr = CoRegisterClassObject(&IID_Istrings, factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, cookie);
  if (SUCCEEDED(hr)) hr = CoRegisterPSClsid(&IID_Istrings, &IID_Istrings);
  /* Released whether or not registration worked; a successful CoRegisterClassObject holds its own
     reference. */
  if (factory) IUnknown_Release(factory);
  return hr;
}
/* Counted by both threads; main prints the count only after the caller thread has ended. */
static int failures;

static void check(int ok, const char *what)
{
  /* Every check prints "ok" or "FAILED" with its name, and the final count line is what the Wine
     test looks for. */
  printf("%s %s\n", ok ? "ok" : "FAILED", what);
  if (!ok) failures++;
}

/* A marshalled call's check that also tells how the call ended. */
static void check_call(HRESULT hr, int ok, const char *what)
{
  /* The HRESULT is printed only for a failed check, to tell a marshalling error from a wrong
     value. */
  if (!ok) printf("call of %s ended with 0x%08lx\n", what, (unsigned long)hr);
  check(ok, what);
}

/* Runs in a multithreaded apartment, so every Istrings call crosses to the main thread's object
   through proxy and stub. */
static DWORD WINAPI caller(void *unused)
{
  Istrings *proxy = NULL;
  /* The out variables start at the non-NULL value 1, so a NULL seen afterwards must have come from
     the call. */
  char *text = (char *)1;
  int *value = (int *)1;
  int count = 0;
  unsigned long long address = 0;
  unsigned char *data = (unsigned char *)1;
  int (*row)[8] = NULL;
  int (*rows)[2][3] = NULL;
  PACKET packet;
  int i, in_order;
  DWORD cookie = 0;
  HRESULT hr;
  (void)unused;
  CoInitializeEx(NULL, COINIT_MULTITHREADED);
  /* Registration is needed here too, since the proxy is built in this apartment. */
  hr = register_marshalling(&cookie);
  check(SUCCEEDED(hr), "proxy/stub factory in the caller's apartment");
  hr = CoGetInterfaceAndReleaseStream(stream, &IID_Istrings, (void **)&proxy);
  check(SUCCEEDED(hr), "unmarshal");
  if (FAILED(hr)) return 1;
  check(proxy != &object, "a proxy, not the object");
  hr = Istrings_name(proxy, &text, 1);
  check(hr == S_OK && text && strcmp(text, "from the server") == 0, "string result");
  /* Freed only when the call succeeded and gave memory. */
  if (hr == S_OK && text) CoTaskMemFree(text);
  hr = Istrings_name(proxy, &text, 0);
  check(hr == S_OK && text == NULL, "null string result");
  hr = Istrings_number(proxy, &value, 1);
  check(hr == S_OK && value && *value == 4711, "pointer result");
  if (hr == S_OK && value) CoTaskMemFree(value);
  hr = Istrings_number(proxy, &value, 0);
  check(hr == S_OK && value == NULL, "null pointer result");
  hr = Istrings_length(proxy, &count, "four");
  check(hr == S_OK && count == 4, "string argument");
  hr = Istrings_next_address(proxy, &address, 0x123456789ull);
  check(hr == S_OK && address == 0x12345678Aull, "64-bit integers");
  hr = Istrings_bytes(proxy, &data, 3);
  check_call(hr, hr == S_OK && filled_as(data, 3), "buffer result");
  if (hr == S_OK && data) CoTaskMemFree(data);
  /* Set back to the marker value, because data was just freed and the NULL case must be seen
     fresh. */
  data = (unsigned char *)1;
  hr = Istrings_bytes(proxy, &data, -1);
  check_call(hr, hr == S_OK && data == NULL, "null buffer result");
  hr = Istrings_table(proxy, &row, 100);
  /* in_order starts false when the call failed or gave NULL, so the loop then checks nothing. */
  for (i = 0, in_order = hr == S_OK && row != NULL; in_order && i < 8; i++) in_order = (*row)[i] == 100 + i;
  check_call(hr, in_order, "pointer to array result");
  if (hr == S_OK && row) CoTaskMemFree(row);
  hr = Istrings_grid(proxy, &rows, 200);
  for (i = 0, in_order = hr == S_OK && rows != NULL; in_order && i < 6; i++) in_order = (*rows)[i / 3][i % 3] == 200 + i;
  check_call(hr, in_order, "pointer to two-dimensional array result");
  if (hr == S_OK && rows) CoTaskMemFree(rows);
  /* Zeroed so fields the call fails to set can't pass as results. */
  memset(&packet, 0, sizeof packet);
  hr = Istrings_make_packet(proxy, &packet, 5);
  check_call(hr, hr == S_OK && packet.id == 5 && filled_as(packet.data, 5) && packet.chunk.tag == 6 &&
                 filled_as(packet.chunk.payload, 6), "structure result with buffers");
  /* With id 5 both buffers are allocated, and both are freed. */
  if (hr == S_OK) {
    CoTaskMemFree(packet.data);
    CoTaskMemFree(packet.chunk.payload);
  }
  memset(&packet, 0, sizeof packet);
  hr = Istrings_make_packet(proxy, &packet, 0);
  check_call(hr, hr == S_OK && packet.id == 0 && filled_as(packet.data, 0) && packet.chunk.tag == 1 &&
                 packet.chunk.payload == NULL, "structure result with a null buffer");
  /* With id 0 the payload is NULL, so only data is freed. */
  if (hr == S_OK) CoTaskMemFree(packet.data);
  Istrings_Release(proxy);
  CoRevokeClassObject(cookie);
  CoUninitialize();
  return 0;
}

int main(void)
{
  DWORD cookie = 0;
  HANDLE thread;
  /* The main thread is a single-threaded apartment that owns the object. */
  CoInitializeEx(NULL, COINIT_APARTMENTTHREADED);
  /* The object is marshalled into stream before the thread starts, so the caller always finds it
     set. */
  if (FAILED(register_marshalling(&cookie)) ||
      FAILED(CoMarshalInterThreadInterfaceInStream(&IID_Istrings, (IUnknown *)&object, &stream))) {
    printf("FAILED set-up\n");
    return 2;
  }
  thread = CreateThread(NULL, 0, caller, NULL, 0, NULL);
  /* A single-threaded apartment must pump messages for incoming COM calls to be delivered, so the
     loop dispatches messages until the thread handle is signalled. */
  while (MsgWaitForMultipleObjects(1, &thread, FALSE, INFINITE, QS_ALLINPUT) != WAIT_OBJECT_0) {
    MSG msg;
    while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
  }
  CoRevokeClassObject(cookie);
  CoUninitialize();
  printf("%d failures\n", failures);
  /* The exit status is nonzero when any check failed. */
  return failures ? 1 : 0;
}
