// The editor bundle's test hooks: the shipped adapter and product, whose editor opens in a
// window system without a display (each window's content draws into an image and takes
// synthetic events). The test installs a step function that runs on every pump of the
// editor's event loop and drives the editor through the functions below, which the bundle
// exports under these names (reach them with dlsym on the loaded bundle).
#pragma once

extern "C" {

// Called on every pump of the window system's events while a window is open; pump counts
// from 1 for each dialog.
typedef void (*aex_editor_step_fn)(void* context, int pump);

// Installs the headless window system, the scripted file dialog and an alert responder that
// answers every alert with its default button; step (may be null) runs on every pump.
typedef void (*aex_editor_drive_fn)(aex_editor_step_fn step, void* context);
// The title of the last window opened; empty before the first.
typedef const char* (*aex_editor_title_fn)();
// 1 while the editor's view is open.
typedef int (*aex_editor_is_open_fn)();
// Closes the editor's window as its close box would.
typedef void (*aex_editor_close_fn)();
// Drags the handle of the slider bound to the named parameter by dx points; 0 when the
// editor shows no such slider.
typedef int (*aex_editor_drag_slider_fn)(const char* parameter, double dx);
// Queues path as the file dialog's next answer and presses the load button of slot
// (0 to 4); 0 when there is no such button.
typedef int (*aex_editor_load_lut_fn)(int slot, const char* path);
// Previews rendered for the open editor since the last drive call, and the alerts answered.
typedef int (*aex_editor_count_fn)();
// Pixel (0, 0) of the last preview (a, r, g, b) as rendered, and as the editor's image
// preview shows it after the host's monitor conversion; 1 when the host converted it, 0
// when it did not, -1 before the first preview.
typedef int (*aex_editor_preview_pixel_fn)(float* rendered, float* shown);
// The size of the last preview; 0 before the first.
typedef int (*aex_editor_preview_size_fn)(long long* width, long long* height);
// The last preview's pixels as rendered, four floats a, r, g, b per pixel, top row first,
// written into argb when capacity (in pixels) holds them all; returns the pixel count, 0
// before the first preview.
typedef long long (*aex_editor_preview_pixels_fn)(float* argb, long long capacity);
// The product's per-pixel operation (its current table) on one pixel a, r, g, b; 0 when
// there is no product.
typedef int (*aex_editor_process_fn)(long long x, long long y, const float* in, float* out);
// While fail is non-zero, the windows the editor opens have no content view, so that the
// view does not open in them (until the next drive call).
typedef void (*aex_editor_fail_open_fn)(int fail);
// Sets the named continuous parameter of the product made last as the editor's controls
// do (not from the host); 0 when there is no such product or parameter.
typedef int (*aex_editor_set_value_fn)(const char* parameter, double value);
// While fail is non-zero (until the next drive call): the product throws when a rendered
// preview reaches it (aex_editor_fail_preview), from its per-pixel operation for pixel
// (0, 1) of every frame and preview (aex_editor_fail_pixel), or from its idle step in the
// editor's loop (aex_editor_fail_idle).
typedef void (*aex_editor_fail_fn)(int fail);
// While code is non-zero (until the next drive call): the product throws code, an integer,
// when a rendered preview reaches it, as the SDK's suite handler throws its error code from
// a host call the editor makes (a suite the host does not give).
typedef void (*aex_editor_throw_fn)(int code);
// Runs, until replaced (null removes it), when a frame's set-up (event 5) or a rendered frame
// (event 6) reaches the product, a preview's not: on the frame's thread, for the set-up
// before the product mixes, for the rendered frame after the product took its view from the
// component and before it asks the view whether it is open. `event` is that number.
typedef void (*aex_editor_frame_hook_fn)(void* context, int event);
typedef void (*aex_editor_on_frame_fn)(aex_editor_frame_hook_fn hook, void* context);
// 1 while the product's host has a change marked that the editor's preview has not shown.
// Any thread.
// 1 while a modal session of the editor's window system runs, while the last window opened
// is shown, and while the editor still holds the last window opened (it has not let it go).
typedef int (*aex_editor_state_fn)();
}

#define AEX_EDITOR_DRIVE "aex_editor_drive"
#define AEX_EDITOR_TITLE "aex_editor_title"
#define AEX_EDITOR_IS_OPEN "aex_editor_is_open"
#define AEX_EDITOR_CLOSE "aex_editor_close"
#define AEX_EDITOR_DRAG_SLIDER "aex_editor_drag_slider"
#define AEX_EDITOR_LOAD_LUT "aex_editor_load_lut"
#define AEX_EDITOR_PREVIEWS "aex_editor_previews"
#define AEX_EDITOR_ALERTS "aex_editor_alerts"
#define AEX_EDITOR_PREVIEW_PIXEL "aex_editor_preview_pixel"
#define AEX_EDITOR_PREVIEW_SIZE "aex_editor_preview_size"
#define AEX_EDITOR_FAIL_OPEN "aex_editor_fail_open"
#define AEX_EDITOR_PREVIEW_PIXELS "aex_editor_preview_pixels"
#define AEX_EDITOR_PROCESS "aex_editor_process"
#define AEX_EDITOR_SET_VALUE "aex_editor_set_value"
#define AEX_EDITOR_FAIL_PREVIEW "aex_editor_fail_preview"
#define AEX_EDITOR_THROW_IN_PREVIEW "aex_editor_throw_in_preview"
#define AEX_EDITOR_FAIL_PIXEL "aex_editor_fail_pixel"
#define AEX_EDITOR_IN_SESSION "aex_editor_in_session"
#define AEX_EDITOR_WINDOW_SHOWN "aex_editor_window_shown"
#define AEX_EDITOR_WINDOW_HELD "aex_editor_window_held"
#define AEX_EDITOR_FAIL_IDLE "aex_editor_fail_idle"
#define AEX_EDITOR_ON_FRAME "aex_editor_on_frame"
#define AEX_EDITOR_PREVIEW_PENDING "aex_editor_preview_pending"

// The editor in a real window on the display the process has (DISPLAY), for the tests that
// play the user through the X server.
extern "C" {
// Gives the editor the platform's window system back (no headless one, no step function),
// keeps the scripted file dialog and the alert responder of aex_editor_drive, and forgets the
// host window an earlier session remembered (it belonged to an earlier display).
typedef void (*aex_editor_use_display_fn)();
// The slider bound to the named parameter as the editor's thread last saw it, sampled on
// every pass of the dialog's loop: its handle's centre in window coordinates, whether a drag
// of it is under way and its value. 1 when the editor showed that slider at the last pass of
// its loop since aex_editor_use_display, else 0 (nothing is written then). The sample of a
// session's last pass stays after the session.
typedef int (*aex_editor_slider_sample_fn)(const char* parameter, double* x, double* y, int* editing,
                                           float* value);
}

#define AEX_EDITOR_USE_DISPLAY "aex_editor_use_display"
#define AEX_EDITOR_SLIDER_SAMPLE "aex_editor_slider_sample"

// The whole editor as the editor's thread last saw it, for the tests that close it while
// something is under way in it; positions in window coordinates.
extern "C" {
struct aex_editor_view_sample {
  int open;                    // the editor shows LUT 1's slider and buttons
  double grip_x, grip_y;       // the centre of LUT 1's intensity slider's handle
  double enable_x, enable_y;   // the centre of LUT 1's on/off button
  double load_x, load_y;       // the centre of LUT 1's load button
  double menu_x, menu_y;       // the preset menu's arrow
  int editing;                 // the view's is_editing: a control is pressed or dragged
  float intensity;             // LUT 1's intensity as its slider shows it
  int tooltip;                 // a tooltip shows
  int popup;                   // a popup (the preset menu) is open
};
// Writes the last sample, taken on every pass of the dialog's loop; all zero when no editor
// was seen since aex_editor_use_display or aex_editor_forget_view.
typedef void (*aex_editor_view_sample_fn)(aex_editor_view_sample* sample);
// Forgets the last sample.
typedef void (*aex_editor_forget_view_fn)();
// While on is non-zero (until aex_editor_use_display), alerts and file selectors show as the
// platform's panels on the display, answered by the user, instead of the scripted answers.
typedef void (*aex_editor_show_panels_fn)(int on);
// Has the editor's thread ask, on its next pass, a question with a confirming default
// button and a cancelling one; the answer: 1 confirmed, 0 not, -1 not answered yet.
typedef void (*aex_editor_ask_fn)();
typedef int (*aex_editor_answer_fn)();
// Moves the toolkit's clock (that timers and tooltip delays run on) on by ms; it runs with
// the steady clock again from aex_editor_use_display on.
typedef void (*aex_editor_advance_clock_fn)(long long ms);
}

#define AEX_EDITOR_VIEW_SAMPLE "aex_editor_view_sample"
#define AEX_EDITOR_FORGET_VIEW "aex_editor_forget_view"
#define AEX_EDITOR_SHOW_PANELS "aex_editor_show_panels"
#define AEX_EDITOR_ASK "aex_editor_ask"
#define AEX_EDITOR_ANSWER "aex_editor_answer"
#define AEX_EDITOR_ADVANCE_CLOCK "aex_editor_advance_clock"

// The editor's display and its window, for the tests of a display that resets between
// sessions or goes away during one. Each function marked "editor's thread" may be called only
// from a pass function.
extern "C" {
// Runs on the editor's thread on every pass of the dialog's loop, after the samples.
typedef void (*aex_editor_pass_fn)(void* context);
// Calls pass (null: nothing) on every pass from now on; aex_editor_use_display stops it.
typedef void (*aex_editor_each_pass_fn)(aex_editor_pass_fn pass, void* context);
// Editor's thread: the content size of the editor's window as its display reports it, and
// the size of the editor's layout (its frame); 1 while the editor shows, else 0 (nothing is
// written then).
typedef int (*aex_editor_sizes_fn)(double* window_width, double* window_height, double* layout_width,
                                   double* layout_height);
// Editor's thread: closes the editor's window as its close box would.
typedef void (*aex_editor_close_window_fn)();
// Editor's thread: gives the editor's window another mouse cursor, a request that the window
// system sends to the display at once.
typedef void (*aex_editor_change_cursor_fn)();
}

#define AEX_EDITOR_EACH_PASS "aex_editor_each_pass"
#define AEX_EDITOR_SIZES "aex_editor_sizes"
#define AEX_EDITOR_CLOSE_WINDOW "aex_editor_close_window"
#define AEX_EDITOR_CHANGE_CURSOR "aex_editor_change_cursor"
