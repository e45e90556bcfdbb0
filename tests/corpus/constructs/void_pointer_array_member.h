/* An array of void pointers as padding in a structure (libwebp's WebPPicture). */
struct picture {
    int width;
    void *pad[2];
};
int __stdcall picture_width(const struct picture *p);
