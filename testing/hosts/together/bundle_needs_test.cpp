// What the shipped bundles need from a user's machine is what the README says they need: every
// library named in a bundle's dynamic section (its NEEDED entries) is named in the README's
// section "What the bundles need on a user's machine", so that a new dependency cannot slip
// in unlisted and leave render nodes and minimal containers unable to load the plug-in.
#include <kv1_test_elf.h>
#include <kv1_test_files.h>

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>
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

// Every shared-object name ("libxcb.so.1") a text mentions.
std::set<std::string> library_names(const std::string& text) {
  static const std::regex name(R"(\b(lib|ld-linux)[A-Za-z0-9_+.-]*\.so(\.[0-9]+)*)");
  std::set<std::string> names;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), name); it != std::sregex_iterator(); ++it)
    names.insert(it->str());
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
  EXPECT_EQ(library_names("needs libxcb-xkb.so.1, libm.so.6 and libstdc++.so.6; not libfoo or xcb.so"),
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
