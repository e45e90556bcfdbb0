/* A header that keeps gl.h out with its guard macros, declares gl.h's names
   itself, then includes glu.h (glew.h); the generated C sources include
   glu.h again without those guards, and so gl.h. */
#define __gl_h_
#define __GL_H__
#define APIENTRY __stdcall
#define CALLBACK __stdcall
#include <stddef.h>
typedef unsigned int GLenum;
typedef unsigned char GLboolean;
typedef unsigned char GLubyte;
typedef int GLint;
typedef int GLsizei;
typedef float GLfloat;
typedef double GLdouble;
typedef void (APIENTRY *PFNGLCOLORTABLEEXTPROC)(GLenum target, GLenum internalFormat, GLsizei width, GLenum format,
                                                GLenum type, const void *data);
#include <GL/glu.h>
int APIENTRY table_set(PFNGLCOLORTABLEEXTPROC color_table, GLenum target);
