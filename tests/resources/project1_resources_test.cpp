// Reads the resources back from the built Project1.exe (RV_PROJECT1_EXE) and checks that the
// window's menu, the accelerator table, the version block and the manifest are as built to be.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "app/form/app_identity.h"
#include "app/form/control_ids.h"
#include "tests/resources/pe_resources.h"

namespace {

constexpr std::uint32_t kRtMenu = 4;
constexpr std::uint32_t kRtIcon = 3;
constexpr std::uint32_t kRtGroupIcon = 14;
constexpr std::uint32_t kRtAccelerator = 9;
constexpr std::uint32_t kRtVersion = 16;
constexpr std::uint32_t kRtManifest = 24;
constexpr std::uint32_t kUsEnglish = 1033;

// Loads the executable's resources afresh for each test, which then looks them up by type and id.
class Project1Resources : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* path = std::getenv("RV_PROJECT1_EXE");
    // A missing or empty file skips the test, body included; a malformed one makes readPeResources
    // throw, which fails it.
    if (path == nullptr || readFileBytes(path).empty()) {
      GTEST_SKIP() << "no Project1.exe at RV_PROJECT1_EXE; build win32 first";
    }
    resources_ = readPeResources(readFileBytes(path));
  }
  // Returns the first match whatever its language. The pointer refers into resources_, so it holds
  // only while that vector is unchanged.
  const PeResource* find(std::uint32_t type, std::uint32_t id) const {
    for (const PeResource& r : resources_) {
      if (r.type == type && r.id == id) return &r;
    }
    return nullptr;
  }
  std::vector<PeResource> resources_;
};

// Appends a UTF-16 little-endian text and its terminating zero.
void wide(std::vector<std::uint8_t>& out, const char* text) {
  // The end is tested after the push so that the terminator is written too: "?" gives 3F 00 00 00.
  // The high byte is fixed at zero, so the text must be ASCII.
  for (const char* c = text;; ++c) {
    out.push_back(static_cast<std::uint8_t>(*c));
    out.push_back(0);
    if (*c == '\0') break;
  }
}
// Low byte first, for values that fit 16 bits: 40000, or 0x9C40, gives 40 9C.
void word(std::vector<std::uint8_t>& out, std::uint32_t value) {
  out.push_back(static_cast<std::uint8_t>(value & 0xFF));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}

TEST_F(Project1Resources, EveryResourceIsUsEnglishAndThereIsNoIcon) {
  // Without this, an empty list would pass the loop below unchecked.
  ASSERT_FALSE(resources_.empty());
  for (const PeResource& r : resources_) {
    EXPECT_EQ(r.language, kUsEnglish) << "type " << r.type << " id " << r.id;
    EXPECT_NE(r.type, kRtIcon);
    EXPECT_NE(r.type, kRtGroupIcon);
  }
}

TEST_F(Project1Resources, MenuHoldsTheAboutItem) {
  const PeResource* menu = find(kRtMenu, IDR_MENU);
  ASSERT_NE(menu, nullptr);
  // Pins the number behind IDR_MENU, since the lookup alone would follow a change of the constant.
  EXPECT_EQ(menu->id, 101u);
  // Menu template: version 0, header size 0; pop-up "?" (MF_POPUP | MF_END) holding one enabled
  // item "About\tF1" (MF_END), command 40000.
  std::vector<std::uint8_t> expected;
  word(expected, 0);
  word(expected, 0);
  // A pop-up has no command word, so its text follows the flags directly; the item below has its
  // command between the two.
  word(expected, 0x10 | 0x80);
  wide(expected, "?");
  word(expected, 0x80);
  word(expected, 40000);
  wide(expected, "About\tF1");
  // Comparing all the bytes also catches an extra item or trailing data.
  EXPECT_EQ(menu->bytes, expected);
}

TEST_F(Project1Resources, AcceleratorTableHasF1ForAbout) {
  const PeResource* table = find(kRtAccelerator, IDR_ACCELERATORS);
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->id, 100u);
  // Must stop the test on failure, because the reads below index up to byte 5.
  ASSERT_EQ(table->bytes.size(), 8u) << "one entry";
  const auto at = [&](std::size_t i) {
    return static_cast<std::uint32_t>(table->bytes[i] | (table->bytes[i + 1] << 8));
  };
  // FVIRTKEY (1) | FNOINVERT (2), and 0x80 marking the last entry; no Shift, Ctrl or Alt.
  EXPECT_EQ(at(0), 0x83u);
  EXPECT_EQ(at(2), 0x70u) << "VK_F1";
  EXPECT_EQ(at(4), 40000u);
}

TEST_F(Project1Resources, VersionBlock) {
  const PeResource* version = find(kRtVersion, IDR_VERSION);
  ASSERT_NE(version, nullptr);
  const VersionBlock block = parseVersionBlock(version->bytes);
  EXPECT_EQ(block.signature, 0xFEEF04BDu);
  // VERSION's major.minor.patch as the four 16-bit numbers of the fixed part, the fourth 0.
  constexpr std::uint32_t kMs = (std::uint32_t{RV_VERSION_MAJOR} << 16) | RV_VERSION_MINOR;
  // Major and patch take the high halves: version 1.2.3 gives kMs 0x00010002 and kLs 0x00030000.
  constexpr std::uint32_t kLs = std::uint32_t{RV_VERSION_PATCH} << 16;
  EXPECT_EQ(block.fileVersionMs, kMs);
  EXPECT_EQ(block.fileVersionLs, kLs);
  EXPECT_EQ(block.productVersionMs, kMs);
  EXPECT_EQ(block.productVersionLs, kLs);
  EXPECT_EQ(block.fileFlagsMask, 0x3u);
  EXPECT_EQ(block.fileFlags, 0x1u) << "VS_FF_DEBUG";
  EXPECT_EQ(block.fileOs, 0x4u) << "VOS__WINDOWS32";
  EXPECT_EQ(block.fileType, 0x1u) << "VFT_APP";
  const std::map<std::string, std::string> expected = {
      {"040904E4/FileDescription", APP_DESCRIPTION}, {"040904E4/FileVersion", RV_VERSION_TEXT},
      {"040904E4/InternalName", "Project1"},         {"040904E4/OriginalFilename", "Project1.exe"},
      {"040904E4/ProductName", "Project1"},          {"040904E4/ProductVersion", RV_VERSION_TEXT},
  };
  // Whole maps are compared, so an unexpected string fails as well as a missing one.
  EXPECT_EQ(block.strings, expected);
  // The same pair names the string table above: 0x0409 and 0x04E4 joined are 040904E4.
  EXPECT_EQ(block.translations, (std::vector<std::uint16_t>{0x0409, 0x04E4}));
}

TEST_F(Project1Resources, ManifestAsksForCommonControls6AndNoExecutionLevel) {
  const PeResource* manifest = find(kRtManifest, IDR_MANIFEST);
  ASSERT_NE(manifest, nullptr);
  EXPECT_EQ(manifest->id, 1u);
  // The manifest is searched as plain text, so attribute order and spacing inside each part
  // matter.
  const std::string text(manifest->bytes.begin(), manifest->bytes.end());
  const std::string identity =
      "<assemblyIdentity version=\"1.0.00.0001\" processorArchitecture=\"x86\" "
      "name=\"AppName.exe\" type=\"win32\"/>";
  const std::string kParts[] = {
      identity,
      "<description>",
      "name=\"Microsoft.Windows.Common-Controls\"",
      "version=\"6.0.0.0\"",
      "publicKeyToken=\"6595b64144ccf1df\"",
      "language=\"*\"",
  };
  for (const std::string& part : kParts) EXPECT_NE(text.find(part), std::string::npos) << part;
  const std::size_t dependency = text.find("<dependentAssembly>");
  ASSERT_NE(dependency, std::string::npos);
  // The search starts at the dependency because the program's own identity already contains the
  // same attribute, which would satisfy a search from the beginning.
  EXPECT_NE(text.find("processorArchitecture=\"x86\"", dependency), std::string::npos);
  // Here npos is the expected result: neither element may appear anywhere in the manifest.
  EXPECT_EQ(text.find("requestedExecutionLevel"), std::string::npos);
  EXPECT_EQ(text.find("trustInfo"), std::string::npos);
}

}  // namespace
