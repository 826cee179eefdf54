#include "foundation/L_ProgramInfo.h"
#include "foundation/QIRConst.h"

#include <gtest/gtest.h>

TEST(ProgramInfo, ProductValues)
{
    EXPECT_EQ(ProgramName, "Quirnhollow");
    EXPECT_EQ(ProgramAbbreviation, "QIR");
    EXPECT_EQ(ProgramTitle, "Quirnhollow");
    EXPECT_EQ(ProjectFileExtension, ".qir");
    EXPECT_TRUE(HelpFileName.endsWith("/QIR.CHM"));
    EXPECT_EQ(GetVersionString(true, true, true), "V2026");
    EXPECT_EQ(GetVersionString(true, true, false), "2026");
    EXPECT_FALSE(UserName.isEmpty());
    EXPECT_LE(UserName.size(), 45);
    EXPECT_FALSE(ComputerName.isEmpty());
    EXPECT_LE(ComputerName.size(), 45);
}

TEST(ProgramInfo, DefaultsComeFromTheProgramFile)
{
    SetProgramInfoDefaults();
    EXPECT_EQ(ProgramName, "test_foundation");
    EXPECT_EQ(ProgramTitle, "test_foundation");
    EXPECT_EQ(GetVersionString(true, false, true), "X0.1");
    InitProductConstants();
    EXPECT_EQ(ProgramName, "Quirnhollow");
}

TEST(ProgramInfo, VersionString)
{
    struct Case {
        const char *major, *minor, *revision;
        bool bMinor, bRevision, bPrefix;
        const char* expected;
    };
    const Case cases[] = {
        {"5", "1", "3", true, true, true, "V5.1 rev 3"},
        {"5", "1", "3", true, false, true, "V5.1"},
        {"5", "1", "3", false, true, true, "V5"},
        {"5", "1", "3", true, true, false, "5.1 rev 3"},
        {"5", "1", "0", true, true, true, "V5.1"},
        {"5", "", "3", true, true, true, "V5 rev 3"},
    };
    for (const Case& c : cases) {
        VersionMajor = c.major;
        VersionMinor = c.minor;
        VersionRevision = c.revision;
        EXPECT_EQ(GetVersionString(c.bMinor, c.bRevision, c.bPrefix), c.expected);
    }
    InitProductConstants();
}

TEST(ProgramInfo, ElementTypeNames)
{
    const std::pair<int, const char*> cases[] = {
        {100, "Mått"}, {200, "Anställd"}, {300, "Arbetsyta"}, {400, "Source"},
        {500, "Barriär"}, {150, "unknown"}, {0, "unknown"},
    };
    for (const auto& [code, name] : cases)
        EXPECT_EQ(ElementTypeName(code), QString::fromUtf8(name)) << code;
}
