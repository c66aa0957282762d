/*
 * Turns key combinations into passive grabs on the X root window and reports their presses and
 * releases to one handler. Registering translates a Hotkey into a keycode and X modifier bits,
 * grabs it in four lock-key variants and records it in grabs_. A GDK event filter then matches
 * incoming key events against grabs_, whose down flag pairs each release with its press. The
 * modifier masks are read before anything is grabbed, because both the grabs and the matching
 * depend on them.
 */
#include "hotkeys_x11.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <gdk/gdkx.h>

#include <array>
#include <vector>

namespace fern {
namespace {

class X11Hotkeys final : public GlobalHotkeys {
 public:
  X11Hotkeys(GdkDisplay* display, Handler handler)
      : gdk_display_(display),
        dpy_(gdk_x11_display_get_xdisplay(display)),
        root_(DefaultRootWindow(dpy_)),
        handler_(std::move(handler)) {
    // Holding the keys must give one press: with detectable repeat the server sends
    // repeated presses without releases in between, and those are dropped below.
    Bool supported = False;
    XkbSetDetectableAutoRepeat(dpy_, True, &supported);
    read_modifier_masks();
    // A filter on the null window sees the X events before GDK translates them. GDK keeps the raw
    // pointer to this object, so the destructor must take the filter off again.
    gdk_window_add_filter(nullptr, &X11Hotkeys::filter, this);
  }

  ~X11Hotkeys() override {
    gdk_window_remove_filter(nullptr, &X11Hotkeys::filter, this);
    hotkey_unregister_all();
  }

  // Either all four lock variants are grabbed and recorded, or none stays grabbed and the caller
  // gets the reason as text.
  std::optional<std::string> hotkey_register(const Hotkey& hk) override {
    for (const auto& g : grabs_) {
      if (g.hotkey == hk) return hotkey_text(hk) + " is already registered";
    }
    const KeySym sym = XStringToKeysym(std::string(1, hk.key).c_str());
    // Keycode 0 stands for no key, both for an unknown keysym and for one that the keyboard map
    // lacks.
    const KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(dpy_, sym);
    if (code == 0) return "no key for " + hotkey_text(hk);
    const unsigned mods = x_modifiers(hk.modifiers);

    // XGrabKey returns no result of its own: a refusal arrives later as an X error, which would
    // end the program without this trap.
    gdk_x11_display_error_trap_push(gdk_display_);
    for (unsigned extra : lock_variants()) {
      XGrabKey(dpy_, code, mods | extra, root_, False, GrabModeAsync, GrabModeAsync);
    }
    const int err = gdk_x11_display_error_trap_pop(gdk_display_);  // syncs with the server
    if (err != 0) {
      // One refused variant fails the whole hotkey, so those that were granted are released;
      // otherwise it would work only in some lock states.
      ungrab(code, mods);
      if (err == BadAccess) return hotkey_text(hk) + " is already taken by another program";
      return "cannot grab " + hotkey_text(hk) + " (X error " + std::to_string(err) + ")";
    }
    grabs_.push_back({hk, code, mods, false});
    return std::nullopt;
  }

  void hotkey_unregister_all() override {
    for (const auto& g : grabs_) ungrab(g.code, g.mods);
    grabs_.clear();
  }

 private:
  // The keycode and X modifier bits are kept as they were grabbed, so that ungrabbing and matching
  // use the same values.
  struct Grab {
    Hotkey hotkey;
    KeyCode code;
    unsigned mods;
    bool down;
  };

  void ungrab(KeyCode code, unsigned mods) {
    gdk_x11_display_error_trap_push(gdk_display_);
    for (unsigned extra : lock_variants()) XUngrabKey(dpy_, code, mods | extra, root_);
    gdk_x11_display_error_trap_pop_ignored(gdk_display_);
  }

  // CapsLock and NumLock must not matter, so every combination is grabbed with each.
  std::array<unsigned, 4> lock_variants() const {
    // X compares a grab's modifiers exactly. With NumLock on Mod2, Ctrl+Alt (4 + 8 = 12) is
    // grabbed as 12, 14 with CapsLock, 28 with NumLock and 30 with both.
    return {0u, unsigned{LockMask}, num_lock_mask_, LockMask | num_lock_mask_};
  }

  unsigned x_modifiers(unsigned mods) const {
    unsigned x = 0;
    if (mods & kModCtrl) x |= ControlMask;
    if (mods & kModShift) x |= ShiftMask;
    if (mods & kModAlt) x |= alt_mask_;
    if (mods & kModSuper) x |= super_mask_;
    return x;
  }

  // Which ModN carries Alt, Super and NumLock depends on the keyboard map.
  void read_modifier_masks() {
    XModifierKeymap* map = XGetModifierMapping(dpy_);
    // Without a map the masks keep their initial values: Mod1 for Alt, Mod4 for Super, Mod2 for
    // NumLock.
    if (!map) return;
    for (int mod = Mod1MapIndex; mod <= Mod5MapIndex; ++mod) {
      for (int k = 0; k < map->max_keypermod; ++k) {
        // The map is a flat table with max_keypermod slots per modifier, and unused slots hold 0.
        // With 4 slots, Mod4 (index 6) takes entries 24 to 27, and its mask is 1 << 6 = 64.
        const KeyCode code = map->modifiermap[mod * map->max_keypermod + k];
        if (code == 0) continue;
        const KeySym sym = XkbKeycodeToKeysym(dpy_, code, 0, 0);
        const unsigned mask = 1u << mod;
        if (sym == XK_Alt_L || sym == XK_Alt_R) alt_mask_ = mask;
        if (sym == XK_Super_L || sym == XK_Super_R) super_mask_ = mask;
        if (sym == XK_Num_Lock) num_lock_mask_ = mask;
      }
    }
    XFreeModifiermap(map);
  }

  static GdkFilterReturn filter(GdkXEvent* native, GdkEvent*, gpointer self) {
    return static_cast<X11Hotkeys*>(self)->on_xevent(*static_cast<XEvent*>(native));
  }

  GdkFilterReturn on_xevent(const XEvent& ev) {
    if (ev.type != KeyPress && ev.type != KeyRelease) return GDK_FILTER_CONTINUE;
    const XKeyEvent& key = ev.xkey;
    // Grabbed keys are reported on the root window; keys typed into the program's own windows are
    // not, and go on to GTK.
    if (key.window != root_) return GDK_FILTER_CONTINUE;
    const unsigned relevant = ShiftMask | ControlMask | Mod1Mask | Mod2Mask | Mod3Mask | Mod4Mask |
                              Mod5Mask;
    // Drops the lock keys, and also the mouse button and keyboard group bits X keeps in the same
    // field. Ctrl+Alt with NumLock on arrives as 28 and is compared as 12.
    const unsigned state = key.state & relevant & ~(LockMask | num_lock_mask_);
    for (auto& g : grabs_) {
      if (g.code != key.keycode) continue;
      if (ev.type == KeyPress) {
        if (state != g.mods) continue;
        if (g.down) return GDK_FILTER_REMOVE;  // auto-repeat while held
        g.down = true;
      } else {
        // The release belongs to the press even when a modifier went up first.
        if (!g.down) continue;
        g.down = false;
      }
      const Hotkey hk = g.hotkey;  // the handler may unregister and clear grabs_
      if (handler_) handler_(hk, ev.type == KeyPress);
      return GDK_FILTER_REMOVE;
    }
    return GDK_FILTER_CONTINUE;
  }

  GdkDisplay* gdk_display_;
  Display* dpy_;
  Window root_;
  Handler handler_;
  std::vector<Grab> grabs_;
  unsigned alt_mask_ = Mod1Mask;
  unsigned super_mask_ = Mod4Mask;
  unsigned num_lock_mask_ = Mod2Mask;
};

}  // namespace

std::unique_ptr<GlobalHotkeys> make_x11_hotkeys(GlobalHotkeys::Handler handler) {
  GdkDisplay* display = gdk_display_get_default();
  // GDK may be running on another backend such as Wayland, where there is no X connection to take
  // from the display.
  if (!display || !GDK_IS_X11_DISPLAY(display)) return nullptr;
  return std::make_unique<X11Hotkeys>(display, std::move(handler));
}

}  // namespace fern
