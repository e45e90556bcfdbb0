/* A list of handles handed out through a pointer (libserialport's sp_list_ports). */
struct port;
int __stdcall list_ports(struct port ***list);
void __stdcall free_port(struct port *p);
