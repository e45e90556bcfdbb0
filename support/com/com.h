/*
 * com.h: COM support for Tarnwick's generated programs.
 *
 * A server program includes this header first, defines one object record,
 * its interface table and its class with the STDCOM_DEFINE_* macros, and
 * links com_32.lib or com_64.lib, which supply IUnknown, the class factory,
 * self-registration (/RegServer, /UnRegServer) and the server's life cycle.
 * A wrapper DLL includes it too, for the Windows and COM declarations, and
 * links the library of its own bitness, from which it takes only the
 * caller's half of printf-style calls (com_format.h).
 *
 * Plain C99 and the Win32 API, for Visual C++ and mingw-w64 alike.
 */
#ifndef TARNWICK_COM_H
#define TARNWICK_COM_H

/* The generated code calls interfaces through the C macros of the IDL
   compiler's headers (IUnknown_Release, I<NAME>_PidWatchDog, ...), which
   those headers only define with COBJMACROS. */
#ifndef COBJMACROS
#define COBJMACROS
#endif

/* Everything the generated sources include after this header is included
   here first, so that the "_" separator defined at the end cannot reach
   into a system header. */
#include <windows.h>
#include <ole2.h>
#include <objbase.h>
#include <stdarg.h>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Path of the wrapped DLL recorded at registration (/DllPath:<path>), or
   NULL when none was recorded. */
extern char *dllpath;

/* Non-zero when logging was switched on at registration (/Logging). */
extern int globallog;

/* Ends the server: the main thread revokes the class, disconnects the
   objects from their callers, leaves COM and the program exits with
   status 0. Safe from any thread, from inside a method (whose reply still
   reaches the caller) and more than once. */
void CanUnloadNow(void);

/* One entry of an interface table; every COM method is stored under this
   type and called by the marshalling code through the interface's real
   vtable layout, which has the same size and order. */
typedef void (STDMETHODCALLTYPE *StdcomMethod)(void);

/* The library's part of every object record; always its first member. */
typedef struct StdcomObject {
  const struct StdcomClass *cls;
  LONG references;
  struct StdcomObject *previous;  /* the server's live objects */
  struct StdcomObject *next;
} StdcomObject;

/* An interface of a class: its identifier, where the object record keeps
   the interface pointer, and the vtable (IUnknown's three methods first). */
typedef struct StdcomInterface {
  const IID *iid;
  size_t offset;
  const StdcomMethod *methods;
  size_t method_count;
} StdcomInterface;

typedef struct StdcomClass {
  const CLSID *clsid;
  const char *name;               /* "O<NAME>" */
  int version;                    /* last part of the ProgID */
  const char *description;        /* default value of CLSID\{clsid} */
  const char *progid;             /* NULL: "<module>.<name>.<version>" */
  size_t instance_size;
  HRESULT (*construct)(StdcomObject *object);
  void (*destruct)(StdcomObject *object);
  const StdcomInterface *const *interfaces; /* NULL-terminated, first = IUnknown identity */
} StdcomClass;

HRESULT stdcom_query_interface(StdcomObject *object, REFIID iid, void **out);
ULONG stdcom_add_ref(StdcomObject *object);
ULONG stdcom_release(StdcomObject *object);

/* Creates an instance of a class and returns the asked interface. */
HRESULT stdcom_create_instance(const StdcomClass *cls, REFIID iid, void **out);

/* The whole server program: command line, registration, serving. Returns
   the program's exit status. */
int stdcom_run_server(const char *module, int single_threaded, const StdcomClass *cls,
                      const char *command_line);

#define STDCOM_OBJECT_OF(cls, member, interface_pointer) \
  (&((struct cls *) ((char *) (interface_pointer) - offsetof(struct cls, member)))->stdcom_object)

/*
 * STDCOM_DEFINE_INSTANCE (cls, members);
 * Declares the object record `struct cls` with the given members (each
 * interface's vtable pointer, plus any state) after the library's header,
 * and the constructor `HRESULT cls_(struct cls *)` and the destructor
 * `void _cls(struct cls *)` that the program defines. The record is zeroed
 * and its vtable pointers are set before the constructor runs.
 */
#define STDCOM_DEFINE_INSTANCE(cls, members) \
  struct cls { StdcomObject stdcom_object; members }; \
  HRESULT cls##_(struct cls *object); \
  void _##cls(struct cls *object)

/*
 * STDCOM_DEFINE_INTERFACE (cls, itf, member, m1 _ m2 _ ... _ mN);
 * Defines `const StdcomInterface cls_member`, the table of interface `itf`
 * (identifier IID_itf) kept in `member` of the object record: the library's
 * IUnknown methods followed by m1 ... mN, which must follow the order of the
 * interface's methods after IUnknown (at least one method).
 */
#define STDCOM_DEFINE_INTERFACE(cls, itf, member, methods) \
  static HRESULT STDMETHODCALLTYPE cls##_##member##_QueryInterface(void *self, REFIID iid, void **out) \
  { return stdcom_query_interface(STDCOM_OBJECT_OF(cls, member, self), iid, out); } \
  static ULONG STDMETHODCALLTYPE cls##_##member##_AddRef(void *self) \
  { return stdcom_add_ref(STDCOM_OBJECT_OF(cls, member, self)); } \
  static ULONG STDMETHODCALLTYPE cls##_##member##_Release(void *self) \
  { return stdcom_release(STDCOM_OBJECT_OF(cls, member, self)); } \
  static const StdcomMethod cls##_##member##_methods[] = { \
    (StdcomMethod) cls##_##member##_QueryInterface, \
    (StdcomMethod) cls##_##member##_AddRef, \
    (StdcomMethod) cls##_##member##_Release, \
    (StdcomMethod) methods }; \
  const StdcomInterface cls##_##member = { \
    &IID_##itf, offsetof(struct cls, member), cls##_##member##_methods, \
    sizeof cls##_##member##_methods / sizeof cls##_##member##_methods[0] }

/*
 * STDCOM_DEFINE_CLASS (cls, version, description, progid, reserved1, reserved2,
 *                      &cls_member1, &cls_member2, ...);
 * Defines `const StdcomClass _cls_`, the class CLSID_cls made of the listed
 * interface tables (the first gives the object's IUnknown identity).
 * version: the number that ends the ProgID; description: the class's
 * registry description; progid: NULL for "<module>.<cls>.<version>" or an
 * explicit ProgID; reserved1, reserved2: 0.
 */
#define STDCOM_DEFINE_CLASS(cls, version, description, progid, reserved1, reserved2, ...) \
  static HRESULT cls##_stdcom_construct(StdcomObject *object) \
  { return cls##_((struct cls *) object); } \
  static void cls##_stdcom_destruct(StdcomObject *object) \
  { _##cls((struct cls *) object); } \
  static const StdcomInterface *const cls##_stdcom_interfaces[] = { __VA_ARGS__, NULL }; \
  const StdcomClass _##cls##_ = { \
    &CLSID_##cls, #cls, (version), (description), (progid), \
    sizeof(struct cls), cls##_stdcom_construct, cls##_stdcom_destruct, cls##_stdcom_interfaces }

/*
 * STDCOM_DEFINE_COMPONENTEXE (module, single_threaded, &_cls_);
 * Makes the program an out-of-process server of that class: it defines
 * WinMain. module names the program in its ProgID and messages;
 * single_threaded is 1 for the single-threaded apartment, 0 for the
 * multithreaded one. The trailing declaration takes the semicolon that
 * follows the macro.
 */
#define STDCOM_DEFINE_COMPONENTEXE(module, single_threaded, cls) \
  int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR command_line, int show) \
  { \
    (void) instance; (void) previous; (void) show; \
    return stdcom_run_server(#module, (single_threaded), (cls), command_line); \
  } \
  extern int globallog

#ifdef __cplusplus
}
#endif

/* mingw-w64 turns __declspec(x) into __attribute__((x)), and GCC has no
   "thread" attribute: it warns and makes the variable an ordinary global,
   so the wrapper DLL's per-thread connection state (__declspec(thread))
   would be shared by all threads. From here on, the Microsoft spellings
   map to their GCC equivalents; a name missing below fails to compile
   rather than being dropped. */
#if defined(__MINGW32__) && defined(__GNUC__) && !defined(__cplusplus)
#undef __declspec
#define __declspec(attribute) STDCOM_DECLSPEC_##attribute
#define STDCOM_DECLSPEC_thread _Thread_local
#define STDCOM_DECLSPEC_dllexport __attribute__((dllexport))
#define STDCOM_DECLSPEC_dllimport __attribute__((dllimport))
#define STDCOM_DECLSPEC_selectany __attribute__((selectany))
#define STDCOM_DECLSPEC_noreturn __attribute__((noreturn))
#define STDCOM_DECLSPEC_nothrow __attribute__((nothrow))
#define STDCOM_DECLSPEC_noinline __attribute__((noinline))
#define STDCOM_DECLSPEC_naked __attribute__((naked))
#define STDCOM_DECLSPEC_novtable
#define STDCOM_DECLSPEC_restrict
#define STDCOM_DECLSPEC_noalias
#define STDCOM_DECLSPEC_align(bytes) __attribute__((aligned(bytes)))
#endif

/* The separator of the method list of STDCOM_DEFINE_INTERFACE. */
#ifndef _
#define _ , (StdcomMethod)
#endif

#endif /* TARNWICK_COM_H */
