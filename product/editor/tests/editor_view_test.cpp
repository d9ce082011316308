// The editor view with a real product component, opened in a headless window and driven
// with synthetic mouse events.
#include "editor_scene.h"
#include "editor_test_support.h"

#include <kv1/iutils.h>
#include <kv1/lut_reader.h>
#include <kv1/parameter.h>
#include <kv1/sys/user_defaults.h>
#include <kv1/widgets.h>

#include <vstgui/lib/cframe.h>
#include <vstgui/lib/controls/cswitch.h>
#include <vstgui/lib/controls/ctextlabel.h>
#include <vstgui/lib/cscrollview.h>

#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <functional>
#include <set>
#include <stdexcept>

namespace kv1 {
namespace {

using namespace VSTGUI;
using test::lut_fixture;

// Built during static initialisation, before any fixture or test runs, so the settings store and
// home folder, which the utilities read from the environment on first use, point into one
// temporary folder for the whole program; the folder is removed when the program ends.
test::settings_folder settings;

// Each test gets a fresh headless desktop, a hosted component and an alert responder that records
// every request; the editor itself opens only when a test calls open().
struct EditorTest : ::testing::Test, test::headless_desktop, test::hosted_editor<> {
  // Every alert request the responder received, in order; tests clear it before each case they
  // check.
  std::vector<sys::alert_request> alerts;
  // What the responder returns for every alert; for the Premiere warning, true means plain OK and
  // false means "OK and don't show again".
  bool alert_answer = true;
  // Safe to read here because the settings object above was built before any fixture exists; each
  // test writes its cube files under this folder.
  std::string folder = settings.path + "/luts";

  // A 2560 x 1440 screen by default; a test that needs another size tears down and calls the
  // two-argument SetUp itself.
  void SetUp() override { SetUp(2560, 1440); }
  // The order matters: the window system, artwork, file chooser and screen must be installed
  // before the component starts, so that its view and windows find them.
  void SetUp(double sw, double sh) {
    install_desktop(sw, sh);
    sys::set_alert_responder([this](const sys::alert_request& r) {
      alerts.push_back(r);
      return alert_answer;
    });
    // Clears the stored choice for the Premiere warning, so every test starts with the key absent,
    // and therefore with the warning switched on.
    iutils::get_instance()->del_bytes(ppro_warning_key);
    std::filesystem::create_directories(folder);
    start_component();
  }
  // Runs in reverse order: stopping the component closes the editor while the window system is
  // still installed, and only then is the desktop removed.
  void TearDown() override {
    stop_component();
    remove_desktop();
  }
  void open() {
    // Fails the test with the message from open_editor, which names the step that went wrong.
    ASSERT_TRUE(test::open_editor(*component, view, w));
  }
  // The headless view of the window created last; after open() this is the editor's window, where
  // synthetic events go and which holds the drawn image.
  HeadlessView& native() { return system.last->view; }
  // A control's centre (or a point given in its own coordinates) in frame coordinates.
  CPoint at(CView* v, CPoint local = CPoint(-1, -1)) {
    // Without a point, the centre of the control's rectangle is used; with one, the point is an
    // offset from the rectangle's top-left. For example, CPoint(5, 12) lands 5 points right of and
    // 12 below that corner.
    CPoint p = local.x < 0 ? v->getViewSize().getCenter() : v->getViewSize().getTopLeft() + local;
    v->localToFrame(p);
    return p;
  }
  // A left click by default; the reset tests pass kRButton or kLButton | kAlt instead.
  void click(CView* v, const CButtonState& buttons = kLButton) { native().click(at(v), buttons); }
  // Drags a slider's handle by dx points.
  void drag(CSlider* s, CCoord dx) {
    // The drag starts at the handle's centre, not the control's centre, so the handle is grabbed
    // rather than the track; it is then moved horizontally by dx.
    CPoint grip = s->getHandleRect().getCenter();
    s->localToFrame(grip);
    native().drag(grip, grip + CPoint(dx, 0), 4);
  }
  float value(const std::string& name) { return test::param_number(*component, name); }
  // Sets the value through the component's parameter, as a host would, without touching any
  // control.
  void set_from_host(const std::string& name, float v) { test::set_param(*component, name, v); }
  std::string write_lut(const std::string& name, const std::string& text) {
    const std::string path = folder + "/" + name;
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // its path is returned.
    std::ofstream(path) << text;
    return path;
  }
  // A 2-point cube that inverts every colour.
  std::string inverting_lut(const std::string& name) {
    // Red changes fastest across the eight entries, and each entry is one minus its grid corner:
    // the corner (0,0,0) maps to 1 1 1 and (1,0,0) to 0 1 1. Between corners the table gives 1 -
    // x, so 0.25 becomes 0.75.
    return write_lut(name, "LUT_3D_SIZE 2\n1 1 1\n0 1 1\n1 0 1\n0 0 1\n1 1 0\n0 1 0\n1 0 0\n0 0 0\n");
  }
  // The answer has to be queued before idle(), because the click only records the request and
  // idle() is what opens the dialog.
  void load_through_dialog(std::size_t slot, const std::string& path) {
    files.answer({path});
    click(view->control<control_kind::load_button>(slot));
    view->idle();
  }
  void write_png(const std::string& name) {
    // Draws the whole frame first, so the picture shows the current state of every control.
    native().renderAll();
    EXPECT_TRUE(native().writePNG(std::string(EDITOR_PNG_DIR) + "/" + name));
  }
};

// Every text label and text field of the frame, in tree order.
void collect_texts(CView* v, std::vector<std::string>& out) {
  // CTextEdit derives from CTextLabel, so text fields are collected too; containers are walked
  // depth first.
  if (auto* label = dynamic_cast<CTextLabel*>(v)) out.push_back(label->getText().getString());
  if (CViewContainer* c = v->asViewContainer())
    for (uint32_t i = 0; i < c->getNbViews(); ++i) collect_texts(c->getView(i), out);
}

TEST_F(EditorTest, OpensWithEveryBoundControlTaggedWithItsParameter) {
  open();
  // All five solo buttons share this single tag, the tag of the Solo Selector parameter.
  const uid solo = component->get_parameter("Solo Selector")->get_uid();
  for (std::size_t i = 0; i < 5; ++i) {
    const std::string n = "LUT " + std::to_string(i + 1);
    // A load button and the name field of the same slot carry the same tag.
    EXPECT_EQ(uint32_t(view->control<control_kind::load_button>(i)->getTag()), load_button_tags[i].value());
    EXPECT_EQ(uint32_t(view->control<control_kind::name_field>(i)->getTag()), load_button_tags[i].value());
    EXPECT_EQ(load_button_tags[i], uid(n));
    // The tag matches the uid of "LUT n", yet no parameter owns it, so a load click never reaches
    // a parameter.
    EXPECT_EQ(component->get_parameter(load_button_tags[i]), nullptr) << "a load tag names no parameter";
    EXPECT_EQ(uint32_t(view->control<control_kind::intensity_slider>(i)->getTag()),
              uid(n + " Intensity").value());
    EXPECT_EQ(uint32_t(view->control<control_kind::enable_button>(i)->getTag()), uid(n + " Enabled").value());
    EXPECT_EQ(uint32_t(view->control<control_kind::mix_switch>(i)->getTag()), uid(n + " Mix Mode").value());
    EXPECT_EQ(uint32_t(view->control<control_kind::solo_button>(i)->getTag()), solo.value());
    EXPECT_TRUE(view->control<control_kind::name_field>(i)->isReadOnly());
    // Slots 4 and 5 (indices 3 and 4) can go down to -150; the first three stop at 0.
    EXPECT_EQ(view->control<control_kind::intensity_slider>(i)->getMin(), i >= 3 ? -150.f : 0.f);
    EXPECT_EQ(view->control<control_kind::intensity_slider>(i)->getMax(), 150.f);
    EXPECT_EQ(view->control<control_kind::intensity_slider>(i)->getDefaultValue(), 100.f);
    // update_controls gave every control its parameter's value.
    EXPECT_EQ(view->control<control_kind::intensity_slider>(i)->getValue(), 100.f);
    EXPECT_EQ(view->control<control_kind::enable_button>(i)->getValue(), 1.f);
    // The switch shows 1 - Mix Mode: the default mode 0 reads as switch value 1.
    EXPECT_EQ(view->control<control_kind::mix_switch>(i)->getValue(), 1.f) << "Mix Mode 0 shows the sum side";
    EXPECT_EQ(view->control<control_kind::solo_button>(i)->getValue(), 0.f);
    EXPECT_EQ(view->control<control_kind::name_field>(i)->getText(), "") << "an empty slot shows no name";
  }
  EXPECT_EQ(uint32_t(view->control<control_kind::boost_slider>()->getTag()),
            uid(std::string_view("Boost Skin Tones")).value());
  // This default comes from the toolkit; a right-click reset lands on it.
  EXPECT_EQ(view->control<control_kind::boost_slider>()->getDefaultValue(), 0.5f);
  EXPECT_EQ(view->control<control_kind::hue_slider>()->getMin(), -100.f);
  EXPECT_EQ(view->control<control_kind::protect_slider>()->getMax(), 100.f);
  // Alt is the modifier that resets a control to its default, which is why an Alt+left click
  // resets in the same way as a right click.
  EXPECT_EQ(CControl::kDefaultValueModifier, kAlt);
  EXPECT_EQ(w->ns_window()->frame().getWidth(), 2304);
}

TEST_F(EditorTest, WritesPicturesOfTheEditorInEnglishAndGerman) {
  // Rebuilds the fixture for a 1920 x 1080 screen; the LUT is loaded straight into the component
  // before the editor opens, so the name field is already filled when the view is created.
  TearDown();
  SetUp(1920, 1080);
  component->load_lut(lut_fixture("two_point.cube"), 0);
  open();
  set_from_host("LUT 4 Intensity", -42);
  set_from_host("Boost Skin Tones", 25);
  set_from_host("LUT 2 Enabled", 0);
  set_from_host("Solo Selector", 2);
  // Runs the view's idle pass after the host changes, before the image is drawn.
  view->idle();
  write_png("editor_en.png");
  std::vector<std::string> texts;
  collect_texts(view->frame, texts);
  EXPECT_NE(std::find(texts.begin(), texts.end(), "Protect Skin Tones"), texts.end());
  EXPECT_NE(std::find(texts.begin(), texts.end(), "two_point.cube"), texts.end());
  view->close();

  // The view takes the host's language when it opens, so the editor is closed and reopened for
  // German.
  host->language = language_german;
  open();
  view->idle();
  write_png("editor_de.png");
  // Scrolls the LUT column to its lower end for a second picture.
  view->lut_column->scrollTo(CPoint(0, 960));
  write_png("editor_de_bottom.png");
  EXPECT_GT(view->lut_column->getScrollOffset().y, 0) << "the column scrolls to its end";
  texts.clear();
  collect_texts(view->frame, texts);
  for (const char* german : {"Hauttöne Schützen", "Hauttöne Verstärken", "Farbton Haut"})
    EXPECT_NE(std::find(texts.begin(), texts.end(), german), texts.end()) << german;
  EXPECT_EQ(std::find(texts.begin(), texts.end(), "Protect Skin Tones"), texts.end());
  EXPECT_EQ(view->control<control_kind::name_field>(1)->getText(), "");
  uint32_t size = 0;
  // Asks for the tooltip's size first, then fills a buffer of that size; EXPECT_STREQ compares
  // only up to the first NUL.
  ASSERT_TRUE(view->control<control_kind::load_button>(0)->getAttributeSize(kCViewTooltipAttribute, size));
  std::string tip(size, '\0');
  view->control<control_kind::load_button>(0)->getAttribute(kCViewTooltipAttribute, size, tip.data(), size);
  EXPECT_STREQ(tip.c_str(), "Lädt eine LUT.");
}

// The view's fields beside the kind that names them, read afresh on every call.
struct field_row {
  control_kind kind;
  std::vector<CControl*> slots;  // five for the per-slot kinds, one for the single sliders
};
// Reads the view's public fields each time it is called, so a call after close() sees the emptied
// fields. It returns eleven rows: six per-slot kinds of five controls each and five single
// sliders, 35 controls in all.
std::vector<field_row> fields_of(const tavrin_ui& v) {
  const auto five = [](const auto& field) { return std::vector<CControl*>(field.begin(), field.end()); };
  return {{control_kind::load_button, five(v.load_buttons)},
          {control_kind::name_field, five(v.name_fields)},
          {control_kind::mix_switch, five(v.mix_switches)},
          {control_kind::enable_button, five(v.enable_buttons)},
          {control_kind::solo_button, five(v.solo_buttons)},
          {control_kind::intensity_slider, five(v.intensity_sliders)},
          {control_kind::master_average_slider, {v.master_average_slider}},
          {control_kind::master_all_slider, {v.master_all_slider}},
          {control_kind::protect_slider, {v.protect_slider}},
          {control_kind::boost_slider, {v.boost_slider}},
          {control_kind::hue_slider, {v.hue_slider}}};
}

TEST_F(EditorTest, EveryKindAndSlotReachesItsOwnControlInItsFieldUntilClose) {
  open();
  std::set<CControl*> seen;
  for (const field_row& row : fields_of(*view)) {
    for (std::size_t slot = 0; slot < row.slots.size(); ++slot) {
      // The run-time form of the lookup, taking the kind as an argument, checked against the field
      // that holds the control.
      CControl* c = view->control(row.kind, slot);
      ASSERT_NE(c, nullptr) << int(row.kind) << " slot " << slot;
      EXPECT_EQ(c, row.slots[slot]) << "the field holds the bound control, " << int(row.kind) << " slot "
                                    << slot;
      EXPECT_EQ(c->getFrame(), view->frame.get()) << "it is in the editor's frame";
      // A set insert fails on a duplicate, so two kinds or slots that resolve to one control are
      // caught.
      EXPECT_TRUE(seen.insert(c).second) << "bound once, " << int(row.kind) << " slot " << slot;
    }
    EXPECT_EQ(view->control(row.kind, row.slots.size()), nullptr) << "no slot past the last";
  }
  // 6 per-slot kinds × 5 slots + 5 single sliders = 35 distinct controls.
  EXPECT_EQ(seen.size(), 6u * 5u + 5u);

  // After close(), both the lookup and the fields must give null for every kind and slot.
  view->close();
  for (const field_row& row : fields_of(*view)) {
    for (std::size_t slot = 0; slot < row.slots.size(); ++slot) {
      EXPECT_EQ(view->control(row.kind, slot), nullptr) << int(row.kind) << " slot " << slot;
      EXPECT_EQ(row.slots[slot], nullptr) << "close empties the field, " << int(row.kind) << " slot " << slot;
    }
  }
}

// One bound slider: its parameter, and how the view reaches it.
struct slider_case {
  const char* parameter;
  std::function<CFancySlider*(tavrin_ui&)> control;
};

// The table of eleven cases is built once; each intensity lambda captures its slot index by value.
const std::vector<slider_case>& slider_cases() {
  static const std::vector<slider_case> cases = [] {
    std::vector<slider_case> c;
    static const char* intensity[] = {"LUT 1 Intensity", "LUT 2 Intensity", "LUT 3 Intensity",
                                      "LUT 4 Intensity", "LUT 5 Intensity"};
    for (std::size_t i = 0; i < 5; ++i)
      c.push_back({intensity[i], [i](tavrin_ui& v) { return v.control<control_kind::intensity_slider>(i); }});
    c.push_back(
        {"Master Average", [](tavrin_ui& v) { return v.control<control_kind::master_average_slider>(); }});
    c.push_back({"Master All", [](tavrin_ui& v) { return v.control<control_kind::master_all_slider>(); }});
    c.push_back(
        {"Protect Skin Tones", [](tavrin_ui& v) { return v.control<control_kind::protect_slider>(); }});
    c.push_back({"Boost Skin Tones", [](tavrin_ui& v) { return v.control<control_kind::boost_slider>(); }});
    c.push_back({"Skin Tone Hue", [](tavrin_ui& v) { return v.control<control_kind::hue_slider>(); }});
    return c;
  }();
  return cases;
}

TEST_F(EditorTest, EverySliderFollowsItsParameterAndBackWithUndoStates) {
  open();
  for (const slider_case& c : slider_cases()) {
    SCOPED_TRACE(c.parameter);
    CFancySlider* s = c.control(*view);
    ASSERT_NE(s, nullptr);
    // Parameter to control.
    set_from_host(c.parameter, 40);
    EXPECT_FLOAT_EQ(s->getValue(), 40);
    // Control to parameter: a drag is one edit with one undo state.
    const float range = s->getMax() - s->getMin();
    const double travel = s->getWidth() - s->getHandle()->getWidth();
    drag(s, 30);
    const float dragged = 40 + static_cast<float>(range * 30 / travel);
    EXPECT_NEAR(s->getValue(), dragged, 1e-3);
    EXPECT_FLOAT_EQ(value(c.parameter), s->getValue());
    // The last change the host heard about must be this slider's own parameter.
    EXPECT_EQ(host->changed.back(), uid(c.parameter));
    // The whole drag is a single undo step, so one undo returns to 40 and one redo restores the
    // dragged value.
    component->undo();
    EXPECT_FLOAT_EQ(value(c.parameter), 40);
    EXPECT_FLOAT_EQ(s->getValue(), 40) << "undo moves the control back";
    component->redo();
    EXPECT_NEAR(s->getValue(), dragged, 1e-3);
  }
}

TEST_F(EditorTest, SliderHandlesMeetTheTrackEndsAndTheReadOut) {
  open();
  for (const slider_case& c : slider_cases()) {
    SCOPED_TRACE(c.parameter);
    CFancySlider* s = c.control(*view);
    const CRect track = CFancySlider::trackRect(s->getViewSize());
    // At the minimum and the maximum, the handle's centre sits exactly on the track's left and
    // right ends.
    s->setValue(s->getMin());
    EXPECT_DOUBLE_EQ(s->getHandleRect().getCenter().x, track.left);
    s->setValue(s->getMax());
    EXPECT_DOUBLE_EQ(s->getHandleRect().getCenter().x, track.right);
    // The handle (24 high, 13 below the top) is centred on the 4-point track.
    EXPECT_DOUBLE_EQ(s->getHandleRect().getCenter().y, track.top + 2);
  }
}

TEST_F(EditorTest, RightClickResetsSlidersAndAltClickToo) {
  open();
  set_from_host("LUT 2 Intensity", 30);
  // A right click resets LUT 2's intensity to its default of 100.
  click(view->control<control_kind::intensity_slider>(1), kRButton);
  EXPECT_EQ(value("LUT 2 Intensity"), 100);
  set_from_host("Boost Skin Tones", 60);
  click(view->control<control_kind::boost_slider>(), kRButton);
  EXPECT_FLOAT_EQ(value("Boost Skin Tones"), 0.5f) << "the toolkit's default value";
  set_from_host("Master All", 20);
  // An Alt+left click resets Master All to 100 in the same way, and one undo brings back 20.
  click(view->control<control_kind::master_all_slider>(), kLButton | kAlt);
  EXPECT_EQ(value("Master All"), 100);
  component->undo();
  EXPECT_EQ(value("Master All"), 20) << "the reset was one undoable edit";
}

TEST_F(EditorTest, EnableButtonsAndMixSwitchesFollowTheirParametersAndBack) {
  open();
  for (std::size_t i = 0; i < 5; ++i) {
    const std::string n = "LUT " + std::to_string(i + 1);
    SCOPED_TRACE(n);
    // A click toggles the enable switch from 1 to 0; undo must move both the parameter and the
    // button back.
    click(view->control<control_kind::enable_button>(i));
    EXPECT_EQ(value(n + " Enabled"), 0);
    EXPECT_EQ(view->control<control_kind::enable_button>(i)->getValue(), 0);
    component->undo();
    EXPECT_EQ(value(n + " Enabled"), 1);
    EXPECT_EQ(view->control<control_kind::enable_button>(i)->getValue(), 1);
    set_from_host(n + " Enabled", 0);
    EXPECT_EQ(view->control<control_kind::enable_button>(i)->getValue(), 0);
    EXPECT_FALSE(view->control<control_kind::enable_button>(i)->isChecked());

    // Left side (value 0) is the average group, Mix Mode 1.
    auto* mix = view->control<control_kind::mix_switch>(i);
    // A point 5 points in from the switch's left edge hits the left side, which gives switch value
    // 0 and therefore Mix Mode 1.
    native().click(at(mix, CPoint(5, 12)));
    EXPECT_EQ(mix->getValue(), 0);
    EXPECT_EQ(value(n + " Mix Mode"), 1);
    component->undo();
    EXPECT_EQ(value(n + " Mix Mode"), 0);
    EXPECT_EQ(mix->getValue(), 1);
    set_from_host(n + " Mix Mode", 1);
    EXPECT_EQ(mix->getValue(), 0);
  }
}

TEST_F(EditorTest, AHostChangeMovesItsControlAndRedrawsTheWholeFrame) {
  open();
  // Drawing everything first clears the pending invalid region, so what is invalid afterwards
  // comes only from the host's change.
  native().renderAll();
  set_from_host("Master Average", 12);
  EXPECT_EQ(view->control<control_kind::master_average_slider>()->getValue(), 12);
  EXPECT_EQ(native().getInvalidRect(), view->frame->getViewSize());
}

// Solo and mute, as a table over the five slots. Start: Enabled 1, 0, 1, 1, 0.
struct SoloTest : EditorTest {
  // Slots 2 and 5 start muted; every solo test returns the enable switches to these values.
  const std::vector<int> start{1, 0, 1, 1, 0};
  // The enable switches are set before the editor opens, so the view starts out showing them.
  void SetUp() override {
    EditorTest::SetUp();
    for (int i = 0; i < 5; ++i)
      set_from_host("LUT " + std::to_string(i + 1) + " Enabled", float(start[std::size_t(i)]));
    open();
  }
  std::vector<int> enabled() {
    std::vector<int> e;
    for (int i = 0; i < 5; ++i) e.push_back(int(value("LUT " + std::to_string(i + 1) + " Enabled")));
    return e;
  }
  std::vector<int> enable_buttons() {
    std::vector<int> e;
    for (std::size_t i = 0; i < 5; ++i)
      e.push_back(int(view->control(control_kind::enable_button, i)->getValue()));
    return e;
  }
  std::vector<int> solo_buttons() {
    std::vector<int> e;
    for (std::size_t i = 0; i < 5; ++i)
      e.push_back(int(view->control(control_kind::solo_button, i)->getValue()));
    return e;
  }
  // Five zeros with a single 1 at slot k; this is what enables, enable buttons and solo buttons
  // show while k is soloed.
  static std::vector<int> only(int k) {
    std::vector<int> e(5, 0);
    e[std::size_t(k)] = 1;
    return e;
  }
};

TEST_F(SoloTest, SoloOnEachSlotSavesTheMutesAndTurningItOffRestoresThem) {
  for (int k = 0; k < 5; ++k) {
    SCOPED_TRACE(k);
    // A full solo-on and solo-off round must raise the render count by exactly two.
    const int renders = host->render_requests;
    click(view->control<control_kind::solo_button>(std::size_t(k)));
    EXPECT_EQ(value("Solo Selector"), k);
    // For this start, the saved mute value is 13 in every case, whichever slot is soloed.
    EXPECT_EQ(value("Saved Mute State"), 13);
    EXPECT_EQ(enabled(), only(k));
    EXPECT_EQ(enable_buttons(), only(k));
    EXPECT_EQ(solo_buttons(), only(k));
    click(view->control<control_kind::solo_button>(std::size_t(k)));
    EXPECT_EQ(value("Solo Selector"), -1);
    EXPECT_EQ(enabled(), start);
    EXPECT_EQ(enable_buttons(), start);
    EXPECT_EQ(solo_buttons(), std::vector<int>(5, 0));
    EXPECT_EQ(host->render_requests, renders + 2) << "each solo action asks for a render";
  }
}

TEST_F(SoloTest, MovingTheSoloKeepsTheSavedMutes) {
  // 20 ordered pairs; switching the solo from one slot to another keeps the mutes saved by the
  // first solo, so turning the solo off afterwards still gives back the start.
  for (int from = 0; from < 5; ++from)
    for (int to = 0; to < 5; ++to) {
      if (from == to) continue;
      SCOPED_TRACE(std::to_string(from) + " -> " + std::to_string(to));
      click(view->control<control_kind::solo_button>(std::size_t(from)));
      click(view->control<control_kind::solo_button>(std::size_t(to)));
      EXPECT_EQ(value("Solo Selector"), to);
      EXPECT_EQ(value("Saved Mute State"), 13);
      EXPECT_EQ(enabled(), only(to));
      EXPECT_EQ(solo_buttons(), only(to));
      click(view->control<control_kind::solo_button>(std::size_t(to)));
      EXPECT_EQ(enabled(), start);
      EXPECT_EQ(value("Solo Selector"), -1);
    }
}

// Pressing an enable switch during a solo ends it and keeps the enables shown during the solo,
// with the pressed slot flipped. For example, soloing slot 1 gives 0,1,0,0,0, and pressing slot 3
// then gives 0,1,0,1,0 with the Solo Selector back at -1.
TEST_F(SoloTest, AnEnableButtonDuringASoloEndsItAndKeepsTheOtherSlots) {
  for (int solo = 0; solo < 5; ++solo)
    for (int pressed = 0; pressed < 5; ++pressed) {
      SCOPED_TRACE(std::to_string(solo) + " / " + std::to_string(pressed));
      click(view->control<control_kind::solo_button>(std::size_t(solo)));
      const std::vector<int> during = enabled();
      click(view->control<control_kind::enable_button>(std::size_t(pressed)));
      EXPECT_EQ(value("Solo Selector"), -1);
      EXPECT_EQ(solo_buttons(), std::vector<int>(5, 0));
      EXPECT_EQ(value("Saved Mute State"), 13);
      std::vector<int> expected = during;
      expected[std::size_t(pressed)] = 1 - during[std::size_t(pressed)];
      EXPECT_EQ(enabled(), expected);
      EXPECT_EQ(enable_buttons(), expected);
      // Back to the start for the next case.
      for (int i = 0; i < 5; ++i)
        set_from_host("LUT " + std::to_string(i + 1) + " Enabled", float(start[std::size_t(i)]));
    }
}

TEST_F(EditorTest, ALutChosenInTheDialogReachesTheMixAndShowsItsName) {
  open();
  const std::string path = inverting_lut("Film Look.cube");
  // The click only records the request and its slot; no dialog is shown until idle().
  click(view->control<control_kind::load_button>(2));
  EXPECT_TRUE(view->load_requested);
  EXPECT_EQ(view->load_index, 2);
  EXPECT_TRUE(files.asked.empty()) << "the dialog waits for idle";
  const auto before = component->get_state();
  files.answer({path});
  view->idle();
  ASSERT_EQ(files.asked.size(), 1u);
  EXPECT_EQ(files.asked[0].title, "Load LUT");
  EXPECT_EQ(files.asked[0].style, FileSelectorRequest::kSelectFile);
  ASSERT_EQ(files.asked[0].extensions.size(), 2u);
  // The dialog offers exactly two filters, 3dl first and cube second.
  EXPECT_EQ(files.asked[0].extensions[0], CFileExtension("3DL LUT", "3dl"));
  EXPECT_EQ(files.asked[0].extensions[1], CFileExtension("Cube LUT", "cube"));
  EXPECT_FALSE(view->load_requested);
  // lut_changed stays set once a load succeeds; the Premiere warning at close depends on it.
  EXPECT_TRUE(view->lut_changed);
  EXPECT_EQ(component->lut_path(2), path);
  EXPECT_EQ(view->control<control_kind::name_field>(2)->getText(), "Film Look.cube");
  EXPECT_TRUE(alerts.empty());
  // The mix applies the inverting table at once.
  argb_float out{};
  // Slot 3 is enabled at its default intensity of 100 and every other slot is empty, so the output
  // is the inverted colour: 0.25, 0.5, 0.75 becomes 0.75, 0.5, 0.25.
  component->process_pixel(0, 0, argb_float{1, 0.25f, 0.5f, 0.75f}, out);
  EXPECT_NEAR(out.r, 0.75f, 1e-5);
  EXPECT_NEAR(out.g, 0.5f, 1e-5);
  EXPECT_NEAR(out.b, 0.25f, 1e-5);
  EXPECT_NE(component->get_state(), before);
  EXPECT_GE(host->render_requests, 1);
}

// The load dialog's title and its own words follow the host's language.
TEST_F(EditorTest, TheLoadDialogSpeaksTheHostsLanguage) {
  for (const language_id language : {language_english, language_german}) {
    host->language = language;
    open();
    // Cancelling the dialog keeps any LUT from loading while the dialog's words are checked.
    files.cancel();
    click(view->control<control_kind::load_button>(1));
    view->idle();
    ASSERT_FALSE(files.asked.empty());
    EXPECT_EQ(files.asked.back().title, language == language_german ? "LUT Laden" : "Load LUT");
    EXPECT_EQ(files.asked.back().language, language == language_german ? "de" : "en");
    view->close();
  }
}

TEST_F(EditorTest, OnePressGivesOneDialogAndACancelChangesNothing) {
  open();
  files.cancel();
  click(view->control<control_kind::load_button>(0));
  // A second idle() must not show the dialog again for the same press.
  view->idle();
  view->idle();
  EXPECT_EQ(files.asked.size(), 1u);
  EXPECT_FALSE(view->lut_changed);
  EXPECT_EQ(component->lut_path(0), "");
  // Two presses before idle: one dialog, for the later slot.
  const std::string path = inverting_lut("b.cube");
  files.answer({path});
  // The second press replaces the requested slot, so the single dialog loads into slot 5, and slot
  // 1 stays empty.
  click(view->control<control_kind::load_button>(0));
  click(view->control<control_kind::load_button>(4));
  view->idle();
  EXPECT_EQ(files.asked.size(), 2u);
  EXPECT_EQ(component->lut_path(4), path);
  EXPECT_EQ(component->lut_path(0), "");
}

TEST_F(EditorTest, AMalformedOrUnreadableFileGivesAnAlertAndChangesNothing) {
  open();
  // Slot 2 first holds a good table, so every failure below can be checked against an unchanged
  // slot.
  load_through_dialog(1, inverting_lut("Good.cube"));
  ASSERT_EQ(view->control<control_kind::name_field>(1)->getText(), "Good.cube");
  struct Case {
    std::string path;
    std::string message;  // part of the alert's text
  };
  // This file is never written, so opening it fails.
  const std::string missing = folder + "/missing.cube";
  const Case cases[] = {
      {lut_fixture("not_a_number.cube"), "not_a_number.cube"},
      {lut_fixture("too_few.cube"), cube_too_few_values},
      {lut_fixture("too_few.3dl"), threedl_too_few_values},
      {write_lut("Empty.cube", ""), "Empty.cube"},
      {missing, "cannot be opened"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    alerts.clear();
    const auto state = component->get_state();
    // The state, the mixed table's nodes, the slot's table, the path and the name must all stay
    // exactly as they were before each failed load.
    const auto mixed = component->mixed_lut();
    const auto slot = component->slot_lut(1);
    EXPECT_NO_THROW(load_through_dialog(1, c.path));
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].title, "Tavrin");
    EXPECT_NE(alerts[0].message.find(c.path), std::string::npos) << alerts[0].message;
    EXPECT_NE(alerts[0].message.find(c.message), std::string::npos) << alerts[0].message;
    // An empty alternate button means the alert has a single button.
    EXPECT_EQ(alerts[0].alternate_button, "") << "one button";
    EXPECT_EQ(component->get_state(), state);
    EXPECT_EQ(component->mixed_lut()->grid.nodes, mixed->grid.nodes);
    EXPECT_EQ(component->slot_lut(1), slot);
    EXPECT_EQ(component->lut_path(1), folder + "/Good.cube");
    EXPECT_EQ(view->control<control_kind::name_field>(1)->getText(), "Good.cube");
    EXPECT_FALSE(view->load_requested);
  }
  EXPECT_TRUE(view->is_open());
}

TEST_F(EditorTest, NamesFollowThePathRule) {
  open();
  struct Case {
    std::string path, shown;
  };
  // The engine stores the path it was given; files are written where the path says.
  std::filesystem::create_directories(folder + "/a");
  // The name shown is the text after the last '/'; a backslash is kept as part of the name.
  const Case cases[] = {
      {folder + "/Film Look.cube", "Film Look.cube"},
      {folder + "/a/b\\c.cube", "b\\c.cube"},
  };
  for (const Case& c : cases) {
    // Strips the folder and its '/' so the file is written under the folder; for example, folder +
    // "/a/b\\c.cube" is written as "a/b\\c.cube".
    inverting_lut(c.path.substr(folder.size() + 1));
    load_through_dialog(0, c.path);
    EXPECT_EQ(view->control<control_kind::name_field>(0)->getText(), c.shown);
  }
  // A bare name (opened relative to the working folder) leaves the field as it was.
  const auto cwd = std::filesystem::current_path();
  // The working folder is changed so that the bare name opens, then restored before any check.
  std::filesystem::current_path(folder);
  inverting_lut("Bare.cube");
  load_through_dialog(0, "Bare.cube");
  std::filesystem::current_path(cwd);
  EXPECT_EQ(component->lut_path(0), "Bare.cube");
  // The engine keeps the bare path, but the field still shows the name from the previous load.
  EXPECT_EQ(view->control<control_kind::name_field>(0)->getText(), "b\\c.cube");
}

TEST_F(EditorTest, RestoringAStateRefreshesTheNamesOfTheOpenView) {
  open();
  load_through_dialog(3, inverting_lut("First.cube"));
  auto state = component->get_state();
  load_through_dialog(3, inverting_lut("Second.cube"));
  ASSERT_EQ(view->control<control_kind::name_field>(3)->getText(), "Second.cube");
  // Restoring the earlier state puts the first file's name back in the open view's field.
  ASSERT_TRUE(component->set_state(state, true));
  EXPECT_EQ(view->control<control_kind::name_field>(3)->getText(), "First.cube");
}

TEST_F(EditorTest, ClosingSwitchesTheBypassOffAndTellsTheHost) {
  open();
  set_from_host("Global Bypass", 1);
  // Clears the earlier changes so that only the ones made by close() are counted.
  host->changed.clear();
  view->close();
  EXPECT_EQ(value("Global Bypass"), 0);
  ASSERT_EQ(host->changed.size(), 1u);
  EXPECT_EQ(host->changed[0], uid(std::string_view("Global Bypass")));
  EXPECT_FALSE(view->frame);
  EXPECT_FALSE(view->is_open());
  // Later changes reach no control.
  EXPECT_NO_THROW(set_from_host("Master All", 3));
}

// The Premiere Pro warning at close, by host, by whether a LUT was chosen and by what the
// settings store holds.
TEST_F(EditorTest, PremiereWarningFollowsTheSettingsStore) {
  // What the settings store holds under the warning key before each case: nothing, {1}, {0}, no
  // bytes, or a string "1".
  enum stored { absent, one, zero, empty, text };
  struct Case {
    host_type type;
    bool lut_changed;
    stored setting;
    bool answer;  // true: OK, false: "OK and don't show again"
    bool shown;
    std::optional<std::vector<u8>> after;  // bytes stored afterwards; nothing: not bytes
  };
  // The warning shows only for Premiere after a LUT was chosen, unless the stored bytes are {0};
  // OK then stores {1} and the other button stores {0}. Empty bytes and a string count as no
  // choice, so the warning shows.
  const Case cases[] = {
      {host_type_premiere, true, absent, true, true, std::vector<u8>{1}},
      {host_type_premiere, true, absent, false, true, std::vector<u8>{0}},
      {host_type_premiere, true, one, true, true, std::vector<u8>{1}},
      {host_type_premiere, true, zero, true, false, std::vector<u8>{0}},
      {host_type_premiere, true, empty, true, true, std::vector<u8>{1}},
      {host_type_premiere, true, text, false, true, std::vector<u8>{0}},
      {host_type_premiere, false, absent, true, false, std::nullopt},
      {host_type_after_effects, true, absent, true, false, std::nullopt},
      {host_type_ofx, true, absent, true, false, std::nullopt},
  };
  iutils* utils = iutils::get_instance();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + " " + std::to_string(c.lut_changed) + " " +
                 std::to_string(c.setting));
    utils->del_bytes(ppro_warning_key);
    if (c.setting == one) utils->set_bytes(ppro_warning_key, {1});
    if (c.setting == zero) utils->set_bytes(ppro_warning_key, {0});
    if (c.setting == empty) utils->set_bytes(ppro_warning_key, {});
    if (c.setting == text) utils->set_string(ppro_warning_key, "1");
    host->type = c.type;
    alerts.clear();
    alert_answer = c.answer;
    open();
    // The flag is set directly, without loading a table, to pick the case.
    view->lut_changed = c.lut_changed;
    view->close();
    // A second close() must neither show the warning again nor fail.
    view->close();
    EXPECT_EQ(alerts.size(), c.shown ? 1u : 0u) << "once, also when closed twice";
    if (c.shown && !alerts.empty()) {
      EXPECT_EQ(alerts[0].title, "Korvane Tavrin");
      EXPECT_EQ(alerts[0].default_button, "OK");
      EXPECT_EQ(alerts[0].alternate_button, "OK and don't show again");
      EXPECT_EQ(alerts[0].alternate_role, sys::button_role::choice) << "closing it stores nothing";
      EXPECT_NE(alerts[0].message.find("Premiere Pro project"), std::string::npos);
    }
    std::vector<u8> stored;
    const bool has_bytes = utils->get_bytes(ppro_warning_key, stored);
    if (c.after) {
      EXPECT_TRUE(has_bytes);
      EXPECT_EQ(stored, *c.after);
    } else if (c.setting == absent) {
      EXPECT_FALSE(has_bytes) << "the setting is not touched";
    }
  }
}

// Nobody to ask (no display): the warning is answered as Escape answers it, and stays on;
// the toolbar's confirmations are cancelled.
TEST_F(EditorTest, AlertsAnsweredWithoutADisplayStoreNoChoice) {
  // Answers each alert as a display-less system would, while still recording it.
  sys::set_alert_responder([this](const sys::alert_request& r) {
    alerts.push_back(r);
    return sys::headless_answer(r);
  });
  iutils* utils = iutils::get_instance();
  for (const language_id language : {language_english, language_german}) {
    SCOPED_TRACE(language);
    host->type = host_type_premiere;
    host->language = language;
    utils->del_bytes(ppro_warning_key);
    // Two rounds in each language: each close shows the warning again and leaves {1} stored.
    for (int round = 0; round < 2; ++round) {
      alerts.clear();
      open();
      view->lut_changed = true;
      view->close();
      ASSERT_EQ(alerts.size(), 1u) << "shown again in round " << round;
      std::vector<u8> stored;
      EXPECT_TRUE(utils->get_bytes(ppro_warning_key, stored));
      EXPECT_EQ(stored, std::vector<u8>{1});
    }
    // A confirmation whose alternate button has the cancel role is answered false in both
    // languages.
    EXPECT_FALSE(sys::headless_answer({"Tavrin", "Delete?", "OK", language == language_german ? "Abbrechen" : "Cancel",
                                       sys::button_role::cancel}));
  }
}

// A warning that cannot be shown is not switched off: it comes again at the next close.
TEST_F(EditorTest, APremiereWarningThatFailsToShowStaysOn) {
  int attempts = 0;
  // Every attempt to show the alert throws; close() must not let the exception out, or the test
  // stops with it.
  sys::set_alert_responder([&](const sys::alert_request&) -> bool {
    ++attempts;
    throw std::runtime_error("the alert window could not be made");
  });
  iutils* utils = iutils::get_instance();
  host->type = host_type_premiere;
  for (int round = 1; round <= 2; ++round) {
    open();
    view->lut_changed = true;
    view->close();
    EXPECT_EQ(attempts, round) << "asked again in round " << round;
    std::vector<u8> stored;
    EXPECT_TRUE(utils->get_bytes(ppro_warning_key, stored));
    // A warning that could not be shown leaves {1} stored, so it is tried again at the next close.
    EXPECT_EQ(stored, std::vector<u8>{1});
  }
}

TEST_F(EditorTest, PremiereWarningAfterARealLoadSpeaksTheHostsLanguage) {
  host->type = host_type_premiere;
  host->language = language_german;
  open();
  load_through_dialog(0, inverting_lut("x.cube"));
  // Choosing "don't show again" here is what silences the second close below.
  alert_answer = false;
  view->close();
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0].alternate_button, "OK und Warnung nicht erneut zeigen");
  EXPECT_NE(alerts[0].message.find("Premiere Projekt"), std::string::npos);
  // Never again.
  alerts.clear();
  open();
  load_through_dialog(0, inverting_lut("y.cube"));
  view->close();
  EXPECT_TRUE(alerts.empty());
}

// The view outlives its component: clicks must not crash, idle() drops the pending load without
// showing a dialog, and parameter lookups give null.
TEST_F(EditorTest, AViewWithoutItsComponentDoesNothingHarmful) {
  open();
  component->terminate();
  component.reset();
  click(view->control<control_kind::enable_button>(0));
  click(view->control<control_kind::load_button>(0));
  EXPECT_TRUE(view->load_requested);
  EXPECT_NO_THROW(view->idle());
  EXPECT_FALSE(view->load_requested);
  EXPECT_TRUE(files.asked.empty());
  EXPECT_EQ(view->get_param("Enabled", 0), nullptr);
}

}  // namespace
}  // namespace kv1
