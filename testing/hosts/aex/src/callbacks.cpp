/*
 * Provides the callback tables and suites that the simulated host hands to an effect, and the
 * broker that gives them out by name and version. Every function is a static member of sim and
 * works on the host returned by host::current(). Most of them take the host's mutex, check each
 * handle, world, effect, stream or receipt the effect passes against the sets the host keeps,
 * count anything unknown as misuse, and record the call in host fields that tests read afterwards.
 * The effect first acquires a suite through acquire_suite, which consults table with the host's
 * mode, and then calls that suite's functions. The free callbacks functions at the end expose the
 * interact callbacks, the util table and the broker to the host.
 */
#include "callbacks.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace aex_sim {

// Everything here runs inside the effect's commands; host::current() is the host that sent
// them. Handles, effects and streams the effect passes back are checked against what the
// host handed out; anything else is counted as misuse and refused.
struct sim {
  // Dereferences the current host without a check, so every callback here needs a host to be
  // current on the calling thread's command.
  static host& h() { return *host::current(); }

  // Linear search giving the instance's position in instances_, or -1 if it is not there; the
  // recorded UI updates, stream writes and flags label their instance with this number. It reads
  // instances_ without locking, and each caller shown already holds mutex_.
  static int number_of(const host::instance_state* s) {
    host& self = h();
    for (std::size_t i = 0; i < self.instances_.size(); ++i) {
      if (self.instances_[i].get() == s) return static_cast<int>(i);
    }
    return -1;
  }

  // ---- PF Handle Suite ----------------------------------------------------------------
  static host::handle_block* block(PF_Handle handle) {
    // A handle is the address of the block's data field (see new_handle), read back as the block
    // itself. The set lookup finds it only if that address was handed out and not yet disposed.
    // Every caller holds mutex_ around this call.
    auto* b = reinterpret_cast<host::handle_block*>(handle);
    if (handle == nullptr || h().handles_.count(b) == 0) {
      ++h().misuse_;
      return nullptr;
    }
    return b;
  }

  // Hands out a pointer to the block's data field, so *handle is the current byte pointer and
  // stays valid across resize_handle, which replaces data in place. A zero size allocates nothing.
  // Only the insertion into handles_ is done under the lock.
  static PF_Handle new_handle(A_u_longlong size) {
    auto* b = new host::handle_block;
    b->size = static_cast<std::size_t>(size);
    if (size != 0) {
      b->data = std::malloc(b->size);
      // A new handle's bytes are undefined; make reliance on them visible.
      std::memset(b->data, 0xCD, b->size);
    }
    std::lock_guard lock(h().mutex_);
    h().handles_.insert(b);
    return reinterpret_cast<PF_Handle>(&b->data);
  }

  // Counts nested locks, and unlock_handle must match each one. resize_handle refuses while the
  // count is above zero.
  static void* lock_handle(PF_Handle handle) {
    std::lock_guard lock(h().mutex_);
    host::handle_block* b = block(handle);
    if (b == nullptr) return nullptr;
    ++b->locks;
    return b->data;
  }

  static void unlock_handle(PF_Handle handle) {
    std::lock_guard lock(h().mutex_);
    host::handle_block* b = block(handle);
    if (b == nullptr) return;
    // Unlocking a handle that is not locked is counted as misuse, and the count stays at zero.
    if (b->locks == 0) {
      ++h().misuse_;
      return;
    }
    --b->locks;
  }

  // Removes the block from the set before freeing it, so a second dispose of the same handle is
  // refused and counted as misuse.
  static void dispose_handle(PF_Handle handle) {
    std::lock_guard lock(h().mutex_);
    host::handle_block* b = block(handle);
    if (b == nullptr) return;
    h().handles_.erase(b);
    std::free(b->data);
    delete b;
  }

  // An unknown handle reports size 0 and counts as misuse.
  static A_u_longlong handle_size(PF_Handle handle) {
    std::lock_guard lock(h().mutex_);
    host::handle_block* b = block(handle);
    return b == nullptr ? 0 : b->size;
  }

  static PF_Err resize_handle(A_u_longlong new_size, PF_Handle* handle) {
    std::lock_guard lock(h().mutex_);
    // A null handle pointer is refused without counting misuse. An unknown handle is counted by
    // block.
    host::handle_block* b = handle == nullptr ? nullptr : block(*handle);
    if (b == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
    if (b->locks != 0) return PF_Err_OUT_OF_MEMORY;  // a locked block cannot move
    // Always moves the bytes, so a pointer kept from before the resize is caught.
    void* data = new_size == 0 ? nullptr : std::malloc(static_cast<std::size_t>(new_size));
    // Copies only what both sizes hold. Growing from 16 to 32 bytes copies 16 bytes and leaves 16
    // bytes of 0xCD. Shrinking from 32 to 8 bytes copies 8.
    const std::size_t keep = std::min<std::size_t>(b->size, static_cast<std::size_t>(new_size));
    if (data != nullptr) {
      std::memset(data, 0xCD, static_cast<std::size_t>(new_size));
      if (keep != 0) std::memcpy(data, b->data, keep);
    }
    // The old bytes are freed only after the copy. A new size of 0 leaves data null and size 0.
    std::free(b->data);
    b->data = data;
    b->size = static_cast<std::size_t>(new_size);
    return PF_Err_NONE;
  }

  // ---- ANSI ---------------------------------------------------------------------------
  // Unbounded, like the host's own: an effect that overruns a buffer is caught by ASan.
  static A_long ansi_sprintf(A_char* buffer, const A_char* format, ...) {
    // Returns the character count from vsprintf, which does not include the terminator.
    va_list args;
    va_start(args, format);
    const int n = std::vsprintf(buffer, format, args);
    va_end(args);
    return n;
  }
  static A_char* ansi_strcpy(A_char* dest, const A_char* src) { return std::strcpy(dest, src); }

  // ---- interact callbacks -------------------------------------------------------------
  static PF_Err add_param(PF_ProgPtr effect_ref, PF_ParamIndex, PF_ParamDefPtr def) {
    // Parameters are accepted only during describe, from the reference the host passed then. Any
    // other reference, or a null definition, is refused.
    host& self = h();
    if (effect_ref != self.describe_ref_ || def == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
    std::lock_guard lock(self.mutex_);
    // Injects a failure at a chosen parameter. A value of 2 makes the third add_param fail with
    // out of memory, because two parameters are already recorded.
    if (self.fail_add_param_at_ == static_cast<int>(self.described_.size())) {
      return PF_Err_OUT_OF_MEMORY;
    }
    described_param d;
    d.def = *def;
    // The name array need not be terminated, so strnlen stops at its size.
    d.name.assign(def->name, strnlen(def->name, sizeof def->name));
    // Popup names and the checkbox label are copied into strings, and their pointers are cleared
    // in the stored definition. The stored copy then holds no pointer into the effect's memory.
    if (def->param_type == PF_Param_POPUP) {
      if (def->u.pd.u.namesptr != nullptr) d.popup_names = def->u.pd.u.namesptr;
      d.def.u.pd.u.namesptr = nullptr;
    }
    if (def->param_type == PF_Param_CHECKBOX) {
      if (def->u.bd.u.nameptr != nullptr) d.box_name = def->u.bd.u.nameptr;
      d.def.u.bd.u.nameptr = nullptr;
    }
    self.described_.push_back(std::move(d));
    return PF_Err_NONE;
  }

  // Counts every registration and keeps only the latest info; a null info is counted but not
  // stored.
  static PF_Err register_ui(PF_ProgPtr, PF_CustomUIInfo* info) {
    std::lock_guard lock(h().mutex_);
    ++h().ui_registrations_;
    if (info != nullptr) h().ui_info_ = *info;
    return PF_Err_NONE;
  }

  // Maps the frame's depth to the format reported for a checked-out layer when no override is set.
  static PF_PixelFormat format_of_depth(depth d) {
    return d == depth::bits32   ? PF_PixelFormat_ARGB128
           : d == depth::bits16 ? PF_PixelFormat_ARGB64
                                : PF_PixelFormat_ARGB32;
  }

  // A copy of a frame in a buffer of the host's: with tight rows, or (the frame layout
  // option) with the frame's own row bytes. Fills the record's pixel fields.
  static std::vector<std::uint8_t> copy_frame(const world& frame, PF_EffectWorld& ld, std::size_t& row0) {
    // Tight row size, for example 10 float pixels of 16 bytes each give 160 bytes.
    const A_long tight = frame.width() * static_cast<A_long>(frame.pixel_bytes());
    ld.world_flags = frame.pf().world_flags;
    ld.width = frame.width();
    ld.height = frame.height();
    ld.extent_hint = {0, 0, frame.width(), frame.height()};
    row0 = 0;
    // Default layout: packed rows, top row first, positive row bytes, and data at offset 0.
    if (!h().keep_frame_layout_) {
      ld.rowbytes = tight;
      return frame.packed();
    }
    const A_long row_bytes = frame.pf().rowbytes;
    // The stride is the absolute row size including padding, for example 48 bytes for a row of
    // -48.
    const std::size_t stride = static_cast<std::size_t>(row_bytes < 0 ? -row_bytes : row_bytes);
    const std::size_t rows = static_cast<std::size_t>(frame.height());
    std::vector<std::uint8_t> bytes(stride * rows);
    if (rows == 0) return bytes;
    // The block from its lowest row address, padding and all.
    const std::uint8_t* lowest = row_bytes < 0 ? frame.row(frame.height() - 1) : frame.row(0);
    std::memcpy(bytes.data(), lowest, bytes.size());
    // Points data at the top row. With a stride of 48 and 3 rows, row0 is 96, and stepping by the
    // negative row bytes moves down in memory towards offset 0.
    if (row_bytes < 0) row0 = stride * (rows - 1);
    ld.rowbytes = row_bytes;
    return bytes;
  }

  // The input layer (index 0) at the current time: a copy of the instance's current frame
  // in a buffer of the host's, until checked in.
  static PF_Err checkout_param(PF_ProgPtr effect_ref, PF_ParamIndex index, A_long, A_long, A_u_long,
                               PF_ParamDef* param) {
    // The instance is looked up before the lock is taken, and only its current frame is read under
    // the lock.
    host::instance_state* s = h().instance_of(effect_ref);
    // Only the input layer at index 0 can be checked out; any other index, an unknown reference or
    // a null param is refused.
    if (s == nullptr || param == nullptr || index != 0) return PF_Err_BAD_CALLBACK_PARAM;
    *param = PF_ParamDef{};
    param->param_type = PF_Param_LAYER;
    world* frame = nullptr;
    {
      std::lock_guard lock(h().mutex_);
      frame = s->current_frame;
    }
    // Returns success with a layer whose data is null; nothing is recorded, so there is nothing to
    // check in.
    if (frame == nullptr) return PF_Err_NONE;  // no frame at this time: a layer without pixels
    PF_LayerDef& ld = param->u.ld;
    std::size_t row0 = 0;
    std::vector<std::uint8_t> bytes = copy_frame(*frame, ld, row0);
    // A zero-sized frame still gets one byte, so data is a non-null address that can key
    // checkouts_ and pixel_formats_.
    if (bytes.empty()) bytes.resize(1);
    std::lock_guard lock(h().mutex_);
    ld.data = bytes.data() + row0;
    // A nonzero frame_format_ overrides the format derived from the frame's depth.
    const PF_PixelFormat reported = h().frame_format_.load();
    h().pixel_formats_[ld.data] = reported != 0 ? reported : format_of_depth(frame->pixel_depth());
    // Moving the vector into the map keeps its heap buffer, so ld.data stays valid until
    // checkin_param erases the entry.
    h().checkouts_[ld.data] = std::move(bytes);
    ++h().checkouts_made_;
    return PF_Err_NONE;
  }

  static PF_Err checkin_param(PF_ProgPtr, PF_ParamDef* param) {
    if (param == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
    std::lock_guard lock(h().mutex_);
    // Checkouts are found by their data pointer. A pointer never checked out, or one checked in
    // twice, is refused and counted as misuse.
    if (h().checkouts_.erase(param->u.ld.data) == 0) {
      ++h().misuse_;
      return PF_Err_BAD_CALLBACK_PARAM;
    }
    h().pixel_formats_.erase(param->u.ld.data);
    // Clears data so the effect's copy of the param no longer points at the freed buffer.
    param->u.ld.data = nullptr;
    return PF_Err_NONE;
  }
  // Never reports an abort.
  static PF_Err abort(PF_ProgPtr) { return PF_Err_NONE; }
  // Progress reports are accepted and ignored.
  static PF_Err progress(PF_ProgPtr, A_long, A_long) { return PF_Err_NONE; }

  // ---- iteration ----------------------------------------------------------------------
  static inline thread_local int iterate_threads = 4;

  template <class Pixel>
  static Pixel source_pixel(const PF_EffectWorld& src, A_long x, A_long y) {
    if (src.data == nullptr || x >= src.width || y >= src.height) return Pixel{};
    const char* row = static_cast<const char*>(src.data) + static_cast<std::ptrdiff_t>(y) * src.rowbytes;
    const bool deep = (src.world_flags & PF_WorldFlag_DEEP) != 0;
    if constexpr (std::is_same_v<Pixel, PF_Pixel16>) {
      if (deep) return reinterpret_cast<const PF_Pixel16*>(row)[x];
      const PF_Pixel p = reinterpret_cast<const PF_Pixel*>(row)[x];
      // Scales 8-bit values to the 0..32768 range with rounding: 255 gives 32768, and 128 gives
      // (4194304 + 127) / 255 = 16448.
      auto up = [](A_u_char v) { return static_cast<A_u_short>((v * 32768 + 127) / 255); };
      return {up(p.alpha), up(p.red), up(p.green), up(p.blue)};
    } else {
      if (!deep) return reinterpret_cast<const PF_Pixel*>(row)[x];
      const PF_Pixel16 p = reinterpret_cast<const PF_Pixel16*>(row)[x];
      // Scales back with rounding to nearest: 32768 gives 255, and 16384 gives (4177920 + 16384) /
      // 32768 = 128.
      auto down = [](A_u_short v) { return static_cast<A_u_char>((v * 255 + 16384) / 32768); };
      return {down(p.alpha), down(p.red), down(p.green), down(p.blue)};
    }
  }

  // The rows and columns an iteration covers: the effect's area, or without one the whole
  // output, or the host's region of interest when it has one; always within the output.
  static PF_Rect iteration_area(const PF_Rect* area, const PF_EffectWorld& dst) {
    // The effect's own area takes precedence, and the host's region is used only when the area is
    // null.
    PF_Rect r{0, 0, dst.width, dst.height};
    if (area != nullptr) {
      r = *area;
    } else if (h().region_set_) {
      std::lock_guard lock(h().mutex_);
      r = h().region_;
    }
    // Clips to the output. An area {-5, 2, 200, 50} on a 100 by 40 output becomes {0, 2, 100, 40}.
    r.left = std::max<A_long>(r.left, 0);
    r.top = std::max<A_long>(r.top, 0);
    r.right = std::min(r.right, dst.width);
    r.bottom = std::min(r.bottom, dst.height);
    // An inverted side collapses to zero size. Left 30 with right 10 becomes left 30, right 30,
    // and no columns are visited.
    if (r.right < r.left) r.right = r.left;
    if (r.bottom < r.top) r.bottom = r.top;
    return r;
  }

  template <class Pixel, class Fn>
  static PF_Err iterate_world(A_long progress_base, A_long progress_final, PF_EffectWorld* src,
                              const PF_Rect* area, void* refcon, Fn fn, PF_EffectWorld* dst, bool deep) {
    if (src == nullptr || dst == nullptr || dst->data == nullptr || fn == nullptr) {
      return PF_Err_BAD_CALLBACK_PARAM;
    }
    // The output's deep flag must match the entry point: iterate8 needs an 8-bit output and
    // iterate16 a deep one.
    if (((dst->world_flags & PF_WorldFlag_DEEP) != 0) != deep) return PF_Err_BAD_CALLBACK_PARAM;
    const PF_Rect r = iteration_area(area, *dst);
    // The progress range counts the rows this iteration covers.
    if (progress_final - progress_base != r.bottom - r.top) ++h().misuse_;
    // The iteration still runs after a progress mismatch; the mismatch only adds to the misuse
    // count.
    const A_long rows = r.bottom - r.top;
    // The thread count stays between 1 and the row count. Three rows with 4 requested give 3
    // threads, and zero rows give 1 thread.
    const int threads = std::max(1, std::min<int>(iterate_threads, std::max<A_long>(rows, 1)));
    std::atomic<PF_Err> first_error{PF_Err_NONE};
    std::atomic<std::size_t> count{0};
    auto work = [&](int k) {
      // Rows are interleaved: thread k takes rows top+k, top+k+threads, and so on. fn is therefore
      // called concurrently from several threads on different rows.
      for (A_long y = r.top + k; y < r.bottom; y += threads) {
        Pixel* out = reinterpret_cast<Pixel*>(static_cast<char*>(dst->data) +
                                              static_cast<std::ptrdiff_t>(y) * dst->rowbytes);
        for (A_long x = r.left; x < r.right; ++x) {
          Pixel in = source_pixel<Pixel>(*src, x, y);
          const PF_Err err = fn(refcon, x, y, &in, out + x);
          // Only the first error is kept. The failing thread stops its own rows, while the other
          // threads finish theirs.
          if (err != PF_Err_NONE) {
            PF_Err none = PF_Err_NONE;
            first_error.compare_exchange_strong(none, err);
            return;
          }
          // Counts only pixels whose callback succeeded.
          ++count;
        }
      }
    };
    // Reached on the calling thread before any helper starts, so a test waiting at this point sees
    // no pixel processed yet.
    h().reach(host::point::pixels_begin);
    std::vector<std::thread> helpers;
    for (int k = 1; k < threads; ++k) helpers.emplace_back(work, k);
    // The calling thread does share 0 itself and then joins the helpers before reading the count.
    work(0);
    for (std::thread& t : helpers) t.join();
    // Added after all threads have joined, so the total covers every successful pixel of this
    // call.
    h().pixels_processed_ += count.load();
    return first_error.load();
  }

  static PF_Err iterate8(PF_InData*, A_long progress_base, A_long progress_final, PF_EffectWorld* src,
                         const PF_Rect* area, void* refcon, PF_IteratePixel8Func fn, PF_EffectWorld* dst) {
    // The source is read at 8 bits, converted down when it is deep.
    return iterate_world<PF_Pixel>(progress_base, progress_final, src, area, refcon, fn, dst, false);
  }
  static PF_Err iterate16(PF_InData*, A_long progress_base, A_long progress_final, PF_EffectWorld* src,
                          const PF_Rect* area, void* refcon, PF_IteratePixel16Func fn, PF_EffectWorld* dst) {
    // The source is read at 16 bits, converted up from 8-bit when it is not deep.
    return iterate_world<PF_Pixel16>(progress_base, progress_final, src, area, refcon, fn, dst, true);
  }
  static PF_Err new_world(PF_ProgPtr, A_long width, A_long height, PF_NewWorldFlags flags,
                          PF_EffectWorld* world) {
    // Negative sizes are refused; zero sizes are allowed.
    if (world == nullptr || width < 0 || height < 0) return PF_Err_BAD_CALLBACK_PARAM;
    const bool deep = (flags & PF_NewWorldFlag_DEEP_PIXELS) != 0;
    const std::size_t row = static_cast<std::size_t>(width) * (deep ? 8 : 4);
    // One extra byte keeps data non-null and distinct even for a 0 by 0 world, so it can key
    // new_worlds_ and pixel_formats_.
    std::vector<std::uint8_t> bytes(row * static_cast<std::size_t>(height) + 1, 0);
    *world = PF_EffectWorld{};
    world->world_flags = (deep ? PF_WorldFlag_DEEP : 0) | PF_WorldFlag_WRITEABLE;
    world->width = width;
    world->height = height;
    world->rowbytes = static_cast<A_long>(row);
    world->data = bytes.data();
    std::lock_guard lock(h().mutex_);
    h().pixel_formats_[world->data] = deep ? PF_PixelFormat_ARGB64 : PF_PixelFormat_ARGB32;
    // The map owns the pixels, and data stays valid until dispose_world.
    h().new_worlds_[world->data] = std::move(bytes);
    return PF_Err_NONE;
  }

  static PF_Err dispose_world(PF_ProgPtr, PF_EffectWorld* world) {
    if (world == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
    std::lock_guard lock(h().mutex_);
    // Only worlds made by new_world or pf_new_world are accepted; a checked-out layer or an AEGP
    // world is refused and counted as misuse.
    if (h().new_worlds_.erase(world->data) == 0) {
      ++h().misuse_;
      return PF_Err_BAD_CALLBACK_PARAM;
    }
    h().pixel_formats_.erase(world->data);
    *world = PF_EffectWorld{};
    return PF_Err_NONE;
  }

  // ---- PF World Suite: the pixel format of worlds the host handed out ------------------
  static PF_PixelFormat aegp_format(AEGP_WorldType type) {
    return type == AEGP_WorldType_32   ? PF_PixelFormat_ARGB128
           : type == AEGP_WorldType_16 ? PF_PixelFormat_ARGB64
                                       : PF_PixelFormat_ARGB32;
  }

  static PF_Err get_pixel_format(const PF_EffectWorld* world, PF_PixelFormat* format) {
    if (world == nullptr || format == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
    std::lock_guard lock(h().mutex_);
    // Worlds from checkouts and new_world are found by their data pointer first, then live AEGP
    // worlds by their base address. That base is the stored copy at its top row when a frame
    // layout was kept, otherwise the pixel vector.
    const auto found = h().pixel_formats_.find(world->data);
    if (found != h().pixel_formats_.end()) {
      *format = found->second;
      return PF_Err_NONE;
    }
    for (const aegp_world* w : h().live_aegp_worlds_) {
      const void* data = w->stored.empty() ? static_cast<const void*>(w->pixels.data())
                                           : static_cast<const void*>(w->stored.data() + w->stored_row0);
      if (data == world->data) {
        *format = aegp_format(w->type);
        return PF_Err_NONE;
      }
    }
    // A world the host never handed out, or one already disposed, is refused and counted as
    // misuse.
    ++h().misuse_;
    return PF_Err_BAD_CALLBACK_PARAM;
  }

  static PF_Err pf_new_world(PF_ProgPtr effect_ref, A_long width, A_long height, A_Boolean,
                             PF_PixelFormat pixel_format, PF_EffectWorld* world) {
    // Only 8-bit and 16-bit formats can be made here. ARGB128 and any other format are refused.
    if (pixel_format != PF_PixelFormat_ARGB32 && pixel_format != PF_PixelFormat_ARGB64) {
      return PF_Err_BAD_CALLBACK_PARAM;
    }
    return new_world(
        effect_ref, width, height,
        pixel_format == PF_PixelFormat_ARGB64 ? PF_NewWorldFlag_DEEP_PIXELS : PF_NewWorldFlag_NONE, world);
  }

  // ---- PF Effect UI and Param Utils ---------------------------------------------------
  static PF_Err set_options_button_name(PF_ProgPtr, const A_char* name) {
    std::lock_guard lock(h().mutex_);
    // A null name is stored as an empty string.
    h().options_button_ = name != nullptr ? name : "";
    return PF_Err_NONE;
  }

  static PF_Err update_param_ui(PF_ProgPtr effect_ref, PF_ParamIndex index, const PF_ParamDef* def) {
    // The instance is looked up before the lock, then the index is checked against that instance's
    // parameters under it.
    host::instance_state* s = h().instance_of(effect_ref);
    std::lock_guard lock(h().mutex_);
    if (s == nullptr || def == nullptr || index < 0 ||
        index >= static_cast<PF_ParamIndex>(s->params.size())) {
      ++h().misuse_;
      return PF_Err_BAD_CALLBACK_PARAM;
    }
    // Records the instance number, the index and the flags, and copies only ui_flags into the
    // instance's parameter. The rest of the given definition is ignored.
    h().ui_updates_.push_back({number_of(s), index, def->ui_flags});
    s->params[index].ui_flags = def->ui_flags;
    return PF_Err_NONE;
  }

  // ---- AEGP effects and streams -------------------------------------------------------
  struct effect_token {
    // The instance whose parameters this effect's streams refer to.
    host::instance_state* instance;
  };
  struct stream_token {
    // Together with index, names one parameter of one instance.
    host::instance_state* instance;
    int index;
  };
  // Static members: these sets belong to sim, not to a host, so they outlive any one host. The
  // host's own counters track the live counts.
  static inline std::set<effect_token*> effects;
  static inline std::set<stream_token*> streams;

  static PF_Err get_new_effect(AEGP_PluginID, PF_ProgPtr effect_ref, AEGP_EffectRefH* effect) {
    host::instance_state* s = h().instance_of(effect_ref);
    if (s == nullptr || effect == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
    std::lock_guard lock(h().mutex_);
    // Each call makes a new token, even for the same instance, and counts it live. dispose_effect
    // must be called once for each token to bring live_effects_ back down.
    auto* token = new effect_token{s};
    effects.insert(token);
    ++h().live_effects_;
    *effect = reinterpret_cast<AEGP_EffectRefH>(token);
    return PF_Err_NONE;
  }

  static PF_Err dispose_effect(AEGP_EffectRefH effect) {
    std::lock_guard lock(h().mutex_);
    auto* token = reinterpret_cast<effect_token*>(effect);
    // An unknown or already disposed effect is refused and counted as misuse, and the token is not
    // freed.
    if (effects.erase(token) == 0) {
      ++h().misuse_;
      return PF_Err_BAD_CALLBACK_PARAM;
    }
    delete token;
    --h().live_effects_;
    return PF_Err_NONE;
  }

  static PF_Err get_stream(AEGP_PluginID, AEGP_EffectRefH effect, PF_ParamIndex index,
                           AEGP_StreamRefH* stream) {
    std::lock_guard lock(h().mutex_);
    auto* e = reinterpret_cast<effect_token*>(effect);
    // The effect must be live and the index must fall within its instance's parameter count;
    // otherwise the call counts as misuse.
    if (effects.count(e) == 0 || stream == nullptr || index < 0 ||
        index >= static_cast<PF_ParamIndex>(e->instance->params.size())) {
      ++h().misuse_;
      return PF_Err_BAD_CALLBACK_PARAM;
    }
    // Injected lookup failure, applied only after the arguments pass, and with no token made.
    if (h().fail_stream_lookups_) return PF_Err_INVALID_INDEX;
    auto* token = new stream_token{e->instance, index};
    streams.insert(token);
    ++h().live_streams_;
    *stream = reinterpret_cast<AEGP_StreamRefH>(token);
    return PF_Err_NONE;
  }

  // Unknown streams count as misuse. Every caller holds mutex_.
  static stream_token* stream_of(AEGP_StreamRefH stream) {
    auto* token = reinterpret_cast<stream_token*>(stream);
    if (streams.count(token) == 0) {
      ++h().misuse_;
      return nullptr;
    }
    return token;
  }

  static PF_Err dispose_stream(AEGP_StreamRefH stream) {
    std::lock_guard lock(h().mutex_);
    stream_token* token = stream_of(stream);
    if (token == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
    // The token is erased before it is deleted, so a second dispose is refused.
    streams.erase(token);
    delete token;
    --h().live_streams_;
    return PF_Err_NONE;
  }

  static PF_Err set_stream_value(AEGP_PluginID, AEGP_StreamRefH stream, AEGP_StreamValue2* value) {
    std::lock_guard lock(h().mutex_);
    stream_token* token = stream_of(stream);
    if (token == nullptr || value == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
    // Injected write failure: nothing is recorded and the parameter keeps its value.
    if (h().fail_stream_writes_) return PF_Err_OUT_OF_MEMORY;
    // The write is recorded before it is applied, including for types that the switch below leaves
    // unchanged.
    h().stream_writes_.push_back({number_of(token->instance), token->index, value->val});
    // The stream's new value becomes the parameter's value, as in the host.
    PF_ParamDef& def = token->instance->params[token->index];
    const double v = value->val.one_d;
    switch (def.param_type) {
      case PF_Param_SLIDER:
        // Truncates toward zero: 3.7 becomes 3, and -2.5 becomes -2.
        def.u.sd.value = static_cast<A_long>(v);
        break;
      case PF_Param_POPUP:
        def.u.pd.value = static_cast<A_long>(v);
        break;
      case PF_Param_CHECKBOX:
        // Any nonzero value turns the checkbox on.
        def.u.bd.value = v != 0 ? 1 : 0;
        break;
      case PF_Param_FLOAT_SLIDER:
        def.u.fs_d.value = v;
        break;
      case PF_Param_COLOR: {
        const AEGP_ColorVal& c = value->val.color;
        // Clamps each channel to 0..1, then truncates: 0.5 gives 127, and 1.2 gives 255.
        auto byte = [](double x) { return static_cast<A_u_char>(std::clamp(x, 0.0, 1.0) * 255.0); };
        def.u.cd.value = {byte(c.alphaF), byte(c.redF), byte(c.greenF), byte(c.blueF)};
        break;
      }
      // Other parameter types keep their value, though the write is still recorded.
      default:
        break;
    }
    return PF_Err_NONE;
  }

  static PF_Err set_dynamic_flag(AEGP_StreamRefH stream, AEGP_DynStreamFlags flag, A_Boolean, A_Boolean set) {
    std::lock_guard lock(h().mutex_);
    stream_token* token = stream_of(stream);
    if (token == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
    // Only recorded. The parameter itself is not changed by the flag.
    h().dynamic_flags_.push_back({number_of(token->instance), token->index, flag, set != 0});
    return PF_Err_NONE;
  }

  // ---- AEGP worlds --------------------------------------------------------------------
  static aegp_world* world_of(AEGP_WorldH world) {
    // AEGP worlds are checked against the live set, so a disposed world or one whose receipt was
    // checked in counts as misuse. Every caller holds mutex_.
    auto* w = reinterpret_cast<aegp_world*>(world);
    if (h().live_aegp_worlds_.count(w) == 0) {
      ++h().misuse_;
      return nullptr;
    }
    return w;
  }

  // 16, 8 or 4 bytes for float, 16-bit and any other type.
  static std::size_t pixel_bytes(AEGP_WorldType type) {
    return type == AEGP_WorldType_32 ? 16 : type == AEGP_WorldType_16 ? 8 : 4;
  }

  static PF_Err world_new(AEGP_PluginID, AEGP_WorldType type, A_long width, A_long height,
                          AEGP_WorldH* world) {
    // Refuses types outside the range that starts at 8-bit and ends at 32-bit, as well as negative
    // sizes; zero sizes are allowed.
    if (world == nullptr || width < 0 || height < 0 || type < AEGP_WorldType_8 || type > AEGP_WorldType_32) {
      return PF_Err_BAD_CALLBACK_PARAM;
    }
    std::lock_guard lock(h().mutex_);
    // Injected allocation failure, checked under the lock before anything is made.
    if (h().fail_world_new_) return PF_Err_OUT_OF_MEMORY;
    auto w = std::make_unique<aegp_world>();
    // Records which command the world was made in, for later checks by the host.
    w->made_in = host::command_in_progress();
    w->type = type;
    w->width = width;
    w->height = height;
    // Filled with a value no world starts with, so an effect that forgets to clear it shows.
    w->pixels.assign(static_cast<std::size_t>(width) * height, PF_PixelFloat{-7, -7, -7, -7});
    *world = reinterpret_cast<AEGP_WorldH>(w.get());
    h().live_aegp_worlds_.insert(w.get());
    // aegp_worlds_ keeps ownership for the host's lifetime, while live_aegp_worlds_ says which
    // handles are still valid.
    h().aegp_worlds_.push_back(std::move(w));
    return PF_Err_NONE;
  }

  static PF_Err world_dispose(AEGP_WorldH world) {
    std::lock_guard lock(h().mutex_);
    aegp_world* w = world_of(world);
    if (w == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
    // Only invalidates the handle; the memory stays with aegp_worlds_, so a later use of this
    // handle is caught as misuse instead of touching freed memory.
    h().live_aegp_worlds_.erase(w);
    return PF_Err_NONE;
  }

  static PF_Err world_type(AEGP_WorldH world, AEGP_WorldType* type) {
    std::lock_guard lock(h().mutex_);
    aegp_world* w = world_of(world);
    if (w == nullptr || type == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
    *type = w->type;
    return PF_Err_NONE;
  }

  static PF_Err world_size(AEGP_WorldH world, A_long* width, A_long* height) {
    std::lock_guard lock(h().mutex_);
    aegp_world* w = world_of(world);
    if (w == nullptr || width == nullptr || height == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
    *width = w->width;
    *height = w->height;
    return PF_Err_NONE;
  }

  static PF_Err world_row_bytes(AEGP_WorldH world, A_u_longlong* row_bytes) {
    std::lock_guard lock(h().mutex_);
    aegp_world* w = world_of(world);
    if (w == nullptr || row_bytes == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
    *row_bytes = w->width * pixel_bytes(w->type);
    if (!w->stored.empty()) {
      *row_bytes =
          static_cast<A_u_longlong>(w->stored_row_bytes < 0 ? -w->stored_row_bytes : w->stored_row_bytes);
    }
    return PF_Err_NONE;
  }

  template <class Pixel>
  static PF_Err world_base(AEGP_WorldH world, AEGP_WorldType type, Pixel** base) {
    std::lock_guard lock(h().mutex_);
    aegp_world* w = world_of(world);
    // The accessor must match the world's type, so world_base8 on a 16-bit world is refused. With
    // a kept layout the base is the top row, which may not be the lowest address.
    if (w == nullptr || base == nullptr || w->type != type) return PF_Err_BAD_CALLBACK_PARAM;
    *base = reinterpret_cast<Pixel*>(w->stored.empty() ? reinterpret_cast<std::uint8_t*>(w->pixels.data())
                                                       : w->stored.data() + w->stored_row0);
    return PF_Err_NONE;
  }
  static PF_Err world_base8(AEGP_WorldH world, PF_Pixel8** base) {
    return world_base(world, AEGP_WorldType_8, base);
  }
  static PF_Err world_base16(AEGP_WorldH world, PF_Pixel16** base) {
    return world_base(world, AEGP_WorldType_16, base);
  }
  static PF_Err world_base32(AEGP_WorldH world, PF_PixelFloat** base) {
    return world_base(world, AEGP_WorldType_32, base);
  }

  static PF_Err world_fill_out(AEGP_WorldH world, PF_EffectWorld* pf) {
    std::lock_guard lock(h().mutex_);
    aegp_world* w = world_of(world);
    if (w == nullptr || pf == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
    *pf = PF_EffectWorld{};
    // Points into the pixel vector, or into the stored copy at its top row. In the stored case row
    // bytes may be negative.
    pf->data = w->pixels.data();
    pf->width = w->width;
    pf->height = w->height;
    pf->rowbytes = static_cast<A_long>(w->width * pixel_bytes(w->type));
    if (!w->stored.empty()) {
      pf->data = w->stored.data() + w->stored_row0;
      pf->rowbytes = w->stored_row_bytes;
    }
    pf->extent_hint = {0, 0, w->width, w->height};
    // 16-bit and float worlds both carry the deep flag, so the record alone does not tell them
    // apart.
    pf->world_flags = w->type == AEGP_WorldType_8 ? 0 : PF_WorldFlag_DEEP;
    return PF_Err_NONE;
  }

  // ---- AEGP items, render options, rendering and colour settings ---------------------
  static inline char active_item_token;
  // Likewise, its address is the handle of the single view.
  static inline char view_token;
  struct options_token {
    host::instance_state* instance;
  };
  struct receipt_token {
    aegp_world* world;
  };

  static PF_Err get_active_item(AEGP_ItemH* item) {
    if (item == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
    *item = h().active_item_ ? reinterpret_cast<AEGP_ItemH>(&active_item_token) : nullptr;
    return PF_Err_NONE;
  }

  static PF_Err get_item_mru_view(AEGP_ItemH item, AEGP_ItemViewP* view) {
    // Only the active item's handle is accepted, and anything else counts as misuse.
    if (view == nullptr || item != reinterpret_cast<AEGP_ItemH>(&active_item_token)) {
      ++h().misuse_;
      return PF_Err_BAD_CALLBACK_PARAM;
    }
    *view = reinterpret_cast<AEGP_ItemViewP>(&view_token);
    return PF_Err_NONE;
  }

  static PF_Err new_options_upstream(AEGP_PluginID, AEGP_EffectRefH effect,
                                     AEGP_LayerRenderOptionsH* options) {
    std::lock_guard lock(h().mutex_);
    auto* e = reinterpret_cast<effect_token*>(effect);
    if (options == nullptr || effects.count(e) == 0) {
      ++h().misuse_;
      return PF_Err_BAD_CALLBACK_PARAM;
    }
    // The options are tied to the effect's instance, and render_and_checkout renders that
    // instance's current frame.
    auto* token = new options_token{e->instance};
    h().render_options_.insert(token);
    *options = reinterpret_cast<AEGP_LayerRenderOptionsH>(token);
    return PF_Err_NONE;
  }

  static PF_Err dispose_options(AEGP_LayerRenderOptionsH options) {
    std::lock_guard lock(h().mutex_);
    auto* token = reinterpret_cast<options_token*>(options);
    if (h().render_options_.erase(token) == 0) {
      ++h().misuse_;
      return PF_Err_BAD_CALLBACK_PARAM;
    }
    delete token;
    return PF_Err_NONE;
  }

  // Renders the layer at the current time: the instance's current frame, in a world of
  // its depth that the receipt owns.
  static PF_Err render_and_checkout(AEGP_LayerRenderOptionsH options, AEGP_RenderSuiteCancelFunc, void*,
                                    AEGP_FrameReceiptH* receipt) {
    host& self = h();
    std::lock_guard lock(self.mutex_);
    auto* token = reinterpret_cast<options_token*>(options);
    if (receipt == nullptr || self.render_options_.count(token) == 0) {
      ++self.misuse_;
      return PF_Err_BAD_CALLBACK_PARAM;
    }
    // Read under the lock. A null frame is a time with nothing to render.
    world* frame = token->instance->current_frame;
    if (frame == nullptr) return PF_Err_INVALID_CALLBACK;  // nothing to render at this time
    auto w = std::make_unique<aegp_world>();
    w->made_in = host::command_in_progress();
    // Maps the frame's depth to a world type: 32 for float, 16 for 16-bit, otherwise 8.
    w->type = frame->pixel_depth() == depth::bits32   ? AEGP_WorldType_32
              : frame->pixel_depth() == depth::bits16 ? AEGP_WorldType_16
                                                      : AEGP_WorldType_8;
    w->width = frame->width();
    w->height = frame->height();
    PF_EffectWorld layout{};
    std::size_t row0 = 0;
    std::vector<std::uint8_t> bytes = copy_frame(*frame, layout, row0);
    // With a kept layout, the world uses the frame's padding, stride sign and top-row offset. An
    // empty frame still gets one byte, so its base is non-null.
    if (self.keep_frame_layout_) {
      w->stored = std::move(bytes);
      w->stored_row_bytes = layout.rowbytes;
      w->stored_row0 = row0;
      if (w->stored.empty()) w->stored.resize(1);
    } else {
      // Otherwise the packed bytes go into the start of the float-sized pixel vector. An 8-bit
      // frame of w by h fills 4 w h of its 16 w h bytes.
      w->pixels.resize(static_cast<std::size_t>(w->width) * w->height);
      if (!bytes.empty()) std::memcpy(w->pixels.data(), bytes.data(), bytes.size());
    }
    // The receipt refers to the world, and the world stays owned by aegp_worlds_, so checking the
    // receipt in needs only to invalidate the world.
    auto* r = new receipt_token{w.get()};
    self.live_aegp_worlds_.insert(w.get());
    self.aegp_worlds_.push_back(std::move(w));
    self.receipts_.insert(r);
    ++self.receipts_made_;
    *receipt = reinterpret_cast<AEGP_FrameReceiptH>(r);
    return PF_Err_NONE;
  }

  static PF_Err checkin_frame(AEGP_FrameReceiptH receipt) {
    std::lock_guard lock(h().mutex_);
    auto* r = reinterpret_cast<receipt_token*>(receipt);
    // An unknown receipt, or one checked in twice, counts as misuse.
    if (h().receipts_.erase(r) == 0) {
      ++h().misuse_;
      return PF_Err_BAD_CALLBACK_PARAM;
    }
    // The receipt's world handle stops being valid here, even if the effect still holds it.
    h().live_aegp_worlds_.erase(r->world);
    delete r;
    return PF_Err_NONE;
  }

  static PF_Err receipt_world(AEGP_FrameReceiptH receipt, AEGP_WorldH* world) {
    std::lock_guard lock(h().mutex_);
    auto* r = reinterpret_cast<receipt_token*>(receipt);
    if (world == nullptr || h().receipts_.count(r) == 0) {
      ++h().misuse_;
      return PF_Err_BAD_CALLBACK_PARAM;
    }
    *world = reinterpret_cast<AEGP_WorldH>(r->world);
    return PF_Err_NONE;
  }

  static PF_Err xform_working_to_view(AEGP_ItemViewP view, AEGP_WorldH src, AEGP_WorldH dst) {
    std::lock_guard lock(h().mutex_);
    aegp_world* from = world_of(src);
    aegp_world* to = world_of(dst);
    // A wrong view is counted here once; an unknown world is counted again by world_of.
    if (view != reinterpret_cast<AEGP_ItemViewP>(&view_token)) ++h().misuse_;
    // Both worlds must be live and share type, width and height. A copy onto the same world is
    // allowed.
    if (from == nullptr || to == nullptr || view != reinterpret_cast<AEGP_ItemViewP>(&view_token) ||
        from->type != to->type || from->width != to->width || from->height != to->height) {
      return PF_Err_BAD_CALLBACK_PARAM;
    }
    h().xform_calls_.push_back({from->type, from->width, from->height});
    // Copies only the pixel vector, so a world holding a kept frame layout keeps its stored bytes.
    if (from != to) to->pixels = from->pixels;
    // Without a view transform the result is a plain copy.
    if (h().view_has_transform_) host::display_transform(*to);
    return PF_Err_NONE;
  }

  static PF_Err view_has_xform(AEGP_ItemViewP view, A_Boolean* has) {
    if (has == nullptr || view != reinterpret_cast<AEGP_ItemViewP>(&view_token)) {
      ++h().misuse_;
      return PF_Err_BAD_CALLBACK_PARAM;
    }
    *has = h().view_has_transform_ ? 1 : 0;
    return PF_Err_NONE;
  }

  // Aggregate initialisation fills each suite's function pointers in declaration order, and any
  // members not listed are left null.
  static inline AEGP_ItemSuite13 item_suite{get_active_item, get_item_mru_view};
  static inline AEGP_LayerRenderOptionsSuite2 render_options_suite{new_options_upstream, dispose_options};
  static inline AEGP_RenderSuite5 render_suite5{checkin_frame, receipt_world};
  static inline AEGP_RenderSuite8 render_suite8{render_and_checkout, checkin_frame, receipt_world};
  static inline PF_ColorSettingsSuite3 color_settings_suite{xform_working_to_view, view_has_xform};

  // ---- the broker ---------------------------------------------------------------------
  static inline PF_HandleSuite2 handle_suite{new_handle,     lock_handle, unlock_handle,
                                             dispose_handle, handle_size, resize_handle};
  static inline PF_ANSICallbacksSuite1 ansi_suite{ansi_sprintf, ansi_strcpy};
  static inline PF_EffectUISuite1 effect_ui_suite{set_options_button_name};
  static inline PF_ParamUtilsSuite3 param_utils_suite{update_param_ui};
  static inline AEGP_PFInterfaceSuite1 pf_interface_suite{get_new_effect};
  // In Premiere mode the interface suite is offered, but its effect getter is null.
  static inline AEGP_PFInterfaceSuite1 pf_interface_without_effects{nullptr};
  static inline AEGP_WorldSuite3 world_suite{world_new,    world_dispose,   world_type,
                                             world_size,   world_row_bytes, world_base8,
                                             world_base16, world_base32,    world_fill_out};
  static inline AEGP_EffectSuite1 effect_suite1{dispose_effect};
  static inline AEGP_EffectSuite2 effect_suite2{dispose_effect};
  static inline AEGP_StreamSuite7 stream_suite7{get_stream, dispose_stream, set_stream_value};
  static inline AEGP_StreamSuite9 stream_suite9{get_stream, dispose_stream, set_stream_value};
  static inline AEGP_DynamicStreamSuite5 dynamic_stream_suite{set_dynamic_flag};
  static inline PF_WorldSuite2 pf_world_suite{pf_new_world, dispose_world, get_pixel_format};

  // Suites above the Premiere check are offered in both modes; those below it only outside
  // Premiere mode. For example, in Premiere mode a request for the AEGP world suite version 3
  // returns null.
  static const void* table(const std::string& name, int version, host_mode mode) {
    const bool premiere = mode == host_mode::premiere;
    if (name == kPFHandleSuite && version == kPFHandleSuiteVersion2) return &handle_suite;
    if (name == kPFANSISuite && version == kPFANSISuiteVersion1) return &ansi_suite;
    if (name == kPFParamUtilsSuite && version == kPFParamUtilsSuiteVersion3) {
      return &param_utils_suite;
    }
    if (name == kAEGPPFInterfaceSuite && version == kAEGPPFInterfaceSuiteVersion1) {
      return premiere ? &pf_interface_without_effects : &pf_interface_suite;
    }
    if (name == kPFWorldSuite && version == kPFWorldSuiteVersion2) return &pf_world_suite;
    if (premiere) return nullptr;
    if (name == kPFEffectUISuite && version == kPFEffectUISuiteVersion1) return &effect_ui_suite;
    if (name == kAEGPWorldSuite && version == kAEGPWorldSuiteVersion3) return &world_suite;
    if (name == kAEGPEffectSuite && version == kAEGPEffectSuiteVersion1) return &effect_suite1;
    if (name == kAEGPEffectSuite && version == kAEGPEffectSuiteVersion2) return &effect_suite2;
    if (name == kAEGPStreamSuite && version == kAEGPStreamSuiteVersion7) return &stream_suite7;
    if (name == kAEGPStreamSuite && version == kAEGPStreamSuiteVersion9) return &stream_suite9;
    if (name == kAEGPDynamicStreamSuite && version == kAEGPDynamicStreamSuiteVersion5) {
      return &dynamic_stream_suite;
    }
    if (name == kAEGPItemSuite && version == kAEGPItemSuiteVersion13) return &item_suite;
    if (name == kAEGPLayerRenderOptionsSuite && version == kAEGPLayerRenderOptionsSuiteVersion2) {
      return &render_options_suite;
    }
    if (name == kAEGPRenderSuite && version == kAEGPRenderSuiteVersion5) return &render_suite5;
    if (name == kAEGPRenderSuite && version == kAEGPRenderSuiteVersion8) return &render_suite8;
    if (name == kPFColorSettingsSuite && version == kPFColorSettingsSuiteVersion3) {
      return &color_settings_suite;
    }
    return nullptr;
  }

  static SPErr acquire_suite(const char* name, std::int32_t version, const void** suite) {
    if (suite == nullptr || name == nullptr) return kSPSuiteNotFoundError;
    *suite = nullptr;
    host& self = h();
    {
      std::lock_guard lock(self.mutex_);
      // Every request is counted, including those that are refused.
      ++self.asked_[{name, version}];
      // A suite the test withheld is reported as not found even when the table has it.
      if (self.withheld_.count({name, version}) != 0) return kSPSuiteNotFoundError;
      const void* t = table(name, version, self.mode_);
      if (t == nullptr) return kSPSuiteNotFoundError;
      // Counted only when the suite is given out, so release_suite can bring it back to zero.
      ++self.acquired_[{name, version}];
      *suite = t;
    }
    // Reached after the lock scope has ended, once the suite pointer is set.
    self.reach(host::point::suite_acquired);
    return kSPNoError;
  }

  static SPErr release_suite(const char* name, std::int32_t version) {
    std::lock_guard lock(h().mutex_);
    // Decrements without checking. A release without a matching acquire drives the count below
    // zero, where tests can see it.
    --h().acquired_[{name, version}];
    return kSPNoError;
  }

  // The broker's acquire and release, in that order.
  static inline SPBasicSuite broker{acquire_suite, release_suite};
  // Positional: the 8-bit iterator, new and dispose world, the ANSI pair, then the 16-bit
  // iterator.
  static inline PF_UtilCallbacks utils{
      iterate8, new_world, dispose_world, {ansi_sprintf, ansi_strcpy}, iterate16};
};

// Positional order of the six interact callbacks: checkout and checkin, add_param, abort,
// progress, then UI registration.
PF_InteractCallbacks callbacks::interact() {
  return {sim::checkout_param, sim::checkin_param, sim::add_param,
          sim::abort,          sim::progress,      sim::register_ui};
}

PF_UtilCallbacks* callbacks::utils() { return &sim::utils; }

SPBasicSuite* callbacks::broker() { return &sim::broker; }

// Lets the host hand the effect a handle pre-filled with given bytes. *handle is the data pointer,
// and empty bytes leave it unallocated.
PF_Handle callbacks::new_handle_with(const std::vector<std::uint8_t>& bytes) {
  PF_Handle handle = sim::new_handle(bytes.size());
  if (!bytes.empty()) std::memcpy(*handle, bytes.data(), bytes.size());
  return handle;
}

// Disposes through the same checks as the suite, so an unknown handle counts as misuse.
void callbacks::dispose_handle(PF_Handle handle) { sim::dispose_handle(handle); }

// Sets only the calling thread's copy, so it must run on the thread that will call the iterators.
void callbacks::set_iterate_threads(int threads) { sim::iterate_threads = threads; }

}  // namespace aex_sim
