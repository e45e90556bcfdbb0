/* Shared between the parts of the COM support library; not installed. */
#ifndef TARNWICK_COM_INTERNAL_H
#define TARNWICK_COM_INTERNAL_H

#include "com.h"

/* The server's count of live objects and class-factory locks: the server
   ends when it falls back to zero. */
void stdcom_server_lock(void);
void stdcom_server_unlock(void);

/* The live objects: the list is set up before the class is offered, and at
   the end every object is disconnected from its callers, so that calls
   arriving while the server ends are refused by COM instead of reaching
   methods whose DLL is gone. */
void stdcom_track_objects(void);
void stdcom_disconnect_objects(void);

/* The class factory of the one class a server program serves. */
IClassFactory *stdcom_class_factory(const StdcomClass *cls);

/* Registration of a class for the program's own bitness. module_path is
   the program's full path, dll_path NULL or the wrapped DLL's path. Both
   return 0 or a Win32 error code and describe a failure in message. */
typedef struct StdcomRegistration {
  const StdcomClass *cls;
  char clsid[40];      /* "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}" */
  char progid[256];
  char message[1024];
} StdcomRegistration;

int stdcom_prepare_registration(StdcomRegistration *registration, const StdcomClass *cls,
                                const char *module);
long stdcom_register(StdcomRegistration *registration, const char *module_path, int logging,
                     const char *dll_path);
long stdcom_unregister(StdcomRegistration *registration);

/* Reads the switches stored at registration into globallog and dllpath. */
void stdcom_read_settings(const StdcomRegistration *registration);

#endif
