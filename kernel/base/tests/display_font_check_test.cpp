// The display font check against the staged font, a changed copy and no file.
#include "kernel/base/display_font_check.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/os/folders.h"

namespace {

namespace fs = std::filesystem;

TEST(DisplayFontCheck, AcceptsTheStagedFontOnly) {
  // QEM_STAGE_DIR must be set, because getenv's result goes into the path unchecked.
  const fs::path staged = fs::path(std::getenv("QEM_STAGE_DIR")) / "windows/Fonts/cour.ttf";
  ASSERT_TRUE(fs::exists(staged)) << staged;
  const fs::path font = fs::path(platform::WindowsDir()) / "Fonts/cour.ttf";
  // Removing an absent file is no error, so this works whatever an earlier run left behind.
  fs::remove(font);
  EXPECT_EQ(CqemDisplayFontCheck(), 0u) << "no file";

  fs::create_directories(font.parent_path());
  fs::copy_file(staged, font, fs::copy_options::overwrite_existing);
  EXPECT_EQ(CqemDisplayFontCheck(), 1u);

  {
    // The block closes the stream, which writes the changed byte out before the check reads the
    // file.
    std::fstream file(font, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(1000);
    char byte = 0;
    file.seekg(1000);
    file.get(byte);
    file.seekp(1000);
    // The flipped bit changes the byte whatever its value and keeps the file's size, so the
    // content decides.
    file.put(static_cast<char>(byte ^ 0x01));
  }
  EXPECT_EQ(CqemDisplayFontCheck(), 0u) << "one byte changed";
  fs::remove(font);
}

}  // namespace
