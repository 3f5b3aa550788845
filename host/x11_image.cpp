#include "host/x11_image.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <vector>

// Xlib last: its macros (None, Bool, Status...) must not meet other headers.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

namespace {

// Set by AttachFailed when the server refuses the shared memory (a server
// on another machine, or no room); only ever while Attach waits for it.
bool attachFailed = false;

int AttachFailed(Display*, XErrorEvent*) {
  attachFailed = true;
  return 0;
}

}  // namespace

struct X11Image::State {
  Display* display = nullptr;
  Window window = 0;
  Visual* visual = nullptr;
  int depth = 0;
  GC gc = nullptr;
  // The segment's description, which each part copies; `room` pixels large.
  XImage* image = nullptr;
  XShmSegmentInfo segment{};
  std::size_t room = 0;
  // The parts Put asked for and not yet sent.
  struct Part {
    std::size_t at;
    int x, y, w, h;
  };
  std::vector<Part> parts;
  // The request that sent the image last, while the server may still be
  // reading it.
  unsigned long sentRequest = 0;
  bool sending = false;

  ~State() {
    Release();
    if (gc) XFreeGC(display, gc);
  }

  // Returns once the server has read the parts sent last. Their completion
  // event (or any event or reply after it) has come by then, nearly always
  // within the frame's sleep: once Xlib has read it, whoever asked (SDL's
  // event pump, which drops the event, or this), the request counts as
  // processed. Otherwise a round trip waits.
  void WaitForServer() {
    if (!sending) return;
    // Request numbers wrap: the difference's sign tells which came first.
    const auto processed = [&] { return long(LastKnownRequestProcessed(display) - sentRequest) >= 0; };
    if (!processed()) XEventsQueued(display, QueuedAfterReading);
    if (!processed()) XSync(display, False);
    sending = false;
  }

  void Release() {
    if (!image) return;
    WaitForServer();
    XShmDetach(display, &segment);
    XFlush(display);
    image->data = nullptr;  // the memory is the segment's, not Xlib's to free
    XDestroyImage(image);
    image = nullptr;
    room = 0;
    shmdt(segment.shmaddr);
  }

  bool Attach(std::size_t pixels) {
    if (pixels == 0 || pixels > 0x7fffffffu / 4) return false;
    image = XShmCreateImage(display, visual, unsigned(depth), ZPixmap, nullptr, &segment, 1, 1);
    if (!image) return false;
    const int native = SDL_BYTEORDER == SDL_LIL_ENDIAN ? LSBFirst : MSBFirst;
    segment.shmid = -1;
    if (image->bits_per_pixel == 32 && image->byte_order == native) {
      segment.shmid = shmget(IPC_PRIVATE, pixels * 4, IPC_CREAT | 0600);
    }
    if (segment.shmid < 0) {
      XDestroyImage(image);
      image = nullptr;
      return false;
    }
    segment.shmaddr = image->data = static_cast<char*>(shmat(segment.shmid, nullptr, 0));
    segment.readOnly = True;  // the server only reads it
    bool attached = segment.shmaddr != reinterpret_cast<char*>(-1);
    if (attached) {
      attachFailed = false;
      const auto previous = XSetErrorHandler(AttachFailed);
      XShmAttach(display, &segment);
      XSync(display, False);
      XSetErrorHandler(previous);
      attached = !attachFailed;
    }
    // Both sides have it mapped now (or it failed): marked for removal, the
    // segment goes with the last of them, even if the process dies.
    shmctl(segment.shmid, IPC_RMID, nullptr);
    if (attached) {
      room = pixels;
      return true;
    }
    if (segment.shmaddr != reinterpret_cast<char*>(-1)) shmdt(segment.shmaddr);
    image->data = nullptr;
    XDestroyImage(image);
    image = nullptr;
    return false;
  }
};

std::unique_ptr<X11Image> X11Image::Create(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return nullptr;
  auto state = std::make_unique<State>();
  state->display = info.info.x11.display;
  state->window = info.info.x11.window;
  if (!XShmQueryExtension(state->display)) return nullptr;
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(state->display, state->window, &attributes)) return nullptr;
  // SDL gives a DirectColor window (Xvfb's default visual) a colour map of
  // straight ramps: its pixels mean what a TrueColor window's do.
  const Visual* visual = attributes.visual;
  const bool direct = visual->c_class == TrueColor || visual->c_class == DirectColor;
  if (attributes.depth != 24 || !direct || visual->red_mask != 0xff0000 ||
      visual->green_mask != 0xff00 || visual->blue_mask != 0xff) {
    return nullptr;
  }
  state->visual = attributes.visual;
  state->depth = attributes.depth;
  XGCValues black{};
  black.foreground = 0;
  black.graphics_exposures = False;  // a put sends no NoExpose event back
  state->gc = XCreateGC(state->display, state->window, GCForeground | GCGraphicsExposures, &black);
  return std::unique_ptr<X11Image>(new X11Image(std::move(state)));
}

X11Image::X11Image(std::unique_ptr<State> state) : state_(std::move(state)) {}
X11Image::~X11Image() = default;

std::uint32_t* X11Image::Room(std::size_t pixels) {
  State& s = *state_;
  if (s.image && s.room >= pixels) {
    s.WaitForServer();
  } else {
    s.Release();
    if (!s.Attach(pixels)) return nullptr;
  }
  return reinterpret_cast<std::uint32_t*>(s.image->data);
}

void X11Image::Put(std::size_t at, int x, int y, int w, int h) {
  if (w > 0 && h > 0) state_->parts.push_back({at, x, y, w, h});
}

void X11Image::Fill(int x, int y, int w, int h) {
  State& s = *state_;
  if (w > 0 && h > 0) XFillRectangle(s.display, s.window, s.gc, x, y, unsigned(w), unsigned(h));
}

void X11Image::Send() {
  State& s = *state_;
  if (s.image) {
    for (std::size_t i = 0; i < s.parts.size(); ++i) {
      const State::Part& p = s.parts[i];
      if (p.at > s.room || std::size_t(p.w) * std::size_t(p.h) > s.room - p.at) continue;  // not in the room
      // The part as an image of its own in the segment: its offset there is
      // where its pixels begin.
      XImage part = *s.image;
      part.width = p.w;
      part.height = p.h;
      part.bytes_per_line = p.w * 4;
      part.data = s.image->data + p.at * 4;
      // Only the last asks for the event that says the server has read them
      // all: it handles the requests in turn.
      XShmPutImage(s.display, s.window, s.gc, &part, 0, 0, p.x, p.y, unsigned(p.w), unsigned(p.h),
                   i + 1 == s.parts.size());
    }
    if (!s.parts.empty()) {
      s.sentRequest = NextRequest(s.display) - 1;
      s.sending = true;
    }
  }
  s.parts.clear();
  XFlush(s.display);
}
