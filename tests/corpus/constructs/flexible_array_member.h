/* Structures that end in an array of no bytes, the C99 form and the GNU and
   Microsoft one (YARA's RE, packed); only the function that passes one does
   not cross. */
#pragma pack(push, 1)
struct re {
    unsigned int flags;
    unsigned char code[0];
};
#pragma pack(pop)
typedef struct message {
    int length, items[];
} message_t;
int __stdcall re_exec(struct re *re, const char *text);
int __stdcall message_count(int n);
