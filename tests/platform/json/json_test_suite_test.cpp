// The parsing cases of JSONTestSuite, read as free JSON values from bytes:
// every y_ file must be accepted and every n_ file refused. The i_ files
// leave the choice to the parser; they must merely not crash.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/json/document.hpp"
#include "platform/json/writer.hpp"
#include "support/json_reference/tree_reader.hpp"
#include "support/json_reference/tree_writer.hpp"

namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::string text(static_cast<std::size_t>(fs::file_size(path)), '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  return text;
}

TEST(JsonTestSuite, AcceptsValidAndRefusesInvalidDocuments) {
  const fs::path dir = fs::path(ZENDRAL_TEST_DATA_DIR) / "json-test-suite/test_parsing";
  ASSERT_TRUE(fs::is_directory(dir)) << dir;
  int accepted = 0;
  int refused = 0;
  int optional_accepted = 0;
  int optional_refused = 0;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    const std::string text = read_file(entry.path());
    const auto result = platform::json::parse_compact(text, platform::json::Input::Bytes);
    // The reference tree of values reads every file alike: the same value or
    // failure.
    const auto tree = reference::json::parse(text, platform::json::Input::Bytes);
    EXPECT_EQ(result ? platform::json::to_json(*result) : result.error().display(),
              tree ? reference::json::to_json(*tree) : tree.error().display())
        << name;
    if (name.starts_with("y_")) {
      EXPECT_TRUE(result.has_value()) << name << ": " << result.error().display();
      ++accepted;
    } else if (name.starts_with("n_")) {
      EXPECT_FALSE(result.has_value()) << name;
      ++refused;
    } else if (name.starts_with("i_")) {
      ++(result ? optional_accepted : optional_refused);
    }
  }
  EXPECT_GT(accepted, 90);
  EXPECT_GT(refused, 180);
  std::cout << "i_ files: " << optional_accepted << " accepted, " << optional_refused
            << " refused\n";
}

}  // namespace
