// Whether the 3-D view can draw: the largest dedicated video memory of the graphics adapter, read
// through OpenGL. The environment setting SCOPEVIEW_VRAM_MIB (a whole number of MiB, 0 for none)
// stands in for the adapter's answer, for virtual screens whose software renderer has no video memory
// of its own; without an OpenGL 3.2 core context the view cannot draw, whatever it says.
#pragma once

#include <string>

struct GraphicsProbe {
  int videoMemoryMiB = 0;  // 0: the view stays without a visualiser
  std::string source;      // where the figure came from, for the developer line
};

// Needs the QGuiApplication; runs on the GUI thread.
GraphicsProbe ProbeGraphics();

// Keeps the graphics drivers a context loaded (Mesa's ".../dri/*_dri.so") until the program ends.
// Closing the X display unloads them while their global state still holds allocations, which the
// leak checker then reports as blocks that only the unloaded code reached.
void PinGraphicsDrivers();

// Sets the default surface format the 3-D view's render widget needs: before the QApplication is made.
void PrepareViewSurfaceFormat();
