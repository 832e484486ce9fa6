/* Writes the pixels of a rectangle of the root window to stdout, three bytes a pixel
 * (r g b), so that two screens can be compared byte by byte. */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdio.h>
#include <stdlib.h>

int main(int argc, char** argv)
{
    if (argc != 5) {
        fprintf(stderr, "usage: xdump X Y WIDTH HEIGHT\n");
        return 2;
    }
    Display* d = XOpenDisplay(NULL);
    if (!d) {
        fprintf(stderr, "xdump: cannot open display\n");
        return 2;
    }
    const int x = atoi(argv[1]), y = atoi(argv[2]), w = atoi(argv[3]), h = atoi(argv[4]);
    XImage* img = XGetImage(d, DefaultRootWindow(d), x, y, (unsigned)w, (unsigned)h, AllPlanes, ZPixmap);
    if (!img) {
        fprintf(stderr, "xdump: cannot read the pixels\n");
        return 2;
    }
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) {
            const unsigned long p = XGetPixel(img, i, j);
            putchar((int)((p >> 16) & 0xFF));
            putchar((int)((p >> 8) & 0xFF));
            putchar((int)(p & 0xFF));
        }
    XDestroyImage(img);
    XCloseDisplay(d);
    return 0;
}
