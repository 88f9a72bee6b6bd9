// A destination that needs administrator rights: when to run the module
// again elevated, that run's command line, and the folder offered instead.
#include <gtest/gtest.h>

#include <string>

#include "frontend/install_state.h"
#include "frontend/rights.h"
#include "platform_test_support.h"
#include "platform/system.h"

namespace {

using zol::Elevation;
using zol::RightsAction;

TEST(Rights, DecisionFromTheErrorAndTheToken) {
  struct Case {
    uint32_t error;
    Elevation elevation;
    RightsAction action;
  } cases[] = {
      {zol::kErrorAccessDenied, Elevation::kCanElevate, RightsAction::kRelaunch},
      {zol::kErrorAccessDenied, Elevation::kStandardUser, RightsAction::kOwnFolder},
      {zol::kErrorAccessDenied, Elevation::kElevated, RightsAction::kNone},  // rights would not help
      {zol::kErrorAccessDenied, Elevation::kNotApplicable, RightsAction::kNone},
      {zol::kErrorPathNotFound, Elevation::kCanElevate, RightsAction::kNone},  // not a question of rights
      {zol::kErrorInvalidName, Elevation::kStandardUser, RightsAction::kNone},
      {zol::kErrorNotAFolder, Elevation::kCanElevate, RightsAction::kNone},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(zol::DecideRights(c.error, c.elevation), c.action) << c.error << " " << int(c.elevation);
  }
}

TEST(Rights, ElevatedRunGoesOnWithTheChoicesMade) {
  struct Case {
    const char* tail;
    const char* destination;
    const char* parameters;
  } cases[] = {
      {"", "C:\\Program Files\\My App", "/s /D=C:\\Program Files\\My App"},
      {" /s", "C:\\Program Files\\App", "/s /D=C:\\Program Files\\App"},  // silent already
      {" /S /x", "C:\\A", "/S /x /D=C:\\A"},
      {" /q \"a b\"", "D:\\x y", "/q \"a b\" /s /D=D:\\x y"},
      {" /a \"/s\"", "E:\\e", "/a \"/s\" /s /D=E:\\e"},  // a quoted /s is no switch
  };
  for (const Case& c : cases) {
    char parameters[1024];
    zol::ElevatedParameters(c.tail, c.destination, parameters, sizeof parameters);
    EXPECT_STREQ(parameters, c.parameters) << c.tail;
  }
}

TEST(Rights, OwnFolderKeepsTheLastName) {
  char folder[1024];
  zol::OwnFolderFor("C:\\Program Files\\Zol Demo\\", folder, sizeof folder);
#ifdef _WIN32
  EXPECT_STREQ(folder, "%LOCALAPPDATA%\\Programs\\Zol Demo");
#else
  EXPECT_STREQ(folder, "~/.local/opt/Zol Demo");
#endif
}

// The relaunch itself: the module started with the "runas" verb, waited for,
// its exit code taken over (here a command interpreter stands in for the
// module; without UAC the verb starts it like any other).
TEST(Rights, ElevatedRunIsWaitedForAndGivesItsCode) {
  zol_test::FrontEndState state;
#ifdef _WIN32
  zol::CopyText(zol::sfxOptions.modulePath, sizeof zol::sfxOptions.modulePath, "cmd.exe");
  const char* parameters = "/c exit 7";
#else
  zol::CopyText(zol::sfxOptions.modulePath, sizeof zol::sfxOptions.modulePath, "/bin/sh");
  const char* parameters = "-c \"exit 7\"";
#endif
  int code = -1;
  ASSERT_TRUE(zol::RunElevatedModule(parameters, &code));
  EXPECT_EQ(code, 7);
  zol::CopyText(zol::sfxOptions.modulePath, sizeof zol::sfxOptions.modulePath, "no-such-module.exe");
  EXPECT_FALSE(zol::RunElevatedModule(parameters, &code));
}

}  // namespace
