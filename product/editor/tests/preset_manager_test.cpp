// Preset files: the written text, the round trip through a fresh component, the listing
// rules and the refusals, each of which must leave the component unchanged.
#include <kv1/host.h>
#include <kv1/lut_reader.h>
#include <kv1/parameter.h>
#include <kv1/preset_manager.h>
#include <kv1/tavrin.h>
#include <kv1/utils.h>

#include "preset_test_support.h"

#include <gtest/gtest.h>
#include <kv1_test_env.h>
#include <kv1_test_files.h>
#include <kv1_test_unprivileged.h>

#include <algorithm>
#include <clocale>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace kv1 {
namespace {

namespace fs = std::filesystem;
using test::read_text;
using test::names_file;
using test::write_text;

// The preset folder is kept for the whole process, so every test runs under one home.
class preset_environment : public ::testing::Environment {
 public:
  // Gives every test the same temporary HOME, so the preset folder derived from it is one folder
  // for the whole run.
  void SetUp() override {
    home = std::make_unique<test::temp_folder>();
    env = std::make_unique<test::scoped_env>("HOME", home->path());
  }
  // Restores HOME before the temporary folder is removed, the reverse of the order SetUp made them
  // in.
  void TearDown() override {
    env.reset();
    home.reset();
  }
  // Static, so tests and death-test children can reach the temporary HOME path without a handle to
  // the environment object.
  static inline std::unique_ptr<test::temp_folder> home;
  std::unique_ptr<test::scoped_env> env;
};
// googletest owns the environment once it is added; the pointer is kept only so the registration
// runs during static initialization.
const auto* const registered = ::testing::AddGlobalTestEnvironment(new preset_environment);

// One parameter of each kind, with values whose text is known.
class small_component : public ccomponent_v1 {
 public:
  void init_component() override {
    const std::weak_ptr<icomponent_v1> self = weak_from_this();
    parameters.push_back(std::make_shared<cparameter_continuous_v1>(self, "Gain", -2.f, 150.f, 0.5f));
    parameters.push_back(std::make_shared<cparameter_integral_v1>(self, "Steps", -10, 31, -3));
    parameters.push_back(std::make_shared<cparameter_boolean_v1>(self, "Invert", true));
    parameters.push_back(
        std::make_shared<cparameter_color_v1>(self, "Tint", param_argb{1.f, 0.5f, 0.25f, 1.f / 3.f}));
  }
};

// Members are built in declaration order, so the host is made from an already-made component. The
// component is initialized with that host on construction and terminated on destruction,
// bracketing each use.
template <class C>
struct hosted {
  std::shared_ptr<C> component = std::make_shared<C>();
  std::shared_ptr<chost_v1> host = std::make_shared<chost_v1>(component);
  hosted() { component->initialize(host); }
  ~hosted() { component->terminate(); }
};

std::string folder_of(preset_manager& m) { return m.get_preset_folder(); }

// A parameter's value changed inside the plug-in, as its control changes it.
void set_float(iparameter_v1& p, float v) {
  // Reads the whole current value and changes only the float field, so the other fields of the
  // param_value go back unchanged.
  param_value pv = p.get_param_value();
  pv.value.f = v;
  p.set_param_value(pv, false);
}
void set_int(iparameter_v1& p, std::int32_t v) {
  // Same read-modify-write as set_float, changing only the integer field.
  param_value pv = p.get_param_value();
  pv.value.i = v;
  p.set_param_value(pv, false);
}

// The text of the small component, written out line by line.
std::string expected_small_text(const std::vector<u8>& state) {
  std::string bytes;
  // Joins the state bytes with commas and no spaces, so {7,0,255} gives "7,0,255".
  for (std::size_t i = 0; i < state.size(); ++i) bytes += (i ? "," : "") + std::to_string(state[i]);
  // Builds the exact text: tab indents and floats with six decimals (1/3 as 0.333333). The
  // integral value is printed as -3 and the color as four numbers separated by ", ". There is no
  // newline after the closing brace.
  return "{\n"
         "\t\"plugin_name\":\"Tavrin\",\n"
         "\t\"plugin_version\":\"3.4.0\",\n"
         "\t\"parameter_count\":4,\n"
         "\t\"parameters\":[\n"
         "\t{\n\t\t\"param_name\":\"Gain\",\n\t\t\"param_id\":" +
         std::to_string(uid("Gain").value()) +
         ",\n\t\t\"param_type\":\"continuous\",\n\t\t\"param_value\":0.500000\n\t},\n"
         "\t{\n\t\t\"param_name\":\"Steps\",\n\t\t\"param_id\":" +
         std::to_string(uid("Steps").value()) +
         ",\n\t\t\"param_type\":\"integral\",\n\t\t\"param_value\":-3\n\t},\n"
         "\t{\n\t\t\"param_name\":\"Invert\",\n\t\t\"param_id\":" +
         std::to_string(uid("Invert").value()) +
         ",\n\t\t\"param_type\":\"boolean\",\n\t\t\"param_value\":true\n\t},\n"
         "\t{\n\t\t\"param_name\":\"Tint\",\n\t\t\"param_id\":" +
         std::to_string(uid("Tint").value()) +
         ",\n\t\t\"param_type\":\"color\",\n\t\t\"param_value\":[1.000000, 0.500000, 0.250000, "
         "0.333333]\n\t}\n"
         "\t],\n"
         "\t\"plugin_state_size\":" +
         std::to_string(state.size()) +
         ",\n"
         "\t\"plugin_state\":[" +
         bytes +
         "]\n"
         "}";
}

// The file on disk and preset_text() must both equal the expected text, so saving writes exactly
// the text the manager builds.
TEST(PresetFiles, SmallComponentTextByteForByte) {
  hosted<small_component> h;
  preset_manager m(h.component);
  ASSERT_EQ(m.save_preset("Small", true), preset_result::saved);
  const std::string text = read_text(folder_of(m) + "/Small.json");
  EXPECT_EQ(text, expected_small_text(h.component->get_state()));
  EXPECT_EQ(text, m.preset_text());
}

// Under a locale with a comma decimal mark, locale-aware formatting would print 0.5 as 0,500000.
// The text must stay identical and still load back to 0.5.
TEST(PresetFiles, TextDoesNotDependOnTheProcessLocale) {
  hosted<small_component> h;
  preset_manager m(h.component);
  const std::string plain = m.preset_text();
  const char* old = std::setlocale(LC_NUMERIC, nullptr);
  // Copied because the string setlocale returns may be overwritten by the later setlocale calls.
  const std::string saved = old ? old : "C";
  // Skipped where the system lacks this locale, since nothing would then differ from the plain
  // run.
  if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr) GTEST_SKIP() << "no de_DE.UTF-8 locale";
  std::locale::global(std::locale("de_DE.UTF-8"));
  const std::string german = m.preset_text();
  ASSERT_EQ(m.save_preset("German", true), preset_result::saved);
  hosted<small_component> fresh;
  preset_manager f(fresh.component);
  h.component->get_parameter(0)->reset_to_default();
  const bool loaded = f.load_preset(folder_of(m) + "/German.json");
  // Both the C++ global locale and the C numeric locale go back before the checks, so later tests
  // run under the earlier numeric locale.
  std::locale::global(std::locale::classic());
  std::setlocale(LC_NUMERIC, saved.c_str());
  EXPECT_EQ(german, plain);
  EXPECT_TRUE(loaded);
  EXPECT_EQ(fresh.component->get_parameter(0)->get_param_value().value.f, 0.5f);
}

// The product: version 3.4.0, its whole state block and the mixed table.
TEST(PresetFiles, ProductPresetHoldsStateAndLutPoints) {
  hosted<tavrin> h;
  preset_manager m(h.component);
  ASSERT_EQ(m.save_preset("Product", true), preset_result::saved);
  const std::string text = read_text(folder_of(m) + "/Product.json");
  EXPECT_NE(text.find("\n\t\"plugin_version\":\"3.4.0\",\n"), std::string::npos);
  // Counts the numbers in a one-line array after key as commas plus one, so "[4,5,6]" with 2
  // commas holds 3 numbers. It also checks that these arrays carry no spaces, unlike the color
  // value.
  auto numbers_in = [&text](const std::string& key) {
    const auto at = text.find("\t\"" + key + "\":[");
    EXPECT_NE(at, std::string::npos) << key;
    const auto open = text.find('[', at);
    const auto close = text.find(']', open);
    const std::string body = text.substr(open + 1, close - open - 1);
    EXPECT_EQ(body.find(' '), std::string::npos) << key;
    return static_cast<std::size_t>(std::count(body.begin(), body.end(), ',')) + 1;
  };
  EXPECT_EQ(numbers_in("plugin_state"), 395'500u);
  // Three numbers per point of a 17 by 17 by 17 table: 3 * 4913 = 14739.
  EXPECT_EQ(numbers_in("lut_points"), 3u * 17 * 17 * 17);
  // The table follows lut_edge_length directly. Its first point is all zeros, and the second
  // starts 0, 0, 0.0625, which is 1/(17 - 1).
  EXPECT_NE(text.find(",\n\t\"lut_edge_length\":17,\n\t\"lut_points\":[0.000000,0.000000,0.000000,"
                      "0.000000,0.000000,0.062500,"),
            std::string::npos);
  EXPECT_EQ(text.substr(0, 2), "{\n");
  // The file ends with the state array's bracket and the closing brace, with no trailing newline.
  EXPECT_EQ(text.substr(text.size() - 3), "]\n}");
}

TEST(PresetFiles, SavedPresetRestoresParametersAndLuts) {
  hosted<tavrin> h;
  const std::string lut = std::string(TAVRIN_SOURCE_DIR) + "/testing/data/luts/two_point.cube";
  // Loads a table into slot 2 and changes two parameters, so the saved preset differs from a fresh
  // component in both parameters and table.
  ASSERT_TRUE(h.component->load_lut(lut, 2));
  set_float(*h.component->get_parameter("LUT 3 Intensity"), 37.5f);
  set_int(*h.component->get_parameter("LUT 3 Mix Mode"), 1);
  preset_manager m(h.component);
  ASSERT_EQ(m.save_preset("Look", true), preset_result::saved);

  hosted<tavrin> fresh;
  preset_manager f(fresh.component);
  std::string error;
  // A second, untouched component must reproduce the whole state, the table path of slot 2 and the
  // changed parameter value.
  ASSERT_TRUE(f.load_preset(folder_of(m) + "/Look.json", error)) << error;
  EXPECT_EQ(fresh.component->get_state(), h.component->get_state());
  EXPECT_EQ(fresh.component->lut_path(2), lut);
  EXPECT_EQ(fresh.component->get_parameter("LUT 3 Intensity")->get_param_value().value.f, 37.5f);
}

TEST(PresetFiles, ExistingNameIsKeptWithoutOverwrite) {
  hosted<small_component> h;
  preset_manager m(h.component);
  const std::string path = folder_of(m) + "/Kept.json";
  write_text(path, "old text");
  // Without overwrite, the existing file is reported as existing and left exactly as it was.
  EXPECT_EQ(m.save_preset("Kept", false), preset_result::exists);
  EXPECT_EQ(read_text(path), "old text");
  EXPECT_EQ(m.save_preset("Kept", true), preset_result::saved);
  EXPECT_EQ(read_text(path), m.preset_text());
}

TEST(PresetFiles, FailedSaveKeepsThePreviousFileAndSaysWhy) {
  hosted<small_component> h;
  preset_manager m(h.component);
  const std::string folder = folder_of(m);
  const std::string path = folder + "/Locked.json";
  write_text(path, "old text");
  // A folder its user may not write into; as root, the save runs as that user.
  for (fs::path p = folder; p.string().size() >= preset_environment::home->path().size(); p = p.parent_path())
    ::chmod(p.c_str(), 0755);
  // Hands the folder and the file to the unprivileged user; the folder is then made read-only for
  // everyone.
  ASSERT_TRUE(test::give_to_unprivileged(folder));
  ASSERT_TRUE(test::give_to_unprivileged(path));
  ::chmod(folder.c_str(), 0555);
  // The lambda's return value comes back as the outcome: 1 only when the save failed and its error
  // names the file's path.
  const int outcome = test::run_unprivileged([&] {
    std::string error;
    const preset_result r = m.save_preset("Locked", true, error);
    return r == preset_result::failed && error.find(path) != std::string::npos ? 1 : 2;
  });
  ::chmod(folder.c_str(), 0755);
  EXPECT_EQ(outcome, 1);
  // The failed save must leave the earlier file's text in place.
  EXPECT_EQ(read_text(path), "old text");
}

TEST(PresetFiles, NamesThatAreNotPlainFileNamesAreRefused) {
  hosted<small_component> h;
  preset_manager m(h.component);
  // A file one level above the preset folder, which "../Victim" would reach if the name were
  // joined to the folder unchecked.
  const std::string outside = fs::path(folder_of(m)).parent_path().string() + "/Victim.json";
  write_text(outside, "keep me");
  const std::string slash = "../Victim";
  // Both save and delete refuse each name with a message. The names are the empty name, dot names,
  // path separators, a newline and an embedded NUL (a 3-character string). Also refused are a
  // 300-character name and names the listing would show under another title, such as "x.jsonx",
  // whose file "x.jsonx.json" would list as "x".
  for (const std::string& name :
       {std::string(""), std::string("."), std::string(".."), slash, std::string("a/b"), std::string("a\\b"),
        std::string("a\nb"), std::string("a\0b", 3), std::string(300, 'x'), std::string("a.json.b"),
        std::string("x.jsonx"), std::string("Look.json "), std::string("Look.json")}) {
    std::string error;
    EXPECT_EQ(m.save_preset(name, true, error), preset_result::failed) << name;
    EXPECT_FALSE(error.empty()) << name;
    error.clear();
    EXPECT_FALSE(m.delete_preset(name, error)) << name;
    EXPECT_FALSE(error.empty()) << name;
  }
  EXPECT_EQ(read_text(outside), "keep me");
  // None of the refused saves may have left a file whose name holds a newline.
  for (const auto& entry : fs::directory_iterator(folder_of(m)))
    EXPECT_EQ(entry.path().filename().string().find('\n'), std::string::npos);
}

TEST(PresetFiles, DeleteRemovesOnlyThatPreset) {
  hosted<small_component> h;
  preset_manager m(h.component);
  ASSERT_EQ(m.save_preset("Gone", true), preset_result::saved);
  ASSERT_EQ(m.save_preset("Stays", true), preset_result::saved);
  std::string error;
  EXPECT_TRUE(m.delete_preset("Gone", error)) << error;
  EXPECT_FALSE(fs::exists(folder_of(m) + "/Gone.json"));
  EXPECT_TRUE(fs::exists(folder_of(m) + "/Stays.json"));
  // A second delete of the same name fails because its file is gone.
  EXPECT_FALSE(m.delete_preset("Gone", error));
}

TEST(PresetFiles, ListingRules) {
  struct listing_case {
    std::vector<std::string> files;
    std::vector<std::string> titles;
  };
  // Only names holding ".json" in exactly that case are listed, titled by the part before it:
  // "Look.json.bak" lists as "Look", "a.jsonx" as "a" and ".json" as an empty title. Titles sort
  // by byte value, so "Beta" and "Zeta" precede "alpha", "Lo" precedes "Look", and duplicate
  // titles are kept.
  const listing_case cases[] = {
      {{"Look.json", "Look.json.bak", "look.JSON"}, {"Look", "Look"}},
      {{"alpha.json", "Zeta.json", "Beta.json"}, {"Beta", "Zeta", "alpha"}},
      {{"Look.json", "Look 2.json", "Lo.json"}, {"Lo", "Look", "Look 2"}},
      {{"a.jsonx", "notes.txt", ".json"}, {"", "a"}},
  };
  for (const auto& c : cases) EXPECT_EQ(preset_titles(c.files), c.titles);

  // Each entry names its own file; entries of one title come in file order, "<title>.json"
  // first.
  EXPECT_EQ(
      preset_entries({"a.json.b", "b.json", "a.json", "a.jsonx", "a.JSON"}),
      (std::vector<preset_entry>{{"a", "a.json"}, {"a", "a.json.b"}, {"a", "a.jsonx"}, {"b", "b.json"}}));

  // A folder named like a preset is not listed by the utilities' file listing.
  hosted<small_component> h;
  preset_manager m(h.component);
  // A directory named like a preset must not come back from list_dir, so it never lists as "Dir".
  const std::string dir = folder_of(m) + "/Dir.json";
  fs::create_directories(dir);
  std::vector<std::string> files;
  ASSERT_TRUE(iutils::get_instance()->list_dir(folder_of(m), nullptr, &files, false));
  for (const auto& t : preset_titles(files)) EXPECT_NE(t, "Dir");
}

// A name is saved only when its file is listed under that very name: the rule of saving and
// the rule of listing are one.
TEST(PresetFiles, SavedNamesAreListedUnderThemselves) {
  // ".JSON" in another case is accepted because listing matches ".json" case-sensitively. Names
  // with ".json" followed by more text, or ending in it, are refused.
  struct name_case {
    std::string name;
    bool saved;
  };
  const name_case cases[] = {
      {"Look", true},        {"Look 2", true},     {"a.JSON.b", true},  {"x.js", true},
      {"x.", true},          {"x.jso", true},      {"a.json.b", false}, {"x.jsonx", false},
      {"Look.json ", false}, {"Look.json", false}, {".json", false},    {"a.json.json", false},
  };
  hosted<small_component> h;
  preset_manager m(h.component);
  for (const name_case& c : cases) {
    std::string error;
    // The name check, the save, the file on disk and preset_title must agree case by case; a saved
    // name's file "<name>.json" must title back to the name.
    EXPECT_EQ(is_valid_preset_name(c.name, error), c.saved) << c.name << ": " << error;
    EXPECT_EQ(m.save_preset(c.name, true, error) == preset_result::saved, c.saved) << c.name << ": " << error;
    EXPECT_EQ(fs::exists(folder_of(m) + "/" + c.name + ".json"), c.saved) << c.name;
    if (c.saved) {
      EXPECT_EQ(preset_title(c.name + ".json"), c.name) << c.name;
    }
  }
  // What was saved is listed under its own name, its entry naming its file.
  std::vector<std::string> files;
  // After all saves, each saved name must be listed as the entry pairing it with its own file. It
  // is then deleted, leaving the folder as before.
  ASSERT_TRUE(iutils::get_instance()->list_dir(folder_of(m), nullptr, &files, false));
  const std::vector<preset_entry> listed = preset_entries(files);
  for (const name_case& c : cases) {
    if (!c.saved) continue;
    const preset_entry own{c.name, c.name + ".json"};
    EXPECT_NE(std::find(listed.begin(), listed.end(), own), listed.end()) << c.name;
    std::string error;
    EXPECT_TRUE(m.delete_preset(c.name, error)) << c.name << ": " << error;
  }
}

// Deleting by file removes exactly that file, and only a preset file of the folder.
TEST(PresetFiles, DeletingAFileRemovesThatFile) {
  hosted<small_component> h;
  preset_manager m(h.component);
  const std::string folder = folder_of(m);
  // Writes two preset files and one non-preset file straight into the folder, each holding "{}".
  for (const char* f : {"a.json", "a.json.b", "notes.txt"}) write_text(folder + "/" + f, "{}");
  const std::string outside = fs::path(folder).parent_path().string() + "/Victim.json";
  write_text(outside, "keep me");
  std::string error;
  // "a.json.b" titles as "a" and is removed alone; "a.json", with the same title, stays.
  EXPECT_TRUE(m.delete_preset_file("a.json.b", error)) << error;
  EXPECT_FALSE(fs::exists(folder + "/a.json.b"));
  EXPECT_TRUE(fs::exists(folder + "/a.json"));
  // Refused, each with a message: a file the listing would not show, a path leaving the folder,
  // the dot names and the empty name.
  for (const char* refused : {"notes.txt", "../Victim.json", ".", "..", ""}) {
    error.clear();
    EXPECT_FALSE(m.delete_preset_file(refused, error)) << refused;
    EXPECT_FALSE(error.empty()) << refused;
  }
  EXPECT_TRUE(fs::exists(folder + "/notes.txt"));
  EXPECT_EQ(read_text(outside), "keep me");
  EXPECT_TRUE(m.delete_preset_file("a.json", error)) << error;
  // Deleting the same file twice fails the second time.
  EXPECT_FALSE(m.delete_preset_file("a.json", error)) << "already gone";
  fs::remove(folder + "/notes.txt");
  fs::remove(outside);
}

TEST(PresetFiles, FolderIsCreatedOnceAndKept) {
  hosted<small_component> h;
  preset_manager m(h.component);
  const std::string folder = m.get_preset_folder();
  // The folder is a fixed path under HOME, created on first use.
  EXPECT_EQ(folder, preset_environment::home->path() + "/Korvane/Plugin Presets/Tavrin");
  EXPECT_TRUE(fs::is_directory(folder));
  // A second manager for the same component answers the same folder.
  EXPECT_EQ(preset_manager(h.component).get_preset_folder(), folder);
}

// The folder is kept for the process only once it is known: a first call made while the
// component is already gone answers the common folder and keeps nothing. Run in a child
// process, whose folder is not known yet.
TEST(PresetFilesDeathTest, AFolderAskedForWithoutTheComponentIsNotKept) {
  // The threadsafe style re-runs the test binary for the child, so the child starts with no folder
  // known to it.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child exits 0 only if three things hold. The manager without a component got the common
  // folder above the product folder. A later manager with a component still got the product
  // folder. That folder was created, showing the first answer was not kept.
  EXPECT_EXIT(
      {
        preset_manager orphan;
        const std::string common = orphan.get_preset_folder();
        hosted<small_component> h;
        const std::string folder = preset_manager(h.component).get_preset_folder();
        const bool ok = common == preset_environment::home->path() + "/Korvane" &&
                        folder == preset_environment::home->path() + "/Korvane/Plugin Presets/Tavrin" &&
                        fs::is_directory(folder);
        std::exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// Without the platform utilities there is no folder: empty, no crash.
TEST(PresetFilesDeathTest, WithoutUtilitiesThereIsNoFolder) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Runs in a child so the provider returning no utilities stays out of the other tests. With it,
  // the folder is empty and a save does not succeed.
  EXPECT_EXIT(
      {
        install_utils_provider([]() -> iutils* { return nullptr; });
        hosted<small_component> h;
        preset_manager m(h.component);
        const bool ok = m.get_preset_folder().empty();
        std::string error;
        const bool saved = m.save_preset("Nowhere", true, error) == preset_result::saved;
        std::exit(ok && !saved ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// Each broken copy of a valid preset is refused whole: no parameter and no LUT changes.
TEST(PresetFiles, RefusedPresetsChangeNothing) {
  // The source's first parameter holds 99, so a good load into the target is visible at the end.
  hosted<small_component> source;
  set_float(*source.component->get_parameter(0), 99.f);
  preset_manager sm(source.component);
  const std::string good = sm.preset_text();

  // Copies the good text with the first occurrence of from replaced. An absent from is reported,
  // and the copy is returned unchanged.
  auto replaced = [&good](const std::string& from, const std::string& to) {
    std::string t = good;
    const auto at = t.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) t.replace(at, from.size(), to);
    return t;
  };
  const std::string state_head = "\"plugin_state\":[";
  // Offset of the first state byte, just after the opening bracket.
  const auto state_at = good.find(state_head) + state_head.size();
  // An unclosed run of 100000 brackets, used as deep nesting.
  std::string deep(100'000, '[');
  struct refusal {
    const char* what;
    std::string text;
  };
  // The cases are broken JSON and a non-object root, then another plugin name and a zero,
  // non-numeric or wrong parameter count. Next come a first state byte outside 0..255 and a state
  // size with a 1 prefixed (size 42 would read 142). The last are a size of zero, a first state
  // byte of 0, deep nesting and one byte over max_preset_file_size.
  const refusal cases[] = {
      {"not json", "{\"parameter_count\":"},
      {"array root", "[1,2,3]"},
      {"other product", replaced("\"plugin_name\":\"Tavrin\"", "\"plugin_name\":\"Other\"")},
      {"count zero", replaced("\"parameter_count\":4", "\"parameter_count\":0")},
      {"count not a number", replaced("\"parameter_count\":4", "\"parameter_count\":\"4\"")},
      {"count mismatch", replaced("\"parameter_count\":4", "\"parameter_count\":5")},
      {"state byte 256", good.substr(0, state_at) + "256" + good.substr(good.find(',', state_at))},
      {"state byte -1", good.substr(0, state_at) + "-1" + good.substr(good.find(',', state_at))},
      {"state size mismatch", replaced("\"plugin_state_size\":", "\"plugin_state_size\":1")},
      {"state size zero",
       [&] {
         std::string t = good;
         const auto a = t.find("\"plugin_state_size\":");
         const auto e = t.find(',', a);
         t.replace(a, e - a, "\"plugin_state_size\":0");
         return t;
       }()},
      {"damaged state magic", good.substr(0, state_at) + "0" + good.substr(good.find(',', state_at))},
      {"deep nesting", "{\"x\":" + deep + "}"},
      {"oversized", std::string(max_preset_file_size + 1, ' ')},
  };

  hosted<small_component> target;
  // The target differs from its defaults in parameter 1, so a partial load would show as a changed
  // state.
  set_int(*target.component->get_parameter(1), 7);
  preset_manager tm(target.component);
  const std::vector<u8> before = target.component->get_state();
  const std::string path = folder_of(tm) + "/Broken.json";
  // Each broken text overwrites the same file in turn. The load must fail, the error must name the
  // file, and the target's whole state must equal the state taken before.
  for (const refusal& r : cases) {
    write_text(path, r.text);
    std::string error;
    EXPECT_FALSE(tm.load_preset(path, error)) << r.what;
    EXPECT_TRUE(names_file(error, path)) << r.what << ": " << error;
    EXPECT_EQ(target.component->get_state(), before) << r.what;
  }
  std::string error;
  // A missing file fails the same way, with the error naming its path.
  EXPECT_FALSE(tm.load_preset(folder_of(tm) + "/Missing.json", error));
  EXPECT_TRUE(names_file(error, folder_of(tm) + "/Missing.json")) << error;
  // A FIFO in the shared folder is refused at once, never opened (which would block).
  const std::string fifo = folder_of(tm) + "/Pipe.json";
  // Opening a FIFO for reading waits for a writer, so the load must refuse it by its file type.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  error.clear();
  EXPECT_FALSE(tm.load_preset(fifo, error));
  EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
  EXPECT_TRUE(names_file(error, fifo)) << error;
  std::string reason;
  // is_preset_rejected does not report the FIFO; as with the non-JSON text below, a file that
  // cannot be read as a preset is not counted as rejected.
  EXPECT_FALSE(tm.is_preset_rejected(fifo, reason));
  EXPECT_EQ(target.component->get_state(), before);
  write_text(path, good);
  // The good text then loads, bringing parameter 0 to the source's 99.
  EXPECT_TRUE(tm.load_preset(path, error)) << error;
  EXPECT_EQ(target.component->get_parameter(0)->get_param_value().value.f, 99.f);
}

TEST(PresetFiles, ElementsThatDoNotFitAreSkippedAndStateWins) {
  hosted<small_component> h;
  preset_manager m(h.component);
  std::string text = m.preset_text();
  // Without "plugin_name" the preset is accepted; a wrong type keyword leaves the parameter
  // at its default until the state block restores it.
  text.replace(text.find("\t\"plugin_name\":\"Tavrin\",\n"), 25, "");
  text.replace(text.find("\"param_type\":\"continuous\""), 25, "\"param_type\":\"integral\"");
  const std::string path = folder_of(m) + "/Mixed.json";
  write_text(path, text);
  // Parameter 0 is moved away from the saved 0.5 so the load has to restore it.
  set_float(*h.component->get_parameter(0), 12.f);
  std::string error;
  EXPECT_TRUE(m.load_preset(path, error)) << error;
  // 0.5 comes back from the state block even though the parameter's element was skipped for its
  // wrong type.
  EXPECT_EQ(h.component->get_parameter(0)->get_param_value().value.f, 0.5f);
  std::string reason;
  // A preset that loads is not reported as rejected and gives no reason.
  EXPECT_FALSE(m.is_preset_rejected(path, reason));
  EXPECT_TRUE(reason.empty());
}

TEST(PresetFiles, DamagedStateIsRejectedWithAReason) {
  hosted<tavrin> h;
  preset_manager m(h.component);
  std::string text = m.preset_text();
  const std::string head = "\"plugin_state\":[";
  const auto at = text.find(head) + head.size();
  // Replaces only the first number of the state array with 1, leaving valid JSON whose state block
  // is damaged.
  text.replace(at, text.find(',', at) - at, "1");
  const std::string path = folder_of(m) + "/Damaged.json";
  write_text(path, text);
  std::string reason;
  EXPECT_TRUE(m.is_preset_rejected(path, reason));
  EXPECT_FALSE(reason.empty());
  write_text(path, "not json");
  // Text that is not JSON is not reported as rejected.
  EXPECT_FALSE(m.is_preset_rejected(path, reason));
}

TEST(PresetFiles, NamesAreEscapedInTheText) {
  class quoted : public small_component {
   public:
    // A name with quotes and a backslash: the text must escape both, and the escaped name must
    // read back as equal for the load to accept the file.
    std::string get_name() override { return "Say \"hi\"\\"; }
  };
  hosted<quoted> h;
  preset_manager m(h.component);
  const std::string text = m.preset_text();
  EXPECT_NE(text.find("\"plugin_name\":\"Say \\\"hi\\\"\\\\\""), std::string::npos);
  // Written outside the preset folder; load_preset is given any path.
  const std::string path = preset_environment::home->path() + "/quoted.json";
  write_text(path, text);
  std::string error;
  EXPECT_TRUE(m.load_preset(path, error)) << error;
}

TEST(PresetFiles, GoneComponentWritesNothing) {
  preset_manager m;
  {
    hosted<small_component> h;
    preset_manager live(h.component);
    // Asking once while the component lives makes the folder known for the process, so the orphan
    // manager later answers that folder.
    live.get_preset_folder();
  }
  std::string error;
  // With no component, saving fails and writes nothing, and loading fails with an error naming the
  // file.
  EXPECT_EQ(m.save_preset("Orphan", true, error), preset_result::failed);
  EXPECT_FALSE(fs::exists(m.get_preset_folder() + "/Orphan.json"));
  EXPECT_FALSE(m.load_preset(m.get_preset_folder() + "/Orphan.json", error));
  EXPECT_TRUE(names_file(error, m.get_preset_folder() + "/Orphan.json")) << error;
}

}  // namespace
}  // namespace kv1
