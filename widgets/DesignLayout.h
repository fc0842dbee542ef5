#pragma once

#include <QRect>
#include <QSize>
#include <QStringView>
#include <span>

class QWidget;

// Every fixed position and size of the main and Options windows, in design units of 1/1440
// inch (15 make one pixel at 96 dpi), measured from the top-left corner of the container.
namespace DesignLayout {

inline constexpr int UnitsPerPixel = 15;

struct Placement
{
    QStringView name; // the control's objectName
    int left, top, width, height;
    // What screen readers and UI automation call it; a label that shows what it holds has none,
    // so that its name is its text, and says what it is for in its description.
    QStringView accessibleName;
    QStringView accessibleDescription = {};
};

constexpr QRect toPixels(const Placement &p)
{
    return QRect(p.left / UnitsPerPixel, p.top / UnitsPerPixel, p.width / UnitsPerPixel,
                 p.height / UnitsPerPixel);
}

constexpr int toPixels(int units)
{
    return units / UnitsPerPixel;
}

// Main window: client area below the menu bar, the frame, the status bar.
inline constexpr QSize MainClientArea(8700 / UnitsPerPixel, 5865 / UnitsPerPixel);
inline constexpr Placement Frame1 {u"Frame1", 0, 0, 8655, 5415, u"VellBot"};
inline constexpr int StatusBarHeight = 375;
inline constexpr int StatusPanelWidths[] = {1440, 4500};

// Controls inside Frame1.
inline constexpr Placement MainControls[] = {
    {u"Text2", 0, 240, 5295, 3615, u"Chat transcript"},
    {u"Connect", 5400, 240, 1095, 255, u"Connect to a server"},
    {u"Login", 5400, 480, 1095, 255, u"Log in"},
    {u"Disconnect", 5400, 720, 1095, 255, u"Disconnect"},
    {u"Quit", 5400, 960, 1095, 255, u"Quit"},
    {u"Roomlist", 6480, 240, 2055, 3255, u"User list"},
    {u"Text3", 5520, 3600, 3015, 975, u"Raw log"},
    {u"Text1", 120, 3960, 3735, 855, u"Message to send"},
    {u"Send", 3960, 4080, 735, 495, u"Send message"},
    {u"Label3", 5040, 4680, 735, 375, {}, u"Idle text label"},
    {u"Idletxt", 5760, 4680, 2775, 285, u"Anti-idle text"},
    {u"Username", 120, 4920, 1815, 375, u"User name"},
    {u"Password", 2040, 4920, 1815, 375, u"Password"},
    // In view, in the free space right of Password.
    {u"Label2", 3960, 5100, 2295, 255, {}, u"Address or channel"},
};

// Options window: client area and controls.
inline constexpr QSize OptionsClientArea(4650 / UnitsPerPixel, 3165 / UnitsPerPixel);
inline constexpr Placement OptionsControls[] = {
    {u"Idle", 0, 240, 1575, 615, u"Anti-idle feature"},
    {u"idlet", 1680, 120, 2895, 735, u"Anti-idle text note"},
    {u"Command1", 1560, 2280, 1215, 495, u"Close options"},
};

// The design's controls are small (buttons 17 px high): an 11 px font keeps every caption
// whole inside its box.
inline constexpr int FontPixelSize = 11;
void useDesignFont(QWidget *window);

// Moves and sizes each named child of `container` to its place, and names or describes it for
// assistive technology.
void place(QWidget *container, std::span<const Placement> placements);

} // namespace DesignLayout
