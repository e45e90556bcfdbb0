/* A typedef of an enumeration that also declares a pointer to it
   (iphlpapi.h's TCP_TABLE_CLASS, *PTCP_TABLE_CLASS). */
typedef enum _TABLE_CLASS {
    TABLE_BASIC,
    TABLE_OWNER
} TABLE_CLASS, *PTABLE_CLASS;
int __stdcall table_kind(TABLE_CLASS kind, PTABLE_CLASS previous);
