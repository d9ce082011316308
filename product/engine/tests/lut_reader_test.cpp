/*
 * Checks the .cube and .3dl readers, which resample any file onto the 17-node grid by trilinear
 * blending, scale values by the file's domain or a power of two, and refuse bad input. read_cube
 * and read_3dl take a stream and a name for messages and throw lut_error that names the file, the
 * line and its text. read_lut_file picks the reader from the extension, returns false for files it
 * cannot open or will not read, and refuses files past lut_max_file_size before and during
 * reading. A grid that fails to load is left as it was, which most tests check through a sentinel
 * value. Further tests cover the process locale, byte-order marks, tabs, commas, links, FIFOs and
 * folders.
 */
#include <kv1/lut_reader.h>
#include <kv1/lut_writer.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <clocale>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <string>

namespace kv1 {
namespace {

using ::testing::HasSubstr;

std::string fixture(const std::string& name) {
  return std::string(TAVRIN_SOURCE_DIR) + "/testing/data/luts/" + name;
}

// EXPECT rather than ASSERT, so a failed read is reported and the test still gets a grid to work
// with.
lut_grid read_fixture(const std::string& name) {
  lut_grid g;
  EXPECT_TRUE(read_lut_file(fixture(name), g)) << name;
  return g;
}

// The name inline.cube is only what error messages will show, since the data comes from the
// string.
lut_grid read_text_cube(const std::string& text) {
  std::istringstream in(text);
  lut_grid g;
  read_cube(in, "inline.cube", g);
  return g;
}

// Written in the same (q - p) * t + p form as the reader's blend, because expect_grid compares
// with ASSERT_EQ.
argb_float lerp_ref(argb_float p, argb_float q, float t) {
  return {(q.a - p.a) * t + p.a, (q.r - p.r) * t + p.r, (q.g - p.g) * t + p.g, (q.b - p.b) * t + p.b};
}

// The 17^3 blend of eight corners c[r][g][b] of a 2-node table: base 0, fraction q / 16.
argb_float two_point_expected(const argb_float (&c)[2][2][2], int i, int j, int k) {
  // Output node i sits at i/16 of the 2-node source, so node 8 falls halfway between the two
  // corners.
  const float fr = static_cast<float>(i) / 16.0f, fg = static_cast<float>(j) / 16.0f,
              fb = static_cast<float>(k) / 16.0f;
  const argb_float e00 = lerp_ref(c[0][0][0], c[1][0][0], fr);
  const argb_float e10 = lerp_ref(c[0][1][0], c[1][1][0], fr);
  const argb_float e01 = lerp_ref(c[0][0][1], c[1][0][1], fr);
  const argb_float e11 = lerp_ref(c[0][1][1], c[1][1][1], fr);
  return lerp_ref(lerp_ref(e00, e10, fg), lerp_ref(e01, e11, fg), fb);
}

void expect_grid(const lut_grid& g, const argb_float (&corners)[2][2][2]) {
  for (int i = 0; i < 17; ++i)
    for (int j = 0; j < 17; ++j)
      for (int k = 0; k < 17; ++k) {
        const argb_float e = two_point_expected(corners, i, j, k);
        const argb_float& n = g.nodes[lut_index(i, j, k)];
        ASSERT_EQ(n.r, e.r) << i << " " << j << " " << k;
        ASSERT_EQ(n.g, e.g) << i << " " << j << " " << k;
        ASSERT_EQ(n.b, e.b) << i << " " << j << " " << k;
        ASSERT_EQ(n.a, 1.0f);
      }
}

// The lines of two_point.cube, red fastest: line l is corner (l & 1, l >> 1 & 1, l >> 2).
const float two_point_lines[8][3] = {{0.0f, 0.1f, 0.2f},   {0.9f, 0.05f, 0.15f}, {0.1f, 0.8f, 0.25f},
                                     {0.95f, 0.85f, 0.3f}, {0.2f, 0.15f, 0.7f},  {0.85f, 0.1f, 0.75f},
                                     {0.05f, 0.9f, 0.8f},  {1.0f, 0.95f, 0.9f}};

TEST(CubeReader, TwoPointCubeIsBlendedWithRedFastest) {
  argb_float c[2][2][2];
  for (int l = 0; l < 8; ++l)
    c[l & 1][(l >> 1) & 1][l >> 2] = {1.0f, two_point_lines[l][0], two_point_lines[l][1],
                                      two_point_lines[l][2]};
  expect_grid(read_fixture("two_point.cube"), c);
}

TEST(CubeReader, CarriageReturnsBlankLinesAndShortCommentsReadTheSame) {
  const lut_grid plain = read_fixture("two_point.cube");
  const lut_grid crlf = read_fixture("two_point_crlf.cube");
  // Compared byte for byte: line endings, blank lines and short comments must not change a single
  // bit.
  EXPECT_EQ(0, std::memcmp(plain.nodes.data(), crlf.nodes.data(), sizeof plain.nodes));
}

TEST(CubeReader, DomainMaximumAbove1DividesByMaxPlusOne) {
  const lut_grid g = read_fixture("domain_1023.cube");
  // With a domain maximum of 1023 the reader divides by 1024, so the value 102.3 becomes 102.3 /
  // 1024.
  EXPECT_EQ(g.nodes[lut_index(0, 0, 0)].g, 102.3f / 1024.0f);
  // At q = 16 the blend (q - p) * 1 + p can differ from q in the last bit.
  EXPECT_FLOAT_EQ(g.nodes[lut_index(16, 16, 16)].r, 1023.0f / 1024.0f);
  EXPECT_FLOAT_EQ(g.nodes[lut_index(16, 16, 16)].b, 920.7f / 1024.0f);
}

TEST(CubeReader, Edge17IsStoredNodeForNodeWithRedFastest) {
  std::ostringstream text;
  text << "LUT_3D_SIZE 17\n";
  for (int n = 0; n < 4913; ++n)
    text << (n % 17) / 32.0 << " " << (n / 17 % 17) / 64.0 << " " << n / 289 / 128.0 << "\n";
  const lut_grid g = read_text_cube(text.str());
  const argb_float second = g.nodes[lut_index(1, 0, 0)];
  EXPECT_EQ(second.r, 1.0f / 32.0f);
  EXPECT_EQ(second.g, 0.0f);
  const argb_float last = g.nodes[lut_index(16, 16, 16)];
  EXPECT_EQ(last.r, 0.5f);
  EXPECT_EQ(last.g, 0.25f);
  EXPECT_EQ(last.b, 0.125f);
}

TEST(CubeReader, KeywordsAreCaseInsensitiveAndLaterLinesWin) {
  // The size 0 is replaced by the later size 2 before it is checked. A DOMAIN_MAX of 2 on red
  // divides by 3, so node 16 gives 2/3.
  const lut_grid g = read_text_cube(
      "lut_3d_size 0\nLut_3D_Size 2\nDOMAIN_MAX 2 1 1\n0 0 0\n2 0 0\n0 1 0\n2 1 0\n0 0 1\n2 0 1\n0 1 1\n2 1 "
      "1\n");
  EXPECT_EQ(g.nodes[lut_index(16, 0, 0)].r, 2.0f / 3.0f);  // domain 0..2 divides by 3
}

TEST(ThreeDlReader, ShaperLineGivesEdgeAndValuesAreDividedByPowerOfTwo) {
  const lut_grid g = read_fixture("two_point.3dl");
  // Blue fastest: the fifth value line is corner (1, 0, 0).
  const argb_float& n = g.nodes[lut_index(16, 0, 0)];
  EXPECT_EQ(n.r, 921.0f / 1024.0f);
  EXPECT_EQ(n.g, 51.0f / 1024.0f);
  EXPECT_EQ(n.b, 153.0f / 1024.0f);
  EXPECT_EQ(g.nodes[lut_index(16, 16, 16)].r, 1023.0f / 1024.0f);  // 0.999023
}

TEST(ThreeDlReader, FirstValueLineServesAsShaperWhenThereIsNone) {
  const lut_grid g = read_fixture("no_shaper.3dl");  // "0 511 1023" first: edge 3
  EXPECT_EQ(g.nodes[lut_index(8, 8, 8)].r, 511.0f / 1024.0f);
  EXPECT_EQ(g.nodes[lut_index(16, 0, 8)].r, 1023.0f / 1024.0f);
  EXPECT_EQ(g.nodes[lut_index(16, 0, 8)].b, 511.0f / 1024.0f);
}

TEST(ThreeDlReader, TwelveBitDataIsDividedBy4096) {
  std::ostringstream text;
  text << "0 4095\n";
  for (int l = 0; l < 8; ++l)
    text << (l >> 2) * 4095 << " " << (l >> 1 & 1) * 2048 << " " << (l & 1) * 1000 << "\n";
  std::istringstream in(text.str());
  lut_grid g;
  read_3dl(in, "twelve.3dl", g);
  EXPECT_EQ(g.nodes[lut_index(16, 16, 16)].r, 4095.0f / 4096.0f);
  EXPECT_EQ(g.nodes[lut_index(0, 16, 16)].g, 2048.0f / 4096.0f);
}

struct bad_case {
  const char* name;
  const char* text;
  bool threedl;
  const char* message;
};

// Every input is meant to throw; message is the part its text must contain.
const bad_case bad_cases[] = {
    {"cube: too few values", "LUT_3D_SIZE 2\n0 0 0\n1 1 1\n", false, cube_too_few_values},
    {"cube: size 0", "LUT_3D_SIZE 0\n0 0 0\n", false, "unsupported LUT size"},
    {"cube: size 1", "LUT_3D_SIZE 1\n0 0 0\n", false, "unsupported LUT size"},
    {"cube: negative size", "LUT_3D_SIZE -2\n0 0 0\n", false, "not a finite number"},
    {"cube: size beyond limit", "LUT_3D_SIZE 100000\n0 0 0\n", false, "unsupported LUT size"},
    {"cube: 1D size", "LUT_1D_SIZE 1024\n0 0 0\n1 1 1\n", false, "1D LUTs (LUT_1D_SIZE) are not supported"},
    {"cube: size without number", "LUT_3D_SIZE\n0 0 0\n", false, "not a finite number"},
    {"cube: word in data", "LUT_3D_SIZE 2\n0 0 0\n1 x 1\n", false, "not a finite number"},
    {"cube: double blank", "LUT_3D_SIZE 2\n0  0 0\n", false, "not a finite number"},
    {"cube: long comment in data", "LUT_3D_SIZE 2\n0 0 0\n# three word comment\n", false,
     "not a finite number"},
    {"cube: infinity", "LUT_3D_SIZE 2\n0 0 inf\n", false, "not a finite number"},
    {"cube: beyond float", "LUT_3D_SIZE 2\n0 0 1e39\n", false, "not a finite number"},
    {"cube: short domain", "DOMAIN_MIN 0 0\n0 0 0\n", false, "not a finite number"},
    {"cube: empty domain", "DOMAIN_MAX 0 1 1\n0 0 0\n", false, "DOMAIN_MAX must be greater"},
    {"cube: empty file", "", false, cube_too_few_values},
    {"3dl: too few values", "0 1023\n0 0 0\n1 1 1\n", true, threedl_too_few_values},
    {"3dl: one shaper token", "1023\n0 0 0\n", true, "unsupported LUT size"},
    {"3dl: huge values", "0 1023\n0 0 0\n0 0 1\n0 1 0\n0 1 1\n1 0 0\n1 0 1\n1 1 0\n1e30 1 1\n", true,
     "values out of range"},
    {"3dl: nan", "0 1023\n0 0 nan\n", true, "not a finite number"},
    {"3dl: bad shaper", "0 x\n0 0 0\n", true, "not a finite number"},
    {"3dl: no data", "3DMESH\nMesh 4 10\n", true, threedl_too_few_values},
};

TEST(LutReaders, MalformedFilesRaiseTheirMessageAndLeaveTheTargetAlone) {
  for (const bad_case& c : bad_cases) {
    SCOPED_TRACE(c.name);
    lut_grid g;
    // The sentinel 7 shows afterwards whether a failed read wrote into the grid.
    g.nodes.fill({7.0f, 7.0f, 7.0f, 7.0f});
    std::istringstream in(c.text);
    try {
      if (c.threedl)
        read_3dl(in, "bad.lut", g);
      else
        read_cube(in, "bad.lut", g);
      ADD_FAILURE() << "no error";
    } catch (const lut_error& e) {
      EXPECT_THAT(e.what(), HasSubstr(c.message));
      // Each message must also name the stream's file.
      EXPECT_THAT(e.what(), HasSubstr("bad.lut"));
    }
    EXPECT_EQ(g.nodes[0].r, 7.0f);
  }
}

TEST(LutReaders, ErrorsNameTheLine) {
  try {
    read_text_cube("LUT_3D_SIZE 2\n0 0 0\n1 oops 1\n");
    FAIL();
  } catch (const lut_error& e) {
    // The message gives both the line number and the text of the failing line.
    EXPECT_THAT(e.what(), HasSubstr("line 3"));
    EXPECT_THAT(e.what(), HasSubstr("1 oops 1"));
  }
}

TEST(LutReaders, FixtureFilesWithFaultsAreRefused) {
  const char* files[] = {"too_few.cube",   "not_a_number.cube", "nan_value.cube",  "size_1.cube",
                         "size_1024.cube", "too_few.3dl",       "huge_values.3dl", "one_token_shaper.3dl"};
  for (const char* f : files) {
    lut_grid g;
    EXPECT_THROW(read_lut_file(fixture(f), g), lut_error) << f;
  }
}

TEST(LutReaders, KindFollowsTheLastExtensionWithoutCase) {
  // Only the last extension counts, and case is ignored. A folder named .cube does not make its
  // file a cube, but the bare name cube does.
  const std::pair<const char*, lut_file_kind> cases[] = {
      {"/a/LUT.CUBE", lut_file_kind::cube},    {"/a/x.Cube", lut_file_kind::cube},
      {"/a/look.3DL", lut_file_kind::threedl}, {"/a/look.txt", lut_file_kind::unsupported},
      {"/a/look", lut_file_kind::unsupported}, {"/dir.cube/file", lut_file_kind::unsupported},
      {"cube", lut_file_kind::cube},
  };
  for (auto [path, kind] : cases) EXPECT_EQ(lut_kind_of(path), kind) << path;
}

TEST(LutReaders, UnopenableOrUnsupportedFilesAreFalse) {
  lut_grid g;
  // A missing file, an unknown extension and a folder give false, not an exception.
  EXPECT_FALSE(read_lut_file(fixture("does_not_exist.cube"), g));
  EXPECT_FALSE(read_lut_file(fixture("two_point.txt"), g));
  const auto dir = std::filesystem::temp_directory_path() / "kv1_engine_dir.cube";
  std::filesystem::create_directories(dir);
  EXPECT_FALSE(read_lut_file(dir.string(), g));
  std::filesystem::remove(dir);
}

// Reading the file is refused with the size bound's message, naming the file, and the grid
// keeps what it held.
void expect_refused_as_too_large(const std::string& path, const char* name) {
  lut_grid g;
  // Sets r to 0.25 so that any write by the reader shows up.
  g.nodes[0] = {1.0f, 0.25f, 0.5f, 0.75f};
  try {
    read_lut_file(path, g);
    ADD_FAILURE() << name << " was read";
  } catch (const lut_error& e) {
    EXPECT_THAT(e.what(), HasSubstr(lut_file_too_large)) << name;
    EXPECT_THAT(e.what(), HasSubstr(path)) << name;
  }
  EXPECT_EQ(g.nodes[0].r, 0.25f) << name;
}

// A file beyond the size bound is refused with its own message before any of it is read:
// the sparse files below hold 512 MiB of zero bytes after their first line. A smaller file
// is read (and fails for what it holds).
TEST(LutReaders, FilesBeyondTheSizeBoundAreRefusedBeforeReading) {
  const auto dir = std::filesystem::temp_directory_path() / ("kv1_engine_size_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  // Writes the head and then ftruncate extends the file with holes, so it takes little disk space.
  auto sparse = [&](const std::string& name, std::uint64_t size, const std::string& head) {
    const std::string path = (dir / name).string();
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(::write(fd, head.data(), head.size()), static_cast<ssize_t>(head.size()));
    EXPECT_EQ(::ftruncate(fd, static_cast<off_t>(size)), 0);
    ::close(fd);
    return path;
  };
  for (const char* name : {"big.cube", "big.3dl"}) {
    const std::string path = sparse(name, lut_max_file_size + 1, "LUT_3D_SIZE 2\n");
    expect_refused_as_too_large(path, name);
  }
  // Below the bound the file is read; these bytes are no LUT.
  const std::string at_bound = sparse("bound.cube", 1 << 20, "TITLE \"x\"\n");
  lut_grid g;
  try {
    read_lut_file(at_bound, g);
    ADD_FAILURE() << "a file of zero bytes was read as a LUT";
  } catch (const lut_error& e) {
    EXPECT_THAT(e.what(), ::testing::Not(HasSubstr(lut_file_too_large)));
  }
  std::filesystem::remove_all(dir);
}

// A file that grows past the size bound while it is read is stopped there, with the same
// message as a file refused before reading. The file has exactly the bound's size when it is
// opened (comment lines of 8 MiB, mostly holes); a second process appends to it as soon as
// it sees the reader's first read, long before the reader reaches the old end.
TEST(LutReaders, AFileThatGrowsPastTheBoundWhileReadIsStoppedWithTheBound) {
  const auto dir = std::filesystem::temp_directory_path() / ("kv1_engine_grow_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  constexpr std::uint64_t line = std::uint64_t{8} << 20;
  // A comment line of `line` bytes at `offset`: "#", a hole, a line feed.
  auto comment_at = [](int fd, std::uint64_t offset) {
    return ::pwrite(fd, "#", 1, static_cast<off_t>(offset)) == 1 &&
           ::pwrite(fd, "\n", 1, static_cast<off_t>(offset + line - 1)) == 1;
  };
  for (const char* name : {"growing.cube", "growing.3dl"}) {
    const std::string path = (dir / name).string();
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    // Fills the file with 8 MiB comment lines up to the bound; the next check confirms that the
    // lines end exactly on the bound.
    for (std::uint64_t at = 0; at < lut_max_file_size; at += line) ASSERT_TRUE(comment_at(fd, at));
    ASSERT_EQ(std::filesystem::file_size(path), lut_max_file_size)
        << "at the bound: not refused before reading";
    const int watch = ::inotify_init1(IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    // IN_ACCESS fires when the reader first reads the file, which is the writer's signal to grow
    // it.
    ASSERT_GE(::inotify_add_watch(watch, path.c_str(), IN_ACCESS), 0);
    const pid_t writer = ::fork();
    ASSERT_GE(writer, 0);
    // The child inherits fd and watch. It waits up to 60 seconds for a read, appends one more
    // comment line at the old end, and leaves through _exit so that no test-framework cleanup runs
    // in the child. Its exit status tells whether it grew the file.
    if (writer == 0) {
      pollfd p{watch, POLLIN, 0};
      const bool seen = ::poll(&p, 1, 60000) == 1;
      ::_exit(seen && comment_at(fd, lut_max_file_size) ? 0 : 1);
    }
    // Runs in the parent at the same time as the child's wait, so the growth lands while the
    // reader is partway through.
    expect_refused_as_too_large(path, name);
    int status = 0;
    ASSERT_EQ(::waitpid(writer, &status, 0), writer);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << name << ": the file did not grow";
    EXPECT_GT(std::filesystem::file_size(path), lut_max_file_size) << name;
    ::close(watch);
    ::close(fd);
    std::filesystem::remove(path);
  }
  std::filesystem::remove_all(dir);
}

TEST(LutReaders, NumbersDoNotDependOnTheProcessLocale) {
  const lut_grid in_c = read_fixture("two_point.cube");
  const lut_grid in_c_3dl = read_fixture("domain_1023.cube");
  lut_argb_variable exported;
  exported.nodes.assign(in_c.nodes.begin(), in_c.nodes.end());
  const std::string cube_c = format_lut_cube(exported, "x.cube", "", "");
  // The current locale is saved so it can be restored before any assertion runs.
  const char* old = std::setlocale(LC_NUMERIC, nullptr);
  const std::string saved = old != nullptr ? old : "C";
  // That locale writes decimal commas; if it is missing the test is skipped instead of failing.
  if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr)
    GTEST_SKIP() << "locale de_DE.UTF-8 is not installed";
  const lut_grid in_german = read_fixture("two_point.cube");
  const lut_grid in_german_3dl = read_fixture("domain_1023.cube");
  const std::string cube_german = format_lut_cube(exported, "x.cube", "", "");
  std::setlocale(LC_NUMERIC, saved.c_str());
  EXPECT_EQ(cube_c, cube_german);
  // Points, not commas, with four decimals, for the first corner 0, 0.1, 0.2.
  EXPECT_NE(cube_german.find("0.0000 0.1000 0.2000"), std::string::npos);
  // Reading must give the same bits whichever locale is set.
  EXPECT_EQ(0, std::memcmp(in_c.nodes.data(), in_german.nodes.data(), sizeof in_c.nodes));
  EXPECT_EQ(0, std::memcmp(in_c_3dl.nodes.data(), in_german_3dl.nodes.data(), sizeof in_c.nodes));
}

// Files as colourists have them: written by other tools and systems, or not files at all.
TEST(LutReaders, FilesFromOtherToolsLoadRightOrFailClearly) {
  const std::string bom = "\xEF\xBB\xBF";
  const std::string cube_values =
      "0.0 0.1 0.2\n0.9 0.05 0.15\n0.1 0.8 0.25\n0.95 0.85 0.3\n"
      "0.2 0.15 0.7\n0.85 0.1 0.75\n0.05 0.9 0.8\n1.0 0.95 0.9\n";
  const std::string cube = "LUT_3D_SIZE 2\n" + cube_values;
  const std::string threedl_values =
      "0 102 204\n205 818 256\n153 102 716\n51 921 818\n921 51 153\n972 870 307\n870 102 767\n1023 972 921\n";
  const std::string threedl = "0 1023\n" + threedl_values;
  auto replaced = [](std::string text, char from, const std::string& to) {
    std::string out;
    // Replaces every occurrence of one character with a string.
    for (const char c : text) out += c == from ? to : std::string(1, c);
    return out;
  };

  // same means the file loads and matches its reference byte for byte; error means lut_error with
  // the listed parts; refused means false with no exception.
  enum class expect { same, error, refused };
  enum class kind { text, fifo, device_link, folder, file_link };
  struct file_case {
    const char* name;
    const char* file;
    std::string text;
    expect outcome;
    std::string reference;             // same: the plain file it must read like
    std::vector<std::string> message;  // error: parts of the message
    kind what = kind::text;
  };
  const file_case cases[] = {
      {"byte-order mark before the size line", "bom.cube", bom + cube, expect::same, cube, {}},
      {"byte-order mark before a comment",
       "bom_comment.cube",
       bom + "# look\n" + cube,
       expect::same,
       cube,
       {}},
      {"byte-order mark before the shaper line", "bom.3dl", bom + threedl, expect::same, threedl, {}},
      {"byte-order mark before 3DMESH",
       "bom_mesh.3dl",
       bom + "3DMESH\nMesh 1 10\n" + threedl,
       expect::same,
       threedl,
       {}},
      {"1D table",
       "oned.cube",
       "TITLE \"per channel\"\nLUT_1D_SIZE 4\n0 0 0\n0.3 0.3 0.3\n0.6 0.6 0.6\n1 1 1\n",
       expect::error,
       "",
       {"1D LUTs (LUT_1D_SIZE) are not supported", "line 2"}},
      {"1D shaper before the 3D table",
       "shaper.cube",
       "LUT_1D_SIZE 2\nLUT_3D_SIZE 2\n0 0 0\n1 1 1\n" + cube_values,
       expect::error,
       "",
       {"1D LUTs (LUT_1D_SIZE) are not supported", "line 1"}},
      {"size keyword followed by a tab",
       "tab_size.cube",
       "LUT_3D_SIZE\t2\n" + cube_values,
       expect::same,
       cube,
       {}},
      {"values separated by tabs",
       "tab_values.cube",
       "LUT_3D_SIZE 2\n" + replaced(cube_values, ' ', "\t"),
       expect::same,
       cube,
       {}},
      {"3dl separated by tabs", "tabs.3dl", replaced(threedl, ' ', "\t"), expect::same, threedl, {}},
      {"blank and tab in a row",
       "blank_tab.cube",
       "LUT_3D_SIZE 2\n0.0 \t0.1 0.2\n",
       expect::error,
       "",
       {"not a finite number", "line 2"}},
      {"commas after the values",
       "commas.cube",
       "LUT_3D_SIZE 2\n" + replaced(cube_values, ' ', ", "),
       expect::same,
       cube,
       {}},
      {"decimal commas",
       "comma.cube",
       "LUT_3D_SIZE 2\n" + replaced(cube_values, '.', ","),
       expect::error,
       "",
       {"ERROR while loading CUBE LUT: numbers with a decimal comma are not supported", "line 2",
        "0,0 0,1 0,2"}},
      {"decimal comma in a domain",
       "comma_domain.cube",
       "DOMAIN_MAX 1023,0 1023 1023\n" + cube,
       expect::error,
       "",
       {"decimal comma", "line 1"}},
      {"decimal comma in a 3dl value",
       "comma.3dl",
       "0 1023\n0 102,5 204\n",
       expect::error,
       "",
       {"ERROR while loading 3DL LUT: numbers with a decimal comma are not supported", "line 2"}},
      {"link to a LUT file", "link.cube", "", expect::same, cube, {}, kind::file_link},
      {"FIFO", "pipe.cube", "", expect::refused, "", {}, kind::fifo},
      {"link to a character device", "null.cube", "", expect::refused, "", {}, kind::device_link},
      {"folder", "folder.3dl", "", expect::refused, "", {}, kind::folder},
  };

  const auto dir = std::filesystem::temp_directory_path() / ("kv1_lut_files_" + std::to_string(::getpid()));
  // Clears anything left by an earlier run that had the same process id.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  auto write = [](const std::filesystem::path& p, const std::string& text) {
    // Binary mode, so the text is written exactly, with no line-ending translation.
    std::ofstream(p, std::ios::binary) << text;
  };
  for (const file_case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto path = dir / c.file;
    const std::string ext = path.extension().string();
    switch (c.what) {
      case kind::text:
        write(path, c.text);
        break;
      case kind::fifo:
        ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
        break;
      case kind::device_link:
        std::filesystem::create_symlink("/dev/null", path);
        break;
      case kind::folder:
        std::filesystem::create_directory(path);
        break;
      case kind::file_link:
        // The link target keeps the extension and the link is relative, so the read follows it
        // inside dir.
        write(dir / ("target" + ext), c.reference);
        std::filesystem::create_symlink("target" + ext, path);
        break;
    }
    lut_grid got;
    got.nodes.fill({7.0f, 7.0f, 7.0f, 7.0f});
    // A reader that waits for a writer on the FIFO is released after a while, so that the
    // fault shows as a failure instead of a hung test.
    auto read = std::async(std::launch::async, [&] { return read_lut_file(path.string(), got); });
    if (read.wait_for(std::chrono::seconds(10)) == std::future_status::timeout) {
      ADD_FAILURE() << "the read blocked";
      // Opening the FIFO for writing releases a reader waiting in its open, and closing it at once
      // gives that reader end of file.
      const int writer = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
      if (writer >= 0) ::close(writer);
    }
    bool loaded = false;
    std::string error;
    try {
      loaded = read.get();
    } catch (const lut_error& e) {
      error = e.what();
    }
    switch (c.outcome) {
      case expect::same: {
        EXPECT_EQ(error, "");
        EXPECT_TRUE(loaded);
        // Nothing loaded means there is nothing to compare.
        if (!loaded) continue;
        // The reference takes the case's extension, so the same reader parses both files.
        const auto reference = dir / ("reference" + ext);
        write(reference, c.reference);
        lut_grid want;
        ASSERT_TRUE(read_lut_file(reference.string(), want));
        EXPECT_EQ(0, std::memcmp(got.nodes.data(), want.nodes.data(), sizeof got.nodes));
        break;
      }
      case expect::error:
        EXPECT_FALSE(loaded);
        EXPECT_THAT(error, HasSubstr(path.string()));
        for (const std::string& part : c.message) EXPECT_THAT(error, HasSubstr(part));
        // The sentinel must survive a failed read.
        EXPECT_EQ(got.nodes[0].r, 7.0f);
        break;
      case expect::refused:
        EXPECT_FALSE(loaded);
        EXPECT_EQ(error, "");
        EXPECT_EQ(got.nodes[0].r, 7.0f);
        break;
    }
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace kv1
