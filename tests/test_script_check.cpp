// The script check of zolpack: each kind of warning with its line number,
// and scripts that must pass without one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pack/script_check.h"

namespace {

const std::vector<std::string> kTree = {"setup.sh", "bin", "bin/run.sh", "docs", "docs/readme.txt",
                                        "Tools/Helper.EXE"};

std::string Warnings(const std::string& script, bool withTree = true, bool slash = false) {
  zol::ScriptCheckOptions options;
  if (withTree) options.entries = &kTree;
  options.slashStartsArguments = slash;
  std::string out;
  for (const zol::ScriptWarning& w : zol::CheckScript(script, options))
    out += std::to_string(w.line) + ": " + w.text + "\n";
  return out;
}

TEST(ScriptCheck, EachWarningWithItsLine) {
  struct Case {
    const char* script;
    const char* expected;  // "" = no warning
  };
  const Case cases[] = {
      {"Title=x\nLicence=Terms\n", "2: Licence: did you mean License?\n"},
      {"SavePth\n", "1: SavePth: did you mean SavePath?\n"},
      {"Destination=x\n", "1: Destination: unknown keyword (the line is ignored)\n"},
      {"Path =x\n", "1: \"Path \": blanks around the keyword make it no command\n"},
      {"SavePath=1\n", "1: SavePath takes no value\n"},
      {"Setup\n", "1: Setup: missing value (Setup=...)\n"},
      {"Path=\n", "1: Path: missing value (Path=...)\n"},
      {"Silent=x\n", "1: Silent=x: the value is 0, 1 or 2\n"},
      {"Overwrite=3\n", "1: Overwrite=3: the value is 0, 1 or 2\n"},
      {"Shortcut=Q,setup.sh\n", "1: Shortcut: the kind \"Q\" is not D, P, S or T (a desktop link is made)\n"},
      {"Shortcut=D\n", "1: Shortcut: no source (field 2)\n"},
      {"Text\n{\nhello\n", "1: Text: the block has no closing brace (a line beginning with })\n"},
      {"License=Terms\n{\nhello\n", "1: License: the block has no closing brace (a line beginning with })\n"},
      {"Path=..\\up\n", "1: Path=..\\up: \"..\" leads out of the folder it names\n"},
      {"Path=a/../../b\n", "1: Path=a/../../b: \"..\" leads out of the folder it names\n"},
      {"Setup=install.sh /quiet\n", "1: Setup: install.sh is not in the archive\n"},
      {"Presetup=\"old tool.sh\" -x\n", "1: Presetup: old tool.sh is not in the archive\n"},
      {"Shortcut=P,docs\\guide.txt,,Guide\n", "1: Shortcut: docs\\guide.txt is not in the archive\n"},
      // Lines ending in CR LF and in a bare LF count alike.
      {"Title=a\r\nTitle=b\nSilnet\r\n", "3: Silnet: did you mean Silent?\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(Warnings(c.script), c.expected) << c.script;
}

TEST(ScriptCheck, SoundScriptsPass) {
  const char* sound[] = {
      // Every command in a valid form; sources in the tree, quoted, with
      // arguments, with backslashes, ignoring case, or from the environment.
      "Title=Demo\nText\n{\n<b>Hi</b>\n}\nLicense=Terms\n{\nUse freely.\n}\nPath=Demo\nSavePath\n"
      "Silent\nSilent=0\nOverwrite\nOverwrite=2\nTempMode\nExtSign=x\nDelete=*.old\n"
      "Presetup=bin\\run.sh --old\nSetup=\"setup.sh\" a b\nSetup=%TEMP%\\x.sh\nSetup=/usr/bin/true\n"
      "Shortcut=D,docs/readme.txt,,Read me,Readme\nShortcut=p,\"bin/run.sh\" -v,Demo\n"
      "Shortcut=T,tools\\helper.exe\n",
      // Comments, blank lines and text lines are what the interpreter skips.
      "; a comment\n# another\n\n// and one more\nText=Install the files into the folder below.\n",
      // Inside a block, text that only looks like a keyword is text.
      "License\n{\nLicence: free\nWarranty=none\n}\n",
      // A byte-order mark is not part of the first keyword.
      "\xEF\xBB\xBFTitle=x\n",
  };
  for (const char* script : sound) EXPECT_EQ(Warnings(script), "") << script;
}

TEST(ScriptCheck, SourcesNeedTheTreeAndSlashRules) {
  // Without the archive's names, sources are not judged.
  EXPECT_EQ(Warnings("Setup=install.sh\n", false), "");
  // The Windows module: "setup.sh/s" is setup.sh with the argument /s.
  EXPECT_EQ(Warnings("Setup=setup.sh/s\n", true, true), "");
  EXPECT_EQ(Warnings("Setup=setup.sh/s\n", true, false), "1: Setup: setup.sh/s is not in the archive\n");
  // A UTF-16LE script is read as text.
  std::string wide("\xFF\xFE", 2);
  for (char c : std::string("Licence=x\r\n")) wide += std::string(1, c) + std::string(1, '\0');
  EXPECT_EQ(Warnings(wide), "1: Licence: did you mean License?\n");
}

}  // namespace
