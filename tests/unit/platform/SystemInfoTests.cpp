// Module path, names, version and error texts.
#include <gtest/gtest.h>

#include <cerrno>

#include "platform/Platform.h"

namespace {

TEST(SystemInfo, TheModuleIsTheRunningProgramUnlessATestMovesIt) {
  const auto real = platform::ModuleFileName();
  ASSERT_FALSE(real.empty());
  EXPECT_TRUE(real.is_absolute()) << real;
  EXPECT_TRUE(std::filesystem::exists(real)) << real;
  EXPECT_NE(real.filename().string().find("tamok_tests"), std::string::npos) << real;

  platform::SetModuleFileNameForTesting("/elsewhere/Tamok.dll");
  EXPECT_EQ(platform::ModuleFileName(), std::filesystem::path("/elsewhere/Tamok.dll"));
  platform::SetModuleFileNameForTesting({});
  EXPECT_EQ(platform::ModuleFileName(), real);
}

TEST(SystemInfo, ComputerNameIsShortPlainText) {
  const std::string name = platform::LocalComputerName();
  ASSERT_FALSE(name.empty());
  for (char c : name) EXPECT_GE(static_cast<unsigned char>(c), 0x20u) << name;
#ifdef _WIN32
  EXPECT_LE(name.size(), 15u);
#endif
}

TEST(SystemInfo, NoActiveWindowGivesAnEmptyTitle) {
  // The test program has no window of its own.
  EXPECT_EQ(platform::ActiveWindowTitle(), "");
}

TEST(SystemInfo, VersionOfAFileWithoutVersionIsZero) {
  using V = std::array<uint16_t, 4>;
  // The test program carries no version resource.
  EXPECT_EQ(platform::FileVersionOf(platform::ModuleFileName()), (V{0, 0, 0, 0}));
  EXPECT_EQ(platform::FileVersionOf("no such file.dll"), (V{0, 0, 0, 0}));
#ifdef _WIN32
  // A system library does carry one; the module's version follows the module path.
  platform::SetModuleFileNameForTesting("C:\\windows\\system32\\kernel32.dll");
  const V v = platform::ModuleFileVersion();
  platform::SetModuleFileNameForTesting({});
  EXPECT_NE(v, (V{0, 0, 0, 0}));
  EXPECT_GE(v[0], 5);
#endif
}

TEST(SystemInfo, ErrorTextsAreTrimmedAndSaySomething) {
#ifdef _WIN32
  const uint32_t notFound = 2;  // ERROR_FILE_NOT_FOUND
#else
  const uint32_t notFound = ENOENT;
#endif
  for (uint32_t code : {notFound, 0xDEADu}) {
    const std::string text = platform::SystemErrorMessage(code);
    SCOPED_TRACE(text);
    ASSERT_FALSE(text.empty());
    EXPECT_GT(static_cast<unsigned char>(text.back()), ' ');
    EXPECT_NE(text.back(), '.');
  }
  EXPECT_NE(platform::CurrentProcessId(), 0u);
}

}  // namespace
