// One archive with every kind of hostile name: whatever is stored, nothing is created outside
// the destination folder, on either backend.
#include <gtest/gtest.h>

#include <set>

#include "extract_fixture.h"

namespace {

struct HostileName {
  const char* stored;    // the name as it is stored (OEM form, or UTF-8 when `utf8`)
  const char* created;   // where it must land below the destination, null: nowhere
  bool utf8;
};

// The reader already turns every ':' into '_' (no drive letters, no streams) and '/' into '\'.
const HostileName kHostile[] = {
    {"C:\\evil1.txt", "C_/evil1.txt", false},
    {"\\\\server\\share\\evil2.txt", "evil2.txt", false},
    {"..\\..\\evil3.txt", "evil3.txt", false},
    {"a\\..\\..\\evil4.txt", "evil4.txt", false},
    {"/abs/evil5.txt", "abs/evil5.txt", false},
    {"dir/../../evil6.txt", "evil6.txt", false},
    {"..\\.\\..\\evil7.txt", "evil7.txt", false},
    {"C:\\..\\evil8.txt", "evil8.txt", false},
    {"x\\..\\/..\\evil9.txt", "evil9.txt", false},
    {".\\.\\..\\/\\evil10.txt", "evil10.txt", false},
    {"stream:name.txt", "stream_name.txt", false},
    {"..\\..\\wide11.txt", "wide11.txt", true},
    {"\\\\srv\\sh\\wide12.txt", "wide12.txt", true},
    {"/../wide13.txt", "wide13.txt", true},
    {"..", nullptr, false},
    {"..\\", nullptr, false},
    {"\\\\", nullptr, false},
};

TEST_F(ExtractTest, HostileNamesStayInside) {
  TestArchive b;
  for (const HostileName& h : kHostile) {
    EntrySpec desc = FileSpec(h.stored);
    if (h.utf8) desc.nameForm = NameForm::Utf8;
    b.File(desc, h.stored);
  }
  int code = Extract(b.Finish());
  // The names that clean up to nothing cannot be created.
  EXPECT_EQ(code, kExitCreate);

  std::set<std::string> expected;
  for (const HostileName& h : kHostile) {
    if (!h.created) continue;
    EXPECT_EQ(ReadOut(h.created), h.stored) << h.stored;
    expected.insert(std::filesystem::path(OutPath(h.created)).lexically_normal().string());
  }
  // Nothing else anywhere below the scratch folder, and nothing beside it.
  std::set<std::string> found;
  for (auto& e : std::filesystem::recursive_directory_iterator(scratch.Root()))
    if (e.is_regular_file()) found.insert(e.path().lexically_normal().string());
  expected.insert(std::filesystem::path(scratch.Path("archive.kex")).lexically_normal().string());
  EXPECT_EQ(found, expected);
  std::filesystem::path parent = std::filesystem::path(scratch.Root()).parent_path();
  for (auto& e : std::filesystem::directory_iterator(parent))
    EXPECT_EQ(e.path().filename().string().find("evil"), std::string::npos) << e.path();
  EXPECT_FALSE(std::filesystem::exists("/abs/evil5.txt"));
}

#ifdef _WIN32
// CON cannot be opened for reading and writing at once: no file of that name is made either.
TEST_F(ExtractTest, ConsoleNameIsNeverAFile) {
  frontEnd.replaceAnswers.push_back("Y");
  int code = Extract(TestArchive().File("CON", "to the console").Finish());
  EXPECT_TRUE(code == kExitCreate || code == kExitWrite) << code;
  for (auto& e : std::filesystem::directory_iterator(out)) ADD_FAILURE() << e.path();
}
#endif

}  // namespace
