// The PIN-pad window: its logic over scripted key presses (echo, status pair, the three entries
// of a modification, cancel at once), and the widgets on the offscreen platform with the
// fall-back labels and with the texts of deu0ccid.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>
#include <deque>
#include <string>

#include "modules/token/pinpad_prompt.h"
#include "modules/token/pinpad_window.h"
#include "platform/os/library.h"
#include "platform/suite/lang/load_string.h"
#include "platform/ui/qt/tests/qt_test_app.h"

namespace {

using Mode = CqemPinPadPrompt::Mode;

// A reader whose key-press answers are the given bytes, then 00.
struct Pad {
  // Answers come off the front, one per call. Once the queue is empty the answer is 00, so a
  // prompt may keep asking without end.
  std::deque<int> keys;
  int calls = 0;
  // The returned function keeps a pointer to this Pad, so the Pad must stay alive and in place for
  // as long as a prompt may call it.
  CqemPinPadPrompt::Control Control() {
    return [this](DWORD, const std::string&, std::string& out) -> DWORD {
      // Calls answered with 00 count too, so the counter also shows asking that goes on after the
      // last scripted key.
      ++calls;
      out.assign(1, static_cast<char>(keys.empty() ? 0 : keys.front()));
      if (!keys.empty()) keys.pop_front();
      return 0;
    };
  }
};

// An empty text for every id brings out the prompt's built-in labels.
std::string NoText(UINT) { return {}; }
// Makes the chosen string id visible: id 4 comes back as "<4>".
std::string Numbered(UINT id) { return "<" + std::to_string(id) + ">"; }

// A language module of the stage loaded as data, freed at the end; Reader() gives its strings
// as the prompt asks for them.
class StageTexts {
 public:
  // QEM_STAGE_DIR must be set, as the path is built from it. A failed load leaves a null handle,
  // which the tests check before using the texts.
  explicit StageTexts(const std::string& name)
      : m_module(LoadLibraryExA((std::string(std::getenv("QEM_STAGE_DIR")) + "/" + name).c_str(), nullptr,
                                LOAD_LIBRARY_AS_DATAFILE)) {}
  ~StageTexts() {
    if (m_module) FreeLibrary(m_module);
  }
  // A copy would free the same module a second time.
  StageTexts(const StageTexts&) = delete;
  StageTexts& operator=(const StageTexts&) = delete;

  HMODULE Handle() const { return m_module; }
  // The handle is captured by value, so the function doesn't depend on this object's address, but
  // it works only while the module is still loaded.
  CqemPinPadPrompt::Text Reader() const {
    return [module = m_module](UINT id) {
      char buffer[256];
      // LoadStringA returns the length without the terminator, and 0 for a missing id, which
      // becomes the empty text. Texts above 255 characters would be cut.
      const int n = LoadStringA(module, id, buffer, sizeof buffer);
      return n > 0 ? std::string(buffer, n) : std::string();
    };
  }

 private:
  HMODULE m_module;
};

// The control code follows the pattern of the feature entries, 0x42330000 plus the tag, here tag
// 5; the direct-mode requests use tag 6.
CqemPinPadPrompt::Request KeyRequest(bool modify) {
  return {"SigG-PIN", "Erika",   "QemPad 00 00", 0x42330005u, std::string(19, '\0'),
          modify,     Mode::kKey};
}

TEST(PinPadPrompt, KeyPressesGiveEchoAndStatus) {
  struct Case {
    std::deque<int> keys;
    bool modify;
    // The echo as it stood when the closing key arrived. For 2B 08 2B 0D it goes "*", "", "*", so
    // one star is left; had 08 been ignored there would be two.
    std::string echoBeforeLast;
    BYTE sw1, sw2;
    // One key is taken per tick, so this equals the number of scripted keys. In a modification 0D
    // closes only the third time, hence six ticks for three one-digit entries.
    int ticks;
  } const cases[] = {
      {{0x2B, 0x2B, 0x2B, 0x0D}, false, "***", 0x90, 0x00, 4},
      {{0x0D}, false, "", 0x64, 0x00, 1},
      {{0x2B, 0x08, 0x2B, 0x0D}, false, "*", 0x90, 0x00, 4},
      {{0x2B, 0x0E}, false, "*", 0x64, 0x00, 2},
      {{0x2B, 0x1B}, false, "*", 0x64, 0x01, 2},
      {{0x2B, 0x0D, 0x1B}, true, "", 0x64, 0x01, 3},  // cancel inside a modification
      {{0x2B, 0x0D, 0x2B, 0x0D, 0x2B, 0x0D}, true, "*", 0x90, 0x00, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.ticks) + (c.modify ? " modify" : " verify"));
    Pad pad{c.keys};
    CqemPinPadPrompt prompt(KeyRequest(c.modify), pad.Control(), Numbered);
    prompt.Open();
    EXPECT_EQ(prompt.Echo(), "");
    EXPECT_EQ(prompt.EchoSize(), 300);
    int ticks = 0;
    std::string before;
    bool closed = false;
    // The bound matters because an exhausted Pad goes on answering 00; a prompt that failed to
    // close would otherwise loop forever.
    while (!closed && ticks < 20) {
      // Read ahead of the tick, so that after the loop it holds the echo from before the closing
      // key.
      before = prompt.Echo();
      closed = prompt.KeyTick();
      ++ticks;
    }
    EXPECT_TRUE(closed);
    EXPECT_EQ(ticks, c.ticks);
    EXPECT_EQ(before, c.echoBeforeLast);
    EXPECT_EQ(prompt.Sw1(), c.sw1);
    EXPECT_EQ(prompt.Sw2(), c.sw2);
  }
}

TEST(PinPadPrompt, ModificationShowsStringsSevenAndEight) {
  Pad pad{{0x2B, 0x0D, 0x2B, 0x0D, 0x2B, 0x0D}};
  CqemPinPadPrompt prompt(KeyRequest(true), pad.Control(), Numbered);
  prompt.Open();
  EXPECT_EQ(prompt.IconText(), "<4>");
  // The sixth tick closes the prompt and isn't recorded, which leaves five texts. Each of the
  // first two 0D keys moves the text on, to 7 and then 8, and the digit after it leaves the text
  // alone.
  std::vector<std::string> shown;
  while (!prompt.KeyTick()) shown.push_back(prompt.IconText());
  EXPECT_EQ(shown, (std::vector<std::string>{"<4>", "<7>", "<7>", "<8>", "<8>"}));
}

TEST(PinPadPrompt, DirectCallAndInformationText) {
  CqemPinPadPrompt::Request request{"", "", "", 0x42330006u, "structure", false, Mode::kDirect};
  std::string seen;
  CqemPinPadPrompt prompt(
      request,
      [&](DWORD code, const std::string& in, std::string& out) -> DWORD {
        seen = in;
        // The first byte becomes Sw1 and the second Sw2. Neither is zero, so a plain literal is
        // enough here.
        out = "\x63\xC2";
        return 0;
      },
      NoText);
  EXPECT_EQ(prompt.InformationText(), "") << "nothing to say without names";
  EXPECT_EQ(prompt.Title(), "Varentek Quillbox");
  prompt.Open();
  EXPECT_EQ(prompt.Echo(), "PIN");
  EXPECT_EQ(prompt.EchoSize(), 190);
  // Open alone has already set the "PIN" echo; the control is called here, and its effects can be
  // checked as soon as this returns.
  prompt.RunDirect();
  EXPECT_EQ(seen, "structure");
  EXPECT_EQ(prompt.Sw1(), 0x63);
  EXPECT_EQ(prompt.Sw2(), 0xC2);

  CqemPinPadPrompt named(KeyRequest(false), Pad{}.Control(), NoText);
  // Each name that is present gives its own paragraph ending in a blank line; with all three
  // empty, the text above was empty as well.
  EXPECT_EQ(
      named.InformationText(),
      "Erforderliche Pin: SigG-PIN\r\n\r\nKarte: Erika\r\n\r\nKartenleser: QemPad 00 00\r\n\r\n");
}

using PinPadWindow = QtTest;

TEST_F(PinPadWindow, ShowsTheFallBackLabelsAndClosesByItself) {
  Pad pad{{0x2B, 0x2B, 0x0D}};
  CqemPinPadPrompt prompt(KeyRequest(false), pad.Control(), NoText);
  {
    CqemPinPadWindow window(prompt, nullptr);
    EXPECT_EQ(window.windowTitle().toStdString(), "Varentek Quillbox");
    EXPECT_EQ(
        window.InformationText().toStdString(),
        "Erforderliche Pin: SigG-PIN\r\n\r\nKarte: Erika\r\n\r\nKartenleser: QemPad 00 00\r\n\r\n");
    EXPECT_EQ(window.EchoText().toStdString(), "");
  }
  // Modal on the GUI thread: the timer asks for the keys until the confirmation closes it.
  CqemPinPadPrompt run(KeyRequest(false), pad.Control(), NoText);
  CqemRunPinPadPrompt(run, nullptr);
  // Three calls in total for both prompts: building the first window took no key, and after 0D the
  // timer asked no more.
  EXPECT_EQ(pad.calls, 3);
  EXPECT_EQ(run.Sw1(), 0x90);
  EXPECT_EQ(run.Sw2(), 0x00);
}

TEST_F(PinPadWindow, DirectModeRunsTheCallOnAWorkerAndTakesTheLanguageTexts) {
  const StageTexts module("deu0ccid.so");
  ASSERT_NE(module.Handle(), nullptr);
  const HMODULE texts = module.Handle();
  const CqemPinPadPrompt::Text text = module.Reader();
  // A default thread id also differs from the caller's, so it takes the Sw1 check at the end to
  // show that the call really ran.
  std::thread::id caller = std::this_thread::get_id(), worker;
  CqemPinPadPrompt prompt(
      {"SigG-PIN", "", "", 0x42330006u, "s", false, Mode::kDirect},
      [&](DWORD, const std::string&, std::string& out) -> DWORD {
        worker = std::this_thread::get_id();
        // The length is given because the second byte is 00 and would end a plain literal.
        out = std::string("\x90\x00", 2);
        return 0;
      },
      text);
  {
    CqemPinPadWindow window(prompt, texts);
    EXPECT_EQ(window.windowTitle().toStdString(), "Varentek Quillbox - PIN-Eingabe am Kartenleser");
    // Card and reader names are empty, so only the PIN paragraph appears. "PIN" in capitals comes
    // from the module; the built-in label says "Pin".
    EXPECT_EQ(window.InformationText().toStdString(), "Erforderliche PIN: SigG-PIN\r\n\r\n");
    EXPECT_EQ(window.IconText().toStdString(), "Bitte geben Sie die PIN am Kartenleser ein.");
    EXPECT_EQ(window.EchoText().toStdString(), "PIN");
  }
  CqemRunPinPadPrompt(prompt, texts);
  EXPECT_NE(worker, caller);
  EXPECT_EQ(prompt.Sw1(), 0x90);
}

// With English chosen the window reads its English module (eng0ccid) throughout.
TEST_F(PinPadWindow, TheEnglishModuleGivesEveryLabel) {
  const StageTexts module("eng0ccid.so");
  ASSERT_NE(module.Handle(), nullptr);
  const HMODULE texts = module.Handle();
  const CqemPinPadPrompt::Text text = module.Reader();
  // No keys are scripted, since the window is only built and read, not run.
  Pad pad;
  CqemPinPadPrompt prompt(KeyRequest(false), pad.Control(), text);
  {
    CqemPinPadWindow window(prompt, texts);
    EXPECT_EQ(window.windowTitle().toStdString(), "Varentek Quillbox - PIN entry at the card reader");
    EXPECT_EQ(window.InformationText().toStdString(),
              "Required PIN: SigG-PIN\r\n\r\nCard: Erika\r\n\r\nCard reader: QemPad 00 00\r\n\r\n");
    EXPECT_EQ(window.IconText().toStdString(), "Please enter the PIN at the card reader.");
  }
}

}  // namespace
