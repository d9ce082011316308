// What the shipped bundles need from a user's machine is what the README says they need: every
// library named in a bundle's dynamic section (its NEEDED entries) is named in the README's
// section "What the bundles need on a user's machine", so that a new dependency cannot slip
// in unlisted and leave render nodes and minimal containers unable to load the plug-in.
#include <kv1_test_elf.h>
#include <kv1_test_files.h>

#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr const char* needs_heading = "## What the bundles need on a user's machine";

// The README's section of that heading, up to the next heading of its level.
std::string needs_section(const std::string& readme) {
  const auto begin = readme.find(needs_heading);
  if (begin == std::string::npos) return {};
  const auto end = readme.find("\n## ", begin + 1);
  return readme.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
}

// Whether `s` is a shared object's name: "lib" or "ld-linux", then ".so" and any number of
// ".<digits>" at its end.
bool is_library_name(std::string_view s) {
  for (std::size_t at = s.find(".so"); at != std::string_view::npos; at = s.find(".so", at + 1)) {
    std::string_view rest = s.substr(at + 3);
    bool versions = true;
    while (versions && !rest.empty()) {
      std::size_t n = 1;
      while (n < rest.size() && std::isdigit(static_cast<unsigned char>(rest[n]))) ++n;
      versions = rest[0] == '.' && n > 1;
      rest.remove_prefix(n);
    }
    if (versions) return true;
  }
  return false;
}

bool name_char(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '+' || c == '.' || c == '-';
}

// Every shared-object name ("libxcb.so.1") a text mentions: at the start of a word, the
// longest run of name characters that is such a name.
std::set<std::string> library_names(const std::string& text) {
  std::set<std::string> names;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (i > 0 && name_char(text[i - 1])) continue;
    if (text.compare(i, 3, "lib") != 0 && text.compare(i, 8, "ld-linux") != 0) continue;
    std::size_t end = i;
    while (end < text.size() && name_char(text[end])) ++end;
    for (; end > i; --end) {
      const std::string_view candidate(text.data() + i, end - i);
      if (is_library_name(candidate)) {
        names.insert(std::string(candidate));
        break;
      }
    }
  }
  return names;
}

std::vector<std::string> unlisted(const std::string& binary, const std::set<std::string>& listed) {
  std::vector<std::string> missing;
  for (const std::string& library : kv1::test::needed_libraries(binary))
    if (!listed.count(library)) missing.push_back(library);
  return missing;
}

const std::string readme_path = std::string(TAVRIN_SOURCE_DIR) + "/README.md";

TEST(BundleNeeds, TheReadmeListsLibrariesByTheirNames) {
  const std::string section = needs_section(kv1::test::read_text(readme_path));
  ASSERT_FALSE(section.empty()) << readme_path << " has no section \"" << needs_heading << "\"";
  const std::set<std::string> listed = library_names(section);
  EXPECT_TRUE(listed.count("libc.so.6"));
  EXPECT_TRUE(listed.count("libxcb.so.1"));
  // What the reader of a section finds: names, not the words around them.
  EXPECT_EQ(library_names("needs libxcb-xkb.so.1, libm.so.6 and libstdc++.so.6; not libfoo, xcb.so "
                          "or mylib.so.1"),
            (std::set<std::string>{"libxcb-xkb.so.1", "libm.so.6", "libstdc++.so.6"}));
}

TEST(BundleNeeds, EveryLibraryABundleNeedsIsInTheReadme) {
  // Sanitizer builds link the shared C++ runtime and the sanitizers' own libraries on purpose;
  // the plain build in CI checks the shipped form.
  if (TAVRIN_SANITIZED) GTEST_SKIP() << "sanitizer build: the bundles are not in their shipped form";
  const std::set<std::string> listed = library_names(needs_section(kv1::test::read_text(readme_path)));
  ASSERT_FALSE(listed.empty());
  for (const std::string& binary : {std::string(TAVRIN_AEX_BUNDLE), std::string(TAVRINOFX_BUNDLE)}) {
    ASSERT_FALSE(kv1::test::needed_libraries(binary).empty()) << binary;
    EXPECT_EQ(unlisted(binary, listed), std::vector<std::string>{})
        << binary << " needs libraries that the README's \"" << needs_heading + 3 << "\" does not name";
  }
}

}  // namespace
