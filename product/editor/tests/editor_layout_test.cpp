// The whole editor as it stands in its window: every view checked against the layout as one
// table, pictures of the editor in both languages at display scales 1 and 2, the preview
// wired to the rendered frames, and bitmaps missing from the bundle. Headless frame.
#include "editor_layout_walk.h"
#include "editor_scene.h"
#include "editor_test_support.h"

#include <kv1/iutils.h>
#include <kv1/strings.h>
#include <os/log.h>
#include <kv1/sys/user_defaults.h>

#include <vstgui/lib/controls/coptionmenu.h>
#include <vstgui/lib/cvstguitimer.h>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

namespace kv1 {
namespace {

using namespace VSTGUI;
namespace fs = std::filesystem;

test::settings_folder settings;

// The layout as a table, for a frame of W x H points, in the language of the host. Slot i's
// name field shows names[i]. Rows are in the order the views are added; depth is the
// nesting below the frame.
std::vector<test::layout_row> expected_layout(double W, double H, language_id language,
                                              const std::array<std::string, 5>& names,
                                              double master_title_width) {
  const auto L = [&](const char* text) { return localize(language, text); };
  const std::string title_colours =
      "font (155, 155, 155, 255); back (255, 255, 255, 0); frame (255, 255, 255, 0)";
  const std::string title_look = "Arial 14 bold, left, style 0, antialiased";
  // Labels that only show a bitmap keep the toolkit's colours.
  const std::string plain_colours = "font (255, 255, 255, 255); back (0, 0, 0, 255); frame (0, 0, 0, 255)";
  const std::string bar = "(0, 0, 0, 255) (0, 0, 0, 255) (47, 47, 47, 255)";
  const std::string slider_flags = "reset on right click, ticks, labels";
  const auto R = [](double l, double t, double r, double b) { return test::rect_text(CRect(l, t, r, b)); };
  const auto slider = [&](double l, double t, double r, double b, const std::string& tag, double min,
                          double max, double def, const std::string& tooltip) {
    return test::layout_row{3,
                            "kv1::CFancySlider",
                            R(l, t, r, b),
                            tag,
                            "handle slider_handle.png",
                            "",
                            "",
                            tooltip,
                            "range " + test::num(min) + " to " + test::num(max) + ", default " +
                                test::num(def) + "; handle from x " + test::num(l) + " to " + test::num(r) +
                                ", offset (0, 13); " + slider_flags};
  };
  const auto title = [&](double l, double t, double r, double b, const std::string& text) {
    return test::layout_row{
        3, "VSTGUI::CTextLabel", R(l, t, r, b), "none", "", title_colours, text, "", title_look};
  };
  const auto panel = [&](double top, double height, const char* background) {
    return test::layout_row{2,
                            "VSTGUI::CViewContainer",
                            R(0, top, 482, top + height),
                            "none",
                            std::string("nine-part ") + background + " margins 3 3 3 3, prepared",
                            "",
                            "",
                            "",
                            ""};
  };

  std::vector<test::layout_row> rows = {
      {0, "VSTGUI::CFrame", R(0, 0, W, H), "none", "", "background (47, 47, 47, 255)", "", "",
       "zoom 1; tooltips after 4000 ms"},
      {1, "kv1::CKVScrollView", R(0, 0, W - 494, H), "none", "",
       "background (0, 0, 0, 255); horizontal bar " + bar + " value 0.5; vertical bar " + bar + " value 0.5",
       "", "",
       "content " + R(0, 0, W - 494, H) +
           "; scrollbar width 12; scrollbars hide when the content fits; zoom 0"},
      {2, "kv1::CKVImagePreview<kv1::tavrin_ui>", R(0, 0, W - 494, H), "none", "", "", "", "",
       "no image; monitor profile on"},
      {1, "VSTGUI::CScrollView", R(W - 494, 64, W, H), "none", "",
       "background (47, 47, 47, 255); horizontal bar none; vertical bar " + bar + " value 0", "", "",
       "content " + R(0, 0, 494, 960) + "; scrollbar width 12; no frame"},
  };
  for (int i = 0; i < 5; ++i) {
    const std::string n = "LUT " + std::to_string(i + 1);
    const std::string load = "load tag " + std::to_string(i + 1);
    rows.push_back(panel(120 * i, 120, i == 0 ? "panel_first.png" : "panel.png"));
    rows.push_back(title(47, 10, 147, 24, n));
    rows.push_back({3, "VSTGUI::CTextLabel", R(308, 10, 351, 23), "none", "background average_sum.png",
                    plain_colours, "", "", "Arial 12, centre, style 0, antialiased"});
    rows.push_back({3, "kv1::CKVButton", R(20, 29, 43, 51), load, "background button.png; icon open.png", "",
                    "", L("{en:Loads a LUT.}{de:Lädt eine LUT.}"), "kick"});
    rows.push_back({3, "kv1::CKVTextEdit", R(47, 29, 297, 51), load, "",
                    "font (143, 143, 143, 255); back (38, 38, 38, 255); frame (99, 99, 99, 255)",
                    names[static_cast<std::size_t>(i)], "",
                    "Arial 12, left, inset (2, 2), style 0, antialiased, read-only"});
    rows.push_back({3, "VSTGUI::CHorizontalSwitch", R(307, 28, 353, 52), n + " Mix Mode",
                    "background switch.png", "", "",
                    L("{en:Changes LUT mixing mode between average and sum.}"
                      "{de:Schaltet LUT-Mischmodus zwischen Durchschnitt und Summe um.}"),
                    "2 sub-images"});
    rows.push_back({3, "kv1::CKVButton", R(386, 29, 409, 51), n + " Enabled",
                    "background button.png; icon auge.png", "", "",
                    L("{en:Disables/Enables this LUT.}{de:Deaktiviert/Aktiviert diese LUT.}"), "on/off"});
    rows.push_back({3, "kv1::CKVButton", R(419, 29, 442, 51), "Solo Selector",
                    "background button.png; icon star.png", "", "",
                    L("{en:Deactivates all other LUTs (Solo).}{de:Alle anderen LUTs deaktivieren (Solo).}"),
                    "on/off"});
    rows.push_back(slider(15, 59, 457, 109, n + " Intensity", i >= 3 ? -150 : 0, 150, 100,
                          L("{en:Changes the LUT intensity.}{de:Regelt die Intensität der LUT.}")));
  }
  const double legend_x = std::trunc(master_title_width) + 20;
  rows.push_back(panel(600, 170, "panel.png"));
  rows.push_back(title(20, 14, 20 + master_title_width, 28, "Master "));
  rows.push_back({3, "VSTGUI::CTextLabel", R(legend_x, 14, legend_x + 13, 27), "none",
                  "background average_sum.png", plain_colours, "", "",
                  "Arial 12, left, style 0, antialiased"});
  rows.push_back(
      slider(15, 30, 457, 80, "Master Average", 0, 150, 100,
             L("{en:The summed intensity of all LUTs in \"Average\" mode gets scaled to 100% which can be "
               "reduced with this slider.}{de:Alle verrechneten LUTs, die auf \"Durchschnitt\" stehen, "
               "ergeben zusammen eine Intensität von 100%, welche über diesen Regler reduziert werden "
               "kann.}")));
  rows.push_back(title(20, 90, 220, 104, "Master"));
  rows.push_back(slider(15, 106, 457, 156, "Master All", 0, 150, 100,
                        L("{en:Changes the intensity of all loeaded LUTs.}"
                          "{de:Regelt die Gesammtintensität aller in Tavrin angewengeten LUTs.}")));
  rows.push_back(panel(770, 190, "panel.png"));
  rows.push_back(title(20, 20, 220, 34, L("{en:Protect Skin Tones}{de:Hauttöne Schützen}")));
  rows.push_back(title(262, 20, 462, 34, L("{en:Boost Skin Tones}{de:Hauttöne Verstärken}")));
  rows.push_back(slider(15, 36, 215, 86, "Protect Skin Tones", 0, 100, 0.5, ""));
  rows.push_back(slider(257, 36, 457, 86, "Boost Skin Tones", -100, 100, 0.5, ""));
  rows.push_back(title(262, 106, 462, 120, L("{en:Skin Tone Hue}{de:Farbton Haut}")));
  rows.push_back(slider(257, 122, 457, 172, "Skin Tone Hue", -100, 100, 0.5, ""));
  rows.push_back({1, "VSTGUI::CViewContainer", R(W - 494, 0, W, 64), "none",
                  "nine-part panel_top.png margins 3 3 3 3, prepared", "", "", "", ""});
  rows.push_back({2, "VSTGUI::CTextLabel", R(20, 12, 180, 52), "none", "background logo_small.png",
                  plain_colours, "", "", "Arial 12, centre, style 0, antialiased"});
  rows.push_back({1, "kv1::CKVPluginToolbar", R(W - 494, 0, W, 64), "none", "", "", "", "",
                  "undo and redo shown; export; bypass"});
  return rows;
}

// The width of "Master " in the title font, measured as the layout's sizeToFit does.
double master_title_width() {
  auto measure = COffscreenContext::create(nullptr, 1, 1);
  auto font = makeOwned<CFontDesc>("Arial", 14, kBoldFace);
  measure->setFont(font);
  return measure->getStringWidth("Master ");
}

struct LayoutTest : ::testing::Test, test::hosted_editor<> {
  test::headless_window_system system;
  std::string folder = settings.path + "/looks";
  std::string artwork = TAVRIN_ARTWORK_DIR;

  void SetUp() override {
    RunLoop::setTimeSource([this] { return now; });
    setWindowSystem(&system);
    setResourceFolder(artwork);
    screen(1920, 1080);
    fs::create_directories(folder);
    start_component();
  }
  void TearDown() override {
    stop_component();
    sys::set_screen_source(nullptr);
    setResourceFolder(TAVRIN_ARTWORK_DIR);
    setWindowSystem(nullptr);
    RunLoop::setTimeSource(nullptr);
  }
  void screen(double sw, double sh) {
    test::use_one_screen(sw, sh);
  }
  void open(language_id language = language_english, double scale = 1.0) {
    host->language = language;
    system.scale = scale;
    ASSERT_TRUE(test::open_editor(*component, view, w));
  }
  void close() {
    test::close_editor(view, w);
  }
  HeadlessView& native() { return system.last->view; }
  std::array<std::string, 5> shown_names() {
    std::array<std::string, 5> names;
    for (std::size_t i = 0; i < 5; ++i)
      names[i] = view->control<control_kind::name_field>(i)->getText().getString();
    return names;
  }
  void check_table(const std::string& what) {
    const CRect size = view->frame->getViewSize();
    const auto actual = test::layout_walker(*component).walk(view->frame);
    const auto expected = expected_layout(size.getWidth(), size.getHeight(), host->language, file_names(),
                                          master_title_width());
    for (std::size_t i = 0; i < std::max(actual.size(), expected.size()); ++i) {
      if (i >= actual.size()) {
        ADD_FAILURE() << what << ": missing row " << i << ":\n" << expected[i];
      } else if (i >= expected.size()) {
        ADD_FAILURE() << what << ": extra row " << i << ":\n" << actual[i];
      } else {
        EXPECT_EQ(actual[i], expected[i]) << what << ", row " << i;
      }
    }
  }
  // The file names that the slots' fields show: the part after the last separator.
  std::array<std::string, 5> file_names() {
    std::array<std::string, 5> names;
    for (std::size_t i = 0; i < 5; ++i) {
      const std::string path = component->lut_path(i);
      names[i] = path.empty() ? "" : path.substr(path.rfind('/') + 1);
    }
    return names;
  }
  void write_png(const std::string& name) {
    native().renderAll();
    EXPECT_TRUE(native().writePNG(std::string(EDITOR_PNG_DIR) + "/" + name)) << name;
  }
  // The working state with a rendered preview on display, as the adapters deliver it, after
  // the first tick of the toolbar's timer (which puts the bypass switch in step).
  void show_working_state() {
    test::preview_frame frame(1280, 720);
    frame.render(*component);
    now += 100;
    RunLoop::processTimers();
    view->idle();
  }
  uint64_t now = 1000;
};

TEST_F(LayoutTest, EveryViewStandsAsTheLayoutTableSaysInBothLanguagesAndSizes) {
  struct size_case {
    double screen_w, screen_h, W, H;
  };
  // The smallest editor, a 1920 x 1080 screen and a large one.
  for (const size_case s : {size_case{1024, 768, 1024, 528}, size_case{1920, 1080, 1728, 923},
                            size_case{2560, 1440, 2304, 1231}}) {
    for (const language_id language : {language_english, language_german}) {
      screen(s.screen_w, s.screen_h);
      open(language);
      EXPECT_EQ(view->frame->getViewSize(), CRect(0, 0, s.W, s.H));
      check_table(fmt::format("{} x {}, language {}", s.W, s.H, static_cast<int>(language)));
      close();
    }
  }
}

TEST_F(LayoutTest, LoadedLooksShowTheirFileNamesInTheTable) {
  test::load_working_state(*component, folder);
  open(language_german);
  EXPECT_EQ(shown_names(),
            (std::array<std::string, 5>{"Warm Film Print.cube", "Teal & Orange.cube",
                                        "ARRI LogC3 to Rec709 - Film Emulation v2 (final grade).cube",
                                        "Bleach Bypass.cube", ""}));
  check_table("working state");
}

TEST_F(LayoutTest, PanelsAndColumnsFollowTheFramesSize) {
  // The smallest editor: the preview is 530 x 528, the column shows 464 of its 960 points.
  screen(1024, 768);
  open();
  EXPECT_EQ(view->preview_scroll->getViewSize(), CRect(0, 0, 530, 528));
  EXPECT_EQ(view->lut_column->getVisibleArea().getHeight(), 464);
  EXPECT_EQ(view->lut_column->getScrollOffset().y, 0) << "the column starts at the top";
  close();
  screen(1920, 1080);
  open();
  EXPECT_EQ(view->preview_scroll->getViewSize(), CRect(0, 0, 1234, 923));
  EXPECT_EQ(view->lut_column->getVisibleArea().getHeight(), 859);
}

// The preview shows nothing until the first frame arrives; the idle pass after it shows the
// frame fitted to 91 % of the preview's area, converted from the rendered floats.
TEST_F(LayoutTest, RenderedFramesReachThePreviewAndShowAfterTheIdlePass) {
  test::load_working_state(*component, folder);
  open();
  EXPECT_EQ(view->preview->getContentSize(), CRect());
  test::preview_frame frame(640, 360);
  frame.render(*component);
  EXPECT_EQ(view->preview->getContentSize(), CRect(0, 0, 640, 360));
  EXPECT_TRUE(view->preview->hasNewImage());
  EXPECT_EQ(view->preview->getBackground(), nullptr) << "converted only in the idle pass";
  view->idle();
  EXPECT_FALSE(view->preview->hasNewImage());
  ASSERT_NE(view->preview->getBackground(), nullptr);
  // 1234 x 923 points: the width decides, 0.91 x 1234 / 640.
  const double zoom = 0.91 * 1234.0 / 640.0;
  EXPECT_DOUBLE_EQ(view->preview_scroll->getZoom(), zoom);
  EXPECT_NEAR(view->preview->getWidth(), 640 * zoom, 1e-9);

  // The middle of the checker's "red" patch (row 2, column 2) on screen is the rendered red.
  native().renderAll();
  const double px = (2.5 / 6) * 640, py = 360 * (0.56 + 0.34 * 2.5 / 4);
  CPoint where = view->preview->getViewSize().getTopLeft() + CPoint(px * zoom, py * zoom);
  view->preview->localToFrame(where);
  const std::size_t i = (static_cast<std::size_t>(py) * 640 + static_cast<std::size_t>(px)) * 4;
  const CColor shown = native().pixel(static_cast<int>(where.x), static_cast<int>(where.y));
  EXPECT_NEAR(shown.red, std::trunc(frame.out[i + 1] * 255), 1);
  EXPECT_NEAR(shown.green, std::trunc(frame.out[i + 2] * 255), 1);
  EXPECT_NEAR(shown.blue, std::trunc(frame.out[i + 3] * 255), 1);
  EXPECT_NE(frame.out[i + 1], frame.in[i + 1]) << "the looks changed the frame";

  // A closed editor drops what still arrives.
  view->close();
  frame.render(*component);
  view->set_preview_image(*frame.output);
}

// Pictures of the working editor as a colourist sees it, in both languages and at both
// display scales, the column also scrolled to its end and with a German tooltip shown.
TEST_F(LayoutTest, WritesPicturesOfTheWorkingEditor) {
  test::load_working_state(*component, folder);
  for (const double scale : {1.0, 2.0}) {
    for (const language_id language : {language_english, language_german}) {
      const std::string name =
          std::string(language == language_german ? "de" : "en") + (scale == 2.0 ? "_2x" : "_1x");
      open(language, scale);
      show_working_state();
      write_png("editor_" + name + ".png");
      const CPoint image_size = native().getImage()->getSize();
      EXPECT_EQ(image_size, CPoint(1728 * scale, 923 * scale));
      // Fixed colours at known places: the frame's grey below the column's panels is
      // hidden, the name field's back where no name reaches, the preview's black margin.
      const auto at = [&](CView* v, CPoint local) {
        CPoint p = v->getViewSize().getTopLeft() + local;
        v->localToFrame(p);
        return native().pixel(static_cast<int>(p.x * scale + scale / 2),
                              static_cast<int>(p.y * scale + scale / 2));
      };
      EXPECT_EQ(at(view->control<control_kind::name_field>(4), CPoint(200, 11)), CColor(38, 38, 38, 255))
          << name;
      EXPECT_EQ(at(view->preview_scroll, CPoint(3, 3)), CColor(0, 0, 0, 255)) << name;
      view->lut_column->scrollTo(CPoint(0, 960));
      write_png("editor_" + name + "_scrolled.png");
      close();
    }
  }

  // The longest tooltip, in German, over the Master Average slider.
  open(language_german);
  show_working_state();
  view->lut_column->scrollTo(CPoint(0, 400));
  CPoint over = view->control<control_kind::master_average_slider>()->getViewSize().getCenter();
  view->control<control_kind::master_average_slider>()->localToFrame(over);
  native().mouseMoved(over - CPoint(2, 0));
  native().mouseMoved(over);
  now += 4001;
  RunLoop::processTimers();
  ASSERT_TRUE(view->frame->getTooltipSupport()->isShowing());
  EXPECT_EQ(view->frame->getTooltipSupport()->getShownText().getString(),
            localize(language_german,
                     "{en:}{de:Alle verrechneten LUTs, die auf \"Durchschnitt\" stehen, ergeben "
                     "zusammen eine Intensität von 100%, welche über diesen Regler reduziert werden "
                     "kann.}"));
  write_png("editor_de_tooltip.png");
  // A toolbar tooltip near the frame's right edge.
  CPoint close_button = test::toolbar_of(view->frame)->closeButton->getViewSize().getCenter();
  test::toolbar_of(view->frame)->closeButton->localToFrame(close_button);
  native().mouseMoved(close_button);
  now += 4001;
  RunLoop::processTimers();
  ASSERT_TRUE(view->frame->getTooltipSupport()->isShowing());
  write_png("editor_de_tooltip_toolbar.png");
  close();

  // The smallest editor.
  screen(1024, 768);
  open(language_german);
  show_working_state();
  write_png("editor_de_smallest.png");
}

// Every label's text fits its label, in both languages, and every tooltip, shown over its
// view, stands inside the frame, also in the smallest editor.
TEST_F(LayoutTest, TextsFitTheirLabelsAndTooltipsStayInTheFrame) {
  test::load_working_state(*component, folder);
  screen(1024, 768);
  for (const language_id language : {language_english, language_german}) {
    open(language);
    show_working_state();
    std::vector<CView*> all;
    const std::function<void(CView*)> collect = [&](CView* v) {
      all.push_back(v);
      CViewContainer* c = v->asViewContainer();
      if (auto* s = dynamic_cast<CScrollView*>(v)) c = s->getContainer();
      if (c != nullptr)
        for (uint32_t i = 0; i < c->getNbViews(); ++i) collect(c->getView(i));
    };
    collect(view->frame);
    auto measure = COffscreenContext::create(nullptr, 1, 1);
    int tooltips = 0;
    for (CView* v : all) {
      auto* label = dynamic_cast<CTextLabel*>(v);
      if (label != nullptr && dynamic_cast<CTextEdit*>(v) == nullptr && !label->getText().empty()) {
        measure->setFont(label->getFont());
        const CCoord room = label->getWidth() - 2 * label->getTextInset().x;
        EXPECT_LE(measure->getStringWidth(label->getText()), room + 0.5) << label->getText().getString();
      }
      // A view that takes no mouse (the delete button until a preset is chosen) shows none.
      if (test::tooltip_of(*v).empty() || !v->getMouseEnabled()) continue;
      // Bring the view into the column's visible part, rest the pointer on it, wait.
      CPoint top_left = v->getViewSize().getTopLeft();
      v->localToFrame(top_left);
      if (top_left.y + v->getHeight() > view->frame->getHeight() || top_left.y < 64) {
        CPoint in_column = v->getViewSize().getTopLeft();
        for (CView* p = v->getParentView(); p && p != view->lut_column->getContainer();
             p = p->getParentView())
          in_column = in_column + p->getViewSize().getTopLeft();
        view->lut_column->scrollTo(CPoint(0, in_column.y - 100));
        view->frame->invalidateDirtyViews();
      }
      // Where the view takes the mouse (the preset menu only on its arrow).
      CPoint over = (v->getMouseableArea().isEmpty() ? v->getViewSize() : v->getMouseableArea()).getCenter();
      v->localToFrame(over);
      native().mouseMoved(CPoint(2, 2));
      native().mouseMoved(over);
      now += 4001;
      RunLoop::processTimers();
      ASSERT_TRUE(view->frame->getTooltipSupport()->isShowing()) << test::tooltip_of(*v);
      CView* tip = view->frame->getView(view->frame->getNbViews() - 1);
      const CRect box = tip->getViewSize();
      EXPECT_GE(box.left, 0) << test::tooltip_of(*v);
      EXPECT_GE(box.top, 0) << test::tooltip_of(*v);
      EXPECT_LE(box.right, view->frame->getWidth()) << test::tooltip_of(*v);
      EXPECT_LE(box.bottom, view->frame->getHeight()) << test::tooltip_of(*v);
      ++tooltips;
    }
    // Five slots of five tooltips, the two master sliders and the toolbar's ten but delete.
    EXPECT_EQ(tooltips, 25 + 2 + 9) << static_cast<int>(language);
    close();
  }
}

// A native view that refuses frames: the window exists but nothing can be shown in it.
struct refusing_view : NativeView {
  SharedPointer<IPlatformFrame> createPlatformFrame(IPlatformFrameCallback*, const CRect&) override {
    return {};
  }
};
struct refusing_window : test::headless_window {
  using test::headless_window::headless_window;
  NativeView* contentView() override { return &refusing; }
  refusing_view refusing;
};
struct refusing_window_system : test::headless_window_system {
  SharedPointer<NativeWindow> createWindow(const CRect& content) override {
    return SharedPointer<NativeWindow>(new refusing_window(content), false);
  }
};

// When the frame cannot be opened in the window, nothing is built and the view's work that
// needs the frame does nothing: no control, no preview, no crash.
TEST_F(LayoutTest, AFrameThatCannotOpenBuildsNothing) {
  refusing_window_system refusing;
  setWindowSystem(&refusing);
  test::load_working_state(*component, folder);
  view = std::dynamic_pointer_cast<tavrin_ui>(component->create_view());
  w = window_factory::get_instance("kv_icon").create_window(view->get_rect(), "Korvane - Tavrin", nullptr);
  ASSERT_NE(w->content_view(), nullptr);
  view->open(w);
  EXPECT_FALSE(view->frame);
  EXPECT_EQ(view->preview, nullptr);
  EXPECT_EQ(view->preview_scroll, nullptr);
  EXPECT_EQ(view->lut_column, nullptr);
  for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(view->control<control_kind::intensity_slider>(i), nullptr);
  test::preview_frame frame(64, 36);
  frame.render(*component);
  view->set_preview_image(*frame.output);
  test::set_param(*component, "LUT 1 Intensity", 20);
  EXPECT_TRUE(view->idle());
  close();
}

// The bundle lacks some images: the editor opens all the same, every control draws a plain
// stand-in and still works, and each missing name is logged once, however often the editor
// is opened.
TEST_F(LayoutTest, MissingBitmapsGetPlainStandInsAndAreLoggedOnce) {
  const std::string partial = settings.path + "/partial_bundle";
  fs::create_directories(partial);
  const std::vector<std::string> missing = {"button.png",        "auge.png",        "switch.png",
                                            "slider_handle.png", "panel.png",       "average_sum.png",
                                            "panel_top.png",     "preset_menu.png", "help.png"};
  for (const auto& entry : fs::directory_iterator(artwork))
    if (std::find(missing.begin(), missing.end(), entry.path().filename().string()) == missing.end())
      fs::copy_file(entry.path(), partial + "/" + entry.path().filename().string(),
                    fs::copy_options::overwrite_existing);
  setResourceFolder(partial);
  std::vector<std::string> lines;
  sys::set_log_sink([&](os_log_type_t, const std::string& line) { lines.push_back(line); });

  test::load_working_state(*component, folder);
  for (int run = 0; run < 2; ++run) {
    open();
    show_working_state();
    const auto rows = test::layout_walker(*component).walk(view->frame);
    int stand_ins = 0;
    for (const auto& r : rows) stand_ins += r.bitmaps.find("(stand-in)") != std::string::npos;
    // 15 buttons, 5 switches, 10 sliders, the six panels on "panel.png" (LUT 2 to 5, master,
    // skin tones) and the six legends.
    EXPECT_EQ(stand_ins, 15 + 5 + 10 + 6 + 6 + 1) << "run " << run << ", the top strip too";
    EXPECT_TRUE(is_editor_stand_in(view->control<control_kind::enable_button>(0)->getBackground()));
    EXPECT_TRUE(is_editor_stand_in(view->control<control_kind::enable_button>(0)->getIcon()));
    EXPECT_FALSE(is_editor_stand_in(view->control<control_kind::load_button>(0)->getIcon()))
        << "open.png is there";
    EXPECT_EQ(view->control<control_kind::intensity_slider>(0)->getHandle()->getSize(), CPoint(32, 24));
    // The toolbar's too: its buttons keep their bodies, the help button its icon, the preset
    // menu its size, its upper row its panel.
    const CKVPluginToolbar* toolbar = test::toolbar_of(view->frame);
    ASSERT_NE(toolbar, nullptr);
    EXPECT_TRUE(is_editor_stand_in(toolbar->helpButton->getIcon()));
    EXPECT_TRUE(is_editor_stand_in(toolbar->saveButton->getBackground()));
    EXPECT_FALSE(is_editor_stand_in(toolbar->saveButton->getIcon())) << "save.png is there";
    EXPECT_TRUE(is_editor_stand_in(toolbar->presetMenu->getBackground()));
    EXPECT_EQ(toolbar->presetMenu->getViewSize().getSize(), CPoint(180, 22));
    auto* top = dynamic_cast<CCachedNinePartTiledBitmap*>(toolbar->topPanel->getBackground());
    ASSERT_NE(top, nullptr);
    EXPECT_TRUE(is_editor_stand_in(top->getSource()));
    EXPECT_NE(top->cached(toolbar->topPanel->getWidth(), toolbar->topPanel->getHeight()), nullptr);
    if (run == 0) write_png("editor_missing_bitmaps.png");

    // The stand-ins work: the enable button switches its slot, the switch its mode.
    view->lut_column->scrollTo(CPoint(0, 0));
    CPoint p = view->control<control_kind::enable_button>(1)->getViewSize().getCenter();
    view->control<control_kind::enable_button>(1)->localToFrame(p);
    const bool before = component->get_parameter("LUT 2 Enabled")->get_param_value().value.b;
    native().click(p);
    EXPECT_NE(component->get_parameter("LUT 2 Enabled")->get_param_value().value.b, before) << "run " << run;
    close();
  }
  sys::set_log_sink({});
  for (const auto& name : missing) {
    const auto n = std::count_if(lines.begin(), lines.end(), [&](const std::string& l) {
      return l.find("\"" + name + "\"") != std::string::npos;
    });
    EXPECT_EQ(n, 1) << name;
  }
}

}  // namespace
}  // namespace kv1
