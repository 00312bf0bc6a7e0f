/*
 * Shows an animated splash window over its own X connection until a stop event or an X error ends
 * it. The setup checks the visual, finds the DPI and the free part of the primary monitor, and
 * creates the window there unmapped. The loop then paints a frame into an image, copies it to the
 * window, and sleeps in poll on both the connection and the stop descriptor. X errors arrive late,
 * through a handler that sets a flag, so XSync is called where the flag has to be up to date.
 */
#include "standalone/X11ActivityWindow.h"

#include "standalone/ActivityFramePainter.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xresource.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <poll.h>

namespace velmor::standalone
{
namespace
{
constexpr int referenceDpi = 96;
constexpr auto frameInterval = std::chrono::milliseconds (40); // 25 frames a second
constexpr unsigned long requiredRedMask = 0xff0000, requiredGreenMask = 0x00ff00, requiredBlueMask = 0x0000ff;

// X errors reach one process-wide handler. Errors on the window's own
// connection are noted and end the window; others go to the handler that was
// installed before (JUCE's), so the rest of the program sees no change.
std::atomic<Display*> trappedDisplay{ nullptr };
std::atomic<bool> trappedError{ false };
std::atomic<XErrorHandler> chainedHandler{ nullptr };

int noteActivityWindowError (Display* display, XErrorEvent* event)
{
    // Xlib calls this on whichever thread is using the failing connection, hence the atomics.
    if (display == trappedDisplay.load())
    {
        trappedError = true;
        return 0;
    }
    const auto chained = chainedHandler.load();
    return chained != nullptr ? chained (display, event) : 0;
}

/** Installs the error handler for the life of one connection. */
class ErrorTrap
{
public:
    explicit ErrorTrap (Display* display)
    {
        trappedError = false;
        trappedDisplay = display;
        const auto previous = XSetErrorHandler (noteActivityWindowError);
        // The handler stays installed after the trap ends, so a second window finds it there;
        // storing it as its own successor would make it call itself without end.
        if (previous != noteActivityWindowError)
            chainedHandler = previous;
    }
    ~ErrorTrap() { trappedDisplay = nullptr; }
    bool failed() const { return trappedError.load(); }
};

/** Closes the connection when the loop leaves. */
struct ConnectionCloser
{
    Display* display;
    ~ConnectionCloser() { XCloseDisplay (display); }
};

/** The desktop's DPI as the toolkits read it (the Xft.dpi resource), else 96. */
int displayDpi (Display* display)
{
    const char* resources = XResourceManagerString (display);
    if (resources == nullptr)
        return referenceDpi;
    XrmDatabase database = XrmGetStringDatabase (resources);
    if (database == nullptr)
        return referenceDpi;
    int dpi = referenceDpi;
    char* type = nullptr;
    XrmValue value{};
    if (XrmGetResource (database, "Xft.dpi", "Xft.Dpi", &type, &value) && value.addr != nullptr)
    {
        // atoi yields 0 for text without a leading number, which keeps 96; 144.5 is read as 144.
        // The value lies in the database, so it is read before that is destroyed.
        const int read = std::atoi (value.addr);
        if (read > 0)
            dpi = read;
    }
    XrmDestroyDatabase (database);
    return dpi;
}

/** The bounds of the primary monitor (XRandR's primary output, else its first
    active one), or the whole screen when the server has no XRandR. */
juce::Rectangle<int> primaryMonitor (Display* display, int screen)
{
    const juce::Rectangle<int> whole (0, 0, DisplayWidth (display, screen), DisplayHeight (display, screen));
    int eventBase = 0, errorBase = 0;
    if (!XRRQueryExtension (display, &eventBase, &errorBase))
        return whole;
    const Window root = RootWindow (display, screen);
    // The Current variant returns what the server already knows, without the slow probing of
    // outputs.
    XRRScreenResources* resources = XRRGetScreenResourcesCurrent (display, root);
    if (resources == nullptr)
        return whole;
    juce::Rectangle<int> monitor;
    const RROutput primary = XRRGetOutputPrimary (display, root);
    // The first pass accepts only the primary output, the second the first output that has a CRTC,
    // as an output without one shows nothing. Both loops stop once a monitor is found.
    for (int pass = 0; pass < 2 && monitor.isEmpty(); ++pass)
        for (int i = 0; i < resources->noutput && monitor.isEmpty(); ++i)
        {
            if (pass == 0 && resources->outputs[i] != primary)
                continue;
            XRROutputInfo* output = XRRGetOutputInfo (display, resources, resources->outputs[i]);
            if (output == nullptr)
                continue;
            if (output->crtc != 0)
                if (XRRCrtcInfo* crtc = XRRGetCrtcInfo (display, resources, output->crtc))
                {
                    monitor = { crtc->x, crtc->y, (int) crtc->width, (int) crtc->height };
                    XRRFreeCrtcInfo (crtc);
                }
            XRRFreeOutputInfo (output);
        }
    XRRFreeScreenResources (resources);
    // Falls back to the whole screen also when no monitor was found, as an empty rectangle
    // intersects nothing.
    return monitor.getIntersection (whole).isEmpty() ? whole : monitor.getIntersection (whole);
}

/** The primary monitor less what the desktop's panels take: its intersection
    with the work area the desktop publishes for its first desktop
    (_NET_WORKAREA); the whole monitor when none is published. */
juce::Rectangle<int> workArea (Display* display, int screen)
{
    const auto monitor = primaryMonitor (display, screen);
    // True asks only for an existing atom: None means that no client has created the name on this
    // server.
    const Atom property = XInternAtom (display, "_NET_WORKAREA", True);
    if (property == None)
        return monitor;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    constexpr long corners = 4;
    const auto status = XGetWindowProperty (display,
                                            RootWindow (display, screen),
                                            property,
                                            0,
                                            corners,
                                            False,
                                            XA_CARDINAL,
                                            &type,
                                            &format,
                                            &count,
                                            &remaining,
                                            &data);
    juce::Rectangle<int> area = monitor;
    if (status == Success && data != nullptr && format == 32 && count >= (unsigned long) corners)
    {
        // Xlib hands out 32-bit properties as an array of long, even where long has 64 bits. The
        // first four are x, y, width and height: 0, 32, 1920, 1048 on a 1920 by 1080 monitor
        // leaves out a panel of 32 at the top.
        const auto* values = reinterpret_cast<const long*> (data);
        const juce::Rectangle<int> published ((int) values[0], (int) values[1], (int) values[2], (int) values[3]);
        if (!published.getIntersection (monitor).isEmpty())
            area = published.getIntersection (monitor);
    }
    if (data != nullptr)
        XFree (data);
    return area;
}

bool hasTrueColourVisual (Display* display, int screen)
{
    // putFrame copies pixels without conversion, so only 8-bit red, green and blue at these masks
    // will do; a visual with 10 bits per colour, for example, fails the test.
    const Visual* visual = DefaultVisual (display, screen);
    return DefaultDepth (display, screen) >= 24 && visual->c_class == TrueColor &&
           visual->red_mask == requiredRedMask && visual->green_mask == requiredGreenMask &&
           visual->blue_mask == requiredBlueMask;
}

void describeWindow (Display* display, Window window, const juce::String& title)
{
    XClassHint classHint;
    classHint.res_name = const_cast<char*> (activityWindowClass);
    classHint.res_class = const_cast<char*> (activityWindowClass);
    XSetClassHint (display, window, &classHint);

    // The title in UTF-8 for both the legacy and the desktop name properties.
    const Atom utf8 = XInternAtom (display, "UTF8_STRING", False);
    const auto* name = reinterpret_cast<const unsigned char*> (title.toRawUTF8());
    const int length = (int) title.getNumBytesAsUTF8();
    XChangeProperty (display, window, XA_WM_NAME, utf8, 8, PropModeReplace, name, length);
    XChangeProperty (
        display, window, XInternAtom (display, "_NET_WM_NAME", False), utf8, 8, PropModeReplace, name, length);

    // A splash window that never asks for the keyboard.
    XWMHints hints{};
    hints.flags = InputHint;
    hints.input = False;
    XSetWMHints (display, window, &hints);
    const Atom splash = XInternAtom (display, "_NET_WM_WINDOW_TYPE_SPLASH", False);
    // Format 32 data is passed as long-sized items, which an Atom is.
    XChangeProperty (display,
                     window,
                     XInternAtom (display, "_NET_WM_WINDOW_TYPE", False),
                     XA_ATOM,
                     32,
                     PropModeReplace,
                     reinterpret_cast<const unsigned char*> (&splash),
                     1);
}

/** Copies a painted frame to the window: the frame's 32-bit pixels are already
    in the layout of a 24-bit true-colour visual (blue, green, red, unused). */
void putFrame (Display* display, Window window, GC gc, Visual* visual, int depth, const juce::Image& frame)
{
    const juce::Image::BitmapData pixels (frame, juce::Image::BitmapData::readOnly);
    // The image only wraps the frame's memory; lineStride is passed because rows may take more
    // bytes than their pixels.
    XImage* image = XCreateImage (display,
                                  visual,
                                  (unsigned int) depth,
                                  ZPixmap,
                                  0,
                                  reinterpret_cast<char*> (pixels.data),
                                  (unsigned int) frame.getWidth(),
                                  (unsigned int) frame.getHeight(),
                                  32,
                                  pixels.lineStride);
    if (image == nullptr)
        return;
    // The pixels are in this machine's byte order, which may differ from the server's order that
    // XCreateImage assumes; Xlib then swaps them.
    image->byte_order = juce::ByteOrder::isBigEndian() ? MSBFirst : LSBFirst;
    XPutImage (
        display, window, gc, image, 0, 0, 0, 0, (unsigned int) frame.getWidth(), (unsigned int) frame.getHeight());
    image->data = nullptr; // the pixels belong to the frame
    XDestroyImage (image);
    XFlush (display);
}
} // namespace

int activityPixelsAtDpi (int designUnits, int dpi)
{
    // Rounds halves up: 6 units at 120 dpi are 7.5 pixels, and (720 + 48) / 96 gives 8. long long
    // keeps the product from overflowing int.
    return (int) (((long long) designUnits * dpi + referenceDpi / 2) / referenceDpi);
}

void runX11ActivityWindow (const ActivityModel& model,
                           const ActivityStopEvent& stop,
                           const ActivityWindowCallbacks& callbacks)
{
    const char* displayName = std::getenv ("DISPLAY");
    if (displayName == nullptr || *displayName == 0 || stop.isSignalled())
        return;
    Display* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return;
    // These two are destroyed in reverse order: the trap lets go of the display before the
    // connection closes.
    const ConnectionCloser closer{ display };
    const ErrorTrap trap (display);

    const int screen = DefaultScreen (display);
    if (!hasTrueColourVisual (display, screen))
        return;
    const int dpi = displayDpi (display);
    const int width = activityPixelsAtDpi (activity::designWidth, dpi);
    const int height = activityPixelsAtDpi (activity::designHeight, dpi);
    const auto area = workArea (display, screen);

    XSetWindowAttributes attributes{};
    // Override-redirect keeps the window manager from placing or decorating the window, so the
    // position given below has to be the final one.
    attributes.override_redirect = True;
    // Drops the alpha byte; what remains is red, green and blue as the checked masks want them.
    attributes.background_pixel = activity::background.getARGB() & 0xffffffu;
    attributes.border_pixel = 0;
    attributes.event_mask = ExposureMask;
    const Window window = XCreateWindow (display,
                                         RootWindow (display, screen),
                                         area.getX() + (area.getWidth() - width) / 2,
                                         area.getY() + (area.getHeight() - height) / 2,
                                         (unsigned int) width,
                                         (unsigned int) height,
                                         0,
                                         CopyFromParent,
                                         InputOutput,
                                         CopyFromParent,
                                         CWOverrideRedirect | CWBackPixel | CWBorderPixel | CWEventMask,
                                         &attributes);
    describeWindow (display, window, model.message);
    // Requests are sent without waiting for their result; this round trip makes sure that an error
    // from them has been noted before the test.
    XSync (display, False);
    if (trap.failed())
        return; // the server refused the window: nothing to destroy

    GC gc = XCreateGC (display, window, 0, nullptr);
    ActivityFramePainter painter (model);
    // A software image keeps its pixels in plain memory, where putFrame can wrap them.
    juce::Image frame (juce::Image::ARGB, width, height, false, juce::SoftwareImageType());
    Visual* visual = DefaultVisual (display, screen);
    const int depth = DefaultDepth (display, screen);

    if (callbacks.beforeShow)
        callbacks.beforeShow();
    // Stop may have come during setup or the hook; the window then never appears, the loop is
    // skipped, and only the clean-up runs.
    if (!stop.isSignalled())
    {
        XMapRaised (display, window);
        // The window counts as shown only once the server has processed the map request without an
        // error.
        XSync (display, False);
        if (!trap.failed() && callbacks.shown)
            callbacks.shown();
    }

    // There is no system switch for animation here to read: the window always animates.
    const auto begin = std::chrono::steady_clock::now();
    auto nextFrame = begin;
    while (!stop.isSignalled() && !trap.failed())
    {
        const auto now = std::chrono::steady_clock::now();
        if (now >= nextFrame)
        {
            const double seconds = std::chrono::duration<double> (now - begin).count() + activityStillFrameSeconds;
            painter.paint (frame, seconds);
            putFrame (display, window, gc, visual, depth, frame);
            // Frames keep to a fixed grid, so a frame due at 40 ms but painted at 50 is followed
            // by one at 80. After a longer delay missed frames are dropped: painted at 100, its
            // successor's time of 80 has passed, so the next is due at 140.
            nextFrame += frameInterval;
            if (nextFrame < now)
                nextFrame = now + frameInterval;
        }
        pollfd waits[2]{ { ConnectionNumber (display), POLLIN, 0 }, { stop.fileDescriptor(), POLLIN, 0 } };
        const auto wait =
            std::chrono::duration_cast<std::chrono::milliseconds> (nextFrame - std::chrono::steady_clock::now());
        // A negative timeout would wait without limit, so a time already passed becomes 0. The
        // stop descriptor ends the wait early.
        poll (waits, 2, (int) juce::jmax<long long> (0, wait.count()));
        while (XPending (display) > 0)
        {
            XEvent event;
            XNextEvent (display, &event);
            // An exposed area has lost its content, so the next frame is due at once.
            if (event.type == Expose)
                nextFrame = std::chrono::steady_clock::now();
        }
    }

    XFreeGC (display, gc);
    XDestroyWindow (display, window);
    // Errors from the clean-up arrive here, while the trap still claims this connection.
    XSync (display, False);
}
} // namespace velmor::standalone
