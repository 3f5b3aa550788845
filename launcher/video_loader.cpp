/*
 * Selects at build time how the recorder is reached: by functions looked up in a shared module, by
 * direct calls, or by stubs that report its absence. Each variant defines the same three
 * functions, so callers need no conditional code.
 */
#include "launcher/video_loader.h"

#if TORUS_VIDEO

// C linkage keeps the symbol name unmangled, so that the lookup by string can find it.
extern "C" FrameRecorder* TorusCreateVideoRecorder(const VideoOptions* options, std::string* reason);
extern "C" void TorusVideoFormats(std::string* formats);

#if TORUS_VIDEO_MODULE

#include "launcher/module_loader.h"

namespace {

constexpr char kModule[] = "libtorus_video.so";

// The module's function `symbol`, of type `Function`.
template <typename Function>
Function Find(const char* symbol, std::string& reason) {
  return reinterpret_cast<Function>(ModuleFunction(kModule, symbol, reason));
}

}  // namespace

std::unique_ptr<FrameRecorder> OpenVideoRecorder(const VideoOptions& options, std::string& reason) {
  std::string missing;
  // decltype takes only the function's type and does not evaluate the name, so this creates no
  // link-time dependency on the module.
  const auto create = Find<decltype(&TorusCreateVideoRecorder)>("TorusCreateVideoRecorder", missing);
  if (!create) {
    reason = "the video module cannot be loaded: " + missing;
    return nullptr;
  }
  // The caller owns the result; a null from create becomes an empty pointer, with reason passed on
  // for the module to fill.
  return std::unique_ptr<FrameRecorder>(create(&options, &reason));
}

std::string VideoFormats() {
  std::string reason;
  const auto formats = Find<decltype(&TorusVideoFormats)>("TorusVideoFormats", reason);
  if (!formats) return "none (the video module cannot be loaded: " + reason + ")";
  std::string list;
  formats(&list);
  return list;
}

#else

std::unique_ptr<FrameRecorder> OpenVideoRecorder(const VideoOptions& options, std::string& reason) {
  return std::unique_ptr<FrameRecorder>(TorusCreateVideoRecorder(&options, &reason));
}

std::string VideoFormats() {
  std::string list;
  TorusVideoFormats(&list);
  return list;
}

#endif

bool VideoBuilt() { return true; }

#else

bool VideoBuilt() { return false; }

std::unique_ptr<FrameRecorder> OpenVideoRecorder(const VideoOptions&, std::string& reason) {
  reason = "this build of torusdemo records no video";
  return nullptr;
}

std::string VideoFormats() { return "none (this build records no video)"; }

#endif
