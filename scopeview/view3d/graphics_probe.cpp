/*
 * Finds out whether the 3-D view can draw by creating an OpenGL 3.2 core context and reading the
 * adapter's dedicated video memory. A number in SCOPEVIEW_VRAM_MIB is taken first. Otherwise the
 * context is made current on an offscreen surface and two queries are tried: the
 * GL_NVX_gpu_memory_info figure and the GLX Mesa renderer query. The larger of the two wins.
 * Graphics drivers that the context loaded are pinned before either answer is given.
 */
#include "graphics_probe.h"

#include <QByteArray>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QSurfaceFormat>

#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <cstring>

namespace {

// Reported in KiB and shifted right by 10 to get MiB, e.g. 8388608 KiB >> 10 = 8192 MiB.
constexpr unsigned kGpuMemoryDedicatedNvx = 0x9047;     // GL_GPU_MEMORY_INFO_DEDICATED_VIDMEM_NVX, KiB
constexpr int kRendererVideoMemoryMesa = 0x8187;        // GLX_RENDERER_VIDEO_MEMORY_MESA, MiB
constexpr int kRendererUnifiedMemoryMesa = 0x8188;      // GLX_RENDERER_UNIFIED_MEMORY_ARCHITECTURE_MESA

using GetCurrentDisplay = void* (*)();
using QueryExtensionsString = const char* (*)(void* display, int screen);
using QueryCurrentRendererInteger = int (*)(int attribute, unsigned* value);

// Dedicated memory that GLX_MESA_query_renderer reports for the current context, in MiB; 0 for a
// renderer that shares the system memory (a software renderer, an integrated adapter).
int MesaDedicatedMiB(QOpenGLContext& context) {
  const auto current_display = reinterpret_cast<GetCurrentDisplay>(context.getProcAddress("glXGetCurrentDisplay"));
  const auto extensions = reinterpret_cast<QueryExtensionsString>(context.getProcAddress("glXQueryExtensionsString"));
  if (current_display == nullptr || extensions == nullptr) return 0;
  void* display = current_display();
  const char* names = display != nullptr ? extensions(display, 0) : nullptr;
  if (names == nullptr || std::strstr(names, "GLX_MESA_query_renderer") == nullptr) return 0;
  const auto query =
      reinterpret_cast<QueryCurrentRendererInteger>(context.getProcAddress("glXQueryCurrentRendererIntegerMESA"));
  if (query == nullptr) return 0;
  unsigned unified[1] = {1};
  unsigned memory[1] = {0};
  // A failed query or a renderer that reports unified memory yields 0, so shared system memory is
  // never counted as dedicated.
  if (query(kRendererUnifiedMemoryMesa, unified) == 0 || unified[0] != 0) return 0;
  if (query(kRendererVideoMemoryMesa, memory) == 0) return 0;
  // Clamped to 2^30 so that the cast to int stays positive for any unsigned answer.
  return static_cast<int>(std::min<unsigned>(memory[0], 1u << 30));
}

}  // namespace

void PinGraphicsDrivers() {
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void*) {
        const char* name = info->dlpi_name;
        const size_t length = name != nullptr ? std::strlen(name) : 0;
        // The length test keeps the suffix comparison inside the string; only names ending in
        // "_dri.so" are pinned.
        if (length > 7 && std::strcmp(name + length - 7, "_dri.so") == 0) {
          // RTLD_NOLOAD takes a reference only on a library that is already loaded, and
          // RTLD_NODELETE keeps it mapped after its last close.
          static_cast<void>(dlopen(name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE));
        }
        // Returning 0 lets dl_iterate_phdr go on through every loaded object.
        return 0;
      },
      nullptr);
}

GraphicsProbe ProbeGraphics() {
  GraphicsProbe probe;
  QSurfaceFormat format;
  format.setVersion(3, 2);
  format.setProfile(QSurfaceFormat::CoreProfile);
  QOpenGLContext context;
  context.setFormat(format);
  // A context can be created at a lower version than requested, so the version it actually got is
  // checked too.
  if (!context.create() || context.format().version() < qMakePair(3, 2)) {
    probe.source = "no OpenGL 3.2 core context";
    return probe;
  }
  // Pinned right after creation, so the drivers stay loaded even when the environment setting
  // answers below.
  PinGraphicsDrivers();
  const QByteArray setting = qgetenv("SCOPEVIEW_VRAM_MIB");
  bool number = false;
  // Surrounding blanks are trimmed, e.g. " 512 " gives 512. Text that is not a number, or a
  // negative number, falls through to the OpenGL queries.
  const int stated = setting.trimmed().toInt(&number);
  if (number && stated >= 0) {
    probe.videoMemoryMiB = stated;
    probe.source = "SCOPEVIEW_VRAM_MIB";
    return probe;
  }
  QOffscreenSurface surface;
  surface.setFormat(context.format());
  surface.create();
  if (!context.makeCurrent(&surface)) {
    probe.source = "OpenGL context not current";
    return probe;
  }
  int largest = 0;
  if (context.hasExtension("GL_NVX_gpu_memory_info")) {
    int kib = 0;
    context.functions()->glGetIntegerv(kGpuMemoryDedicatedNvx, &kib);
    largest = std::max(largest, kib >> 10);
  }
  largest = std::max(largest, MesaDedicatedMiB(context));
  context.doneCurrent();
  probe.videoMemoryMiB = largest;
  probe.source = "OpenGL";
  return probe;
}
