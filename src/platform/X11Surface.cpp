/*
 * Draws pictures into a pixmap kept by the X server and copies it to a native window, with xcb
 * requests on Qt's own connection. forWidget() checks the display through available(), then the
 * window's own depth and visual, removes the window's top-level names and hands out an XcbSurface.
 * From then on resize() makes the pixmap, put() and scrollUp() change it, and present() shows it.
 * Until resize() has given a non-empty size there is no pixmap, and the drawing calls do nothing.
 */
#include "platform/DirectSurface.h"

#include <QGuiApplication>
#include <QWidget>
#include <QSysInfo>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>

namespace {

xcb_connection_t* connection()
{
    // Only Qt's xcb platform has an X connection to share; elsewhere the result is null and no
    // surface is made.
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

// Depth counts the meaningful bits, not the storage: depth 24 may be stored in 24 or 32 bits a
// pixel, and only 32 matches the four bytes of an RGB32 pixel.
bool bitsPerPixelIs32(const xcb_setup_t* setup, std::uint8_t depth)
{
    for (auto f = xcb_setup_pixmap_formats_iterator(setup); f.rem; xcb_format_next(&f))
        if (f.data->depth == depth)
            return f.data->bits_per_pixel == 32;
    return false;
}

// The masks are those of QImage's 0xffRRGGBB word, so pixels need no conversion. A visual this
// screen doesn't list counts as unsuitable.
bool rgb8(const xcb_screen_t* screen, xcb_visualid_t visual)
{
    for (auto d = xcb_screen_allowed_depths_iterator(screen); d.rem; xcb_depth_next(&d))
        for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v))
            if (v.data->visual_id == visual)
                return v.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR && v.data->red_mask == 0xFF0000
                       && v.data->green_mask == 0xFF00 && v.data->blue_mask == 0xFF;
    return false;
}

// A pixel as the server reads it in memory is QImage's RGB32 word in host order.
bool hostOrder(const xcb_setup_t* setup)
{
    const auto lsb = setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST;
    return lsb == (QSysInfo::ByteOrder == QSysInfo::LittleEndian);
}

bool usableDepth(const xcb_setup_t* setup, std::uint8_t depth)
{
    return (depth == 24 || depth == 32) && bitsPerPixelIs32(setup, depth);
}

// Requests go unchecked and unanswered. One could fail only once the window is
// gone, and the stop name's thread stops before its window goes.
class XcbSurface final : public DirectSurface {
public:
    // The graphics context is made on the window but also used with the pixmap. X allows that only
    // for drawables of the same root and depth, so the pixmap must be created with depth_ too.
    XcbSurface(xcb_connection_t* c, xcb_window_t window, std::uint8_t depth)
        : c_(c), window_(window), depth_(depth), gc_(xcb_generate_id(c))
    {
        // Graphics exposures are off; otherwise each copy could bring an event back on the
        // connection.
        const std::uint32_t values[] = {0};
        xcb_create_gc(c_, gc_, window_, XCB_GC_GRAPHICS_EXPOSURES, values);
        // The request limit in bytes (BIG-REQUESTS raises it) splits large pictures.
        maxRequestBytes_ = std::size_t(xcb_get_maximum_request_length(c_)) * 4;
    }

    ~XcbSurface() override
    {
        freePixmap();
        xcb_free_gc(c_, gc_);
        xcb_flush(c_);
    }

    void resize(QSize size) override
    {
        freePixmap();
        // The limit keeps every coordinate inside the buffer within X's signed 16 bits.
        size_ = size.boundedTo(QSize(32767, 32767));
        if (size_.isEmpty())
            return;
        pixmap_ = xcb_generate_id(c_);
        xcb_create_pixmap(c_, depth_, pixmap_, window_, std::uint16_t(size_.width()), std::uint16_t(size_.height()));
    }

    void put(const QImage& image, QPoint at) override
    {
        if (!pixmap_ || image.isNull() || image.format() != QImage::Format_RGB32)
            return;
        const std::size_t line = std::size_t(image.bytesPerLine());
        // The server expects lines of width * 4 bytes, so the image must have no padding at its
        // line ends. The 64 bytes leave room for the request's header. With a limit of 262140
        // bytes and 4000-byte lines, (262140 - 64) / 4000 gives 65 rows, so 200 rows go out as 65,
        // 65, 65 and 5. The minimum of one row keeps the loop moving.
        const int rowsPerRequest = int(std::max<std::size_t>(1, (maxRequestBytes_ - 64) / line));
        for (int y = 0; y < image.height(); y += rowsPerRequest) {
            const int rows = std::min(rowsPerRequest, image.height() - y);
            xcb_put_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap_, gc_, std::uint16_t(image.width()),
                          std::uint16_t(rows), std::int16_t(at.x()), std::int16_t(at.y() + y), 0, depth_,
                          std::uint32_t(line * std::size_t(rows)), image.constScanLine(y));
        }
    }

    void scrollUp(int dy, int rows) override
    {
        // With dy 16 and rows 160, rows 16 to 159 land on 0 to 143, and rows 144 to 159 stay. A dy
        // of rows or more would leave nothing to move.
        rows = std::min(rows, size_.height());
        if (!pixmap_ || dy <= 0 || dy >= rows)
            return;
        xcb_copy_area(c_, pixmap_, pixmap_, gc_, 0, std::int16_t(dy), 0, 0, std::uint16_t(size_.width()),
                      std::uint16_t(rows - dy));
    }

    void present() override
    {
        if (pixmap_)
            xcb_copy_area(c_, pixmap_, window_, gc_, 0, 0, 0, 0, std::uint16_t(size_.width()),
                          std::uint16_t(size_.height()));
        xcb_flush(c_);
    }

private:
    void freePixmap()
    {
        if (pixmap_)
            xcb_free_pixmap(c_, pixmap_);
        // 0 means there is no pixmap; the other methods test for it.
        pixmap_ = 0;
    }

    xcb_connection_t* c_;
    xcb_window_t window_;
    std::uint8_t depth_;
    xcb_gcontext_t gc_;
    xcb_pixmap_t pixmap_ = 0;
    QSize size_;
    std::size_t maxRequestBytes_ = 0;
};

// Qt gives every native window the names of a top-level. A child window needs
// none: without them, tools that look for the program's windows by name, class
// or process find the panel and the console only, as before. The atoms are
// asked for at once, to share the round trip of the window's other queries.
class WindowManagerNames {
public:
    explicit WindowManagerNames(xcb_connection_t* c) : c_(c)
    {
        // The 1 asks only for atoms that already exist. A name that was never interned can't be a
        // property of the window, and dropFrom() skips it.
        for (std::size_t i = 0; i < std::size(kNames); ++i)
            cookies_[i] = xcb_intern_atom(c_, 1, std::uint16_t(std::strlen(kNames[i])), kNames[i]);
    }
    WindowManagerNames(const WindowManagerNames&) = delete;
    WindowManagerNames& operator=(const WindowManagerNames&) = delete;
    ~WindowManagerNames()
    {
        // Replies that are never fetched would stay queued in the connection, so they are given up
        // when forWidget() turns the window down.
        if (!answered_)
            for (auto cookie : cookies_)
                xcb_discard_reply(c_, cookie.sequence);
    }

    // Call it at most once: each cookie's reply can be fetched a single time.
    void dropFrom(xcb_window_t window)
    {
        answered_ = true;
        for (xcb_atom_t atom : {xcb_atom_t(XCB_ATOM_WM_NAME), xcb_atom_t(XCB_ATOM_WM_ICON_NAME),
                                xcb_atom_t(XCB_ATOM_WM_CLASS)})
            xcb_delete_property(c_, window, atom);
        for (auto cookie : cookies_) {
            xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c_, cookie, nullptr);
            if (reply && reply->atom != XCB_ATOM_NONE)
                xcb_delete_property(c_, window, reply->atom);
            std::free(reply);
        }
    }

private:
    static constexpr const char* kNames[] = {"_NET_WM_NAME", "_NET_WM_ICON_NAME", "_NET_WM_PID",
                                             "WM_CLIENT_MACHINE"};
    xcb_connection_t* c_;
    xcb_intern_atom_cookie_t cookies_[std::size(kNames)];
    bool answered_ = false;
};

} // namespace

namespace X11Surface {

// Looks at the root window of every screen, and one unsuitable screen is enough for false.
// forWidget() still checks the window itself, whose depth and visual may differ from the root's.
bool available()
{
    xcb_connection_t* c = connection();
    if (!c || xcb_connection_has_error(c))
        return false;
    const xcb_setup_t* setup = xcb_get_setup(c);
    if (!hostOrder(setup))
        return false;
    auto it = xcb_setup_roots_iterator(setup);
    if (!it.rem)
        return false;
    for (; it.rem; xcb_screen_next(&it))
        if (!usableDepth(setup, it.data->root_depth) || !rgb8(it.data, it.data->root_visual))
            return false;
    return true;
}

std::unique_ptr<DirectSurface> forWidget(QWidget& widget)
{
    xcb_connection_t* c = connection();
    if (!c || !available())
        return nullptr;
    const auto window = xcb_window_t(widget.winId());
    if (!window)
        return nullptr;
    // The window's own depth and visual, once, when the surface is made; all the
    // questions go out before the first answer is waited for.
    const xcb_get_geometry_cookie_t geometryAsked = xcb_get_geometry(c, window);
    const xcb_get_window_attributes_cookie_t attributesAsked = xcb_get_window_attributes(c, window);
    WindowManagerNames names(c);
    xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(c, geometryAsked, nullptr);
    xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(c, attributesAsked, nullptr);
    // A reply is null when its request failed, and then no surface is made.
    bool ok = geometry && attributes && usableDepth(xcb_get_setup(c), geometry->depth);
    if (ok) {
        ok = false;
        for (auto it = xcb_setup_roots_iterator(xcb_get_setup(c)); it.rem; xcb_screen_next(&it))
            if (it.data->root == geometry->root)
                ok = rgb8(it.data, attributes->visual);
    }
    const std::uint8_t depth = geometry ? geometry->depth : 0;
    std::free(geometry);
    std::free(attributes);
    if (!ok)
        return nullptr;
    names.dropFrom(window);
    return std::make_unique<XcbSurface>(c, window, depth);
}

} // namespace X11Surface
