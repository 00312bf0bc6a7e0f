/*
 * Drives the real start-up window on a virtual X display and watches it from a second, independent
 * connection, which finds the window by its WM_CLASS and reads its title, geometry and pixels back
 * from the server. The window runs on its own thread, so the tests poll against a deadline for it
 * to appear, while after a stop they expect it to be gone at once. The count of windows shown is
 * compared with a value taken at the start of a test, because it carries over from one test to the
 * next. Further tests point DISPLAY at servers that are missing or lack true colour, and check
 * that the start-up steps close the window even when creating the main window throws.
 */
#include "standalone/StartupSequence.h"
#include "standalone/VelmoraActivityWindow.h"
#include "ui/PixelProbes.h"

#include <gtest/gtest.h>

// After GoogleTest: Xlib's macros (None, Bool, Status) would change its names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <thread>
#include <vector>

namespace
{
using namespace std::chrono_literals;

// Upper limit for each polling loop below. The loops leave as soon as their condition holds, so a
// generous value costs time only when something fails.
constexpr auto appearTimeout = 10s;

/** The test's own connection to the virtual display the test runs under. */
class TestDisplay
{
public:
    // A null name makes Xlib take the display from DISPLAY at this moment; later changes of the
    // variable do not affect the open connection. On failure the pointer stays null, and callers
    // must check get() before using the other methods.
    TestDisplay()
        : display (XOpenDisplay (nullptr))
    {
    }
    ~TestDisplay()
    {
        if (display != nullptr)
            XCloseDisplay (display);
    }
    Display* get() const { return display; }

    /** The mapped top-level windows whose WM_CLASS is the start-up window's. */
    std::vector<Window> activityWindows() const
    {
        std::vector<Window> found;
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        // Waits until the server has handled this connection's earlier requests; False leaves its
        // queued events in place.
        XSync (display, False);
        if (XQueryTree (display, DefaultRootWindow (display), &root, &parent, &children, &count) == 0)
            return found;
        for (unsigned int i = 0; i < count; ++i)
        {
            XClassHint hint{};
            // Zero means the window has no WM_CLASS, so there are no strings to compare or free.
            if (XGetClassHint (display, children[i], &hint) == 0)
                continue;
            // The comparison is finished before the two strings are freed below; just the result
            // is carried on to the attribute check.
            const bool ours = juce::String (hint.res_class) == "ZEQA.Native.Activity" &&
                              juce::String (hint.res_name) == "ZEQA.Native.Activity";
            XFree (hint.res_name);
            XFree (hint.res_class);
            XWindowAttributes attributes{};
            // Windows can exist without being mapped, so a match counts only when it is viewable.
            // A window that was created but not yet shown is therefore not reported.
            if (ours && XGetWindowAttributes (display, children[i], &attributes) != 0 &&
                attributes.map_state == IsViewable)
                found.push_back (children[i]);
        }
        // Xlib allocates the child list and the caller frees it; the pointer stays null when the
        // root has no children.
        if (children != nullptr)
            XFree (children);
        return found;
    }

    /** Waits until exactly one start-up window is mapped and returns it (0 when none came). */
    Window waitForActivityWindow() const
    {
        const auto deadline = std::chrono::steady_clock::now() + appearTimeout;
        while (std::chrono::steady_clock::now() < deadline)
        {
            const auto windows = activityWindows();
            // Returns the first match as soon as there is one and does not check that it is alone.
            // Tests that care about a second window count activityWindows() themselves.
            if (!windows.empty())
                return windows.front();
            std::this_thread::sleep_for (10ms);
        }
        return 0;
    }

    /** The window's pixels as they are on the screen. */
    juce::Image grab (Window window) const
    {
        XWindowAttributes attributes{};
        XGetWindowAttributes (display, window, &attributes);
        // Coordinates are relative to the window, so pixel (0, 0) of the result is its top left
        // corner wherever it stands on the screen.
        XImage* image = XGetImage (display,
                                   window,
                                   0,
                                   0,
                                   (unsigned int) attributes.width,
                                   (unsigned int) attributes.height,
                                   AllPlanes,
                                   ZPixmap);
        // An invalid image tells the caller that the read failed; the frame test stops polling on
        // it and then fails its assertion.
        if (image == nullptr)
            return {};
        // The image need not be cleared first because the loops below write every pixel.
        juce::Image copy (juce::Image::RGB, attributes.width, attributes.height, false, juce::SoftwareImageType());
        for (int y = 0; y < attributes.height; ++y)
            for (int x = 0; x < attributes.width; ++x)
            {
                // The shifts assume red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7, and
                // the casts drop the higher bits. 0x344c63 gives 0x34, then 0x344c cut to 0x4c,
                // then 0x63.
                const auto pixel = XGetPixel (image, x, y);
                copy.setPixelAt (
                    x, y, juce::Colour ((juce::uint8) (pixel >> 16), (juce::uint8) (pixel >> 8), (juce::uint8) pixel));
            }
        // Frees the pixel data together with the XImage, so the copy has to be complete by now.
        XDestroyImage (image);
        return copy;
    }

    juce::String title (Window window) const
    {
        const Atom utf8 = XInternAtom (display, "UTF8_STRING", False);
        Atom type = None;
        int format = 0;
        unsigned long count = 0, remaining = 0;
        unsigned char* data = nullptr;
        // The length of 1024 counts 32-bit units, so up to 4096 bytes are read. Asking for the
        // UTF8_STRING type means that a property of another type yields no items and thus an empty
        // title.
        XGetWindowProperty (display,
                            window,
                            XInternAtom (display, "_NET_WM_NAME", False),
                            0,
                            1024,
                            False,
                            utf8,
                            &type,
                            &format,
                            &count,
                            &remaining,
                            &data);
        // The items of a UTF8_STRING are single bytes, so the item count is also the byte count.
        // The text is copied into the string before the buffer is freed.
        const auto text = data != nullptr ? juce::String::fromUTF8 (reinterpret_cast<const char*> (data), (int) count)
                                          : juce::String();
        if (data != nullptr)
            XFree (data);
        return text;
    }

private:
    Display* display;
};

/** Waits until the window thread has reported the window shown. */
bool waitUntilShown (int count)
{
    const auto deadline = std::chrono::steady_clock::now() + appearTimeout;
    while (VelmoraActivityWindow::windowsShown() < count)
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for (5ms);
    }
    return true;
}

// Starts and leaves each test with no window running and no hook set, so that a failed test cannot
// pass its window on to the next one.
class ActivityWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp skips the test body, so the tests of this fixture can use the
        // connection without checking it again.
        ASSERT_NE (screen.get(), nullptr) << "the test runs under a virtual display";
        // Stopping comes before clearing the hook, so the hook is not replaced while a window
        // thread may still be using it.
        VelmoraActivityWindow::stop();
        VelmoraActivityWindow::setBeforeShowHook ({});
    }
    void TearDown() override
    {
        VelmoraActivityWindow::stop();
        VelmoraActivityWindow::setBeforeShowHook ({});
    }

    static VelmoraActivityWindow::ActivityModel english() { return velmor::standalone::buildActivityModel ("en"); }

    TestDisplay screen;
};

TEST_F (ActivityWindowTest, ShowsTheFrameUntilStopAndThenIsGone)
{
    VelmoraActivityWindow::start (english());
    const auto window = screen.waitForActivityWindow();
    ASSERT_NE (window, 0u);
    EXPECT_EQ (screen.title (window), juce::String::fromUTF8 ("Starting Velmora. Please wait\xe2\x80\xa6"));

    XWindowAttributes attributes{};
    XGetWindowAttributes (screen.get(), window, &attributes);
    EXPECT_EQ (attributes.width, 440); // the virtual display reports 96 DPI
    EXPECT_EQ (attributes.height, 216);
    // With override-redirect set, a window manager neither decorates nor places the window, so the
    // exact size and position can be expected.
    EXPECT_TRUE (attributes.override_redirect);
    // Centred on the 1920 x 1080 screen of the virtual display.
    EXPECT_EQ (attributes.x, (1920 - 440) / 2);
    EXPECT_EQ (attributes.y, (1080 - 216) / 2);

    // Give the first frame a moment to reach the screen, then read it back.
    juce::Image grabbed;
    const auto deadline = std::chrono::steady_clock::now() + appearTimeout;
    // The window can be mapped before its frame is drawn, so the left border's colour serves as
    // the sign that the frame has arrived. Running into the deadline does not fail here; the
    // border check below does that.
    do
    {
        std::this_thread::sleep_for (50ms);
        grabbed = screen.grab (window);
    } while (grabbed.isValid() && grabbed.getPixelAt (0, 100) != juce::Colour (0xff344c63) &&
             std::chrono::steady_clock::now() < deadline);
    ASSERT_TRUE (grabbed.isValid());
    velmor::test::keepArtefact (grabbed, "activity", "grabbed-window");

    const juce::Colour background (0xff091119), border (0xff344c63), highlight (0xff46b3fb);
    // The right and bottom edges may miss the last step of 8-bit edge coverage.
    const auto nearBorder = [&] (juce::Colour pixel) { return velmor::test::colourDistance (pixel, border) < 3.0f; };
    EXPECT_EQ (grabbed.getPixelAt (0, 100), border);
    // Column 439 and row 215 are the last of the 440 by 216 window.
    EXPECT_TRUE (nearBorder (grabbed.getPixelAt (439, 60)));
    EXPECT_TRUE (nearBorder (grabbed.getPixelAt (220, 215)));
    EXPECT_EQ (grabbed.getPixelAt (5, 5), background);
    EXPECT_EQ (grabbed.getPixelAt (430, 200), background);
    // The wordmark: a light stroke of the L.
    EXPECT_LT (velmor::test::colourDistance (grabbed.getPixelAt (179, 37), juce::Colour (0xffe0ebf4)), 60.0f);
    // The progress row: every pixel of the track is the track or the moving highlight.
    int highlighted = 0;
    // The highlight moves, so its position at the time of the grab is unknown. The loop accepts
    // the track colour, or a pixel closer to it than to the background, and counts the pure
    // highlight pixels; at least 40 of the 149 must have that colour.
    for (int x = 146; x <= 294; ++x)
    {
        const auto pixel = grabbed.getPixelAt (x, 185);
        EXPECT_TRUE (pixel == border ||
                     velmor::test::colourDistance (pixel, border) < velmor::test::colourDistance (pixel, background))
            << x;
        highlighted += pixel == highlight ? 1 : 0;
    }
    EXPECT_GE (highlighted, 40);
    EXPECT_EQ (grabbed.getPixelAt (220, 183), background);

    // There is no waiting after this call: by the time stop returns, the thread must have ended
    // and the window must have left the screen.
    VelmoraActivityWindow::stop();
    EXPECT_FALSE (VelmoraActivityWindow::isRunning());
    EXPECT_TRUE (screen.activityWindows().empty());
}

TEST_F (ActivityWindowTest, IgnoresASecondStart)
{
    const int before = VelmoraActivityWindow::windowsShown();
    VelmoraActivityWindow::start (english());
    VelmoraActivityWindow::start (english());
    ASSERT_TRUE (waitUntilShown (before + 1));
    ASSERT_NE (screen.waitForActivityWindow(), 0u);
    // Gives a wrongly started second window time to appear; without the pause the count could be
    // taken too early and pass.
    std::this_thread::sleep_for (100ms);
    EXPECT_EQ (screen.activityWindows().size(), 1u);
    EXPECT_EQ (VelmoraActivityWindow::windowsShown(), before + 1);
}

TEST_F (ActivityWindowTest, StopWithoutStartReturnsAndMayBeRepeated)
{
    VelmoraActivityWindow::stop();
    VelmoraActivityWindow::stop();
    EXPECT_FALSE (VelmoraActivityWindow::isRunning());
    EXPECT_TRUE (screen.activityWindows().empty());
}

TEST_F (ActivityWindowTest, StopBeforeTheWindowShowsMeansNoWindow)
{
    const int before = VelmoraActivityWindow::windowsShown();
    // Hold the window thread just before it would show its window until stop has signalled it.
    VelmoraActivityWindow::setBeforeShowHook (
        []
        {
            // The deadline keeps the window thread from hanging here, and stop with it, if the
            // request is not signalled.
            const auto deadline = std::chrono::steady_clock::now() + appearTimeout;
            while (!VelmoraActivityWindow::stopRequested() && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for (1ms);
        });
    VelmoraActivityWindow::start (english());
    // The thread is still held in the hook, so this shows that running counts from start and not
    // from the moment a window is visible.
    EXPECT_TRUE (VelmoraActivityWindow::isRunning());
    // Signalling the stop releases the hook, after which the thread must notice the request and
    // skip showing. The unchanged counter proves this even for a window too brief for the screen
    // query to catch.
    VelmoraActivityWindow::stop();
    EXPECT_EQ (VelmoraActivityWindow::windowsShown(), before);
    EXPECT_TRUE (screen.activityWindows().empty());
}

TEST_F (ActivityWindowTest, AStartAfterStopShowsANewWindow)
{
    const int before = VelmoraActivityWindow::windowsShown();
    VelmoraActivityWindow::start (english());
    ASSERT_TRUE (waitUntilShown (before + 1));
    ASSERT_NE (screen.waitForActivityWindow(), 0u);
    VelmoraActivityWindow::stop();
    EXPECT_TRUE (screen.activityWindows().empty());

    // A stop must leave nothing behind that makes this start be ignored as a second one; the
    // counter has to reach before + 2.
    VelmoraActivityWindow::start (english());
    ASSERT_TRUE (waitUntilShown (before + 2));
    EXPECT_NE (screen.waitForActivityWindow(), 0u);
    EXPECT_EQ (screen.activityWindows().size(), 1u);
}

/** Sets an environment variable for one test and puts the old value back. */
class ScopedEnvironment
{
public:
    ScopedEnvironment (const char* nameToSet, const char* value)
        : name (nameToSet)
    {
        // The old value is copied because the pointer from getenv may become invalid once the
        // variable is changed. The flag tells a variable that was unset from one that was set to
        // an empty string.
        if (const char* old = std::getenv (name))
            previous = old, hadValue = true;
        if (value == nullptr)
            unsetenv (name);
        else
            setenv (name, value, 1);
    }
    ~ScopedEnvironment()
    {
        if (hadValue)
            setenv (name, previous.c_str(), 1);
        else
            unsetenv (name);
    }

private:
    // Just the pointer is kept and it is used again in the destructor, so the name must outlive
    // this object, as a string literal does.
    const char* name;
    std::string previous;
    bool hadValue = false;
};

struct MissingDisplayCase
{
    const char* label;
    const char* display; // null: unset
};

class ActivityWindowWithoutDisplayTest : public ::testing::TestWithParam<MissingDisplayCase>
{
};

TEST_P (ActivityWindowWithoutDisplayTest, StartsAndStopsQuietlyWithoutAWindow)
{
    // Connects before DISPLAY is changed, so it watches the display the test was started under and
    // not the missing one.
    TestDisplay screen;
    const int before = VelmoraActivityWindow::windowsShown();
    {
        // Start and stop both lie inside this scope, so the window thread is finished before the
        // old value is put back.
        const ScopedEnvironment display ("DISPLAY", GetParam().display);
        VelmoraActivityWindow::start (velmor::standalone::buildActivityModel ("en"));
        VelmoraActivityWindow::stop();
    }
    EXPECT_FALSE (VelmoraActivityWindow::isRunning());
    EXPECT_EQ (VelmoraActivityWindow::windowsShown(), before);
    // Unlike the fixture above, this test also runs without a virtual display; then the counter
    // alone shows that no window came.
    if (screen.get() != nullptr)
        EXPECT_TRUE (screen.activityWindows().empty());
}

INSTANTIATE_TEST_SUITE_P (Displays,
                          ActivityWindowWithoutDisplayTest,
                          ::testing::Values (MissingDisplayCase{ "unset", nullptr },
                                             MissingDisplayCase{ "empty", "" },
                                             MissingDisplayCase{ "unreachable", ":987" }),
                          [] (const auto& info) { return std::string (info.param.label); });

/** A virtual display of its own with only an 8-bit palette visual, on which
    the start-up window cannot show its true-colour frames. */
class PaletteDisplay
{
public:
    PaletteDisplay()
    {
        // -displayfd 1: the server picks a free display and prints its number once it accepts clients.
        if (!server.start (
                juce::StringArray{ "Xvfb", "-displayfd", "1", "-screen", "0", "640x480x8", "-nolisten", "tcp" },
                juce::ChildProcess::wantStdOut))
            return;
        juce::String printed;
        char c = 0;
        // Reads byte by byte because the server keeps the pipe open after printing its line, and a
        // larger read could wait for more. The loop also ends when the output closes without a
        // newline.
        while (server.readProcessOutput (&c, 1) == 1 && c != '\n')
            printed += c;
        // Accepts digits only, so "99" becomes ":99". Anything else, like a failed launch, leaves
        // the name empty, which the test checks before using it.
        if (printed.trim().containsOnly ("0123456789") && printed.trim().isNotEmpty())
            name = ":" + printed.trim();
    }
    ~PaletteDisplay() { server.kill(); }
    const juce::String& getName() const { return name; }

private:
    juce::ChildProcess server;
    juce::String name;
};

TEST (ActivityWindowRefused, ADisplayWithoutATrueColourVisualGetsNoWindow)
{
    // Declared outside the scope below, so the server is still running until the window has
    // stopped and DISPLAY is restored.
    PaletteDisplay palette;
    ASSERT_TRUE (palette.getName().isNotEmpty()) << "Xvfb could not be started";
    const int before = VelmoraActivityWindow::windowsShown();
    {
        const ScopedEnvironment display ("DISPLAY", palette.getName().toRawUTF8());
        VelmoraActivityWindow::start (velmor::standalone::buildActivityModel ("en"));
        std::this_thread::sleep_for (200ms); // time enough to have shown a window
        VelmoraActivityWindow::stop();
    }
    EXPECT_FALSE (VelmoraActivityWindow::isRunning());
    EXPECT_EQ (VelmoraActivityWindow::windowsShown(), before);
}

TEST (StartupSequence, ClosesTheStartWindowAfterTheMainWindowIsUp)
{
    std::vector<std::string> order;
    velmor::standalone::runStartupSteps (
        { [&] { order.push_back ("show"); }, [&] { order.push_back ("create"); }, [&] { order.push_back ("close"); } });
    EXPECT_EQ (order, (std::vector<std::string>{ "show", "create", "close" }));
}

TEST (StartupSequence, ClosesTheStartWindowWhenCreatingThrows)
{
    std::vector<std::string> order;
    // Two things are required together: the close step runs after the failed step, and the
    // exception still reaches the caller instead of being swallowed.
    EXPECT_THROW (velmor::standalone::runStartupSteps ({ [&] { order.push_back ("show"); },
                                                         [&]
                                                         {
                                                             order.push_back ("create");
                                                             throw std::runtime_error ("no processor");
                                                         },
                                                         [&] { order.push_back ("close"); } }),
                  std::runtime_error);
    EXPECT_EQ (order, (std::vector<std::string>{ "show", "create", "close" }));
}

TEST (StartupSequence, TheRealStartWindowNeverOutlivesAFailedStart)
{
    TestDisplay screen;
    // Uses the real window with a failing second step, so the stop may arrive before the window
    // has been shown; either way none may remain.
    EXPECT_THROW (velmor::standalone::runStartupSteps ({ [] { VelmoraActivityWindow::start(); },
                                                         [] { throw std::runtime_error ("no main window"); },
                                                         [] { VelmoraActivityWindow::stop(); } }),
                  std::runtime_error);
    EXPECT_FALSE (VelmoraActivityWindow::isRunning());
    if (screen.get() != nullptr)
        EXPECT_TRUE (screen.activityWindows().empty());
}
} // namespace
