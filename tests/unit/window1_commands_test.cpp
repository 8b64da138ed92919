#include "app/window1_commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/form/control_ids.h"
#include "motion/step_output.h"
#include "tests/unit/fake_os.h"

namespace {

constexpr WindowHandle kWindow = 0x500;

std::uintptr_t command(unsigned id, unsigned code) {
  return (static_cast<std::uintptr_t>(code) << 16) | id;
}

struct Window1 {
  FakeOs os;
  Program program{os};

  // As WM_CREATE leaves them, without starting the server.
  Window1() {
    program.fields.window = kWindow;
    program.buttons.window = kWindow;
    os.mainWindow = kWindow;
  }

  std::intptr_t send(unsigned message, std::uintptr_t wParam, std::intptr_t lParam = 0) {
    return dispatchWindow1(program, kWindow, message, wParam, lParam);
  }
  bool buttonsConnected() {
    return !os.enabled.at(IDC_BTN_SET_COM) && os.enabled.at(IDC_BTN_TEST) &&
           os.enabled.at(IDC_BTN_STOP_COM);
  }
  bool buttonsDisconnected() {
    return os.enabled.at(IDC_BTN_SET_COM) && !os.enabled.at(IDC_BTN_TEST) &&
           !os.enabled.at(IDC_BTN_STOP_COM);
  }
};

// What one message did, told by the first call it made, cut to the length of `expected` (or ""
// for nothing at all).
std::string firstEffect(unsigned message, std::uintptr_t wParam, std::intptr_t lParam,
                        const std::string& expected) {
  Window1 w;
  w.os.texts[IDC_INPUT_COM] = "COM1";
  w.os.files[kCom1] = "";
  EXPECT_EQ(w.send(message, wParam, lParam), 0);
  return w.os.log.empty() ? ""
                          : w.os.log.front().substr(0, std::max<std::size_t>(expected.size(), 1));
}

TEST(Window1Dispatch, ActsOnlyOnItsMessagesCommandsAndNotificationCodes) {
  constexpr unsigned kBnSetFocus = 6, kBnKillFocus = 7, kBnDoubleClicked = 5, kEnChange = 0x300;
  const struct {
    const char* what;
    unsigned message;
    std::uintptr_t wParam;
    std::intptr_t lParam;
    const char* effect;
  } cases[] = {
      {"WM_CREATE loads the setup, then starts the server", os::kWmCreate, 0, 0, "SettingsPlace"},
      {"socket event goes to the server", WM_SERVER_SOCKET, 42, os::kFdAccept, "accept 42"},
      {"About from the menu", os::kWmCommand, command(IDM_ABOUT, 0), 0,
       "MessageBox Redo-Velto Server pt CNC v0.3"},
      {"About from F1", os::kWmCommand, command(IDM_ABOUT, 1), 0,
       "MessageBox Redo-Velto Server pt CNC v0.3"},
      {"> opens the link", os::kWmCommand, command(IDC_BTN_SET_COM, 0), 0, "GetDlgItemText 1005 6"},
      {"! closes the link", os::kWmCommand, command(IDC_BTN_STOP_COM, 0), 0, "GetDlgItem 1002"},
      {"Test port does nothing", os::kWmCommand, command(IDC_BTN_TEST, 0), 0, ""},
      {"focus gained", os::kWmCommand, command(IDC_BTN_SET_COM, kBnSetFocus), 0, ""},
      {"focus lost", os::kWmCommand, command(IDC_BTN_STOP_COM, kBnKillFocus), 0, ""},
      {"double click", os::kWmCommand, command(IDC_BTN_SET_COM, kBnDoubleClicked), 0, ""},
      {"edit change", os::kWmCommand, command(IDC_INPUT_COM, kEnChange), 0, ""},
      {"label click", os::kWmCommand, command(1009, 0), 0, ""},
      {"About with another code", os::kWmCommand, command(IDM_ABOUT, 2), 0, ""},
      {"WM_CLOSE is left to the runtime", os::kWmClose, 0, 0, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(firstEffect(c.message, c.wParam, c.lParam, c.effect), c.effect) << c.what;
  }
}

// The operator's typing into a register field (its EN_CHANGE) makes the next value shown there set
// again, the same value too: the window shows the register, not what was typed.
TEST(Window1Dispatch, AFieldTheOperatorEditedIsSetAgain) {
  constexpr unsigned kEnChange = 0x300;
  Window1 w;
  w.send(os::kWmCreate, 0);
  const std::string setX = "SetDlgItemInt " + std::to_string(IDC_X_FIELD) + " 120";
  auto setsOfX = [&w, &setX] { return std::count(w.os.log.begin(), w.os.log.end(), setX); };
  w.program.fields.show(Register::X, 120);
  w.program.fields.show(Register::X, 120);
  EXPECT_EQ(setsOfX(), 1);
  w.send(os::kWmCommand, command(IDC_X_FIELD, kEnChange));
  w.program.fields.show(Register::X, 120);
  EXPECT_EQ(setsOfX(), 2);
}

TEST(Window1Dispatch, AboutBoxIsOwnedAndInformational) {
  Window1 w;
  w.send(os::kWmCommand, command(IDM_ABOUT, 0));
  ASSERT_EQ(w.os.boxes.size(), 1u);
  EXPECT_EQ(w.os.boxes[0].owner, kWindow);
  EXPECT_EQ(w.os.boxes[0].caption, kAboutCaption);
  EXPECT_EQ(w.os.boxes[0].style, os::kMbIconInformation);
  EXPECT_FALSE(w.os.boxes[0].text.empty());
}

TEST(Window1Dispatch, LinkButtonsFollowOpenFailedOpenAndClose) {
  Window1 w;
  w.os.files[kCom1] = "";
  w.os.texts[IDC_INPUT_COM] = "COM1";

  w.send(os::kWmCommand, command(IDC_BTN_SET_COM, 0));
  EXPECT_TRUE(w.program.link.isOpen());
  EXPECT_TRUE(w.buttonsConnected());
  ASSERT_EQ(w.os.boxes.size(), 1u);
  EXPECT_EQ(w.os.boxes[0].text, "SUCCES!");
  EXPECT_EQ(w.os.boxes[0].caption, "SUCCES!");
  EXPECT_EQ(w.os.boxes[0].owner, kWindow);
  EXPECT_EQ(w.os.boxes[0].style, os::kMbOk);
  // The buttons change before the box opens, in the order 1002, 1003, 1001.
  const std::vector<std::string> order = {
      "GetDlgItem 1002", "EnableWindow 1002 0", "GetDlgItem 1003",           "EnableWindow 1003 1",
      "GetDlgItem 1001", "EnableWindow 1001 1", "MessageBox SUCCES! SUCCES!"};
  EXPECT_TRUE(std::search(w.os.log.begin(), w.os.log.end(), order.begin(), order.end()) !=
              w.os.log.end());

  w.send(os::kWmCommand, command(IDC_BTN_STOP_COM, 0));
  EXPECT_FALSE(w.program.link.isOpen());
  EXPECT_TRUE(w.buttonsDisconnected());
  EXPECT_EQ(w.os.openFileHandles(), 0);

  // A failed open while the link was open leaves it closed and the buttons disconnected.
  w.send(os::kWmCommand, command(IDC_BTN_SET_COM, 0));
  ASSERT_TRUE(w.program.link.isOpen());
  w.os.texts[IDC_INPUT_COM] = "COM9";
  w.send(os::kWmCommand, command(IDC_BTN_SET_COM, 0));
  EXPECT_FALSE(w.program.link.isOpen());
  EXPECT_TRUE(w.buttonsDisconnected());
  EXPECT_EQ(w.os.boxes.back().text, "Nu s-a putut conecta la port");
  EXPECT_EQ(w.os.boxes.back().caption, "Nasol :(");
  EXPECT_EQ(w.os.boxes.back().owner, kWindow);
  EXPECT_EQ(w.os.boxes.back().style, os::kMbOk);
}

// Names that open but are no serial port: "C:\a", the panel's page file, and "NUL", which takes
// every byte so that the steps would count as written while none reached a machine. Each is
// closed again at once, reported as a failed open, and a following move writes nothing into it.
TEST(Window1Dispatch, OnlyASerialPortIsTheLink) {
  for (const char* name : {"C:\\a", "NUL"}) {
    Window1 w;
    const std::string content = "HTTP/1.1 200 OK\r\n\r\npanel";
    w.os.files[name] = content;
    w.os.notSerialPorts.insert(name);
    w.os.texts[IDC_INPUT_COM] = name;

    w.send(os::kWmCommand, command(IDC_BTN_SET_COM, 0));
    EXPECT_FALSE(w.program.link.isOpen()) << name;
    EXPECT_EQ(w.os.openFileHandles(), 0) << name;
    EXPECT_TRUE(w.buttonsDisconnected()) << name;
    ASSERT_EQ(w.os.boxes.size(), 1u) << name;
    EXPECT_EQ(w.os.boxes[0].text, "Nu s-a putut conecta la port") << name;
    EXPECT_EQ(w.os.boxes[0].caption, "Nasol :(") << name;

    emitStep(w.program.motion, StepCode::XUp);
    EXPECT_EQ(w.os.files[name], content) << name;
    EXPECT_EQ(w.program.tally.writtenX, 0u) << name;
  }
}

TEST(Window1Dispatch, PortNameIsAtMostFiveCharacters) {
  const struct {
    const char* typed;
    const char* opened;
    bool opens;
  } cases[] = {
      {"COM12", "\\\\.\\COM12", true},
      {"COM123", "\\\\.\\COM12", true},  // the sixth character never reaches the link
      {"", "", false},
  };
  for (const auto& c : cases) {
    Window1 w;
    w.os.files["\\\\.\\COM12"] = "";
    w.os.texts[IDC_INPUT_COM] = c.typed;
    w.send(os::kWmCommand, command(IDC_BTN_SET_COM, 0));
    ASSERT_EQ(w.os.opens.size(), 1u) << c.typed;
    EXPECT_EQ(w.os.opens[0].path, c.opened);
    EXPECT_EQ(w.program.link.isOpen(), c.opens);
    EXPECT_EQ(w.os.boxes.back().caption, c.opens ? "SUCCES!" : "Nasol :(");
  }
}

}  // namespace
