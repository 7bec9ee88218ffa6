/*
 * Switches the chosen output to a mode of the asked size through RandR 1.2 or later. It opens the
 * display, grabs the server so nothing else alters the configuration midway, picks the output and
 * the mode nearest the current refresh rate, then resizes the screen around the CRTC change.
 * ErrorTrap swaps Xlib's fatal default error handling for a counter while the change runs, and
 * unique_ptr deleters free each RandR reply. Every return after the grab ungrabs first.
 */
#include "DisplayMode.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
#include <algorithm>
#include <cmath>
#include <memory>

namespace platform {

namespace {

// Xlib reports a failed request to a process-wide handler that ends the program by
// default; while a change runs, a failure is only noted.
int xErrors = 0;

// The count lives in a file-level variable because XSetErrorHandler takes a plain function with no
// user data.
int noteError(Display *, XErrorEvent *)
{
    ++xErrors;
    return 0;
}

class ErrorTrap
{
public:
    explicit ErrorTrap(Display *display)
        : m_display(display)
    {
        // Syncing before the swap delivers errors of earlier requests to the old handler, so they
        // are not counted.
        XSync(m_display, False);
        xErrors = 0;
        m_previous = XSetErrorHandler(noteError);
    }
    // Declared after the display in change(), so the handler is restored before the display
    // closes.
    ~ErrorTrap() { XSetErrorHandler(m_previous); }
    ErrorTrap(const ErrorTrap &) = delete;
    ErrorTrap &operator=(const ErrorTrap &) = delete;
    // Whether every request so far went through.
    bool clean()
    {
        // Waits for the server to answer every request sent so far, so all their errors have
        // arrived before counting.
        XSync(m_display, False);
        return xErrors == 0;
    }

private:
    Display *m_display;
    XErrorHandler m_previous;
};

struct DisplayCloser
{
    void operator()(Display *d) const { XCloseDisplay(d); }
};
struct ResourcesFree
{
    void operator()(XRRScreenResources *r) const { XRRFreeScreenResources(r); }
};
struct OutputFree
{
    void operator()(XRROutputInfo *o) const { XRRFreeOutputInfo(o); }
};
struct CrtcFree
{
    void operator()(XRRCrtcInfo *c) const { XRRFreeCrtcInfo(c); }
};
using CrtcInfo = std::unique_ptr<XRRCrtcInfo, CrtcFree>;

const XRRModeInfo *modeInfo(const XRRScreenResources &res, RRMode id)
{
    for (int i = 0; i < res.nmode; ++i) {
        if (res.modes[i].id == id)
            return &res.modes[i];
    }
    return nullptr;
}

double refreshRate(const XRRModeInfo &m)
{
    // Refresh in hertz: a dot clock of 148500000 over 2200 by 1125 gives 60; a zero total gives 0
    // instead of dividing by zero.
    return m.hTotal && m.vTotal ? double(m.dotClock) / (double(m.hTotal) * m.vTotal) : 0;
}

bool sideways(Rotation r)
{
    return (r & (RR_Rotate_90 | RR_Rotate_270)) != 0;
}

// The output whose mode changes: the primary one, else the first that is lit.
RROutput chosenOutput(Display *display, Window root, const XRRScreenResources &res)
{
    // A primary that is set is returned even when unlit; change() then finds it has no CRTC and
    // reports NotSupported.
    const RROutput primary = XRRGetOutputPrimary(display, root);
    if (primary != None)
        return primary;
    for (int i = 0; i < res.noutput; ++i) {
        std::unique_ptr<XRROutputInfo, OutputFree> info(
            XRRGetOutputInfo(display, const_cast<XRRScreenResources *>(&res), res.outputs[i]));
        if (info && info->connection == RR_Connected && info->crtc != None)
            return res.outputs[i];
    }
    return None;
}

} // namespace

DisplayMode::Result DisplayMode::change(std::int32_t width, std::int32_t height)
{
    std::unique_ptr<Display, DisplayCloser> display(XOpenDisplay(nullptr));
    if (!display)
        return Result::NoDisplay;
    Display *d = display.get();
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    if (!XRRQueryExtension(d, &eventBase, &errorBase) || !XRRQueryVersion(d, &major, &minor)
        || major < 1 || (major == 1 && minor < 2))
        return Result::NotSupported;

    // Set before the grab so the grab and every later request are covered.
    ErrorTrap trap(d);
    XGrabServer(d);
    const Window root = DefaultRootWindow(d);
    std::unique_ptr<XRRScreenResources, ResourcesFree> res(XRRGetScreenResourcesCurrent(d, root));
    const RROutput output = res ? chosenOutput(d, root, *res) : RROutput(None);
    std::unique_ptr<XRROutputInfo, OutputFree> info(
        output != None ? XRRGetOutputInfo(d, res.get(), output) : nullptr);
    if (!info || info->crtc == None) {
        XUngrabServer(d);
        return Result::NotSupported;
    }
    const CrtcInfo crtc(XRRGetCrtcInfo(d, res.get(), info->crtc));
    if (!crtc) {
        XUngrabServer(d);
        return Result::Refused;
    }

    // Of the output's modes of that size, the one nearest to the current refresh rate; the
    // output lists its preferred modes first.
    const XRRModeInfo *current = modeInfo(*res, crtc->mode);
    const double rate = current ? refreshRate(*current) : 0;
    const XRRModeInfo *wanted = nullptr;
    // The strict comparison keeps the earlier of two equally near modes: with the current mode at
    // 60 Hz, 59.94 loses to 60, and of two at 60 the first listed wins.
    for (int i = 0; i < info->nmode; ++i) {
        const XRRModeInfo *m = modeInfo(*res, info->modes[i]);
        if (!m || std::int32_t(m->width) != width || std::int32_t(m->height) != height)
            continue;
        if (!wanted || std::fabs(refreshRate(*m) - rate) < std::fabs(refreshRate(*wanted) - rate))
            wanted = m;
    }
    if (!wanted) {
        XUngrabServer(d);
        return Result::NoSuchMode;
    }
    // A mode already shown is reported as Changed with nothing sent to the server.
    if (wanted->id == crtc->mode) {
        XUngrabServer(d);
        return Result::Changed;
    }

    // The screen then spans every lit output, this one with its new size.
    const bool turned = sideways(crtc->rotation);
    // A rotated output swaps width and height: at x 1920, turned 90 degrees, a 1920x1080 mode
    // reaches right 3000.
    int right = crtc->x + int(turned ? wanted->height : wanted->width);
    int bottom = crtc->y + int(turned ? wanted->width : wanted->height);
    for (int i = 0; i < res->ncrtc; ++i) {
        if (res->crtcs[i] == info->crtc)
            continue;
        const CrtcInfo other(XRRGetCrtcInfo(d, res.get(), res->crtcs[i]));
        if (other && other->mode != None) {
            right = std::max(right, other->x + int(other->width));
            bottom = std::max(bottom, other->y + int(other->height));
        }
    }
    int minWidth = 0, minHeight = 0, maxWidth = 0, maxHeight = 0;
    XRRGetScreenSizeRange(d, root, &minWidth, &minHeight, &maxWidth, &maxHeight);
    // A box larger than the server allows is refused before anything has changed.
    if (right > maxWidth || bottom > maxHeight) {
        XUngrabServer(d);
        return Result::Refused;
    }
    right = std::max(right, minWidth);
    bottom = std::max(bottom, minHeight);
    const int screen = DefaultScreen(d);
    const int oldWidth = DisplayWidth(d, screen), oldHeight = DisplayHeight(d, screen);
    // Millimetres in proportion, so the screen keeps its dots per inch (96 when it tells
    // none).
    const auto millimetres = [](int pixels, int oldPixels, int oldMillimetres) {
        // Keeps the old dots per millimetre: 508 mm across 1920 pixels becomes 677 mm at 2560;
        // with no size known, 1920 pixels at 96 dpi give 508 mm, and never less than 1.
        return oldMillimetres > 0 ? std::max(1, oldMillimetres * pixels / oldPixels)
                                  : std::max(1, int(std::lround(pixels * 25.4 / 96)));
    };
    const int oldWidthMM = DisplayWidthMM(d, screen), oldHeightMM = DisplayHeightMM(d, screen);
    const auto resize = [&](int w, int h) {
        XRRSetScreenSize(d, root, w, h, millimetres(w, oldWidth, oldWidthMM),
                         millimetres(h, oldHeight, oldHeightMM));
    };
    // A larger screen comes first, so that the new mode fits; a smaller one after it.
    const bool grows = right > oldWidth || bottom > oldHeight;
    // Each axis takes the larger of old and new, so the intermediate screen holds both the old
    // layout and the new mode.
    if (grows)
        resize(std::max(right, oldWidth), std::max(bottom, oldHeight));
    const Status status =
        XRRSetCrtcConfig(d, res.get(), info->crtc, CurrentTime, crtc->x, crtc->y, wanted->id,
                         crtc->rotation, crtc->outputs, crtc->noutput);
    // After success the screen takes the exact bounding box; after a failure only a screen that
    // was grown is set back to its old size.
    if (status == RRSetConfigSuccess && (right != oldWidth || bottom != oldHeight))
        resize(right, bottom);
    else if (status != RRSetConfigSuccess && grows)
        resize(oldWidth, oldHeight);
    XUngrabServer(d);
    // The trap is checked only after a successful status, so a change counts only when RandR
    // accepted it and no X request failed.
    return status == RRSetConfigSuccess && trap.clean() ? Result::Changed : Result::Refused;
}

} // namespace platform
