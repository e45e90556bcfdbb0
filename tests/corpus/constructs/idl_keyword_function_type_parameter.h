/* An IDL keyword as a parameter name of a function type that a structure's
   member points to (ltdl's lt_module_close(lt_user_data data, lt_module
   module) in lt_dlvtable). */
typedef void *module_handle;
typedef int module_close(void *data, module_handle module);
typedef struct loader_vtable {
    const char *name;
    module_close *close;
} loader_vtable;
int __stdcall add_loader(const loader_vtable *vtable);
