/* An IDL keyword as a member and a type name (libftdi's "interface"). */
enum interface { INTERFACE_A, INTERFACE_B };
struct context {
    int type;
    int interface;
};
int __stdcall set_interface(struct context *c, enum interface i);
