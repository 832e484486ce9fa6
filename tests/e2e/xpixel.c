/* Prints the colour of the root window at x y as "r g b" (0..255). */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdio.h>
#include <stdlib.h>

int main(int argc, char** argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: xpixel X Y\n");
        return 2;
    }
    Display* d = XOpenDisplay(NULL);
    if (!d) {
        fprintf(stderr, "xpixel: cannot open display\n");
        return 2;
    }
    XImage* img = XGetImage(d, DefaultRootWindow(d), atoi(argv[1]), atoi(argv[2]), 1, 1, AllPlanes, ZPixmap);
    if (!img) {
        fprintf(stderr, "xpixel: cannot read the pixel\n");
        return 2;
    }
    unsigned long p = XGetPixel(img, 0, 0);
    printf("%lu %lu %lu\n", (p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
    XDestroyImage(img);
    XCloseDisplay(d);
    return 0;
}
