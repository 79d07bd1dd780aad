// Module families from a folder: the ignore list, drops, the stable unsigned sort, the
// hand-over from last to first and the two selections.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "kernel/cards/card_layer.h"
#include "kernel/cards/module_list.h"
#include "kernel/cards/token_entry.h"
#include "testing/files.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> Lines(const fs::path& file) {
  std::ifstream in(file);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<std::string> Names(const CqemModuleList& list) {
  std::vector<std::string> names;
  for (DWORD i = 0; i < list.GetCount(); ++i)
    names.push_back(list.GetAt(i)->m_strFileName.GetText());
  return names;
}

TEST(ModuleList, FamiliesLoadSortAndSelect) {
  // A fresh folder each run: the modules of an earlier run may still be loaded from the last.
  const fs::path folder = qem::testing::FreshTempPath("families");
  for (const auto& module : fs::directory_iterator(QEM_FAMILY_MODULES))
    qem::testing::ReplaceWithCopy(module.path(), folder / module.path().filename());
  std::ofstream(folder / "qem0.ini") << "[Modules]\nqem0famd.dll=ignore\nqem0fame.dll=Ignore\n";
  const fs::path log = folder / "calls.log";
  setenv("QEM_FAMILY_LOG", log.c_str(), 1);
  const std::string base = folder.string() + "/";
  {
    CqemModuleList tokens(CqemModuleList::Family::Token), cardOs(CqemModuleList::Family::CardOs),
        cardApps(CqemModuleList::Family::CardApp);
    EXPECT_EQ(tokens.LoadTokenModules(base.c_str()), QEM_S_OK);
    EXPECT_EQ(Names(tokens), (std::vector<std::string>{"qem0famc.so", "qem0fama.so", "qem0famb.so",
                                                       "qem0fame.so"}))
        << "exactly \"ignore\" skips; equal keys keep the listing order; a dropping module is gone";
    EXPECT_EQ(Lines(log), std::vector<std::string>{"qem0famf finalize"}) << "finalised at once";
    fs::remove(log);
    tokens.HandOver(0x1234);
    EXPECT_EQ(Lines(log), (std::vector<std::string>{
                              "qem0fame set F0010001 00001234", "qem0famb set F0010001 00001234",
                              "qem0fama set F0010001 00001234", "qem0famc set F0010001 00001234"}))
        << "last to first, the dropped module never";

    ASSERT_EQ(cardOs.LoadCardOsModules(base.c_str()), QEM_S_OK);
    ASSERT_EQ(cardApps.LoadCardAppModules(base.c_str()), QEM_S_OK);
    EXPECT_EQ(Names(cardApps), (std::vector<std::string>{"qem2famb.so", "qem2fama.so"}))
        << "0x80000000 sorts last";

    fs::remove(log);
    CqemTokenEntry token;
    CqemString atr;
    static_cast<void>(atr.SetBytes("\x3B\x80", 2));
    CqemCardModuleEntry* chosen = nullptr;
    EXPECT_EQ(cardOs.FindCardOsModule(&token, atr, &chosen), 1u);
    ASSERT_TRUE(chosen);
    EXPECT_EQ(std::string(chosen->m_strFileName.GetText()), "qem1famb.so");
    const auto calls = Lines(log);
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].rfind("qem1fama set F0020002", 0), 0u);
    EXPECT_EQ(calls[1].rfind("qem1famb set F0020002", 0), 0u);
    EXPECT_EQ(calls[2].rfind("qem1famb set 80001220", 0), 0u)
        << "the ATR only after 0xE100FFF0: " << calls[2];

    fs::remove(log);
    CqemCardEntry card;
    EXPECT_EQ(cardApps.FindCardAppModule(card), 1u);
    ASSERT_TRUE(card.m_pCardAppModule);
    EXPECT_EQ(std::string(card.m_pCardAppModule->m_strFileName.GetText()), "qem2fama.so");
    const auto asked = Lines(log);
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].rfind("qem2famb set F0020004", 0), 0u) << "first pass";
    EXPECT_EQ(asked[1].rfind("qem2fama set F0020004", 0), 0u) << "second pass";
  }
  unsetenv("QEM_FAMILY_LOG");
}

}  // namespace
