/* The server half of the hand-written COM pair: one object whose only
 * working method, IStream::Seek, returns its offset plus one, the same
 * trivial call as e2e_add. IStream is used because COM marshals it with its
 * own proxy/stub in both bitnesses: no IDL, no registration, so what is
 * measured is the cost of a COM call between processes and nothing else.
 *
 * The object's marshalled reference goes to standard output as hex text;
 * the client (bench_client) unmarshals it. The server ends when its
 * standard input closes (the client's end). */
#define COBJMACROS
#include <windows.h>
#include <objbase.h>
#include <stdio.h>

static HRESULT STDMETHODCALLTYPE query_interface(IStream *This, REFIID riid, void **object)
{
  if (IsEqualIID(riid, &IID_IUnknown) || IsEqualIID(riid, &IID_IStream)
      || IsEqualIID(riid, &IID_ISequentialStream))
  {
    *object = This;
    return S_OK;
  }
  *object = NULL;
  return E_NOINTERFACE;
}

static ULONG STDMETHODCALLTYPE add_ref(IStream *This)
{
  (void)This;
  return 2;
}

static ULONG STDMETHODCALLTYPE release(IStream *This)
{
  (void)This;
  return 1;
}

static HRESULT STDMETHODCALLTYPE seek(IStream *This, LARGE_INTEGER move, DWORD origin,
                                      ULARGE_INTEGER *position)
{
  (void)This;
  (void)origin;
  if (position)
    position->QuadPart = (ULONGLONG)(move.QuadPart + 1);
  return S_OK;
}

/* The methods the benchmark never calls; their parameters go unused. */
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
#define NOT_USED(name, ...) \
  static HRESULT STDMETHODCALLTYPE name(IStream *This, __VA_ARGS__) \
  { \
    (void)This; \
    return E_NOTIMPL; \
  }
NOT_USED(read_, void *a, ULONG b, ULONG *c)
NOT_USED(write_, const void *a, ULONG b, ULONG *c)
NOT_USED(set_size, ULARGE_INTEGER a)
NOT_USED(copy_to, IStream *a, ULARGE_INTEGER b, ULARGE_INTEGER *c, ULARGE_INTEGER *d)
NOT_USED(commit, DWORD a)
NOT_USED(lock_region, ULARGE_INTEGER a, ULARGE_INTEGER b, DWORD c)
NOT_USED(unlock_region, ULARGE_INTEGER a, ULARGE_INTEGER b, DWORD c)
NOT_USED(stat, STATSTG *a, DWORD b)
NOT_USED(clone, IStream **a)
#pragma GCC diagnostic pop

static HRESULT STDMETHODCALLTYPE revert(IStream *This)
{
  (void)This;
  return E_NOTIMPL;
}

static IStreamVtbl vtable = {query_interface, add_ref, release, read_, write_, seek, set_size,
                             copy_to, commit, revert, lock_region, unlock_region, stat, clone};
static IStream object = {&vtable};

int main(void)
{
  IStream *stream;
  HGLOBAL memory;
  unsigned char *bytes;
  SIZE_T size, i;
  char line[8];

  if (FAILED(CoInitializeEx(NULL, COINIT_MULTITHREADED)))
    return 1;
  if (FAILED(CreateStreamOnHGlobal(NULL, TRUE, &stream))
      || FAILED(CoMarshalInterface(stream, &IID_IStream, (IUnknown *)&object, MSHCTX_LOCAL, NULL,
                                   MSHLFLAGS_NORMAL))
      || FAILED(GetHGlobalFromStream(stream, &memory)))
    return 1;
  size = GlobalSize(memory);
  bytes = GlobalLock(memory);
  for (i = 0; i < size; i++)
    printf("%02x", bytes[i]);
  printf("\n");
  fflush(stdout);
  GlobalUnlock(memory);
  while (fgets(line, sizeof line, stdin))
    ;
  CoUninitialize();
  return 0;
}
