// A small program that uses the settings, the preferences and the project
// information and returns from main, as the program does. Run by CTest:
//   exit_with_settings app|plain VALUE  -- stores VALUE as the first left
//       header line, with or without an application object, and returns;
//       the report texts and preferences are saved at process end;
//   exit_with_settings check VALUE      -- exits 0 when the store holds it.
// The exit status is 0 only when the process ends cleanly (no crash, and no
// leak under the sanitizers).

#include "model/ConfigData.h"
#include "model/Preferences.h"
#include "model/ProjectInfo.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>
#include <cstring>
#include <memory>

int main(int argc, char** argv)
{
    if (argc != 3)
        return 2;
    const QString Value = QString::fromLocal8Bit(argv[2]);
    const bool WithApplication = std::strcmp(argv[1], "plain") != 0;
    std::unique_ptr<QCoreApplication> App;
    if (WithApplication)
        App = std::make_unique<QCoreApplication>(argc, argv);

    if (std::strcmp(argv[1], "check") == 0) {
        const QStringList Header = ConfigFile().HeaderLeft();
        const bool Ok = Header == QStringList{Value} && TPreferences::GetInstance().NrOfDecimals() == 1;
        if (!Ok)
            std::fprintf(stderr, "stored: %s\n", qPrintable(Header.join(QLatin1Char('|'))));
        return Ok ? 0 : 1;
    }
    TProjectInfo Info;
    Info.SetProjectName(QStringLiteral("Verkstad"));
    ConfigFile().HeaderLeft() = QStringList{Value};
    TPreferences::GetInstance().SetNrOfDecimals(1);
    return Info.MetaInfo().isEmpty() ? 1 : 0;
}
