/* Prints the colour of the root window at X Y as "r g b" (0..255), or, given a
 * size and a colour, how many pixels of the rectangle have exactly that colour. */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdio.h>
#include <stdlib.h>

int main(int argc, char** argv)
{
    if (argc != 3 && argc != 8) {
        fprintf(stderr, "usage: xpixel X Y [WIDTH HEIGHT R G B]\n");
        return 2;
    }
    Display* d = XOpenDisplay(NULL);
    if (!d) {
        fprintf(stderr, "xpixel: cannot open display\n");
        return 2;
    }
    const int x = atoi(argv[1]), y = atoi(argv[2]);
    const int w = argc == 8 ? atoi(argv[3]) : 1, h = argc == 8 ? atoi(argv[4]) : 1;
    XImage* img = XGetImage(d, DefaultRootWindow(d), x, y, (unsigned)w, (unsigned)h, AllPlanes, ZPixmap);
    if (!img) {
        fprintf(stderr, "xpixel: cannot read the pixels\n");
        return 2;
    }
    if (argc == 3) {
        unsigned long p = XGetPixel(img, 0, 0);
        printf("%lu %lu %lu\n", (p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
    } else {
        const unsigned long want = ((unsigned long)atoi(argv[5]) << 16) | ((unsigned long)atoi(argv[6]) << 8)
                                 | (unsigned long)atoi(argv[7]);
        long n = 0;
        for (int j = 0; j < h; ++j)
            for (int i = 0; i < w; ++i)
                n += (XGetPixel(img, i, j) & 0xFFFFFF) == want;
        printf("%ld\n", n);
    }
    XDestroyImage(img);
    XCloseDisplay(d);
    return 0;
}
