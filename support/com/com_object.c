/* IUnknown for the objects of a server program, and its class factory. */
#include "com_internal.h"

/* Gives each server object a reference count and one vtable pointer per interface, stored at
   offsets the class lists, and keeps every live object in a doubly linked list under a critical
   section. stdcom_create_instance allocates the object, fills its vtable slots, runs the
   constructor, takes a server lock and links the object. stdcom_release unlinks, destructs and
   frees it and drops that lock when the count reaches zero. stdcom_track_objects must run before
   the first object is created, and the static class factory routes creation to
   stdcom_create_instance. */
static void *interface_pointer(StdcomObject *object, const StdcomInterface *iface)
{
  return (char *) object + iface->offset;
}

static CRITICAL_SECTION live_lock;
static StdcomObject *live_objects = NULL;

void stdcom_track_objects(void)
{
  InitializeCriticalSection(&live_lock);
}

static void link_object(StdcomObject *object)
{
  EnterCriticalSection(&live_lock);
  /* New objects go at the head. The new head's previous stays NULL from the zero-filled
     allocation, and unlink_object relies on that to recognise the head. */
  object->next = live_objects;
  if (live_objects != NULL)
  {
    live_objects->previous = object;
  }
  live_objects = object;
  LeaveCriticalSection(&live_lock);
}

static void unlink_object(StdcomObject *object)
{
  EnterCriticalSection(&live_lock);
  if (object->previous != NULL)
  {
    object->previous->next = object->next;
  }
  else
  {
    live_objects = object->next;
  }
  if (object->next != NULL)
  {
    object->next->previous = object->previous;
  }
  LeaveCriticalSection(&live_lock);
}

void stdcom_disconnect_objects(void)
{
  StdcomObject **objects;
  StdcomObject *object;
  size_t count = 0;
  size_t i;

  EnterCriticalSection(&live_lock);
  for (object = live_objects; object != NULL; object = object->next)
  {
    count++;
  }
  /* The spare slot keeps the allocation nonzero when the list is empty. If allocation fails, no
     object is disconnected. */
  objects = (StdcomObject **) HeapAlloc(GetProcessHeap(), 0, (count + 1) * sizeof *objects);
  if (objects == NULL)
  {
    LeaveCriticalSection(&live_lock);
    return;
  }
  /* Held, so that the releases of the disconnection cannot free an object
     before its turn. */
  for (object = live_objects, i = 0; object != NULL; object = object->next, i++)
  {
    stdcom_add_ref(object);
    objects[i] = object;
  }
  LeaveCriticalSection(&live_lock);
  /* CoDisconnectObject gets the first interface, the same pointer that stdcom_query_interface
     hands out for IUnknown. */
  for (i = 0; i < count; i++)
  {
    CoDisconnectObject((IUnknown *) interface_pointer(objects[i], objects[i]->cls->interfaces[0]), 0);
    stdcom_release(objects[i]);
  }
  HeapFree(GetProcessHeap(), 0, objects);
}

HRESULT stdcom_query_interface(StdcomObject *object, REFIID iid, void **out)
{
  const StdcomInterface *const *iface;

  if (out == NULL)
  {
    return E_POINTER;
  }
  *out = NULL;
  iface = object->cls->interfaces;
  /* IUnknown always maps to the first listed interface, so every IUnknown request on one object
     yields the same pointer, as COM identity requires. */
  if (IsEqualIID(iid, &IID_IUnknown))
  {
    *out = interface_pointer(object, *iface);
  }
  /* The loop ends at the first match or at the NULL that closes the interface list, and is skipped
     once IUnknown has matched. */
  for (; *out == NULL && *iface != NULL; iface++)
  {
    if (IsEqualIID(iid, (*iface)->iid))
    {
      *out = interface_pointer(object, *iface);
    }
  }
  if (*out == NULL)
  {
    return E_NOINTERFACE;
  }
  stdcom_add_ref(object);
  return S_OK;
}

ULONG stdcom_add_ref(StdcomObject *object)
{
  return (ULONG) InterlockedIncrement(&object->references);
}

ULONG stdcom_release(StdcomObject *object)
{
  /* At zero the object leaves the live list before destruct runs. The server lock held since
     creation is released last, and that unlock may end the server. */
  LONG references = InterlockedDecrement(&object->references);

  if (references == 0)
  {
    unlink_object(object);
    object->cls->destruct(object);
    HeapFree(GetProcessHeap(), 0, object);
    stdcom_server_unlock();
  }
  return (ULONG) references;
}

HRESULT stdcom_create_instance(const StdcomClass *cls, REFIID iid, void **out)
{
  const StdcomInterface *const *iface;
  StdcomObject *object;
  HRESULT result;

  if (out == NULL)
  {
    return E_POINTER;
  }
  *out = NULL;
  /* instance_size covers the class's whole record, which begins with the StdcomObject header. The
     zero fill leaves next and previous NULL. */
  object = (StdcomObject *) HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, cls->instance_size);
  if (object == NULL)
  {
    return E_OUTOFMEMORY;
  }
  object->cls = cls;
  /* The creation reference keeps the object alive through the query below. The release at the end
     drops it, so a failed query frees the object at once. */
  object->references = 1;
  for (iface = cls->interfaces; *iface != NULL; iface++)
  {
    /* The member is the object's vtable pointer; copied as bytes because
       its declared type is the interface's own vtable record. */
    const StdcomMethod *methods = (*iface)->methods;
    memcpy(interface_pointer(object, *iface), &methods, sizeof methods);
  }
  result = cls->construct(object);
  if (FAILED(result))
  {
    /* A failed constructor frees the object without destruct or unlock, since neither the server
       lock nor the list has been touched yet. */
    HeapFree(GetProcessHeap(), 0, object);
    return result;
  }
  stdcom_server_lock();
  link_object(object);
  result = stdcom_query_interface(object, iid, out);
  stdcom_release(object);
  return result;
}

/* The class factory: one static object per program, never freed. */
typedef struct ClassFactory {
  IClassFactory iface;
  const StdcomClass *cls;
} ClassFactory;

/* Subtracts the member's offset to recover the factory from its interface pointer. */
static ClassFactory *factory_of(IClassFactory *iface)
{
  return (ClassFactory *) ((char *) iface - offsetof(ClassFactory, iface));
}

static HRESULT STDMETHODCALLTYPE factory_query_interface(IClassFactory *self, REFIID iid, void **out)
{
  if (out == NULL)
  {
    return E_POINTER;
  }
  if (IsEqualIID(iid, &IID_IUnknown) || IsEqualIID(iid, &IID_IClassFactory))
  {
    *out = self;
    return S_OK;
  }
  *out = NULL;
  return E_NOINTERFACE;
}

static ULONG STDMETHODCALLTYPE factory_add_ref(IClassFactory *self)
{
  (void) self;
  return 2;
}

static ULONG STDMETHODCALLTYPE factory_release(IClassFactory *self)
{
  (void) self;
  return 1;
}

static HRESULT STDMETHODCALLTYPE factory_create_instance(IClassFactory *self, IUnknown *outer,
                                                          REFIID iid, void **out)
{
  if (out != NULL)
  {
    *out = NULL;
  }
  if (outer != NULL)
  {
    return CLASS_E_NOAGGREGATION;
  }
  return stdcom_create_instance(factory_of(self)->cls, iid, out);
}

/* LockServer uses the same count as live objects, so a locked factory keeps the server up after
   its last object is gone. */
static HRESULT STDMETHODCALLTYPE factory_lock_server(IClassFactory *self, BOOL lock)
{
  (void) self;
  if (lock)
  {
    stdcom_server_lock();
  }
  else
  {
    stdcom_server_unlock();
  }
  return S_OK;
}

static IClassFactoryVtbl factory_methods = {
  factory_query_interface,
  factory_add_ref,
  factory_release,
  factory_create_instance,
  factory_lock_server
};

static ClassFactory factory = { { &factory_methods }, NULL };

IClassFactory *stdcom_class_factory(const StdcomClass *cls)
{
  /* The single static factory stores the class, so a second call replaces it for every caller. */
  factory.cls = cls;
  return &factory.iface;
}
